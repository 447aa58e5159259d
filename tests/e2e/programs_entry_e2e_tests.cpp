// End-to-end tests of the entry in Windows' installed programs: the kept uninstaller and its values
// after an install, their update by a newer installer, and the entry's own uninstall commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "../windows/activation_bench.h"
#include "../windows/bench.h"
#include "../windows/placement_bench.h"
#include "../windows/sim_bench.h"
#include "../windows/uninstall_bench.h"
#include "installer_under_test.h"
#include "slots/catalogue.h"
#include "uidrive.h"

// A value of the entry as Windows' list reads it (the 32-bit view): its type and its text, or a
// REG_DWORD as its number in decimal; type 0 when it is not there.
struct EntryValue {
    DWORD type;
    std::string text;
    bool operator==(const EntryValue& other) const { return type == other.type && text == other.text; }
};
static void PrintTo(const EntryValue& value, std::ostream* out) { *out << value.type << ":" << value.text; }

static EntryValue ReadEntryValue(const char* name)
{
    EntryValue value = {0, ""};
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, ProgramsEntry, 0, KEY_QUERY_VALUE | KEY_WOW64_32KEY, &key) != ERROR_SUCCESS)
        return value;
    char data[1024] = "";
    DWORD size = sizeof data - 1, type = 0;
    if (RegQueryValueExA(key, name, nullptr, &type, (BYTE*)data, &size) == ERROR_SUCCESS) {
        value.type = type;
        value.text = type == REG_DWORD ? std::to_string(*(DWORD*)data) : std::string(data);
    }
    RegCloseKey(key);
    return value;
}

static EntryValue Text(const std::string& text) { return {REG_SZ, text}; }
static EntryValue Number(unsigned long number) { return {REG_DWORD, std::to_string(number)}; }

static bool EntryThere()
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, ProgramsEntry, 0, KEY_QUERY_VALUE | KEY_WOW64_32KEY, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// A command line split as Windows starts it: a quoted program name up to its closing quote, else
// up to the first space; the rest, after the spaces, is the program's arguments.
static void SplitCommand(const std::string& command, std::string* program, std::string* args)
{
    size_t end = command[0] == '"' ? command.find('"', 1) : command.find(' ');
    if (end == std::string::npos)
        end = command.size();
    *program = command[0] == '"' ? command.substr(1, end - 1) : command.substr(0, end);
    size_t rest = command.find_first_not_of(' ', command[0] == '"' ? end + 1 : end);
    *args = rest == std::string::npos ? "" : command.substr(rest);
}

// The installer's own CompanyName, read from its version block as Windows' Properties show it.
static std::string CompanyNameOf(const std::string& exe)
{
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeA(exe.c_str(), &ignored);
    std::vector<char> block(size ? size : 1);
    void* value = nullptr;
    UINT length = 0;
    if (size == 0 || !GetFileVersionInfoA(exe.c_str(), 0, size, block.data()) ||
        !VerQueryValueA(block.data(), "\\StringFileInfo\\080904e4\\CompanyName", &value, &length))
        return "<no CompanyName>";
    return std::string((const char*)value);
}

static unsigned long long FileSize(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
        return 0;
    return ((unsigned long long)data.nFileSizeHigh << 32) | data.nFileSizeLow;
}

// The size of every file below folder but the logs.
static unsigned long long PlacedBytes(const std::string& folder)
{
    unsigned long long total = 0;
    for (const std::string& name : FolderListing(folder)) {
        if (name.back() == '\\')
            total += PlacedBytes(folder + "\\" + name.substr(0, name.size() - 1));
        else if (name.find(".log") == std::string::npos)
            total += FileSize(folder + "\\" + name);
    }
    return total;
}

static std::string Today()
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    char date[16];
    snprintf(date, sizeof date, "%04u%02u%02u", now.wYear, now.wMonth, now.wDay);
    return date;
}

// A newer release of the installer: its own version texts read 4.96 and, with module, so does the
// version block of the module it carries, which it then places as a later one. Empty when a text
// is not there to patch.
static std::string NewerRelease(const std::string& installer, bool module)
{
    std::string newer = installer;
    std::vector<std::string> texts = {std::string("\0" "4.95\0", 6)};
    if (module)
        texts.push_back(std::string("4\0" ".\0" "9\0" "5\0", 8));
    for (const std::string& text : texts) {
        // Every copy of the text: which one the linker puts first depends on the rest of the code.
        size_t at = newer.find(text);
        if (at == std::string::npos)
            return "";
        for (; at != std::string::npos; at = newer.find(text, at + 1))
            newer[at + text.size() - 2] = '6';
    }
    return newer;
}

class ProgramsEntryEndToEnd : public TwoSimulatorsEndToEnd {
protected:
    // FSX alone registered, working, and run by one user.
    static void FsxRunByAPilot()
    {
        SetRegString(HKEY_LOCAL_MACHINE, SimulatorCatalogue[0].MachineKey, SimulatorCatalogue[0].MachineValue, Fsx);
        MakeWorkingSimulator(Fsx, 0);
        RanSimulator(MakeUser("qv-pilot"), 0);
    }
    // The Uninstall button: the entry's UninstallString started as Windows starts it, its one box
    // answered; the run must end well.
    static void UninstallFromTheEntry()
    {
        std::string program, args;
        SplitCommand(ReadEntryValue("UninstallString").text, &program, &args);
        UiReport uninstall = DriveInstaller(program, args, {OkBox()});
        ASSERT_TRUE(uninstall.ok) << DescribeReport(uninstall);
        ASSERT_EQ(0u, uninstall.exitCode) << DescribeReport(uninstall);
    }
};

TEST_F(ProgramsEntryEndToEnd, AnInstallListsItsKeptCopyANewerOneUpdatesItAndTheEntrysCommandsUninstall)
{
    Register();
    MakeWorkingSimulator(Fsx, 0);
    MakeWorkingSimulator(P3d, 4);
    std::string appData = MakeUser("qv-pilot");
    RanSimulator(appData, 0);
    RanSimulator(appData, 4);
    const std::string installer = ReadFileText(Exe());
    const std::string kept = KeptUninstaller();
    const std::string keptFolder = KeptUninstallerFolder();

    UiReport install = DriveInstaller(Exe(), "", {OkBox(), OkBox()});
    ASSERT_TRUE(install.ok) << DescribeReport(install);
    ASSERT_EQ(0u, install.exitCode) << DescribeReport(install);
    EXPECT_TRUE(installer == ReadFileText(kept)) << "the kept copy is not the installer, byte for byte";
    unsigned long long placed = PlacedBytes(std::string(Fsx) + "\\Modules") + PlacedBytes(std::string(P3d) + "\\Modules");
    ASSERT_GT(placed, 0u);
    const struct {
        const char* name;
        EntryValue value;
    } values[] = {
        {"DisplayName", Text("QORVEL4 for FSX & P3D")},
        {"DisplayVersion", Text("4.95")},
        {"Publisher", Text(CompanyNameOf(Exe()))},
        {"DisplayIcon", Text(kept + ",0")},
        {"InstallLocation", Text(keptFolder)},
        {"UninstallString", Text("\"" + kept + "\" /U")},
        {"QuietUninstallString", Text("\"" + kept + "\" /U/S")},
        {"EstimatedSize", Number((unsigned long)((placed + installer.size() + 1023) / 1024))},
        {"InstallDate", Text(Today())},
        {"NoModify", Number(1)},
        {"NoRepair", Number(1)},
    };
    for (const auto& v : values)
        EXPECT_EQ(v.value, ReadEntryValue(v.name)) << v.name;
    EXPECT_EQ("QORVEL4 Installer Team", ReadEntryValue("Publisher").text);
    std::string log = ReadFileText(folder + "\\QORVEL4 Install.log");
    EXPECT_NE(std::string::npos,
              log.find(ListedLines() + "\r\nAll installer tasks completed.\r\n"))
        << log;

    // A newer release of the installer, downloaded over the old one: its own version text is 4.96.
    std::string newer = NewerRelease(installer, false);
    ASSERT_FALSE(newer.empty()) << "no version text to patch";
    WriteFileText(Exe(), newer);
    UiReport update = DriveInstaller(Exe(), "/S", {});
    ASSERT_TRUE(update.ok) << DescribeReport(update);
    EXPECT_EQ(0u, update.exitCode) << DescribeReport(update);
    ASSERT_EQ(0u, ReadFileText(folder + "\\QORVEL4 Install.log").find("Installer for QORVEL4.DLL version 4.96\r\n"))
        << "the patch did not reach the installer's version text";
    EXPECT_EQ(Text("4.96"), ReadEntryValue("DisplayVersion"));
    EXPECT_EQ(Text("\"" + kept + "\" /U"), ReadEntryValue("UninstallString"));
    EXPECT_TRUE(newer == ReadFileText(kept)) << "the kept copy is not the newer installer";

    // The silent command as written, while a simulator holds the module: it stays, and so does the entry.
    std::string program, args;
    SplitCommand(ReadEntryValue("QuietUninstallString").text, &program, &args);
    EXPECT_EQ(kept, program);
    std::string held = std::string(P3d) + "\\Modules\\QORVEL4.DLL";
    {
        HeldFile holder(held);
        ASSERT_TRUE(holder.held);
        UiReport failed = DriveInstaller(program, args, {OkBox()});
        holder.Release();
        ASSERT_TRUE(failed.ok) << DescribeReport(failed);
        EXPECT_EQ(8u, failed.exitCode) << DescribeReport(failed);
    }
    EXPECT_FALSE(FileExists(std::string(Fsx) + "\\Modules\\QORVEL4.DLL"));
    EXPECT_TRUE(FileExists(held));
    EXPECT_EQ(Text("4.96"), ReadEntryValue("DisplayVersion")) << "the failed removal took the entry away";
    unsigned long long left = PlacedBytes(std::string(Fsx) + "\\Modules") + PlacedBytes(std::string(P3d) + "\\Modules");
    EXPECT_EQ(FileSize(held), left) << "only the module in use is left";
    EXPECT_EQ(Number((unsigned long)((left + newer.size() + 1023) / 1024)), ReadEntryValue("EstimatedSize"))
        << "the size is what is still installed, with the copy";
    EXPECT_TRUE(newer == ReadFileText(kept));
    std::string keptLog = ReadFileText(keptFolder + "\\QORVEL4 Uninstall.log");
    EXPECT_NE(std::string::npos, keptLog.find("QORVEL4 is still in a simulator, so it stays listed in Windows' "
                                              "installed programs;\r\n"))
        << keptLog;
    EXPECT_TRUE(DeletionsAtRestart().empty());

    // The Uninstall button's command as written: the module goes from every simulator, the entry
    // goes, and the running copy, its log and its folder are deleted when Windows next starts.
    SplitCommand(ReadEntryValue("UninstallString").text, &program, &args);
    EXPECT_EQ(kept, program);
    EXPECT_EQ("/U", args);
    UiReport uninstall = DriveInstaller(program, args, {OkBox(), OkBox()});
    ASSERT_TRUE(uninstall.ok) << DescribeReport(uninstall);
    EXPECT_EQ(0u, uninstall.exitCode) << DescribeReport(uninstall);
    for (const char* sim : {Fsx, P3d})
        EXPECT_FALSE(FileExists(std::string(sim) + "\\Modules\\QORVEL4.DLL")) << sim;
    EXPECT_FALSE(EntryThere());
    std::vector<std::string> marked = {"\\??\\" + kept, "\\??\\" + keptFolder + "\\QORVEL4 Uninstall.log",
                                       "\\??\\" + keptFolder};
    EXPECT_EQ(marked, DeletionsAtRestart());
    keptLog = ReadFileText(keptFolder + "\\QORVEL4 Uninstall.log");
    EXPECT_NE(std::string::npos,
              keptLog.find("The uninstaller \"" + kept + "\" is running, so it, its log and its folder \"" + keptFolder +
                           "\" will be deleted when Windows next starts\r\nTaken out of Windows' installed programs: "
                           "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\QORVEL4\r\n"))
        << keptLog;
}

TEST_F(ProgramsEntryEndToEnd, AFirstUninstallFromTheEntryMarksTheCopyItsLogAndTheFolderSoThatTheFolderIsEmptyByThen)
{
    FsxRunByAPilot();
    const std::string kept = KeptUninstaller();
    const std::string keptFolder = KeptUninstallerFolder();
    UiReport install = DriveInstaller(Exe(), "/S", {});
    ASSERT_TRUE(install.ok) << DescribeReport(install);
    ASSERT_EQ(0u, install.exitCode) << DescribeReport(install);
    ASSERT_EQ(std::vector<std::string>{"Uninstall QORVEL4.exe"}, FolderListing(keptFolder)) << "a log was there before";

    ASSERT_NO_FATAL_FAILURE(UninstallFromTheEntry());
    EXPECT_FALSE(EntryThere());
    std::vector<std::string> marked = {"\\??\\" + kept, "\\??\\" + keptFolder + "\\QORVEL4 Uninstall.log",
                                       "\\??\\" + keptFolder};
    const std::vector<std::string> deletions = DeletionsAtRestart();
    EXPECT_EQ(marked, deletions);
    // Windows takes the list in order: everything the folder holds now must go before the folder.
    auto folderAt = std::find(deletions.begin(), deletions.end(), "\\??\\" + keptFolder);
    EXPECT_TRUE(folderAt != deletions.end()) << "the folder is not marked";
    std::vector<std::string> left = FolderListing(keptFolder);
    EXPECT_EQ(2u, left.size());
    for (const std::string& name : left) {
        auto at = std::find(deletions.begin(), folderAt, "\\??\\" + keptFolder + "\\" + name);
        EXPECT_TRUE(at != folderAt) << name << " is not deleted before its folder";
    }
    std::string keptLog = ReadFileText(keptFolder + "\\QORVEL4 Uninstall.log");
    EXPECT_NE(std::string::npos, keptLog.find("The uninstaller \"" + kept + "\" is running, so it, its log and its "
                                              "folder \"" + keptFolder + "\" will be deleted when Windows next starts\r\n"))
        << keptLog;
    EXPECT_EQ(std::string::npos, keptLog.find("Couldn't mark")) << keptLog;
}

TEST_F(ProgramsEntryEndToEnd, AnInstallThatPlacedTheModuleNowhereListsNothing)
{
    SetRegString(HKEY_LOCAL_MACHINE, SimulatorCatalogue[4].MachineKey, SimulatorCatalogue[4].MachineValue, P3d);
    // A Prepar3D older than any the module runs in: not suitable, so nothing is installed.
    ASSERT_TRUE(WriteSimulatorExe(P3d, 4, 1, 0, 600, 0));
    UiReport report = DriveInstaller(Exe(), "/S", {OkBox()});
    ASSERT_TRUE(report.ok) << DescribeReport(report);
    EXPECT_EQ(2u, report.exitCode) << DescribeReport(report);
    EXPECT_FALSE(EntryThere());
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(KeptUninstallerFolder().c_str()));
    EXPECT_EQ(std::string::npos, ReadFileText(folder + "\\QORVEL4 Install.log").find("installed programs"));
}

// What a deploying script reads: a run in which the first simulator failed and the second went well
// ends with the first failure's code, shown or silent, installing or uninstalling.
TEST_F(ProgramsEntryEndToEnd, ASecondSimulatorsSummaryLeavesTheFirstOnesErrorCodeStanding)
{
    enum class Fault { ModuleInUse, Unsuitable };
    const struct {
        const char* name;
        bool uninstall;
        const char* args;
        Fault fault;
        unsigned long exitCode;
    } cases[] = {
        {"install, FSX's module in use", false, "", Fault::ModuleInUse, 6},
        {"install, FSX's module in use, silent", false, "/S", Fault::ModuleInUse, 6},
        {"install, FSX unsuitable", false, "", Fault::Unsuitable, 2},
        {"install, FSX unsuitable, silent", false, "/S", Fault::Unsuitable, 2},
        {"uninstall, FSX's module in use", true, "/U", Fault::ModuleInUse, 8},
        {"uninstall, FSX's module in use, silent", true, "/U/S", Fault::ModuleInUse, 8},
    };
    const std::string module = std::string(Fsx) + "\\Modules\\QORVEL4.DLL";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClearMachine();
        ForgetSimulatorUsers();
        for (const char* sim : {Fsx, P3d}) {
            RemoveTree(sim);
            MakeFolder(std::string(sim) + "\\Modules");
        }
        Register();
        MakeWorkingSimulator(Fsx, 0);
        MakeWorkingSimulator(P3d, 4);
        std::string appData = MakeUser("qv-pilot");
        RanSimulator(appData, 0);
        RanSimulator(appData, 4);
        if (c.uninstall) {
            UiReport install = DriveInstaller(Exe(), "/S", {});
            ASSERT_TRUE(install.ok) << DescribeReport(install);
            ASSERT_EQ(0u, install.exitCode) << DescribeReport(install);
        } else if (c.fault == Fault::ModuleInUse) {
            ASSERT_TRUE(WriteVersionedPe(module, ModuleVersion("4.94")));
        } else {
            ASSERT_TRUE(WriteSimulatorExe(Fsx, 0, 10, 0, 60000, 0));
        }
        std::unique_ptr<HeldFile> holder;
        if (c.fault == Fault::ModuleInUse) {
            holder.reset(new HeldFile(module));
            ASSERT_TRUE(holder->held);
        }
        bool silent = std::string(c.args).find("S") != std::string::npos;
        // An uninstall as Windows' installed programs start it: the entry's own commands.
        std::string program = Exe(), args = c.args;
        if (c.uninstall) {
            SplitCommand(ReadEntryValue(silent ? "QuietUninstallString" : "UninstallString").text, &program, &args);
            EXPECT_EQ(c.args, args);
        }
        UiReport report = DriveInstaller(program, args, std::vector<UiStep>(silent ? 1 : 2, OkBox()));
        holder.reset();
        ASSERT_TRUE(report.ok) << DescribeReport(report);
        ASSERT_EQ(silent ? 1u : 2u, report.seen.size()) << DescribeReport(report);
        EXPECT_NE(0, report.seen[0].icon) << "the first box is FSX's error";
        if (!silent)
            EXPECT_EQ(c.uninstall ? UninstallSummary(4) : SummaryText(4, true), report.seen[1].text);
        EXPECT_EQ(c.uninstall, !FileExists(std::string(P3d) + "\\Modules\\QORVEL4.DLL")) << "Prepar3D's pass went well";
        EXPECT_EQ(c.exitCode, report.exitCode) << DescribeReport(report);
    }
}

// The entry belongs to the newest release that placed a module: this installer, run after a later
// one, keeps the later module and leaves that release's entry and uninstaller as they are.
TEST_F(ProgramsEntryEndToEnd, ThisInstallerAfterANewerReleaseLeavesThatReleasesEntryAndCopy)
{
    Register();
    MakeWorkingSimulator(Fsx, 0);
    MakeWorkingSimulator(P3d, 4);
    std::string appData = MakeUser("qv-pilot");
    RanSimulator(appData, 0);
    RanSimulator(appData, 4);
    const std::string kept = KeptUninstaller();
    std::string newer = NewerRelease(ReadFileText(Exe()), true);
    ASSERT_FALSE(newer.empty()) << "no version text to patch";
    MakeFolder(folder + "\\newer");
    WriteFileText(folder + "\\newer\\Install QORVEL4.exe", newer);
    UiReport first = DriveInstaller(folder + "\\newer\\Install QORVEL4.exe", "/S", {});
    ASSERT_TRUE(first.ok) << DescribeReport(first);
    ASSERT_EQ(0u, first.exitCode) << DescribeReport(first);
    ASSERT_EQ(Text("4.96"), ReadEntryValue("DisplayVersion"));
    ASSERT_TRUE(newer == ReadFileText(kept));

    UiReport older = DriveInstaller(Exe(), "/S", {});
    ASSERT_TRUE(older.ok) << DescribeReport(older);
    EXPECT_EQ(5u, older.exitCode) << "the later module is kept in both simulators";
    EXPECT_EQ(Text("4.96"), ReadEntryValue("DisplayVersion"));
    EXPECT_EQ(Text("\"" + kept + "\" /U"), ReadEntryValue("UninstallString"));
    EXPECT_TRUE(newer == ReadFileText(kept)) << "the kept copy is no longer the newer release";
    std::string log = ReadFileText(folder + "\\QORVEL4 Install.log");
    EXPECT_NE(std::string::npos, log.find("Windows' installed programs list QORVEL4 4.96, later than this installer's 4.95, "
                                          "so that entry and its\r\n    uninstaller stay as they are.\r\n"
                                          "\r\nAll installer tasks completed.\r\n"))
        << log;

    // Without an entry (taken away by hand), this installer lists none: the later release's own does.
    DeleteKeyTree(HKEY_LOCAL_MACHINE, ProgramsEntry);
    RemoveTree(KeptUninstallerFolder());
    UiReport unlisted = DriveInstaller(Exe(), "/S", {});
    ASSERT_TRUE(unlisted.ok) << DescribeReport(unlisted);
    EXPECT_EQ(5u, unlisted.exitCode);
    EXPECT_FALSE(EntryThere());
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(KeptUninstallerFolder().c_str()));
    log = ReadFileText(folder + "\\QORVEL4 Install.log");
    EXPECT_NE(std::string::npos, log.find("A later QORVEL4 is installed, so this installer does not list itself in Windows' "
                                          "installed programs:\r\n    the later version's own installer lists it.\r\n"))
        << log;
}

// A pilot's sequence before Windows restarts: install, uninstall from the entry (the copy, its log and
// its folder are marked for deletion at the restart), install again. The second install takes those
// marks back and no other; after the restart the entry's uninstaller is there and works.
TEST_F(ProgramsEntryEndToEnd, AnInstallBeforeTheRestartTakesBackTheUninstallsMarksSoTheEntryWorksAfterIt)
{
    FsxRunByAPilot();
    const std::string kept = KeptUninstaller();
    const std::string keptFolder = KeptUninstallerFolder();
    // Other programs' marks: a delete of a file whose name this code page may not spell, and a rename.
    RemoveTree("C:\\e2e-marks");
    MakeFolder("C:\\e2e-marks");
    ASSERT_TRUE(CopyFileA(Exe().c_str(), "C:\\e2e-marks\\a.exe", FALSE));
    HANDLE other = CreateFileW(L"C:\\e2e-marks\\\u00FCber \u5C71\u7530.tmp", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, other);
    CloseHandle(other);
    const std::wstring others = std::wstring(L"\\??\\C:\\e2e-marks\\\u00FCber \u5C71\u7530.tmp") + L'\0' + L'\0' +
                                L"\\??\\C:\\e2e-marks\\a.exe" + L'\0' + L"!\\??\\C:\\e2e-marks\\b.exe" + L'\0';
    SetPendingRestartList(others + L'\0');

    UiReport install = DriveInstaller(Exe(), "/S", {});
    ASSERT_TRUE(install.ok) << DescribeReport(install);
    ASSERT_EQ(0u, install.exitCode) << DescribeReport(install);
    ASSERT_NO_FATAL_FAILURE(UninstallFromTheEntry());
    ASSERT_EQ(4u, DeletionsAtRestart().size()) << "the other program's delete and the uninstall's three";

    UiReport again = DriveInstaller(Exe(), "/S", {});
    ASSERT_TRUE(again.ok) << DescribeReport(again);
    EXPECT_EQ(0u, again.exitCode) << DescribeReport(again);
    EXPECT_TRUE(PendingRestartList() == others + L'\0') << "the other marks are not as they were";
    std::string log = ReadFileText(folder + "\\QORVEL4 Install.log");
    EXPECT_NE(std::string::npos, log.find("An earlier uninstall had marked \"" + keptFolder +
                                          "\" for deletion when Windows next starts: those marks are taken back\r\n" +
                                          ListedLines()))
        << log;

    ASSERT_TRUE(RestartWindows());
    EXPECT_TRUE(PendingRestartList().empty()) << "the restart did not carry out the list";
    EXPECT_FALSE(FileExists("C:\\e2e-marks\\a.exe")) << "the other program's rename was not made";
    EXPECT_TRUE(FileExists("C:\\e2e-marks\\b.exe"));
    EXPECT_EQ(Text("\"" + kept + "\" /U"), ReadEntryValue("UninstallString"));
    EXPECT_TRUE(ReadFileText(Exe()) == ReadFileText(kept)) << "the entry's program is gone after the restart";
    ASSERT_NO_FATAL_FAILURE(UninstallFromTheEntry());
    EXPECT_FALSE(FileExists(std::string(Fsx) + "\\Modules\\QORVEL4.DLL"));
    EXPECT_FALSE(EntryThere());
    RemoveTree("C:\\e2e-marks");
}

// Another program's mark would put a file of its own in the copy's place at the restart, and that mark
// is not this installer's to take back: the copy goes into a spare folder that no mark names.
TEST_F(ProgramsEntryEndToEnd, AMarkThatCannotBeTakenBackSendsTheCopyToASpareFolderThatTheEntryNames)
{
    FsxRunByAPilot();
    const std::string usual = KeptUninstaller();
    const std::wstring foreign = std::wstring(L"\\??\\C:\\e2e-marks\\other.exe") + L'\0' + L"!\\??\\" +
                                 std::wstring(usual.begin(), usual.end()) + L'\0' + L'\0';
    SetPendingRestartList(foreign);
    const std::string spare = KeptUninstallerFolder() + "-2";
    const std::string copy = spare + "\\Uninstall QORVEL4.exe";

    UiReport install = DriveInstaller(Exe(), "/S", {});
    ASSERT_TRUE(install.ok) << DescribeReport(install);
    EXPECT_EQ(0u, install.exitCode) << DescribeReport(install);
    EXPECT_TRUE(PendingRestartList() == foreign);
    EXPECT_EQ(Text("\"" + copy + "\" /U"), ReadEntryValue("UninstallString"));
    EXPECT_EQ(Text(spare), ReadEntryValue("InstallLocation"));
    EXPECT_TRUE(ReadFileText(Exe()) == ReadFileText(copy));
    EXPECT_FALSE(FileExists(KeptUninstaller()));
    std::string log = ReadFileText(folder + "\\QORVEL4 Install.log");
    EXPECT_NE(std::string::npos,
              log.find("... Windows is to delete \"" + KeptUninstallerFolder() + "\" or a file in it when it next starts, by a "
                       "mark that is not this\r\n    installer's to take back, so the uninstaller is kept in \"" + spare +
                       "\" instead.\r\nUninstaller kept as \"" + copy + "\"\r\n"))
        << log;

    // The entry's uninstall takes the module out and marks the spare folder's copy, log and folder.
    ASSERT_NO_FATAL_FAILURE(UninstallFromTheEntry());
    EXPECT_FALSE(FileExists(std::string(Fsx) + "\\Modules\\QORVEL4.DLL"));
    EXPECT_FALSE(EntryThere());
    std::vector<std::string> marked = {"\\??\\" + copy, "\\??\\" + spare + "\\QORVEL4 Uninstall.log", "\\??\\" + spare};
    EXPECT_EQ(marked, DeletionsAtRestart());
}
