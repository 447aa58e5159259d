// Whole runs of the shipped exe on machines as pilots have them: users' and simulators' folder names
// outside the ANSI code page, profiles outside the profile root, a CFG file in use, odd registry
// spellings. Each suite runs under the code page its name says (ctest starts Wine in that locale).
#include <gtest/gtest.h>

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
    DWORD n = GetShortPathNameW(path.c_str(), brief, MAX_PATH);
    char ansi[MAX_PATH] = "";
    if (n == 0 || n >= MAX_PATH || WideCharToMultiByte(CP_ACP, 0, brief, -1, ansi, MAX_PATH, nullptr, nullptr) <= 0)
        ADD_FAILURE() << "no short path for a folder: error " << GetLastError();
    return ansi;
}

void MakeFolderW(const std::wstring& path)
{
    for (size_t cut = path.find(L'\\', 3); ; cut = path.find(L'\\', cut + 1)) {
        CreateDirectoryW(path.substr(0, cut).c_str(), nullptr);
        if (cut == std::wstring::npos)
            break;
    }
    ASSERT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(path.c_str()));
}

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
            SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTreeW(child);
            else
                DeleteFileW(child.c_str());
        } while (FindNextFileW(listing, &found));
        FindClose(listing);
    }
    RemoveDirectoryW(path.c_str());
}

// The user of appData has run FSX: its FSX.CFG is there.
void RanFsx(const std::wstring& appData)
{
    MakeFolderW(appData + L"\\Microsoft\\FSX");
    HANDLE cfg = CreateFileW((appData + L"\\Microsoft\\FSX\\FSX.CFG").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, cfg);
    CloseHandle(cfg);
}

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

void SetWideValue(HKEY root, const wchar_t* key, const wchar_t* value, DWORD type, const std::wstring& data,
                  REGSAM view = 0)
{
    HKEY k = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(root, key, 0, nullptr, 0, KEY_SET_VALUE | view, nullptr, &k, nullptr));
    EXPECT_EQ(ERROR_SUCCESS, RegSetValueExW(k, value, 0, type, (const BYTE*)data.c_str(),
                                            (DWORD)((data.size() + 1) * sizeof(wchar_t))));
    RegCloseKey(k);
}

std::wstring WideValue(HKEY root, const wchar_t* key, const wchar_t* value)
{
    wchar_t data[MAX_PATH] = L"";
    DWORD size = sizeof data - sizeof(wchar_t);
    HKEY k = nullptr;
    if (RegOpenKeyExW(root, key, 0, KEY_QUERY_VALUE, &k) == ERROR_SUCCESS) {
        RegQueryValueExW(k, value, nullptr, nullptr, (BYTE*)data, &size);
        RegCloseKey(k);
    }
    return data;
}

const std::string CreatedDllXml = std::string(DllXmlHeader) + DllXmlPlainEntry + DllXmlDocumentEnd;

// One environment of a table: what the machine holds, how its boxes are answered, what must follow.
struct Environment {
    const char* name;
    std::function<void()> prepare;
    std::vector<UiStep> steps;
    std::function<void(const UiReport&, const std::string& log)> verify;
};

class CodePageRun : public ::testing::Test {
protected:
    std::string folder;
    std::vector<std::wstring> madeTrees;  // taken away after the test
    std::wstring appDataBefore;
    std::string runFrom;                  // UTF-8: a row's own folder for the installer; empty: folder

    void SetUp() override
    {
        Clean();
        appDataBefore = WideValue(HKEY_CURRENT_USER, ShellFoldersKey, L"AppData");
        PutInstallerInFreshFolder(&folder);
    }
    void TearDown() override
    {
        if (!appDataBefore.empty())
            SetWideValue(HKEY_CURRENT_USER, ShellFoldersKey, L"AppData", REG_EXPAND_SZ, appDataBefore);
        Clean();
        RemoveTree(folder);
    }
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
        std::wstring tree = Wide(utf8);
        RemoveTreeW(tree);
        madeTrees.push_back(tree);
        return tree;
    }
    std::wstring User(const std::string& utf8Name)
    {
        return Made("C:\\users\\" + utf8Name) + L"\\AppData\\Roaming";
    }

    void RunTable(UINT codePage, const std::vector<Environment>& table)
    {
        ASSERT_EQ(codePage, GetACP()) << "this suite must run with the locale of ANSI code page " << codePage
                                      << " (made with localedef; see tools/bootstrap)";
        for (const Environment& e : table) {
            SCOPED_TRACE(e.name);
            Clean();
            DeleteFileA((folder + "\\QORVEL4 Install.log").c_str());
            runFrom.clear();
            e.prepare();
            if (HasFatalFailure())
                return;
            UiReport report = runFrom.empty() ? DriveInstaller(folder + "\\Install QORVEL4.exe", "", e.steps)
                                              : DriveInstallerUtf8(runFrom + "\\Install QORVEL4.exe", "", e.steps);
            ASSERT_TRUE(report.ok) << DescribeReport(report);
            e.verify(report, runFrom.empty() ? ReadFileText(folder + "\\QORVEL4 Install.log")
                                             : ReadW(Wide(runFrom) + L"\\QORVEL4 Install.log"));
            if (!appDataBefore.empty())
                SetWideValue(HKEY_CURRENT_USER, ShellFoldersKey, L"AppData", REG_EXPAND_SZ, appDataBefore);
        }
    }
};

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
    std::unique_ptr<HeldFile> holder;
    std::wstring games;
    const std::string dialogPick = "C:\\Игры\\FSX\\fsx.exe";
    std::vector<Environment> table = {
        {"names outside the code page, a profile outside the root, a redirected AppData, a CFG in use, "
         "FSX and FSX-SE registered at one folder spelt two ways",
         [&] {
             MakeRunnableSimulator(0, "D:\\FSX");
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
             holder.reset(new HeldFile(ShortPath(users[5] + L"\\Microsoft\\FSX\\FSX.CFG")));
         },
         {OkBox()},
         [&](const UiReport& report, const std::string& log) {
             holder.reset();
             ExpectBoxes(report, {SummaryText(0, true)});
             EXPECT_EQ(0u, report.exitCode);
             for (const std::wstring& appData : users)
                 EXPECT_EQ(CreatedDllXml, ReadW(appData + L"\\Microsoft\\FSX\\DLL.XML")) << ShortPath(appData);
             EXPECT_EQ(std::string::npos, log.find('?')) << log;
             EXPECT_EQ(std::string::npos, log.find("Passing over")) << log;
             EXPECT_EQ(8, Occurrences(log, "Found FSX.CFG in")) << log;
             EXPECT_NE(std::string::npos, log.find("... found as \"" + ShortPath(users.back()) + "\"\r\n")) << log;
             EXPECT_NE(std::string::npos, log.find("same path as for FSX! Will only install for FSX-SE")) << log;
         }},
        {"a simulator folder outside the code page, an expandable value, a relative one",
         [&] {
             games = Made("C:\\Игры");
             MakeFolderW(games + L"\\FSX");
             MakeRunnableSimulator(0, ShortPath(games + L"\\FSX"));
             SetWideValue(HKEY_LOCAL_MACHINE, Wide(FsxKey).c_str(), L"SetupPath", REG_SZ, games + L"\\FSX");
             char programFiles[MAX_PATH];
             ExpandEnvironmentStringsA("%ProgramFiles%\\qv-Prepar3D v3", programFiles, MAX_PATH);
             Made(programFiles);
             MakeRunnableSimulator(4, programFiles);
             SetRegData(HKEY_LOCAL_MACHINE, "SOFTWARE\\Lockheed Martin\\Prepar3D v3", "SetupPath", REG_EXPAND_SZ,
                        "%ProgramFiles%\\qv-Prepar3D v3", 31);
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
             EXPECT_EQ(log, ReadW(games + L"\\FSX\\Modules\\QORVEL4 Install.log"));
         }},
        {"the simulator's folder picked in the dialog, outside the code page",
         [&] {
             games = Made("C:\\Игры");
             MakeFolderW(games + L"\\FSX");
             MakeRunnableSimulator(0, ShortPath(games + L"\\FSX"));
             MakeFolder("D:\\qv-empty");
             SetRegString(HKEY_LOCAL_MACHINE, FsxKey, "SetupPath", "D:\\qv-empty");
             RanSimulator(CurrentAppData(), 0);
         },
         {{UiKind::OpenDialog, UiAnswer::PickFile, dialogPick, {}, true}, OkBox(), OkBox(),
          {UiKind::MessageBox, UiAnswer::No, "", {}}},
         [&](const UiReport& report, const std::string& log) {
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
             EXPECT_EQ(0u, log.find("Installer for QORVEL4.DLL version 4.95\r\n")) << "no log beside the installer";
             EXPECT_NE(std::string::npos, log.find(ListedLines())) << log;
             EXPECT_EQ(std::string::npos, log.find('?')) << log;
             EXPECT_EQ(log, ReadFileText("D:\\FSX\\Modules\\QORVEL4 Install.log"));
             HKEY entry = nullptr;
             char command[MAX_PATH] = "";
             DWORD size = sizeof command - 1;
             ASSERT_EQ(ERROR_SUCCESS,
                       RegOpenKeyExA(HKEY_LOCAL_MACHINE, ProgramsEntry, 0, KEY_QUERY_VALUE | KEY_WOW64_32KEY, &entry));
             EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(entry, "UninstallString", nullptr, nullptr, (BYTE*)command, &size));
             RegCloseKey(entry);
             EXPECT_EQ("\"" + KeptUninstaller() + "\" /U", std::string(command));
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
             EXPECT_EQ(2, Occurrences(log, "Found FSX.CFG in")) << log;
             EXPECT_EQ(2, Occurrences(log, "creating new one")) << "each file edited once: " << log;
         }},
    };
    RunTable(1251, table);
}
