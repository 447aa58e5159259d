// End-to-end tests: the real installer exe under Wine, its boxes and dialogs answered by the UI driver.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "../windows/activation_bench.h"
#include "../windows/bench.h"
#include "../windows/sim_bench.h"
#include "installer_under_test.h"
#include "slots/catalogue.h"
#include "uidrive.h"

static const char Caption[] = "QORVEL4 Installer for FSX & P3D";
static const char RightsText[] =
    "Please re-run the Installer in your Administrator account\rand using \"Run As Administrator\"\r"
    "(a right-click option).\r\rAlso see this helpful Web page:\r    https://www.computerhope.com/issues/ch001198.htm";
static const char LocateTitle[] = "FSX or Prepar3D not found! Please locate and 'open' FSX or Prepar3D.EXE:";

class EndToEnd : public ::testing::Test {
protected:
    std::string folder;  // where this test's copy of the installer lives, as a user's Downloads folder

    void SetUp() override
    {
        ClearMachine();
        RemoveSimConnectAssemblies();
        PutInstallerInFreshFolder(&folder);
        if (HasFatalFailure())
            return;
    }
    void TearDown() override
    {
        ClearMachine();
        RemoveSimConnectAssemblies();
        ForgetSimulatorUsers();
        DeleteKeyTree(HKEY_LOCAL_MACHINE, ProbeParent);
    }

    std::string Exe() const { return folder + "\\Install QORVEL4.exe"; }
    std::string LogBeside() const { return folder + "\\QORVEL4 Install.log"; }
};

static std::string NothingRegisteredLog()
{
    return std::string(Banner) + NotFoundBlock(0) + NotFoundBlock(1) + NotFoundBlock(2) + NotFoundBlock(3) +
           NotFoundBlock(4) + "... NOT found! Asking user to find the .EXE instead ...\r\n";
}

static const char NotASimulatorLine[] =
    "That file is not one of the simulators this installer knows: it looks for FSX.EXE, ESP.EXE / FSX-SE or "
    "Prepar3D.EXE.\r\n";
static const char NoneLocatedText[] =
    "Your FSX or Prepar3D installation has not been located, even with your help.\r\r"
    "No changes have been made for it by this program.";

TEST_F(EndToEnd, AFilePickedThatIsNoSimulatorIsToldAndTheLogLeftBesideTheInstaller)
{
    // The user points at a program that is no simulator: the log and an error box say so (in silent
    // mode too), and the run goes on to its end without a pass. FsX.exe carries none of the marks,
    // which are case-sensitive.
    MakeFolder(folder + "\\Sims\\FSX");
    WriteFileText(folder + "\\Sims\\FSX\\FsX.exe", "MZ");
    for (const std::string& picked : {folder + "\\Sims\\FSX\\FsX.exe", std::string("C:\\windows\\notepad.exe")}) {
        std::string expected = NothingRegisteredLog() + "User identified path:\r\n   \"" + picked + "\"\r\n" +
                               NotASimulatorLine + Separator + Trailer;
        for (const char* args : {"", "/S"}) {
            SCOPED_TRACE(picked + ", arguments: " + args);
            DeleteFileA(LogBeside().c_str());
            UiReport report = DriveInstaller(Exe(), args, {{UiKind::OpenDialog, UiAnswer::PickFile, picked, {}}, OkBox()});
            ASSERT_TRUE(report.ok) << DescribeReport(report);
            EXPECT_EQ(3u, report.exitCode);
            ASSERT_EQ(2u, report.seen.size()) << DescribeReport(report);
            EXPECT_EQ(LocateTitle, report.seen[0].caption);
            EXPECT_EQ(0, report.seen[0].menuItems) << "no box yet, so no menu bar";
            EXPECT_EQ(Caption, report.seen[1].caption);
            EXPECT_EQ(NoneLocatedText, report.seen[1].text);
            EXPECT_EQ(std::vector<std::string>{"OK"}, report.seen[1].buttons);
            EXPECT_NE(0, report.seen[1].icon);  // which one is checked in-process
            EXPECT_EQ(expected, ReadFileText(LogBeside()));
            EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, ProbeKey)) << "the rights probe left its key behind";
        }
    }
}

TEST_F(EndToEnd, CancellingTheDialogEndsAtOnceWithNoLogFileButNotWithSuccess)
{
    // The user chose, so no box; but the exit code says that nothing was installed.
    UiReport report = DriveInstaller(Exe(), "", {{UiKind::OpenDialog, UiAnswer::Cancel, "", {}}});
    ASSERT_TRUE(report.ok) << DescribeReport(report);
    EXPECT_EQ(3u, report.exitCode);
    EXPECT_EQ(1u, report.seen.size()) << DescribeReport(report);
    EXPECT_FALSE(FileExists(LogBeside()));
}

TEST_F(EndToEnd, ClosingTheWindowWhileTheDialogIsUpCountsAsCancelling)
{
    UiReport report = DriveInstaller(Exe(), "", {{UiKind::OpenDialog, UiAnswer::CloseMainWindow, "", {}}});
    ASSERT_TRUE(report.ok) << DescribeReport(report);
    EXPECT_EQ(3u, report.exitCode);
    EXPECT_FALSE(FileExists(LogBeside())) << ReadFileText(LogBeside());
}

TEST_F(EndToEnd, RegisteredSimulatorsEachGetAPassAndTheLogInTheirModulesFolder)
{
    SetRegString(HKEY_LOCAL_MACHINE, FsxKey, "SetupPath", "D:\\FSX");
    SetRegString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Lockheed Martin\\Prepar3D v3", "SetupPath", "D:\\Prepar3D v3\\");
    RemoveTree("D:\\FSX");
    RemoveTree("D:\\Prepar3D v3");
    MakeFolder("D:\\FSX\\Modules");
    MakeFolder("D:\\Prepar3D v3\\Modules");
    MakeWorkingSimulator("D:\\FSX", 0);
    MakeWorkingSimulator("D:\\Prepar3D v3", 4);
    // The current user has run both, so both activate and no error box comes.
    RanSimulator(CurrentAppData(), 0);
    RanSimulator(CurrentAppData(), 4);

    // Each pass ends with its summary box.
    UiReport report = DriveInstaller(Exe(), "", {OkBox(),
                                                 OkBox()});
    ASSERT_TRUE(report.ok) << DescribeReport(report);
    EXPECT_EQ(0u, report.exitCode);
    std::string log = ReadFileText(LogBeside());
    EXPECT_NE(std::string::npos, log.find(std::string(Separator) + "\r\nINSTALLATION FOR FSX:\r\nSetupPath=\"D:\\FSX\\\"\r\n" +
                                          WorkingCheckLines(0)))
        << log;
    EXPECT_NE(std::string::npos,
              log.find(std::string(Separator) + "\r\nINSTALLATION FOR Prepar3D v3:\r\nSetupPath=\"D:\\Prepar3D v3\\\"\r\n" +
                       WorkingCheckLines(4)))
        << log;
    EXPECT_EQ(0u, log.find(Banner));
    EXPECT_EQ(log.size() - strlen(Trailer), log.rfind(Trailer));
    EXPECT_EQ(log, ReadFileText("D:\\FSX\\Modules\\QORVEL4 Install.log"));
    EXPECT_EQ(log, ReadFileText("D:\\Prepar3D v3\\Modules\\QORVEL4 Install.log"));
}

TEST_F(EndToEnd, WithoutRightsTheRunStopsWithItsBoxAndCode101)
{
    struct Case {
        const char* args;
        const char* pattern;  // what stands between the banner and the trailer
    } cases[] = {
        {"", "\r\nThe program doesn't have sufficient privileges to complete the installation!"},
        {"/S", "\r\nThe program doesn't have sufficient privileges to complete the installation!"},
        {"/D", "\r\nAdministrator Rights check failed: Error1=0 \\[00000000\\], Error2=0 \\[00000000\\]"
               "\r\n   and LastError=(-?[0-9]+) \\[([0-9A-F]{8})\\]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("arguments: ") + c.args);
        DenyAdminRights();
        std::string saved = folder + "\\saved.log";
        DeleteFileA(saved.c_str());
        UiReport report = DriveInstaller(Exe(), c.args, {{UiKind::MessageBox, UiAnswer::Ok, "", {saved}}});
        ASSERT_TRUE(report.ok) << DescribeReport(report);
        EXPECT_EQ(101u, report.exitCode);
        ASSERT_EQ(2u, report.seen.size()) << DescribeReport(report);
        const UiSeen& box = report.seen[0];
        EXPECT_EQ(UiKind::MessageBox, box.kind);
        EXPECT_EQ(Caption, box.caption);
        EXPECT_EQ(RightsText, box.text);
        // Which icon and which menu items are checked in-process; across processes Wine shows only
        // that there are some (Windows would give 16 and the one item).
        EXPECT_NE(0, box.icon);
        EXPECT_EQ(std::vector<std::string>{"OK"}, box.buttons);
        EXPECT_NE(0, box.menuItems);
        EXPECT_EQ(UiKind::SaveDialog, report.seen[1].kind);
        EXPECT_EQ("Save this QORVEL4 Installer log", report.seen[1].caption);
        EXPECT_TRUE(report.mainHiddenAfterSave);

        std::string log = ReadFileText(saved);
        std::smatch match;
        EXPECT_TRUE(std::regex_match(log, match, std::regex(std::string(Banner) + c.pattern + "\r\n\\*+ End of Install Log \\*+\r\n")))
            << log;
        if (match.size() == 3)  // the last error shows once in decimal and once in hexadecimal
            EXPECT_EQ(std::stoul(match[2].str(), nullptr, 16), (unsigned long)std::stol(match[1].str()));
        EXPECT_FALSE(FileExists(LogBeside())) << "a stopped run leaves no log file";
    }
}

TEST_F(EndToEnd, ClosingTheWindowWhileTheBoxIsUpEndsTheRun)
{
    DenyAdminRights();
    UiReport report = DriveInstaller(Exe(), "", {{UiKind::MessageBox, UiAnswer::CloseMainWindow, "", {}}});
    ASSERT_TRUE(report.ok) << DescribeReport(report);
    EXPECT_EQ(101u, report.exitCode);
    EXPECT_FALSE(FileExists(LogBeside()));
}

// System DLL names that Windows looks up by name on demand and that Wine lets a test plant.
static const char* const PlantNames[] = {"dwmapi.dll", "cryptbase.dll", "ntmarta.dll", "propsys.dll", "apphelp.dll",
                                         "userenv.dll", "setupapi.dll", "oleacc.dll",  "clbcatq.dll", "comdlg32.dll"};

static void ClearMarkers()
{
    RemoveTree("C:\\planted");
    MakeFolder("C:\\planted");
}

static std::vector<std::string> Markers()
{
    std::vector<std::string> found;
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA("C:\\planted\\*.loaded", &entry);
    if (search == INVALID_HANDLE_VALUE)
        return found;
    do
        found.push_back(entry.cFileName);
    while (FindNextFileA(search, &entry));
    FindClose(search);
    return found;
}

// Runs the loader with the command line and returns the markers of the planted DLLs it loaded.
static std::vector<std::string> RunLoader(const std::string& folder, const std::string& commandLine)
{
    ClearMarkers();
    STARTUPINFOA start = {};
    start.cb = sizeof start;
    PROCESS_INFORMATION process = {};
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &start, &process)) {
        ADD_FAILURE() << "loader did not start: " << GetLastError();
        return {};
    }
    WaitForSingleObject(process.hProcess, 20000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return Markers();
}

TEST_F(EndToEnd, DllsPlantedBesideTheInstallerAreNotLoaded)
{
    std::string plant = WindowsPathOf(QORVEL_PLANT_PATH);
    std::string commandLine = "\"" + folder + "\\loader.exe\"";
    for (const char* name : PlantNames) {
        ASSERT_TRUE(CopyFileA(plant.c_str(), (folder + "\\" + name).c_str(), FALSE)) << name;
        commandLine += std::string(" ") + name;
    }
    ASSERT_TRUE(CopyFileA(WindowsPathOf(QORVEL_LOADER_PATH).c_str(), (folder + "\\loader.exe").c_str(), FALSE));

    // Wine prefers its own system DLLs; this override makes it search the program's folder first, as
    // Windows does for a name that is not a KnownDLL.
    char previous[512] = "";
    GetEnvironmentVariableA("WINEDLLOVERRIDES", previous, sizeof previous);
    std::string overrides =
        "dwmapi,cryptbase,ntmarta,propsys,apphelp,userenv,setupapi,oleacc,clbcatq,comdlg32=n,b;mscoree,mshtml=;winedbg.exe=d";
    SetEnvironmentVariableA("WINEDLLOVERRIDES", overrides.c_str());

    // The control: a program in the same folder that loads the names does load the planted DLLs.
    std::vector<std::string> control = RunLoader(folder, commandLine);
    // Started from a Wine program, Wine loads a few of these names as its own all the same (seen:
    // oleacc, setupapi); the rest prove the planting works.
    ASSERT_GE(control.size(), 5u) << "the planting itself does not work; loaded: " << ::testing::PrintToString(control);

    // The same program after the installer's start-up hardening gets the system's DLLs.
    std::vector<std::string> hardened = RunLoader(folder, "\"" + folder + "\\loader.exe\" --harden" +
                                                              commandLine.substr(commandLine.find("\" ") + 1));
    EXPECT_TRUE(hardened.empty()) << "loaded after hardening: " << ::testing::PrintToString(hardened);

    ClearMarkers();
    // The open dialog pulls in the most of Windows' shell behind the installer, and comdlg32 itself,
    // which the installer loads only then.
    UiReport report = DriveInstaller(Exe(), "", {{UiKind::OpenDialog, UiAnswer::Cancel, "", {}}});
    SetEnvironmentVariableA("WINEDLLOVERRIDES", previous[0] ? previous : nullptr);
    ASSERT_TRUE(report.ok) << DescribeReport(report);
    std::vector<std::string> loaded = Markers();
    EXPECT_TRUE(loaded.empty()) << "loaded from beside the installer: " << ::testing::PrintToString(loaded);
}

// Reads a machine value in the 32-bit view, where discovery reads; "<none>" when there is none.
static std::string MachineString(const std::string& key, const std::string& value)
{
    HKEY h = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_32KEY, &h) != ERROR_SUCCESS)
        return "<none>";
    char data[MAX_PATH + 1] = "";
    DWORD size = MAX_PATH;
    LONG r = RegQueryValueExA(h, value.c_str(), nullptr, nullptr, (BYTE*)data, &size);
    RegCloseKey(h);
    return r == ERROR_SUCCESS ? std::string(data) : "<none>";
}

// A check that ends its pass leaves its code as the exit status; one with which the pass goes on is
// followed by the module step and the summary, whose code 0 ends the run (the checks' own codes are
// seen as each box comes up in the in-process checks tests).
TEST_F(EndToEnd, EachCheckResultShowsItsBoxAndTheExitStatusIsItsCode)
{
    const std::string located = "D:\\Sims\\Found";
    const char question[] = "Although QORVEL4 is installed,\ryour registry is pointing to the\rwrong place for this FSX "
                            "installation.\r\rNow we know where it should point,\rthis problem can be corrected quite\r"
                            "easily. would you like this done\rfor you, now?";
    const char notRegistered[] = "WARNING: This installation attempt will proceed, but\rnote that your FSX installation "
                                 "is not correctly Registered\rin Windows. This may well cause you problems!";
    struct Case {
        const char* name;
        const char* args;
        int slot;            // registered at D:\Sims\Sim
        WORD version[4];     // of its executable there; 0.0.0.0: none there, the user is asked
        bool brokenSimConnect;
        std::vector<UiStep> script;
        std::vector<std::string> texts;  // of the boxes, in order
        unsigned long exitCode;          // the check's code, or the summary's when the pass goes on after a warning
        std::string setupPath;  // the FSX entry afterwards
    } cases[] = {
        {"later than known: the pass goes on to its summary", "", 4, {3, 3, 0, 0}, false,
         {OkBox(), OkBox()},
         {"This version of Prepar3D v3 is later than any known by this QORVEL4.\r"
          "There may be problems. Please check for a later version of QORVEL4!",
          SummaryText(4, true)},
         0, "<none>"},
        {"no usable SimConnect", "", 0, {10, 0, 61637, 0}, true,
         {OkBox()},
         {"Your FSX installation is incorrect! The version of SimConnect\rinstalled will not run QORVEL4. You may need "
          "to repair\rthe installation to rectify this first.\r\rNo changes have been made by this program."},
         1, "D:\\Sims\\Sim"},
        {"not suitable, in silent mode too", "/S", 4, {1, 0, 600, 0}, false,
         {OkBox()},
         {"Your Prepar3D v3 installation is not suitable for this version of QORVEL.\rYou may need to install an update "
          "from Lockheed Martin.\r\rNo changes have been made by this program."},
         2, "<none>"},
        {"not located", "", 0, {0, 0, 0, 0}, false,
         {{UiKind::OpenDialog, UiAnswer::Cancel, "", {}}, OkBox()},
         {"Your FSX installation has not been located, even with your help.\r\r"
          "No changes have been made for it by this program."},
         3, "D:\\Sims\\Sim"},
        {"located: not registered, the summary, the repair declined", "", 0, {0, 0, 0, 0}, false,
         {{UiKind::OpenDialog, UiAnswer::PickFile, located + "\\FSX.EXE", {}},
          OkBox(),
          OkBox(),
          {UiKind::MessageBox, UiAnswer::No, "", {}}},
         {notRegistered, SummaryText(0, true), question},
         0, "D:\\Sims\\Sim"},
        // Silent mode hides the summary, but its code 0 still ends the warning's pass.
        {"located in silent mode: the question still comes, and Yes repairs", "/S", 0, {0, 0, 0, 0}, false,
         {{UiKind::OpenDialog, UiAnswer::PickFile, located + "\\FSX.EXE", {}},
          OkBox(),
          {UiKind::MessageBox, UiAnswer::Yes, "", {}}},
         {notRegistered, question},
         0, located},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearMachine();
        RemoveSimConnectAssemblies();
        RemoveTree("D:\\Sims");
        // The user has run the simulator, so a pass that goes on activates the module.
        ForgetSimulatorUsers();
        RanSimulator(CurrentAppData(), c.slot);
        MakeFolder("D:\\Sims\\Sim\\Modules");
        SetRegString(HKEY_LOCAL_MACHINE, SimulatorCatalogue[c.slot].MachineKey, SimulatorCatalogue[c.slot].MachineValue,
                     "D:\\Sims\\Sim");
        const WORD* v = c.version;
        if (v[0] != 0)
            ASSERT_TRUE(WriteSimulatorExe("D:\\Sims\\Sim", c.slot, v[0], v[1], v[2], v[3]));
        ASSERT_TRUE(WriteSimulatorExe(located, 0, 10, 0, 61637, 0));
        WriteSimConnectAssembly("10.0.61259.0", c.brokenSimConnect ? SimConnectDll::Broken : SimConnectDll::Loads);

        UiReport report = DriveInstaller(Exe(), c.args, c.script);
        ASSERT_TRUE(report.ok) << DescribeReport(report) << ReadFileText(LogBeside());
        EXPECT_EQ(c.exitCode, report.exitCode);
        std::vector<UiSeen> boxes = MessageBoxesSeen(report);
        ASSERT_EQ(c.texts.size(), boxes.size()) << DescribeReport(report);
        for (size_t i = 0; i < boxes.size(); i++) {
            EXPECT_EQ(c.texts[i], boxes[i].text);
            bool isQuestion = c.texts[i] == question;
            EXPECT_EQ(isQuestion ? "QORVEL4 Installer for FSX & ESP" : Caption, boxes[i].caption);
            std::vector<std::string> buttons = {"OK"};
            if (isQuestion)
                buttons = {"Yes", "No"};
            EXPECT_EQ(buttons, boxes[i].buttons);
        }
        EXPECT_EQ(c.setupPath, MachineString(FsxKey, "SetupPath"));
        EXPECT_NE(std::string::npos, ReadFileText(LogBeside()).find(Trailer)) << "the run went on to its end";
    }
    RemoveTree("D:\\Sims");
}
