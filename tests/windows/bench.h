// In-process test support: the prefix's real registry and files, and scripted answers for the boxes.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

std::string LogText();  // InstallLog as the run left it

// Registry of the prefix, in the view a 32-bit program sees unless view names another.
void SetRegString(HKEY root, const std::string& key, const std::string& value, const std::string& data,
                  REGSAM view = 0);
void SetRegData(HKEY root, const std::string& key, const std::string& value, DWORD type, const void* data,
                DWORD size);
bool ReadRegDword(HKEY root, const std::string& key, const std::string& value, DWORD* data, DWORD* type);
bool KeyExists(HKEY root, const std::string& key);
bool ValueExists(HKEY root, const std::string& key, const std::string& value);
void DeleteKeyTree(HKEY root, const std::string& key, REGSAM view = 0);
std::vector<std::string> ValueNames(HKEY root, const std::string& key);

// Removes every simulator registration and every repair setting the tests make, and what an install
// lists in Windows' installed programs: the entry, the kept uninstaller, its deletions at restart.
void ClearMachine();

// Where an install keeps its uninstaller (the 32-bit Program Files folder's QORVEL4), and the entry
// below HKEY_LOCAL_MACHINE (32-bit view) that lists it.
std::string KeptUninstallerFolder();
std::string KeptUninstaller();
extern const char ProgramsEntry[];
// The lines with which an install that placed the module says where it kept the uninstaller and
// that it listed it, in the order the log has them.
std::string ListedLines();
// The files and folders marked for deletion when Windows next starts, as Windows' own names
// ("\??\C:\..."); a rename's target is left out.
std::vector<std::string> DeletionsAtRestart();
// The whole list of operations pending for the next start (PendingFileRenameOperations), as the
// system keeps it in UTF-16; empty when there is none. Set replaces it (empty: no list).
std::wstring PendingRestartList();
void SetPendingRestartList(const std::wstring& list);
// What Windows does at its next start, done now: Wine's wineboot -r carries out the pending list.
bool RestartWindows();

// Files of the prefix.
void MakeFolder(const std::string& path);
// The ANSI path read as characters of the code page: its folder part (empty when it has no
// backslash), and whether it ends with a backslash.
std::string FolderOf(const std::string& path);
bool EndsWithSeparator(const std::string& path);
// Plants a link at link (its folder must exist) to the folder or file target, as a user plants a
// junction or a symbolic link: a Unix symbolic link made by the system's ln, which Wine shows as a
// link. Fails the test when it does not appear.
void PlantSymbolicLink(const std::string& link, const std::string& target);
// The line the installer logs where it meets a link below a trusted root at path.
std::string LinkRefusedLine(const std::string& path);
// Takes every link PlantSymbolicLink made away again: the links alone, never what they point to.
void RemovePlantedLinks();

// The Unix path of a path of the prefix ("" when it has none).
std::string UnixPathOf(const std::string& path);
// Starts a program of the Unix side (its Windows path first, as Z:\bin\ln); its end cannot be
// waited for: watch for its effect.
bool StartUnixProgram(const std::string& commandLine);
// Whether path comes to be there (or gone) within tries times 10 ms.
bool AppearsWithin(const std::string& path, bool there, int tries = 500);
// Runs the installer exe (its boxes answered OK by the UI driver) under strace through
// tests/e2e/strace-run in mode ("list", "kill NAME:N", "fail NAME:N:ERRNO"), the calls on files
// counted, and gives the helper's result lines (empty, with a failure, when it gave none). The
// result is left in resultFolder.
std::vector<std::string> RunUnderStrace(const std::string& mode, const std::vector<std::string>& files,
                                        const std::string& exe, const std::string& args,
                                        const std::string& resultFolder);

// How many names the file at path has; 0 when it cannot be opened or asked.
DWORD FileLinkCount(const char* path);
void RemoveTree(const std::string& path);  // does not go into a folder link, takes it away
bool FileExists(const std::string& path);
std::string ReadFileText(const std::string& path);
void WriteFileText(const std::string& path, const std::string& text);
std::string LogBesideTests();  // where a run inside a test program leaves the log beside "the installer"

// The small file systems tools/tiny-disks mounts on drive D: one that a filler leaves without a byte
// free, one that takes only a few files and folders.
extern const char TinyFullDisk[];
extern const char TinyFewNamesDisk[];
void AssertTinyDisk(const std::string& disk);  // fails when the fixture did not mount it
void EmptyFolder(const std::string& disk);     // leaves the disk mounted
void FillTinyDisk(DWORD free);                 // leaves free bytes on TinyFullDisk (0: none at all)
// Makes empty files on TinyFewNamesDisk until it takes no more, then shows that a folder in probeIn
// cannot be made either, and gives the error that refusal reported.
void UseUpNames(DWORD* folderError, const std::string& probeIn = TinyFewNamesDisk);

// Scripted answers for the open and save dialogs and a record of every box and dialog asked.
struct DialogAsked {
    std::string title;
    std::string initialFile;
    std::string filter;  // with its NULs shown as '|'
    std::string defaultExtension;
    DWORD flags;
    DWORD maxFile;
    DWORD structSize;
    HWND owner;
    bool bufferIsWorkPath;
};
struct BoxAsked {
    std::string text;
    std::string caption;
    UINT type;
};
struct ScriptedAnswer {
    bool pick;         // false: the user cancels
    std::string path;  // the file picked
};
extern std::vector<ScriptedAnswer> OpenAnswers;  // taken from the front, one per open dialog
extern std::vector<ScriptedAnswer> SaveAnswers;
extern std::vector<DialogAsked> OpenAsked;
extern std::vector<DialogAsked> SaveAsked;
extern std::vector<BoxAsked> BoxesAsked;
void UseScriptedUi();  // resets the script and the records, and routes the calls to them

// Registry places the tests set up or look at, written out as a reader of the log sees them.
extern const char FsxKey[];
extern const char SteamKey[];
extern const char SteamFallbackKey[];
extern const char LayersKey[];
extern const char TrustKey[];
extern const char ProbeParent[];
extern const char ProbeKey[];
extern const char Separator[];
extern const char Trailer[];

// False when a read-only file can still be opened for writing (Wine running as root).
bool BenchHonoursReadOnly();

// How many times piece occurs in text, overlapping occurrences counted.
int Occurrences(const std::string& text, const std::string& piece);

// The log from just after marker up to the next Separator; when marker is missing, a text that says
// so and holds no line of the log, so that no search in it can succeed.
std::string LogAfter(const std::string& log, const std::string& marker);

// Makes the rights probe fail for real: below a volatile key no lasting key can be created.
void DenyAdminRights();

// Destroys the test's installer window and drains the quit it posts.
void CloseTestWindow();

// The whole discovery block of a slot that is registered nowhere, exactly as the log shows it.
std::string NotFoundBlock(int slot);
extern const char Banner[];
