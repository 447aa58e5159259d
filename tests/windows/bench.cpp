// In-process test support over the prefix's real registry and file system.
#include "bench.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include "os/door.h"
#include "shell/install_log.h"
#include "shell/ui_calls.h"
#include "shell/window.h"
#include "slots/catalogue.h"
#include "slots/run_state.h"
#include "uidrive.h"

const char Banner[] = "Installer for QORVEL4.DLL version 4.95\r\n\r\n";

// Built from pointer and length, so the buffer needs no terminator and a null inside it would not
// cut the text short.
std::string LogText()
{
    return std::string(InstallLog.text, InstallLog.length);
}

// An empty value name is passed as null, which selects the key's default value. size counts bytes,
// so string data must include its terminator in it.
void SetRegData(HKEY root, const std::string& key, const std::string& value, DWORD type, const void* data, DWORD size)
{
    HKEY h = nullptr;
    LONG r = RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &h, nullptr);
    ASSERT_EQ(ERROR_SUCCESS, r) << "create " << key;
    r = RegSetValueExA(h, value.empty() ? nullptr : value.c_str(), 0, type, (const BYTE*)data, size);
    // Closed before the assertion, because a failed ASSERT_ returns at once and would leak the
    // handle.
    RegCloseKey(h);
    ASSERT_EQ(ERROR_SUCCESS, r) << "set " << key << "\\" << value;
}

// view adds a registry view flag such as KEY_WOW64_64KEY to the access mask; 0 takes the process's
// own view.
void SetRegString(HKEY root, const std::string& key, const std::string& value, const std::string& data, REGSAM view)
{
    HKEY h = nullptr;
    LONG r = RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE | view, nullptr, &h, nullptr);
    ASSERT_EQ(ERROR_SUCCESS, r) << "create " << key;
    // The extra byte stores the terminating null, as REG_SZ expects: "abc" is written as 4 bytes.
    r = RegSetValueExA(h, value.c_str(), 0, REG_SZ, (const BYTE*)data.c_str(), (DWORD)data.size() + 1);
    RegCloseKey(h);
    ASSERT_EQ(ERROR_SUCCESS, r) << "set " << key << "\\" << value;
}

// Checks the size but not the type: four bytes of REG_BINARY would also pass, so a caller that
// cares must look at *type. On false, *data must not be relied on.
bool ReadRegDword(HKEY root, const std::string& key, const std::string& value, DWORD* data, DWORD* type)
{
    HKEY h = nullptr;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_QUERY_VALUE, &h) != ERROR_SUCCESS)
        return false;
    DWORD size = sizeof *data;
    LONG r = RegQueryValueExA(h, value.c_str(), nullptr, type, (BYTE*)data, &size);
    RegCloseKey(h);
    // A longer value already fails with ERROR_MORE_DATA; a shorter one succeeds, and only the size
    // comparison rejects it.
    return r == ERROR_SUCCESS && size == sizeof *data;
}

// Any failure to open counts as absent, including denied access.
bool KeyExists(HKEY root, const std::string& key)
{
    HKEY h = nullptr;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS)
        return false;
    RegCloseKey(h);
    return true;
}

bool ValueExists(HKEY root, const std::string& key, const std::string& value)
{
    HKEY h = nullptr;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_QUERY_VALUE, &h) != ERROR_SUCCESS)
        return false;
    // With no buffer and no size the call only tells whether the value is there, whatever its type
    // or length.
    LONG r = RegQueryValueExA(h, value.empty() ? nullptr : value.c_str(), nullptr, nullptr, nullptr, nullptr);
    RegCloseKey(h);
    return r == ERROR_SUCCESS;
}

// Deletes depth first, because RegDeleteKey refuses a key that still has subkeys. A missing key is
// no error. The key must contain a backslash, since it is split at the last one:
// "Software\Velmora" becomes parent "Software" and leaf "Velmora".
void DeleteKeyTree(HKEY root, const std::string& key, REGSAM view)
{
    HKEY h = nullptr;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ | view, &h) != ERROR_SUCCESS)
        return;
    char name[MAX_PATH];
    for (;;) {
        // Set again on each round, because the call overwrites it with the length of the name it
        // found.
        DWORD length = sizeof name;
        // Index 0 each time: the subkey found is deleted before the next call, so the following
        // one moves up to 0. A rising index would skip every second subkey.
        if (RegEnumKeyExA(h, 0, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        DeleteKeyTree(root, key + "\\" + name, view);
        HKEY check = nullptr;
        if (RegOpenKeyExA(root, (key + "\\" + name).c_str(), 0, KEY_READ | view, &check) == ERROR_SUCCESS) {
            RegCloseKey(check);
            break;  // could not delete: stop rather than loop
        }
    }
    RegCloseKey(h);
    HKEY parent = nullptr;
    std::string parentName = key.substr(0, key.rfind('\\'));
    std::string leaf = key.substr(key.rfind('\\') + 1);
    if (RegOpenKeyExA(root, parentName.c_str(), 0, KEY_ALL_ACCESS | view, &parent) == ERROR_SUCCESS) {
        typedef LONG(WINAPI * DeleteKeyEx)(HKEY, LPCSTR, REGSAM, DWORD);
        // Looked up at run time, since older Windows versions lack it. It is needed for an
        // explicit view, because RegDeleteKeyA has no parameter for one.
        DeleteKeyEx deleteEx = (DeleteKeyEx)(void*)GetProcAddress(GetModuleHandleA("advapi32.dll"), "RegDeleteKeyExA");
        if (view != 0 && deleteEx != nullptr)
            deleteEx(parent, leaf.c_str(), view, 0);
        else
            RegDeleteKeyA(parent, leaf.c_str());
        RegCloseKey(parent);
    }
}

// A missing key and a key without values both give an empty list. The default value, when set,
// appears as an empty name.
std::vector<std::string> ValueNames(HKEY root, const std::string& key)
{
    std::vector<std::string> names;
    HKEY h = nullptr;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_QUERY_VALUE, &h) != ERROR_SUCCESS)
        return names;
    char name[400];
    for (DWORD i = 0;; i++) {
        DWORD length = sizeof name;
        if (RegEnumValueA(h, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        names.push_back(name);
    }
    RegCloseKey(h);
    return names;
}

// These paths leave out the root key, which the helpers take separately, so one path can be used
// under both the machine and the user root.
const char FsxKey[] = "SOFTWARE\\Microsoft\\Microsoft Games\\Flight Simulator\\10.0";
const char SteamKey[] = "SOFTWARE\\DovetailGames\\FSX";
const char SteamFallbackKey[] = "SOFTWARE\\Microsoft\\Microsoft Games\\Flight Simulator - Steam Edition\\10.0";
const char LayersKey[] = "Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Layers";
const char TrustKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\WinTrust\\Trust Providers\\Software Publishing";
const char ProbeParent[] = "Software\\Velmora";
const char ProbeKey[] = "Software\\Velmora\\{3E5A91C7-04B2-4D68-A1F9-5C27E8D0B413}";
// LogAfter also uses this line, as the end of a log section.
const char Separator[] = "===========================================================\r\n";
const char Trailer[] = "\r\n*************** End of Install Log ***************\r\n";

// Changes no permissions. The parent is made volatile, and Windows refuses a lasting subkey under
// a volatile key, so creating ProbeKey as an ordinary key fails even for an administrator.
void DenyAdminRights()
{
    // Needed first: RegCreateKeyExA just opens a key that exists and ignores the volatile option,
    // so an ordinary parent would stay ordinary.
    DeleteKeyTree(HKEY_LOCAL_MACHINE, ProbeParent);
    HKEY parent = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, ProbeParent, 0, nullptr, REG_OPTION_VOLATILE,
                                             KEY_ALL_ACCESS, nullptr, &parent, nullptr));
    RegCloseKey(parent);
}

// Must run on the thread that created the window, as DestroyWindow works only there.
void CloseTestWindow()
{
    if (InstallerWindow != nullptr)
        DestroyWindow(InstallerWindow);
    MSG message;
    // Empties the thread's queue without dispatching, so that messages left from this window, a
    // WM_QUIT among them, do not reach the next test's message loop.
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    }
}

static const char SessionManagerKey[] = "System\\CurrentControlSet\\Control\\Session Manager";

// Deletes without asking the keys and folders the tests work on, so it belongs only in a prefix or
// machine set aside for them.
void ClearMachine()
{
    // A root the installer's code pinned would keep its folder from being removed.
    UnpinAllRoots();
    for (int slot = 0; slot < SlotCount; slot++) {
        for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
            DeleteKeyTree(root, SimulatorCatalogue[slot].MachineKey);
            // The first call clears the process's default view, which for a 32-bit process is the
            // redirected one; this call clears the 64-bit view as well.
            DeleteKeyTree(root, SimulatorCatalogue[slot].MachineKey, KEY_WOW64_64KEY);
        }
    }
    DeleteKeyTree(HKEY_LOCAL_MACHINE, SteamEditionFallbackKey);
    DeleteKeyTree(HKEY_CURRENT_USER, SteamEditionFallbackKey);
    DeleteKeyTree(HKEY_CURRENT_USER, LayersKey);
    DeleteKeyTree(HKEY_CURRENT_USER, TrustKey);
    DeleteKeyTree(HKEY_LOCAL_MACHINE, ProgramsEntry);
    RemoveTree(KeptUninstallerFolder());
    // The spare folders the copy goes into when its own is marked for deletion at the next start.
    for (int spare = 2; spare <= 9; spare++)
        RemoveTree(KeptUninstallerFolder() + "-" + std::to_string(spare));
    HKEY session;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, SessionManagerKey, 0, KEY_SET_VALUE, &session) == ERROR_SUCCESS) {
        // The whole list goes, including entries that other programs made.
        RegDeleteValueA(session, "PendingFileRenameOperations");
        RegCloseKey(session);
    }
}

const char ProgramsEntry[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\QORVEL4";

// Asks Windows for the folder rather than fixing it, because the answer depends on the system and
// on whether the process is 32-bit or 64-bit.
std::string KeptUninstallerFolder()
{
    char folder[MAX_PATH] = "";
    SHGetFolderPathA(nullptr, CSIDL_PROGRAM_FILES, nullptr, SHGFP_TYPE_CURRENT, folder);
    return std::string(folder) + "\\QORVEL4";
}

std::string KeptUninstaller()
{
    return KeptUninstallerFolder() + "\\Uninstall QORVEL4.exe";
}

// Two complete log lines, each ended by CR LF. The path comes from KeptUninstaller, so the text
// follows the real Program Files folder.
std::string ListedLines()
{
    return "Uninstaller kept as \"" + KeptUninstaller() +
           "\"\r\nListed in Windows' installed programs as \"QORVEL4 for FSX & P3D\" 4.95: "
           "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\QORVEL4\r\n";
}

std::vector<std::string> DeletionsAtRestart()
{
    std::vector<std::string> deleted;
    HKEY session;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, SessionManagerKey, 0, KEY_QUERY_VALUE, &session) != ERROR_SUCCESS)
        return deleted;
    std::vector<char> data(65536);
    // Two bytes are held back and stay zero, so reading a name below stops inside the buffer even
    // if the stored data lacks its terminators.
    DWORD size = (DWORD)data.size() - 2;
    LONG r = RegQueryValueExA(session, "PendingFileRenameOperations", nullptr, nullptr, (BYTE*)data.data(), &size);
    RegCloseKey(session);
    if (r != ERROR_SUCCESS)
        return deleted;
    // Pairs of names: the file, then where it goes; an empty second name means it is deleted.
    std::vector<std::string> names;
    // Each step passes a name and its null. The bytes a,0,0,b,0,c,0,0 give "a", "", "b", "c" and a
    // last "" from the list's own end mark.
    for (size_t at = 0; at < size;) {
        std::string name(data.data() + at);
        at += name.size() + 1;
        names.push_back(name);
    }
    // Going on with that example, the pairs are ("a","") and ("b","c"), so only "a" is returned.
    // The odd name at the end has no partner, and i + 1 keeps it out.
    for (size_t i = 0; i + 1 < names.size(); i += 2) {
        if (names[i + 1].empty())
            deleted.push_back(names[i]);
    }
    return deleted;
}

// Length -1 converts the terminator too. A path that does not fit the 520 characters makes the
// call return 0 and comes back empty, which the callers here treat as having no path.
static std::wstring WideOf(const std::string& path)
{
    wchar_t wide[MAX_PATH * 2];
    return MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH * 2) > 0 ? wide : L"";
}

// Looks for the separator in wide characters for the reason given in MakeFolder. "C:\Sims\a.txt"
// gives "C:\Sims", while "C:\a" gives "C:" without a backslash; a path with no backslash gives "".
std::string FolderOf(const std::string& path)
{
    std::wstring wide = WideOf(path);
    size_t slash = wide.rfind(L'\\');
    if (slash == std::wstring::npos)
        return "";
    char ansi[MAX_PATH * 2] = "";
    WideCharToMultiByte(CP_ACP, 0, wide.substr(0, slash).c_str(), -1, ansi, sizeof ansi, nullptr, nullptr);
    return ansi;
}

bool EndsWithSeparator(const std::string& path)
{
    std::wstring wide = WideOf(path);
    return !wide.empty() && wide.back() == L'\\';
}

// Returns the raw value with its embedded nulls, so that SetPendingRestartList can put back
// exactly what was there. An absent value gives an empty string, which that function turns into a
// deletion again.
std::wstring PendingRestartList()
{
    HKEY session;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"System\\CurrentControlSet\\Control\\Session Manager", 0, KEY_QUERY_VALUE,
                      &session) != ERROR_SUCCESS)
        return L"";
    std::vector<wchar_t> data(65536);
    DWORD size = (DWORD)(data.size() * sizeof(wchar_t)), type = 0;
    LONG r = RegQueryValueExW(session, L"PendingFileRenameOperations", nullptr, &type, (BYTE*)data.data(), &size);
    RegCloseKey(session);
    if (r != ERROR_SUCCESS)
        return L"";
    // size is in bytes and the string's length in characters, hence the division.
    return std::wstring(data.data(), size / sizeof(wchar_t));
}

// The list is written as it stands, so it must already hold the null after each name and the one
// that closes the list.
void SetPendingRestartList(const std::wstring& list)
{
    HKEY session;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"System\\CurrentControlSet\\Control\\Session Manager", 0, KEY_SET_VALUE,
                      &session) != ERROR_SUCCESS)
        return;
    if (list.empty())
        RegDeleteValueW(session, L"PendingFileRenameOperations");
    else
        RegSetValueExW(session, L"PendingFileRenameOperations", 0, REG_MULTI_SZ, (const BYTE*)list.data(),
                       (DWORD)(list.size() * sizeof(wchar_t)));
    RegCloseKey(session);
}

// Lets Wine act out a restart, in which pending renames and deletions are carried out. True means
// that wineboot ended within 60 seconds; its exit code is not looked at.
bool RestartWindows()
{
    STARTUPINFOA start = {};
    start.cb = sizeof start;
    PROCESS_INFORMATION process = {};
    // An array rather than a literal, because CreateProcess takes a writable command line.
    char line[] = "wineboot.exe -r";
    if (!CreateProcessA(nullptr, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start, &process))
        return false;
    bool done = WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return done;
}

// Creates each missing parent and then the folder itself. Folders that exist are no error, and
// other failures are not reported either.
void MakeFolder(const std::string& path)
{
    // Split as characters: under a double-byte code page a backslash byte may end a character.
    std::wstring folder = WideOf(path);
    if (folder.empty())
        return;
    // Starting at 3 passes over "C:\". For "C:\Sims\FSX" the next backslash is at 7, so "C:\Sims"
    // is made here and the full path after the loop.
    for (size_t at = folder.find(L'\\', 3); at != std::wstring::npos; at = folder.find(L'\\', at + 1))
        CreateDirectoryW(folder.substr(0, at).c_str(), nullptr);
    CreateDirectoryW(folder.c_str(), nullptr);
}

// The Unix path Wine keeps the file or folder at path under (the last part need not exist).
std::string UnixPathOf(const std::string& path)
{
    typedef char*(CDECL * UnixNameCall)(LPCWSTR);
    // Only Wine's kernel32 exports this function. Elsewhere the lookup gives null and the result
    // is an empty path.
    UnixNameCall call =
        (UnixNameCall)(void*)GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name");
    WCHAR wide[MAX_PATH];
    if (call == nullptr || MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH) == 0)
        return "";
    char* unixPath = call(wide);
    if (unixPath == nullptr)
        return "";
    std::string result = unixPath;
    // Wine allocates the name on the process heap and leaves freeing it to the caller, so it is
    // copied first.
    HeapFree(GetProcessHeap(), 0, unixPath);
    return result;
}

// Starts a program of the Unix side. Wine runs it outside the prefix's processes and gives no handles
// for it (what it leaves in the process information is not this program's to close: closing it once
// took the registry's and the window station's handles with it), so its end cannot be waited for:
// the caller watches for its effect.
bool StartUnixProgram(const std::string& commandLine)
{
    // A copy of its own, because CreateProcessA takes a writable buffer and commandLine is const.
    std::string line = commandLine;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    return CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process) != 0;
}

// Runs exe through the UI driver under a Python helper and returns the lines of the helper's
// result file. Arguments before "--" are for the helper, those after it are the command to run.
// Nothing is escaped: exe and args go between the quotes as given.
std::vector<std::string> RunUnderStrace(const std::string& mode, const std::vector<std::string>& files,
                                        const std::string& exe, const std::string& args,
                                        const std::string& resultFolder)
{
    std::string result = resultFolder + "\\strace result";
    // An old result must go first, or the wait below would end at once and read the lines of an
    // earlier run.
    DeleteFileA(result.c_str());
    std::string joined;
    // A bar cannot occur in a Windows file name, so it separates the names without doubt: "a" and
    // "b" become "a|b".
    for (const std::string& file : files)
        joined += (joined.empty() ? "" : "|") + file;
    std::string command = "Z:\\usr\\bin\\python3 \"" + std::string(QORVEL_STRACE_RUN) + "\" \"" + UnixPathOf(result) +
                          "\" " + mode + " \"" + joined + "\"";
    for (const char* name : {"WINEPREFIX", "DISPLAY", "WINEDEBUG", "WINEDLLOVERRIDES"}) {
        char value[1024];
        DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
        // Unset or empty variables give 0. When the value does not fit, the call returns the size
        // it needs, which is not below the buffer's size, so such a value is left out rather than
        // passed on cut.
        if (length > 0 && length < sizeof value)
            command += std::string(" \"") + name + "=" + value + "\"";
    }
    command += " -- \"" + WindowsPathOf(QORVEL_UIDRIVER_PATH) + "\" --timeout 60000 --auto \"" + exe + "\" --args \"" +
               args + "\"";
    std::vector<std::string> lines;
    EXPECT_TRUE(StartUnixProgram(command)) << command;
    // 15000 tries of 10 ms are at least 150 seconds. Only the file's presence is waited for, so
    // what is read below is whatever it holds at that moment.
    if (!AppearsWithin(result, true, 15000)) {
        ADD_FAILURE() << "the strace helper gave no result: " << command;
        return lines;
    }
    std::string text = ReadFileText(result);
    // Splits at line feeds and keeps blank lines within the text: "a\n\nb" gives "a", "" and "b".
    // A line feed at the very end adds no empty line.
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// Waits until the path exists, or with there false until it is gone, looking about every 10 ms:
// 100 tries take roughly a second. With no tries it returns false without looking.
bool AppearsWithin(const std::string& path, bool there, int tries)
{
    for (int i = 0; i < tries; i++) {
        if ((GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) == there)
            return true;
        Sleep(10);
    }
    return false;
}

// Takes the link at path away; true when it is gone.
static bool RemoveUnixLink(const std::string& path)
{
    std::string unixLink = UnixPathOf(path);
    // The tests run in this order: without a Unix path rm is not started, and its effect is waited
    // for only once it has started.
    return !unixLink.empty() && StartUnixProgram("Z:\\bin\\rm -f \"" + unixLink + "\"") && AppearsWithin(path, false);
}

// Links made by PlantSymbolicLink and not yet taken away by RemovePlantedLinks.
static std::vector<std::string> PlantedLinks;

void PlantSymbolicLink(const std::string& link, const std::string& target)
{
    std::string unixLink = UnixPathOf(link);
    std::string unixTarget = UnixPathOf(target);
    ASSERT_FALSE(unixLink.empty() || unixTarget.empty()) << "no Unix path for " << link << " or " << target;
    ASSERT_TRUE(StartUnixProgram("Z:\\bin\\ln -s \"" + unixTarget + "\" \"" + unixLink + "\""))
        << "ln: error " << GetLastError();
    // Noted before the wait, so that a link which turns up too late for the assertion is still
    // cleaned up.
    PlantedLinks.push_back(link);
    ASSERT_TRUE(AppearsWithin(link, true)) << "the link " << link << " did not appear";
}

std::string LinkRefusedLine(const std::string& path)
{
    return "... \"" + path + "\" is a link (a junction or symbolic link) that the installer does not follow: left alone\r\n";
}

// Uses EXPECT_ so that one link that stays does not keep the rest from being tried. A link already
// gone counts as removed.
void RemovePlantedLinks()
{
    for (const std::string& link : PlantedLinks)
        EXPECT_TRUE(RemoveUnixLink(link)) << "the link " << link << " stayed";
    PlantedLinks.clear();
}

// Takes the folder itself away too. A missing folder is passed over silently, and so is anything
// that cannot be deleted, so a caller that must be sure has to check.
void RemoveTree(const std::string& path)
{
    UnpinAllRoots();
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((path + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::string name = found.cFileName;
            if (name == "." || name == "..")
                continue;
            std::string full = path + "\\" + name;
            // Must come before the directory test: a link to a folder carries both attributes, and
            // going into it would delete the files of its target.
            if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
                // What a link points to is not the tree's: the link alone goes.
                RemoveUnixLink(full);
                continue;
            }
            // A read-only file or folder would otherwise refuse to be deleted.
            SetFileAttributesA(full.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(full);
            else
                DeleteFileA(full.c_str());
        } while (FindNextFileA(search, &found));
        // The open search holds the folder, so it must be closed before RemoveDirectoryA.
        FindClose(search);
    }
    RemoveDirectoryA(path.c_str());
}

bool FileExists(const std::string& path)
{
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Reads bytes unchanged, so CR LF pairs remain. A file that cannot be opened gives a text naming
// the path, which shows up in a failed comparison and differs from an empty file's "".
std::string ReadFileText(const std::string& path)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return "<no file " + path + ">";
    std::string text;
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0)
        text.append(chunk, got);
    CloseHandle(file);
    return text;
}

// Replaces an existing file's contents. The folder must exist already.
void WriteFileText(const std::string& path, const std::string& text)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file) << path;
    DWORD written = 0;
    WriteFile(file, text.data(), (DWORD)text.size(), &written, nullptr);
    CloseHandle(file);
}

// The cut keeps the backslash at the end of the folder, so the log's name can follow directly.
std::string LogBesideTests()
{
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, sizeof path);
    std::string folder(path);
    return folder.substr(0, folder.rfind('\\') + 1) + "QORVEL4 Install.log";
}

// Two small disks with different limits: FillTinyDisk uses up the bytes of this one, UseUpNames
// the file names of the next.
const char TinyFullDisk[] = "D:\\tiny\\small";
const char TinyFewNamesDisk[] = "D:\\tiny\\fewfiles";

// To be called before filling: if the small disk is not mounted, the path lies on an ordinary
// disk, and FillTinyDisk would write until that one is full. The limit is 1048576 bytes in total.
void AssertTinyDisk(const std::string& disk)
{
    ULARGE_INTEGER total = {};
    ASSERT_TRUE(GetDiskFreeSpaceExA((disk + "\\").c_str(), nullptr, &total, nullptr) && total.QuadPart <= 1024 * 1024)
        << disk << " is no small disk: the bench's tools/tiny-disks fixture did not run";
}

// Removes what is in the folder but not the folder itself.
void EmptyFolder(const std::string& disk)
{
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((disk + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        std::string name = found.cFileName;
        std::string path = disk + "\\" + name;
        // Both calls are made without asking what the entry is: RemoveTree has no effect on a file
        // and DeleteFileA none on a folder.
        if (name != "." && name != "..")
            RemoveTree(path), DeleteFileA(path.c_str());
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

// Fills the disk with one file and then shortens it by free bytes; 0 leaves it full.
void FillTinyDisk(DWORD free)
{
    std::string filler = std::string(TinyFullDisk) + "\\filler";
    HANDLE file = CreateFileA(filler.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file) << GetLastError();
    // Small chunks, so that the last one that still fits leaves no byte behind.
    static char chunk[1024];
    DWORD total = 0, written = 0;
    while (WriteFile(file, chunk, sizeof chunk, &written, nullptr) && written == sizeof chunk)
        total += written;
    // Adds the last, short write that ended the loop; a failed write sets written to 0 and adds
    // nothing.
    total += written;
    bool cut = true;
    if (free > 0 && total > free) {
        // With 65536 bytes written and free at 4096, the file is cut to 61440.
        SetFilePointer(file, (LONG)(total - free), nullptr, FILE_BEGIN);
        cut = SetEndOfFile(file) != 0;
    }
    CloseHandle(file);
    ASSERT_GT(total, free);
    ASSERT_TRUE(cut) << GetLastError();
}

// Creates empty files until the disk takes no more, then hands back the error that creating a
// folder in probeIn gives, for tests to compare with the installer's. probeIn must exist.
void UseUpNames(DWORD* folderError, const std::string& probeIn)
{
    MakeFolder(std::string(TinyFewNamesDisk) + "\\filler");
    for (int i = 0;; i++) {
        std::string path = std::string(TinyFewNamesDisk) + "\\filler\\" + std::to_string(i);
        // CREATE_NEW fails on a name that exists, and the loop would take that for a full disk, so
        // the filler folder must be empty beforehand.
        HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            break;
        CloseHandle(file);
        ASSERT_LT(i, 200) << "the disk does not run out of names";
    }
    ASSERT_FALSE(CreateDirectoryA((probeIn + "\\probe").c_str(), nullptr)) << "the disk still takes folders";
    *folderError = GetLastError();
    // A probe folder left from before would also make the creation fail, but with an error that
    // says nothing about the disk.
    ASSERT_NE((DWORD)ERROR_ALREADY_EXISTS, *folderError);
}

// Finds out by trying whether a read-only file refuses to be opened for writing here, so tests
// that depend on it can be skipped where it does not.
bool BenchHonoursReadOnly()
{
    std::string probe = "C:\\Sims\\probe.txt";
    MakeFolder("C:\\Sims");
    WriteFileText(probe, "x");
    SetFileAttributesA(probe.c_str(), FILE_ATTRIBUTE_READONLY);
    HANDLE file = CreateFileA(probe.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    // Made writable again first, because a read-only file cannot be deleted.
    SetFileAttributesA(probe.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(probe.c_str());
    return file == INVALID_HANDLE_VALUE;
}

// Overlapping matches count, since the search goes on one character after each find: "aa" occurs
// twice in "aaa".
int Occurrences(const std::string& text, const std::string& piece)
{
    int n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        n++;
    return n;
}

// Returns the text from behind the first marker up to the next Separator.
std::string LogAfter(const std::string& log, const std::string& marker)
{
    size_t from = log.find(marker);
    if (from == std::string::npos)
        return "<no " + marker + " in the log>";
    from += marker.size();
    // If no Separator follows, npos less from is still more than what remains, so substr takes
    // everything to the end.
    return log.substr(from, log.find(Separator, from) - from);
}

// Each dialog takes its answer from the front of its queue, while the Asked lists grow in the
// order the calls came.
std::vector<ScriptedAnswer> OpenAnswers;
std::vector<ScriptedAnswer> SaveAnswers;
std::vector<DialogAsked> OpenAsked;
std::vector<DialogAsked> SaveAsked;
std::vector<BoxAsked> BoxesAsked;

static DialogAsked Record(const OPENFILENAMEA* dialog)
{
    DialogAsked asked;
    asked.title = dialog->lpstrTitle ? dialog->lpstrTitle : "";
    asked.initialFile = dialog->lpstrFile ? dialog->lpstrFile : "";
    // The filter is a run of null-ended strings closed by an empty one: "Text", "*.txt" and the
    // end become "Text|*.txt|".
    for (const char* f = dialog->lpstrFilter; f && *f; f += strlen(f) + 1)
        asked.filter += std::string(f) + "|";
    asked.defaultExtension = dialog->lpstrDefExt ? dialog->lpstrDefExt : "";
    asked.flags = dialog->Flags;
    asked.maxFile = dialog->nMaxFile;
    asked.structSize = dialog->lStructSize;
    asked.owner = dialog->hwndOwner;
    // Compares addresses, not contents: it tells whether the dialog writes straight into WorkPath.
    asked.bufferIsWorkPath = dialog->lpstrFile == WorkPath;
    return asked;
}

static BOOL Answer(std::vector<ScriptedAnswer>& answers, OPENFILENAMEA* dialog)
{
    // Fails the test but answers as if the user had cancelled, so the code under test goes on
    // instead of waiting at a real dialog.
    if (answers.empty()) {
        ADD_FAILURE() << "a file dialog came that the test did not expect: " << (dialog->lpstrTitle ? dialog->lpstrTitle : "");
        return FALSE;
    }
    // Copied, because erasing the front entry would leave a reference to it dangling.
    ScriptedAnswer answer = answers.front();
    answers.erase(answers.begin());
    if (!answer.pick)
        return FALSE;
    EXPECT_LT(answer.path.size(), dialog->nMaxFile);
    memcpy(dialog->lpstrFile, answer.path.c_str(), answer.path.size() + 1);
    return TRUE;
}

static BOOL WINAPI ScriptedOpen(LPOPENFILENAMEA dialog)
{
    // Recorded before answering, because Answer overwrites lpstrFile, which until then holds the
    // proposed file name.
    OpenAsked.push_back(Record(dialog));
    return Answer(OpenAnswers, dialog);
}

static BOOL WINAPI ScriptedSave(LPOPENFILENAMEA dialog)
{
    SaveAsked.push_back(Record(dialog));
    return Answer(SaveAnswers, dialog);
}

// Answers IDOK whatever buttons type asks for.
static int WINAPI ScriptedBox(HWND, LPCSTR text, LPCSTR caption, UINT type)
{
    BoxesAsked.push_back({text, caption, type});
    return IDOK;
}

void UseScriptedUi()
{
    OpenAnswers.clear();
    SaveAnswers.clear();
    OpenAsked.clear();
    SaveAsked.clear();
    BoxesAsked.clear();
    Ui.messageBox = ScriptedBox;
    Ui.getOpenFileName = ScriptedOpen;
    Ui.getSaveFileName = ScriptedSave;
}

// Written out in full, not built from the catalogue, so the tests see what a reader of the log sees.
std::string NotFoundBlock(int slot)
{
    switch (slot) {
    case 0:
        return "\r\nLooking in registry for FSX install path:\r\n"
               "     HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Microsoft Games\\Flight Simulator\\10.0\r\n"
               "     Parameter\"SetupPath\"\r\n"
               "Not there, so looking in:\r\n"
               "     HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Microsoft Games\\Flight Simulator\\10.0\r\n"
               "     Parameter\"AppPath\"\r\n"
               "... NOT found! ...\r\n";
    // This slot has four places to look instead of two: its own key and then the fallback key,
    // each under the machine root before the user root.
    case 1:
        return "\r\nLooking in registry for FSX-SE install path:\r\n"
               "     HKEY_LOCAL_MACHINE\\SOFTWARE\\DovetailGames\\FSX\r\n"
               "     Parameter\"Install_Path\"\r\n"
               "Not there, so looking in:\r\n"
               "     HKEY_CURRENT_USER\\SOFTWARE\\DovetailGames\\FSX\r\n"
               "     Parameter\"AppPath\"\r\n"
               "Not there, so looking in:\r\n"
               "     HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Microsoft Games\\Flight Simulator - Steam Edition\\10.0\r\n"
               "     Parameter\"SetupPath\"\r\n"
               "Not there, so looking in:\r\n"
               "     HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Microsoft Games\\Flight Simulator - Steam Edition\\10.0\r\n"
               "     Parameter\"AppPath\"\r\n"
               "... NOT found! ...\r\n";
    // Here the company part of the key has no space, unlike in the two blocks that follow.
    case 2:
        return "\r\nLooking in registry for Prepar3D v1 install path:\r\n"
               "     HKEY_LOCAL_MACHINE\\SOFTWARE\\LockheedMartin\\Prepar3D\r\n"
               "     Parameter\"SetupPath\"\r\n"
               "Not there, so looking in:\r\n"
               "     HKEY_CURRENT_USER\\SOFTWARE\\LockheedMartin\\Prepar3D\r\n"
               "     Parameter\"AppPath\"\r\n"
               "... NOT found! ...\r\n";
    case 3:
        return "\r\nLooking in registry for Prepar3D v2 install path:\r\n"
               "     HKEY_LOCAL_MACHINE\\SOFTWARE\\Lockheed Martin\\Prepar3D v2\r\n"
               "     Parameter\"SetupPath\"\r\n"
               "Not there, so looking in:\r\n"
               "     HKEY_CURRENT_USER\\SOFTWARE\\Lockheed Martin\\Prepar3D v2\r\n"
               "     Parameter\"AppPath\"\r\n"
               "... NOT found! ...\r\n";
    // Serves slot 4, and also any number without a case of its own.
    default:
        return "\r\nLooking in registry for Prepar3D v3 install path:\r\n"
               "     HKEY_LOCAL_MACHINE\\SOFTWARE\\Lockheed Martin\\Prepar3D v3\r\n"
               "     Parameter\"SetupPath\"\r\n"
               "Not there, so looking in:\r\n"
               "     HKEY_CURRENT_USER\\SOFTWARE\\Lockheed Martin\\Prepar3D v3\r\n"
               "     Parameter\"AppPath\"\r\n"
               "... NOT found! ...\r\n";
    }
}

// Returns 0 when the file cannot be opened or queried; an existing file has at least 1. A symbolic
// link is followed, so the count is its target's.
DWORD FileLinkCount(const char* path)
{
    // Access 0 asks only for the file's data about itself, and full sharing lets it work while
    // others have the file open. The backup flag allows folders to be opened too.
    HANDLE file = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    BY_HANDLE_FILE_INFORMATION info;
    DWORD links = GetFileInformationByHandle(file, &info) ? info.nNumberOfLinks : 0;
    CloseHandle(file);
    return links;
}
