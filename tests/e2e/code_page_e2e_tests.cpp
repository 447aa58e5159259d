// Whole runs of the shipped exe on machines as pilots have them: users' and simulators' folder names
// outside the ANSI code page, profiles outside the profile root, a CFG file in use, odd registry
// spellings. Each suite runs under the code page its name says (ctest starts Wine in that locale).
#include <gtest/gtest.h>
#include <shlobj.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "installer_under_test.h"
#include "uidrive.h"
#include "../windows/activation_bench.h"
#include "../windows/bench.h"
#include "../windows/placement_bench.h"
#include "activation/dll_xml_text.h"

namespace {

// Passing -1 as the length makes the conversion include the terminating zero, so out can be
// returned as a C string. Text that is not converted, or that needs more than 520 wide characters
// with its zero, gives an empty string and no test failure.
std::wstring Wide(const std::string& utf8)
{
    wchar_t out[MAX_PATH * 2];
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, out, MAX_PATH * 2);
    return n > 0 ? out : L"";
}

// The ANSI path an ANSI program can open for a wide one: Wine always gives a short name.
std::string ShortPath(const std::wstring& path)
{
    wchar_t brief[MAX_PATH];
    // The path must already exist, since Windows looks the short name up on the disk. A result of
    // MAX_PATH or more is the size needed, not a length written, so it counts as a failure too.
    // The failure is recorded without stopping the test, and the caller then gets an empty string.
    DWORD n = GetShortPathNameW(path.c_str(), brief, MAX_PATH);
    char ansi[MAX_PATH] = "";
    if (n == 0 || n >= MAX_PATH || WideCharToMultiByte(CP_ACP, 0, brief, -1, ansi, MAX_PATH, nullptr, nullptr) <= 0)
        ADD_FAILURE() << "no short path for a folder: error " << GetLastError();
    return ansi;
}

// Makes each folder along the path in turn. The search starts at index 3 to step over the drive's
// own backslash: D:\Users\Anna\AppData gives D:\Users, then D:\Users\Anna, then the whole path
// when no backslash is left. Errors from CreateDirectoryW are ignored because a parent may exist
// already; the check at the end is what tells success.
void MakeFolderW(const std::wstring& path)
{
    for (size_t cut = path.find(L'\\', 3); ; cut = path.find(L'\\', cut + 1)) {
        CreateDirectoryW(path.substr(0, cut).c_str(), nullptr);
        if (cut == std::wstring::npos)
            break;
    }
    ASSERT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(path.c_str()));
}

// Empties the folder depth first, then removes it. A tree that does not exist is no error, which
// lets Clean call this for folders already gone. Nothing reports a file that could not be deleted.
void RemoveTreeW(const std::wstring& path)
{
    WIN32_FIND_DATAW found;
    HANDLE listing = FindFirstFileW((path + L"\\*").c_str(), &found);
    if (listing != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = found.cFileName;
            if (name == L"." || name == L"..")
                continue;
            std::wstring child = path + L"\\" + name;
            // A link's target is not the tree's (Wine links a user's Desktop to the Unix home).
            if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
                continue;
            // DeleteFileW refuses a read-only file, so the attributes are reset first.
            SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTreeW(child);
            else
                DeleteFileW(child.c_str());
        } while (FindNextFileW(listing, &found));
        // The listing has to be closed before RemoveDirectoryW, because an open search handle
        // keeps the folder in use. Where a link was skipped, the folder is not empty and stays.
        FindClose(listing);
    }
    RemoveDirectoryW(path.c_str());
}

// The user of appData has run FSX: its FSX.CFG is there.
void RanFsx(const std::wstring& appData)
{
    MakeFolderW(appData + L"\\Microsoft\\FSX");
    // An empty file is enough: nothing is written to it. The handle shares nothing, so it must be
    // closed again before the installer or a HeldFile opens the same file.
    HANDLE cfg = CreateFileW((appData + L"\\Microsoft\\FSX\\FSX.CFG").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, cfg);
    CloseHandle(cfg);
}

// Returns at most the first 8192 bytes. Any failed open gives "(no file)", a sharing conflict as
// well as a missing file, and tests compare with that text to show that a file was removed.
std::string ReadW(const std::wstring& path)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return "(no file)";
    char data[8192];
    DWORD read = 0;
    ReadFile(file, data, sizeof data, &read, nullptr);
    CloseHandle(file);
    return std::string(data, read);
}

const wchar_t ShellFoldersKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
const char ProfileListKey[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";
const char OutsideSid[] = "S-1-5-21-0-0-0-4711";

// Creates the key if it is missing. The view argument lets a caller reach the 64-bit registry
// whatever the bitness of the test program. An ASSERT here leaves only this function, so a caller
// that must stop has to look at HasFatalFailure.
void SetWideValue(HKEY root, const wchar_t* key, const wchar_t* value, DWORD type, const std::wstring& data,
                  REGSAM view = 0)
{
    HKEY k = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(root, key, 0, nullptr, 0, KEY_SET_VALUE | view, nullptr, &k, nullptr));
    // The size is in bytes and takes in the terminating zero: "FSX" is stored as (3 + 1) * 2 = 8
    // bytes.
    EXPECT_EQ(ERROR_SUCCESS, RegSetValueExW(k, value, 0, type, (const BYTE*)data.c_str(),
                                            (DWORD)((data.size() + 1) * sizeof(wchar_t))));
    RegCloseKey(k);
}

// Gives the value as stored, with variables such as %USERPROFILE% left unexpanded, so that SetUp's
// copy can be written back as it was. A missing key or value gives an empty string.
std::wstring WideValue(HKEY root, const wchar_t* key, const wchar_t* value)
{
    wchar_t data[MAX_PATH] = L"";
    // One wide character is held back, 518 of 520 bytes, so data still ends in a zero when the
    // registry value was stored without one.
    DWORD size = sizeof data - sizeof(wchar_t);
    HKEY k = nullptr;
    if (RegOpenKeyExW(root, key, 0, KEY_QUERY_VALUE, &k) == ERROR_SUCCESS) {
        RegQueryValueExW(k, value, nullptr, nullptr, (BYTE*)data, &size);
        RegCloseKey(k);
    }
    return data;
}

// The whole file expected for a user who had no DLL.XML before: header, the single entry, end.
// Tests compare it byte for byte, so any extra or repeated entry fails.
const std::string CreatedDllXml = std::string(DllXmlHeader) + DllXmlPlainEntry + DllXmlDocumentEnd;

// One environment of a table: what the machine holds, how its boxes are answered, what must follow.
struct Environment {
    const char* name;
    // Runs after Clean on an emptied machine. It may set runFrom and exeName to start another copy
    // of the installer, and fills the test's local variables that verify reads later.
    std::function<void()> prepare;
    std::vector<UiStep> steps;
    // Called only when the run itself was ok, with the text of the log found beside the installer
    // that was started.
    std::function<void(const UiReport&, const std::string& log)> verify;
};

// Fixture that runs a table of environments one after the other on the same machine. Each row
// starts from a cleaned state, and what a row changes outside the cleaned places, the AppData
// redirection, is put back from appDataBefore.
class CodePageRun : public ::testing::Test {
protected:
    std::string folder;
    std::vector<std::wstring> madeTrees;  // taken away after the test
    // The user's own AppData value, read before a row can redirect it. Empty means there was none
    // to read, and then nothing is written back.
    std::wstring appDataBefore;
    std::string runFrom;                  // UTF-8: a row's own folder for the installer; empty: folder
    std::string exeName;                  // UTF-8: the installer's file name in runFrom

    void SetUp() override
    {
        Clean();
        appDataBefore = WideValue(HKEY_CURRENT_USER, ShellFoldersKey, L"AppData");
        PutInstallerInFreshFolder(&folder);
    }
    void TearDown() override
    {
        // RunTable restores this after each row too, but it returns early when a row fails
        // fatally; this makes up for that path.
        if (!appDataBefore.empty())
            SetWideValue(HKEY_CURRENT_USER, ShellFoldersKey, L"AppData", REG_EXPAND_SZ, appDataBefore);
        Clean();
        RemoveTree(folder);
    }
    // Also runs before the first row, so it must cope with nothing being there. The madeTrees list
    // is never emptied, so trees of earlier rows are tried again, which does no harm.
    void Clean()
    {
        ClearMachine();
        ForgetSimulatorUsers();
        DeleteKeyTree(HKEY_LOCAL_MACHINE, std::string(ProfileListKey) + "\\" + OutsideSid, KEY_WOW64_64KEY);
        for (const std::wstring& tree : madeTrees)
            RemoveTreeW(tree);
        RemoveTree("D:\\FSX");
        RemoveTree("D:\\qv-empty");
    }
    // A folder tree the test makes, taken away before and after.
    std::wstring Made(const std::string& utf8)
    {
        // The returned path does not exist yet: the old tree is removed and the name noted, but
        // making the folder is left to the caller.
        std::wstring tree = Wide(utf8);
        RemoveTreeW(tree);
        madeTrees.push_back(tree);
        return tree;
    }
    std::wstring User(const std::string& utf8Name)
    {
        // The whole profile folder is registered for removal, while the caller gets the roaming
        // folder below it, where the simulators' own folders go.
        return Made("C:\\users\\" + utf8Name) + L"\\AppData\\Roaming";
    }

    void RunTable(UINT codePage, const std::vector<Environment>& table)
    {
        // The ANSI calls here and the expected log texts depend on the process code page, so a
        // wrong locale stops the suite at once instead of giving misleading mismatches.
        ASSERT_EQ(codePage, GetACP()) << "this suite must run with the locale of ANSI code page " << codePage
                                      << " (made with localedef; see tools/bootstrap)";
        for (const Environment& e : table) {
            SCOPED_TRACE(e.name);
            Clean();
            // Without this, a run that wrote no log would be judged by the log of the row before.
            DeleteFileA((folder + "\\QORVEL4 Install.log").c_str());
            runFrom.clear();
            exeName = "Install QORVEL4.exe";
            e.prepare();
            // An ASSERT inside prepare returns only from the lambda. This check keeps the
            // installer from being started on a half-built machine.
            if (HasFatalFailure())
                return;
            // A row that set runFrom goes through the UTF-8 driver and has its log read by a wide
            // path, since its folder or file name may have no ANSI spelling.
            UiReport report = runFrom.empty() ? DriveInstaller(folder + "\\Install QORVEL4.exe", "", e.steps)
                                              : DriveInstallerUtf8(runFrom + "\\" + exeName, "", e.steps);
            ASSERT_TRUE(report.ok) << DescribeReport(report);
            e.verify(report, runFrom.empty() ? ReadFileText(folder + "\\QORVEL4 Install.log")
                                             : ReadW(Wide(runFrom) + L"\\QORVEL4 Install.log"));
            // Clean does not touch this value, so a redirected AppData would otherwise carry over
            // into the next row, which relies on CurrentAppData.
            if (!appDataBefore.empty())
                SetWideValue(HKEY_CURRENT_USER, ShellFoldersKey, L"AppData", REG_EXPAND_SZ, appDataBefore);
        }
    }
};

// Compares the number and order of the boxes as well as their texts. An empty list demands that no
// box was shown.
void ExpectBoxes(const UiReport& report, const std::vector<std::string>& texts)
{
    std::vector<std::string> seen;
    for (const UiSeen& s : report.seen)
        seen.push_back(s.text);
    EXPECT_EQ(texts, seen) << DescribeReport(report);
}

}  // namespace

TEST_F(CodePageRun, Cp1252)
{
    // Every user here ran FSX, and every one is activated.
    std::vector<std::wstring> users;
    std::wstring held;
    // Declared outside the table so that the file stays held from prepare, through the installer's
    // run, until verify lets go of it.
    std::unique_ptr<HeldFile> holder;
    std::wstring games;
    const std::string dialogPick = "C:\\Игры\\FSX\\fsx.exe";
    std::vector<Environment> table = {
        {"names outside the code page, a profile outside the root, a redirected AppData, a CFG in use, "
         "FSX and FSX-SE registered at one folder spelt two ways",
         [&] {
             MakeRunnableSimulator(0, "D:\\FSX");
             // The same folder as D:\FSX, but with a lower-case drive and name, forward slashes
             // and a trailing slash. The installer must see through this: one summary box is
             // expected, and a log line saying that both simulators have the same path.
             SetRegString(HKEY_LOCAL_MACHINE, FsxKey, "SetupPath", "d:/fsx/");
             SetRegString(HKEY_LOCAL_MACHINE, SteamKey, "Install_Path", "D:\\FSX");
             users = {User("Дмитрий"), User("山田太郎"), User("Νίκος"), User("Pilot😀"), User("qv-pilot2"),
                      User("qv-held"), Made("D:\\Users\\Anna") + L"\\AppData\\Roaming",
                      Made("D:\\Данные") + L"\\AppData"};
             for (const std::wstring& appData : users)
                 RanFsx(appData);
             SetWideValue(HKEY_LOCAL_MACHINE, Wide(std::string(ProfileListKey) + "\\" + OutsideSid).c_str(),
                          L"ProfileImagePath", REG_EXPAND_SZ, L"D:\\Users\\Anna", KEY_WOW64_64KEY);
             SetWideValue(HKEY_CURRENT_USER, ShellFoldersKey, L"AppData", REG_EXPAND_SZ, users.back());
             // HeldFile takes an ANSI path, hence the short name. It has to come after RanFsx,
             // which creates the file and needs it unheld.
             holder.reset(new HeldFile(ShortPath(users[5] + L"\\Microsoft\\FSX\\FSX.CFG")));
         },
         {OkBox()},
         [&](const UiReport& report, const std::string& log) {
             // Released before anything is read, and before the next Clean has to delete the file.
             holder.reset();
             ExpectBoxes(report, {SummaryText(0, true)});
             EXPECT_EQ(0u, report.exitCode);
             for (const std::wstring& appData : users)
                 EXPECT_EQ(CreatedDllXml, ReadW(appData + L"\\Microsoft\\FSX\\DLL.XML")) << ShortPath(appData);
             // A conversion to the code page puts a question mark for a character it lacks, so a
             // single one in the log means a name was lost on the way.
             EXPECT_EQ(std::string::npos, log.find('?')) << log;
             EXPECT_EQ(std::string::npos, log.find("Passing over")) << log;
             EXPECT_EQ(8, Occurrences(log, "Found FSX.CFG in")) << log;
             EXPECT_NE(std::string::npos, log.find("... found as \"" + ShortPath(users.back()) + "\"\r\n")) << log;
             EXPECT_NE(std::string::npos, log.find("same path as for FSX! Will only install for FSX-SE")) << log;
         }},
        {"a simulator folder outside the code page, an expandable value, a relative one",
         [&] {
             games = Made("C:\\Игры");
             // The folder must exist before ShortPath can name it. The bench helper gets the short
             // ANSI path, while the registry below holds the long Cyrillic one.
             MakeFolderW(games + L"\\FSX");
             MakeRunnableSimulator(0, ShortPath(games + L"\\FSX"));
             SetWideValue(HKEY_LOCAL_MACHINE, Wide(FsxKey).c_str(), L"SetupPath", REG_SZ, games + L"\\FSX");
             char programFiles[MAX_PATH];
             // The simulator is built at the expanded path, but the registry gets the text with
             // the variable still in it, so the installer has to expand it itself to find the
             // folder.
             ExpandEnvironmentStringsA("%ProgramFiles%\\qv-Prepar3D v3", programFiles, MAX_PATH);
             Made(programFiles);
             MakeRunnableSimulator(4, programFiles);
             SetRegData(HKEY_LOCAL_MACHINE, "SOFTWARE\\Lockheed Martin\\Prepar3D v3", "SetupPath", REG_EXPAND_SZ,
                        "%ProgramFiles%\\qv-Prepar3D v3", 31);
             // A relative path must not be resolved against the current folder. It is logged as
             // not there, which is why only two summary boxes are expected from three
             // registrations.
             SetRegString(HKEY_LOCAL_MACHINE, SteamKey, "Install_Path", "FSX");
             RanSimulator(CurrentAppData(), 0);
             RanSimulator(CurrentAppData(), 4);
         },
         {OkBox(), OkBox()},
         [&](const UiReport& report, const std::string& log) {
             ExpectBoxes(report, {SummaryText(0, true), SummaryText(4, true)});
             EXPECT_EQ(0u, report.exitCode);
             EXPECT_NE(std::string::npos, log.find("     which is the folder \"" + ShortPath(games + L"\\FSX") + "\"\r\n"))
                 << log;
             EXPECT_NE(std::string::npos,
                       log.find("... \"FSX\" is not a full path (X:\\... or \\\\server\\share\\...): taken as not there\r\n"))
                 << log;
             EXPECT_EQ(CreatedDllXml, ReadFileText(SimulatorUserFolder(CurrentAppData(), 0) + "\\DLL.XML"));
             EXPECT_EQ(CreatedDllXml, ReadFileText(SimulatorUserFolder(CurrentAppData(), 4) + "\\DLL.XML"));
             // The log beside the installer and the copy in the simulator's Modules folder must
             // hold the same text.
             EXPECT_EQ(log, ReadW(games + L"\\FSX\\Modules\\QORVEL4 Install.log"));
         }},
        {"the simulator's folder picked in the dialog, outside the code page",
         [&] {
             games = Made("C:\\Игры");
             MakeFolderW(games + L"\\FSX");
             MakeRunnableSimulator(0, ShortPath(games + L"\\FSX"));
             MakeFolder("D:\\qv-empty");
             // FSX is registered at a folder that exists but holds no simulator, which leads the
             // installer to ask for the place in the open dialog.
             SetRegString(HKEY_LOCAL_MACHINE, FsxKey, "SetupPath", "D:\\qv-empty");
             RanSimulator(CurrentAppData(), 0);
         },
         {{UiKind::OpenDialog, UiAnswer::PickFile, dialogPick, {}, true}, OkBox(), OkBox(),
          {UiKind::MessageBox, UiAnswer::No, "", {}}},
         [&](const UiReport& report, const std::string& log) {
             // A fatal check, because the next lines index into seen. The summary is the third of
             // four boxes: dialog, OK, OK, then the question answered No.
             ASSERT_EQ(4u, report.seen.size()) << DescribeReport(report);
             EXPECT_EQ(SummaryText(0, true), report.seen[2].text);
             EXPECT_EQ(0u, report.exitCode) << "the not-registered warning's pass ended in its summary";
             EXPECT_NE(std::string::npos, log.find("User identified path:\r\n   \"" + ShortPath(games + L"\\FSX") + "\"\r\n"))
                 << log;
             EXPECT_EQ(log, ReadW(games + L"\\FSX\\Modules\\QORVEL4 Install.log")) << "the log goes where the pass worked";
             EXPECT_FALSE(FileExists("D:\\qv-empty\\Modules\\QORVEL4 Install.log"));
         }},
        {"the installer started from a folder outside the code page",
         [&] {
             runFrom = "C:\\users\\Public\\Загрузки";
             std::wstring downloads = Made(runFrom);
             MakeFolderW(downloads);
             ASSERT_TRUE(CopyFileW(Wide(folder + "\\Install QORVEL4.exe").c_str(),
                                   (downloads + L"\\Install QORVEL4.exe").c_str(), FALSE))
                 << GetLastError();
             MakeRunnableSimulator(0, "D:\\FSX");
             RanSimulator(CurrentAppData(), 0);
         },
         {OkBox()},
         [&](const UiReport& report, const std::string& log) {
             ExpectBoxes(report, {SummaryText(0, true)});
             EXPECT_EQ(0u, report.exitCode);
             // Position 0 means the log begins with this line; a missing log fails here as well.
             EXPECT_EQ(0u, log.find("Installer for QORVEL4.DLL version 4.95\r\n")) << "no log beside the installer";
             EXPECT_NE(std::string::npos, log.find(ListedLines())) << log;
             EXPECT_EQ(std::string::npos, log.find('?')) << log;
             EXPECT_EQ(log, ReadFileText("D:\\FSX\\Modules\\QORVEL4 Install.log"));
             HKEY entry = nullptr;
             char command[MAX_PATH] = "";
             // One byte is held back so that command stays terminated whatever the registry
             // returns.
             DWORD size = sizeof command - 1;
             ASSERT_EQ(ERROR_SUCCESS,
                       RegOpenKeyExA(HKEY_LOCAL_MACHINE, ProgramsEntry, 0, KEY_QUERY_VALUE | KEY_WOW64_32KEY, &entry));
             EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(entry, "UninstallString", nullptr, nullptr, (BYTE*)command, &size));
             RegCloseKey(entry);
             EXPECT_EQ("\"" + KeptUninstaller() + "\" /U", std::string(command));
             // EXPECT_TRUE on a comparison, not EXPECT_EQ, so that a mismatch does not print two
             // whole executables.
             EXPECT_TRUE(ReadFileText(KeptUninstaller()) == ReadFileText(folder + "\\Install QORVEL4.exe"))
                 << "the kept copy is not the installer that ran";
         }},
    };
    RunTable(1252, table);
}

TEST_F(CodePageRun, Cp1251)
{
    // The best-fit spelling of Jürgen under 1251 is the name of another user, Jurgen.
    std::vector<std::wstring> users;
    std::vector<Environment> table = {
        {"Jürgen and Jurgen",
         [&] {
             MakeRunnableSimulator(0, "D:\\FSX");
             users = {User("qv-Jürgen"), User("qv-Jurgen")};
             for (const std::wstring& appData : users)
                 RanFsx(appData);
         },
         {OkBox()},
         [&](const UiReport& report, const std::string& log) {
             ExpectBoxes(report, {SummaryText(0, true)});
             EXPECT_EQ(0u, report.exitCode);
             for (const std::wstring& appData : users)
                 EXPECT_EQ(CreatedDllXml, ReadW(appData + L"\\Microsoft\\FSX\\DLL.XML")) << ShortPath(appData);
             // Two files found and two created shows both users were handled apart. Had both names
             // fallen together into qv-Jurgen, the qv-Jürgen folder would have been left without
             // its DLL.XML.
             EXPECT_EQ(2, Occurrences(log, "Found FSX.CFG in")) << log;
             EXPECT_EQ(2, Occurrences(log, "creating new one")) << "each file edited once: " << log;
         }},
    };
    RunTable(1251, table);
}

namespace {

// One double-byte code page's names (UTF-8), each holding a character whose second byte is a
// backslash (949 has none: there a second byte that is an ASCII letter).
struct DoubleByteNames {
    UINT codePage;
    const char* pilot;   // the Windows user who runs the installer (USER of the suite's start)
    const char* inside;  // another user, such a character inside the name
    const char* atEnd;   // another user, such a character at the end
    const char* fsx;     // FSX's folder, ending in such a character, registered without a backslash
    const char* fsxSe;   // FSX-SE's: FSX's but for the letter case of a second byte
    const char* picked;  // a folder ending in such a character, picked in the dialog
    const char* installer;  // the installer's own file name
};

// A UTF-8 path's folder part (UTF-8 has no backslash inside a character).
std::string ParentOf(const char* utf8)
{
    // For D:\qv-シ\機能 this gives D:\qv-シ. The result has no trailing backslash, so the rest of the
    // path, cut at the same length, begins with one.
    std::string path = utf8;
    return path.substr(0, path.rfind('\\'));
}

std::string Ansi(const std::wstring& wide)
{
    // Keeps the long name, unlike ShortPath, so it suits only names the current code page can
    // spell. The double-byte suites choose their names that way.
    char out[MAX_PATH * 2] = "";
    WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, out, sizeof out, nullptr, nullptr);
    return out;
}

}  // namespace

// Runs one set of names through two environments, as a Windows user whose own name has double-byte
// characters. The base fixture's SetUp comes last, after the user's folders exist.
class DoubleByteRun : public CodePageRun {
protected:
    void SetUp() override
    {
        // Wine gives the user of USER a profile folder when its folders are first asked for with
        // creation; the open dialog needs a desktop as well (Wine links it to HOME). ctest takes
        // the folder away after the suite.
        wchar_t made[MAX_PATH];
        for (int folder : {CSIDL_APPDATA, CSIDL_DESKTOPDIRECTORY})
            ASSERT_EQ(S_OK, SHGetFolderPathW(nullptr, folder | CSIDL_FLAG_CREATE, nullptr, 0, made)) << folder;
        CodePageRun::SetUp();
    }
    // The same two rows serve every double-byte code page; only the names differ. The running user
    // must be n.pilot, because the profile path itself is part of what is tested.
    void RunNames(const DoubleByteNames& n)
    {
        wchar_t appData[MAX_PATH] = L"";
        ASSERT_EQ(S_OK, SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, 0, appData));
        ASSERT_EQ(Wide(std::string("C:\\users\\") + n.pilot + "\\AppData\\Roaming"), std::wstring(appData))
            << "this suite must run as the Windows user " << n.pilot << " (USER, set by ctest)";
        const std::wstring pilot = appData;
        std::vector<std::wstring> users;
        std::wstring fsx, fsxSe, picked;
        std::vector<Environment> table = {
            {"the pilot, two other users, FSX and FSX-SE at folders ending in such a character and differing in a "
             "second byte's case, registered without a backslash, the installer's own file named with one",
             [&] {
                 // The pilot is the user running the test, so that profile is not passed to User,
                 // which would remove it. Only the other two are made and taken away as trees.
                 users = {pilot, User(n.inside), User(n.atEnd)};
                 for (const std::wstring& user : users)
                     RanFsx(user);
                 // Only the pilot has run FSX-SE, so its CFG is found once, while FSX.CFG is found
                 // three times.
                 RanSimulator(Ansi(pilot), 1);
                 // Each below a folder of its own, taken away with it.
                 ASSERT_GT(ParentOf(n.fsx).size(), 3u);
                 // Made removes the parent folder with all that is in it. A parent no longer than
                 // 3 characters would be a drive such as D:\, and the whole drive would be
                 // emptied.
                 ASSERT_GT(ParentOf(n.fsxSe).size(), 3u);
                 // Splits the path in two so that the parent is registered for removal: D:\qv-シ
                 // goes to Made, and \機能 is put back behind it.
                 fsx = Made(ParentOf(n.fsx)) + Wide(std::string(n.fsx).substr(strlen(ParentOf(n.fsx).c_str())));
                 fsxSe = Made(ParentOf(n.fsxSe)) + Wide(std::string(n.fsxSe).substr(strlen(ParentOf(n.fsxSe).c_str())));
                 MakeFolderW(fsx + L"\\Modules");
                 MakeFolderW(fsxSe + L"\\Modules");
                 MakeWorkingSimulator(Ansi(fsx), 0);
                 MakeWorkingSimulator(Ansi(fsxSe), 1);
                 SetWideValue(HKEY_LOCAL_MACHINE, Wide(FsxKey).c_str(), L"SetupPath", REG_SZ, fsx);
                 SetWideValue(HKEY_LOCAL_MACHINE, Wide(SteamKey).c_str(), L"Install_Path", REG_SZ, fsxSe);
                 // 133 characters, which a path could hold, but 263 bytes in this code page.
                 std::wstring overlong = L"D:\\";
                 // Every pilot name must be two characters of two bytes each: 3 + 65 * 2 = 133
                 // characters, and 3 + 65 * 4 = 263 bytes, the number verify looks for in the log.
                 for (int i = 0; i < 65; i++)
                     overlong += Wide(n.pilot);
                 SetWideValue(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Lockheed Martin\\Prepar3D v3", L"SetupPath", REG_SZ,
                              overlong);
                 // The folder is the usual one; setting runFrom only makes RunTable start the copy
                 // named exeName through the UTF-8 driver.
                 runFrom = folder;
                 exeName = n.installer;
                 ASSERT_TRUE(CopyFileW(Wide(folder + "\\Install QORVEL4.exe").c_str(),
                                       Wide(folder + "\\" + n.installer).c_str(), FALSE))
                     << GetLastError();
             },
             {OkBox(), OkBox()},
             [&](const UiReport& report, const std::string& log) {
                 ExpectBoxes(report, {SummaryText(0, true), SummaryText(1, true)});
                 EXPECT_EQ(0u, report.exitCode);
                 for (const std::wstring& user : users) {
                     EXPECT_EQ(CreatedDllXml, ReadW(user + L"\\Microsoft\\FSX\\DLL.XML")) << Ansi(user);
                     // Once in each simulator's pass.
                     EXPECT_EQ(2, Occurrences(log, "Looking in \"" + Ansi(user) + "\"\r\n")) << Ansi(user) << "\n" << log;
                 }
                 EXPECT_EQ(CreatedDllXml, ReadW(pilot + L"\\Microsoft\\FSX-SE\\DLL.XML"));
                 EXPECT_EQ(3, Occurrences(log, "Found FSX.CFG in")) << log;
                 EXPECT_EQ(1, Occurrences(log, "Found FSX_SE.CFG in")) << log;
                 EXPECT_NE(std::string::npos, log.find("... found as \"" + Ansi(pilot) + "\"\r\n")) << log;
                 // "same path as for" would show that the two simulator folders, which differ only
                 // in a second byte's letter case, were taken for one. "?" would show a character
                 // lost in conversion.
                 for (const char* wrong : {"Passing over", "same path as for", "Couldn't obtain", "WARNING", "?"})
                     EXPECT_EQ(std::string::npos, log.find(wrong)) << wrong << "\n" << log;
                 EXPECT_EQ(log, ReadW(fsx + L"\\Modules\\QORVEL4 Install.log"));
                 EXPECT_NE("(no file)", ReadW(fsxSe + L"\\Modules\\QORVEL4.DLL"));
                 EXPECT_NE(std::string::npos, log.find("...\" is 263 bytes long in this system's code page, more than "
                                                       "the 259 a folder path can have: taken as not there\r\n"))
                     << log;

                 // The uninstall runs on what this row has just installed, started from the copy
                 // with the double-byte name. It is silent, so it gets no steps and must show no
                 // box.
                 UiReport uninstall = DriveInstallerUtf8(folder + "\\" + n.installer, "/U/S", {});
                 ASSERT_TRUE(uninstall.ok) << DescribeReport(uninstall);
                 ExpectBoxes(uninstall, {});
                 EXPECT_EQ(0u, uninstall.exitCode);
                 // These files were created by the installation, so taking the entry out must
                 // leave no file behind, for the other users as well as the pilot.
                 for (const std::wstring& user : users)
                     EXPECT_EQ("(no file)", ReadW(user + L"\\Microsoft\\FSX\\DLL.XML")) << Ansi(user);
                 EXPECT_EQ("(no file)", ReadW(pilot + L"\\Microsoft\\FSX-SE\\DLL.XML"));
                 for (const std::wstring& sim : {fsx, fsxSe})
                     EXPECT_EQ("(no file)", ReadW(sim + L"\\Modules\\QORVEL4.DLL")) << Ansi(sim);
                 std::string removal = ReadW(Wide(folder) + L"\\QORVEL4 Uninstall.log");
                 EXPECT_EQ(std::string::npos, removal.find("?")) << removal;
             }},
            {"the simulator's folder, ending in such a character, picked in the dialog",
             [&] {
                 RanFsx(pilot);
                 picked = Made(n.picked);
                 MakeFolderW(picked + L"\\Modules");
                 MakeWorkingSimulator(Ansi(picked), 0);
             },
             {{UiKind::OpenDialog, UiAnswer::PickFile, std::string(n.picked) + "\\fsx.exe", {}, true}, OkBox()},
             [&](const UiReport& report, const std::string& log) {
                 ASSERT_EQ(2u, report.seen.size()) << DescribeReport(report);
                 EXPECT_EQ(SummaryText(0, true), report.seen[1].text);
                 EXPECT_EQ(0u, report.exitCode);
                 // The log gives the picked file in its long spelling, since this code page can
                 // write the name. In the 1252 suite the folder appears by its short name instead.
                 EXPECT_NE(std::string::npos, log.find("User identified path:\r\n   \"" + Ansi(picked) + "\\fsx.exe\"\r\n")) << log;
                 EXPECT_EQ(CreatedDllXml, ReadW(pilot + L"\\Microsoft\\FSX\\DLL.XML"));
                 EXPECT_EQ(log, ReadW(picked + L"\\Modules\\QORVEL4 Install.log"));
                 EXPECT_EQ(std::string::npos, log.find("Couldn't obtain")) << log;
             }},
        };
        RunTable(n.codePage, table);
    }
};

// シ is 83 56 and プ is 83 76 here. Changing letter case byte by byte would turn one into the other
// and merge the FSX and FSX-SE folders.
TEST_F(DoubleByteRun, Cp932)
{
    // 表 ソ 能 予: second byte 0x5C; シ and プ differ only in the case of their second bytes (V, v).
    RunNames({932, "ソラ", "qv-表示", "qv-機能", "D:\\qv-シ\\機能", "D:\\qv-プ\\機能", "D:\\一覧表",
              "Install QORVEL4 予.exe"});
}

TEST_F(DoubleByteRun, Cp950)
{
    // 許 功 珮: second byte 0x5C; 丈 and 己 differ only in the case of their second bytes.
    RunNames({950, "許功", "qv-功夫", "qv-珮", "D:\\qv-丈\\許", "D:\\qv-己\\許", "D:\\qv-功",
              "Install QORVEL4 許.exe"});
}

TEST_F(DoubleByteRun, Cp936)
{
    // 錦 運 誠: second byte 0x5C; 僔 and 僾 differ only in the case of their second bytes.
    RunNames({936, "錦運", "qv-運动", "qv-誠", "D:\\qv-僔\\錦", "D:\\qv-僾\\錦", "D:\\qv-運",
              "Install QORVEL4 錦.exe"});
}

// With no backslash among the second bytes, the weight lies on letter case: 갂 ends in the byte for
// A and 갵 in the byte for a, so the two simulator folders must still count as different.
TEST_F(DoubleByteRun, Cp949)
{
    // No second byte is a backslash here; 갂 and 갵 (A, a), 긘 and 긵 (V, v) differ only in a second byte's case.
    RunNames({949, "긘긵", "qv-갂", "qv-갵", "D:\\qv-갂\\긘", "D:\\qv-갵\\긘", "D:\\qv-긘", "Install QORVEL4 갂.exe"});
}
