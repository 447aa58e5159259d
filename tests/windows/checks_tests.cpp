// The checks of each simulator inside whole runs: version, asking for the executable, SimConnect, corrections.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "activation_bench.h"
#include "bench.h"
#include "pe_fixture.h"
#include "run_fixture.h"
#include "sim_bench.h"
#include "shell/ui_calls.h"

namespace {

// Answers for the boxes, taken from the front (IDOK when none is left), the owner each box got and
// the exit status as each box came up: a notice sets it before its box, so a check's own code is seen
// there even when a later notice of the pass (the summary) sets another one.
std::vector<int> BoxReplies;
std::vector<HWND> BoxOwners;
std::vector<int> BoxStatuses;

int WINAPI AnsweringBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type)
{
    BoxesAsked.push_back({text, caption, type});
    BoxOwners.push_back(owner);
    BoxStatuses.push_back(ExitStatus);
    if (BoxReplies.empty())
        return IDOK;
    int reply = BoxReplies.front();
    BoxReplies.erase(BoxReplies.begin());
    return reply;
}

class ChecksTest : public RunTest {
protected:
    void SetUp() override
    {
        RunTest::SetUp();
        BoxReplies.clear();
        BoxOwners.clear();
        BoxStatuses.clear();
        Ui.messageBox = AnsweringBox;
        // As on a machine the installer is used on: the user has run every simulator once, so a pass
        // that goes on activates the module and ends with its summary.
        ForgetSimulatorUsers();
        for (int slot = 0; slot < SlotCount; slot++)
            RanSimulator(CurrentAppData(), slot);
    }
    void TearDown() override
    {
        ForgetSimulatorUsers();
        RunTest::TearDown();
    }
};

const char NoticeCaptionText[] = "QORVEL4 Installer for FSX & P3D";
const char QuestionCaption[] = "QORVEL4 Installer for FSX & ESP";
const UINT ErrorBox = MB_OK | MB_ICONERROR;
const UINT QuestionBox = MB_YESNO | MB_ICONQUESTION;
const UINT InformationBox = MB_OK | MB_ICONINFORMATION;

// The first line of the module step, which follows the checks of a pass that goes on.
const char ModuleStepHeading[] = "Checking if there's already a version of QORVEL4 installed in:\r\n";

std::string RepairQuestion(const std::string& displayName)
{
    return "Although QORVEL4 is installed,\ryour registry is pointing to the\rwrong place for this " + displayName +
           " installation.\r\rNow we know where it should point,\rthis problem can be corrected quite\r"
           "easily. would you like this done\rfor you, now?";
}

std::string NotRegisteredText(const std::string& family)
{
    return "WARNING: This installation attempt will proceed, but\rnote that your " + family +
           " installation is not correctly Registered\rin Windows. This may well cause you problems!";
}

std::string NotLocatedText(const std::string& family)
{
    return "Your " + family + " installation has not been located, even with your help.\r\r"
                              "No changes have been made for it by this program.";
}

std::string UnsuitableText(const std::string& profile, const std::string& vendor)
{
    return "Your " + profile + " installation is not suitable for this version of QORVEL.\r"
                               "You may need to install an update from " +
           vendor + ".\r\rNo changes have been made by this program.";
}

std::string LaterText(const std::string& profile)
{
    return "This version of " + profile + " is later than any known by this QORVEL4.\r"
                                          "There may be problems. Please check for a later version of QORVEL4!";
}

std::string SimConnectText(const std::string& profile)
{
    return "Your " + profile + " installation is incorrect! The version of SimConnect\r"
                               "installed will not run QORVEL4. You may need to repair\r"
                               "the installation to rectify this first.\r\rNo changes have been made by this program.";
}

std::string LaterWarning(const std::string& family)
{
    return "!! WARNING !! This version of " + family + " is later than any known by this QORVEL4.\r\n"
                                                       "   There may be problems. Please check for a later version of QORVEL4!\r\n";
}

// The log of one pass, from its header line up to the separator that follows it.
std::string PassSection(const std::string& log, const std::string& displayName)
{
    std::string header = "\r\nINSTALLATION FOR " + displayName + ":\r\n";
    return header + LogAfter(log, header);
}

// A pass's log up to its module step's first line, the checks' part of it; the whole pass when the
// pass ended before the module step.
std::string ChecksPart(const std::string& section)
{
    size_t at = section.find(ModuleStepHeading);
    return at == std::string::npos ? section : section.substr(0, at + strlen(ModuleStepHeading));
}

// The texts of the boxes asked, one a line, for failure messages.
std::string BoxTexts()
{
    std::string texts;
    for (const BoxAsked& b : BoxesAsked)
        texts += "[" + b.text + "]\n";
    return texts;
}

// A string value read in the view given; "<none>" when there is none.
std::string RegString(const std::string& key, const std::string& value, REGSAM view)
{
    HKEY h = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_QUERY_VALUE | view, &h) != ERROR_SUCCESS)
        return "<none>";
    char data[MAX_PATH + 1] = "";
    DWORD size = MAX_PATH;
    DWORD type = 0;
    LONG r = RegQueryValueExA(h, value.c_str(), nullptr, &type, (BYTE*)data, &size);
    RegCloseKey(h);
    if (r != ERROR_SUCCESS)
        return "<none>";
    if (type != REG_SZ)
        return "<type " + std::to_string(type) + ">";
    if (size == 0 || data[size - 1] != '\0')
        return std::string(data, size) + "<no terminator>";
    return std::string(data, size - 1);
}

void Register(int slot, const std::string& folder)
{
    SetRegString(HKEY_LOCAL_MACHINE, SimulatorCatalogue[slot].MachineKey, SimulatorCatalogue[slot].MachineValue, folder);
}

const char* ResultName(SimCheckResult r)
{
    switch (r) {
    case SimCheckResult::Accepted:
        return "Accepted";
    case SimCheckResult::AcceptedAfterLocating:
        return "AcceptedAfterLocating";
    case SimCheckResult::NotLocated:
        return "NotLocated";
    case SimCheckResult::Unsuitable:
        return "Unsuitable";
    case SimCheckResult::SimConnectInvalid:
        return "SimConnectInvalid";
    default:
        return "LaterThanKnown";
    }
}

}  // namespace

TEST_F(ChecksTest, AMissingExecutableIsLocatedElsewhereAndTheEntryRepairedOnlyOnYesAlsoInSilentMode)
{
    struct Case {
        int silent;
        int answer;
        const char* afterwards;  // SetupPath of the FSX entry after the run
    } cases[] = {
        {0, IDYES, "D:\\Sims\\FSX2"},
        {1, IDYES, "D:\\Sims\\FSX2"},
        {0, IDNO, "D:\\FSX"},
    };
    MakeSimulatorFolder("D:\\FSX");  // the registry's folder holds no FSX.EXE
    ASSERT_TRUE(WriteSimulatorExe("D:\\Sims\\FSX2", 0, 10, 0, 61500, 0));
    WriteSimConnectAssembly("10.0.61259.0");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "silent " << c.silent << " answer " << c.answer);
        ClearMachine();
        UseScriptedUi();
        Ui.messageBox = AnsweringBox;
        BoxOwners.clear();
        BoxStatuses.clear();
        // The notice, the summary (an information box, not shown in silent mode), the question.
        BoxReplies = c.silent ? std::vector<int>{IDOK, c.answer} : std::vector<int>{IDOK, IDOK, c.answer};
        SilentMode = c.silent;
        Register(0, "D:\\FSX");
        OpenAnswers.push_back({true, "D:\\Sims\\FSX2\\fsx.exe"});

        InstallRun();

        std::string log = LogText();
        EXPECT_EQ("\r\nINSTALLATION FOR FSX:\r\n"
                  "SetupPath=\"D:\\FSX\\\"\r\n"
                  "Checking version of the FSX EXE:\r\n"
                  "Couldn't obtain Version Info! Asking user to find FSX.EXE ...\r\n"
                  "User identified path:\r\n"
                  "   \"D:\\Sims\\FSX2\"\r\n"
                  "Checking version of the FSX EXE:\r\n"
                  "... Version 10.0.61500.0  (Need at least 10.0.60905.0)\r\n"
                  "Checking compatibility with installed SimConnect:\r\n"
                  "    Found SimConnect build 61259 (Acc/SP2 Oct07)\r\n" +
                      std::string(ModuleStepHeading),
                  ChecksPart(PassSection(log, "FSX")));
        EXPECT_STREQ("AcceptedAfterLocating", ResultName(Pass.check));
        EXPECT_STREQ("D:\\Sims\\FSX2", WorkPath);

        ASSERT_EQ(1u, OpenAsked.size());
        EXPECT_EQ("FSX not found! Please locate and 'open' FSX.EXE:", OpenAsked[0].title);
        EXPECT_EQ("D:\\FSX\\FSX.EXE", OpenAsked[0].initialFile);  // the executable that was expected
        EXPECT_TRUE(OpenAsked[0].bufferIsWorkPath);

        size_t question = c.silent ? 1 : 2;
        ASSERT_EQ(question + 1, BoxesAsked.size()) << BoxTexts();
        EXPECT_EQ(NotRegisteredText("FSX"), BoxesAsked[0].text);
        EXPECT_EQ(NoticeCaptionText, BoxesAsked[0].caption);
        EXPECT_EQ(ErrorBox, BoxesAsked[0].type);
        EXPECT_EQ(4, BoxStatuses[0]);
        if (!c.silent) {
            EXPECT_EQ(SummaryText(0, true), BoxesAsked[1].text);
            EXPECT_EQ(InformationBox, BoxesAsked[1].type);
        }
        // The question comes after the summary, whose code 0 ends the warning's also when silent mode
        // hides it: the warning's pass went on.
        EXPECT_EQ(RepairQuestion("FSX"), BoxesAsked[question].text);
        EXPECT_EQ(QuestionCaption, BoxesAsked[question].caption);
        EXPECT_EQ(QuestionBox, BoxesAsked[question].type);
        EXPECT_EQ(nullptr, BoxOwners[question]);
        EXPECT_EQ(0, BoxStatuses[question]);
        EXPECT_EQ(0, ExitStatus) << "the question leaves the exit status to the notices";

        // Written where discovery reads: the 32-bit view, without a trailing backslash.
        EXPECT_EQ(c.afterwards, RegString(FsxKey, "SetupPath", KEY_WOW64_32KEY));
        EXPECT_EQ("<none>", RegString(FsxKey, "SetupPath", KEY_WOW64_64KEY));
    }
}

TEST_F(ChecksTest, AnotherFilePickedAsksAgainOnItsFoldersExecutableAndCancellingAbandonsTheSlot)
{
    struct Case {
        int slot;
        std::string found;    // the executable's name in the pass's lines
        std::string locate;   // the name the user is asked for
        std::string family;   // the name in the box
    } cases[] = {
        {0, "FSX", "FSX", "FSX"},
        {1, "FSX-SE", "FSX SE", "FSX-SE"},
        {3, "Prepar3D v2", "Prepar3D v2", "Prepar3D"},
    };
    // Another program, versioned like a simulator: its name is not the executable's, so it is not read.
    ASSERT_TRUE(WriteVersionedPe("D:\\Sims\\Setup\\setup.exe", SimulatorVersion(10, 0, 61500, 0)));
    MakeSimulatorFolder("C:\\Sims\\Empty");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.found);
        ClearMachine();
        UseScriptedUi();
        Ui.messageBox = AnsweringBox;
        Register(c.slot, "C:\\Sims\\Empty");
        OpenAnswers.push_back({true, "D:\\Sims\\Setup\\setup.exe"});
        OpenAnswers.push_back({false, ""});

        InstallRun();

        std::string asking = "Checking version of the " + c.found + " EXE:\r\n"
                             "Couldn't obtain Version Info! Asking user to find " + c.locate + ".EXE ...\r\n";
        EXPECT_EQ("\r\nINSTALLATION FOR " + c.found + ":\r\nSetupPath=\"C:\\Sims\\Empty\\\"\r\n" + asking +
                      "User identified path:\r\n   \"D:\\Sims\\Setup\"\r\n" + asking + "User aborted attempt to find " +
                      c.locate + ". Installation failed.\r\n",
                  PassSection(LogText(), c.found));
        ASSERT_EQ(2u, OpenAsked.size());
        std::string exeName = SimulatorCatalogue[c.slot].ExeName;
        EXPECT_EQ("C:\\Sims\\Empty" + exeName, OpenAsked[0].initialFile);
        EXPECT_EQ("D:\\Sims\\Setup" + exeName, OpenAsked[1].initialFile);
        EXPECT_EQ(c.locate + " not found! Please locate and 'open' " + c.locate + ".EXE:", OpenAsked[1].title);
        // Only the notice: the user did pick a folder once, but an abandoned slot gets no question.
        ASSERT_EQ(1u, BoxesAsked.size());
        EXPECT_EQ(NotLocatedText(c.family), BoxesAsked[0].text);
        EXPECT_EQ(ErrorBox, BoxesAsked[0].type);
        EXPECT_EQ(3, ExitStatus);
        EXPECT_STREQ("NotLocated", ResultName(Pass.check));
        EXPECT_EQ(SlotOutcomeKind::Abandoned, Pass.outcome);
    }

    // The next slot still goes through its whole pass.
    ClearMachine();
    UseScriptedUi();
    Ui.messageBox = AnsweringBox;
    Register(0, "C:\\Sims\\Empty");
    Register(4, "C:\\Sims\\P3D3");
    MakeWorkingSimulator("C:\\Sims\\P3D3", 4);
    OpenAnswers.push_back({false, ""});
    BoxStatuses.clear();
    InstallRun();
    EXPECT_EQ("\r\nINSTALLATION FOR Prepar3D v3:\r\nSetupPath=\"C:\\Sims\\P3D3\\\"\r\n" + WorkingCheckLines(4) +
                  ModuleStepHeading,
              ChecksPart(PassSection(LogText(), "Prepar3D v3")));
    EXPECT_EQ(SlotOutcomeKind::Clean, Pass.outcome);
    EXPECT_STREQ("Accepted", ResultName(Pass.check));
    // The abandoned slot's notice with its code, then the installed slot's summary, which leaves that code standing.
    ASSERT_EQ(2u, BoxesAsked.size()) << BoxTexts();
    EXPECT_EQ(NotLocatedText("FSX"), BoxesAsked[0].text);
    EXPECT_EQ(3, BoxStatuses[0]);
    EXPECT_EQ(SummaryText(4, true), BoxesAsked[1].text);
    EXPECT_EQ(InformationBox, BoxesAsked[1].type);
    EXPECT_EQ(3, ExitStatus);
}

TEST_F(ChecksTest, APickedFolderWithNoRoomForTheExecutableNameIsAskedForAgain)
{
    // 252 characters of folder: "\FSX.EXE" behind it would need 261 bytes.
    std::string longFolder = "C:\\Sims\\" + std::string(244, 'x');
    ASSERT_EQ(252u, longFolder.size());
    MakeSimulatorFolder("C:\\Sims\\Empty");
    Register(0, "C:\\Sims\\Empty");
    OpenAnswers.push_back({true, longFolder + "\\a.exe"});
    OpenAnswers.push_back({false, ""});
    InstallRun();
    ASSERT_EQ(2u, OpenAsked.size());
    EXPECT_EQ(longFolder, OpenAsked[1].initialFile);
    EXPECT_NE(std::string::npos, LogText().find("User identified path:\r\n   \"" + longFolder + "\"\r\n"
                                                "Checking version of the FSX EXE:\r\n"
                                                "Couldn't obtain Version Info! Asking user to find FSX.EXE ...\r\n"
                                                "User aborted attempt to find FSX. Installation failed.\r\n"))
        << LogText();
    EXPECT_STREQ("NotLocated", ResultName(Pass.check));
}

TEST_F(ChecksTest, EachVersionGivesItsLinesResultBoxAndInterfaceGeneration)
{
    struct Case {
        int slot;
        WORD version[4];
        std::string simConnect;  // an extra loadable assembly besides FSX SP2's
        std::string lines;       // the pass's lines after its header
        SimCheckResult result;
        std::string box;  // the check's notice, if any
        int exitStatus;   // the check's code: the status as its notice comes up, or at the end without a notice
        int generation;
    } cases[] = {
        {0, {10, 0, 61500, 0}, "",
         "Checking version of the FSX EXE:\r\n... Version 10.0.61500.0  (Need at least 10.0.60905.0)\r\n"
         "Checking compatibility with installed SimConnect:\r\n    Found SimConnect build 61259 (Acc/SP2 Oct07)\r\n",
         SimCheckResult::Accepted, "", 0, 0},
        // FSX-SE registered alone at a boxed FSX: no correction, the "not suitable" box.
        {1, {10, 0, 61500, 0}, "",
         "Checking version of the FSX-SE EXE:\r\n... Version 10.0.61500.0  (Need at least 10.0.62607.0)\r\n",
         SimCheckResult::Unsuitable, UnsuitableText("FSX-SE", "Microsoft"), 2, 0},
        {1, {10, 0, 62615, 0}, "10.0.62615.0",
         "Checking version of the FSX-SE EXE:\r\n... Version 10.0.62615.0  (Need at least 10.0.62607.0)\r\n"
         "Checking compatibility with installed SimConnect:\r\n    Found SimConnect build 62615 (Steam)\r\n"
         "    Found SimConnect build 61259 (Acc/SP2 Oct07)\r\n",
         SimCheckResult::Accepted, "", 0, 0},
        // Past the last known Steam build: warned, accepted, and its own SimConnect build looked for.
        {1, {10, 0, 62616, 0}, "10.0.62616.0",
         "Checking version of the FSX-SE EXE:\r\n... Version 10.0.62616.0  (Need at least 10.0.62607.0)\r\n" +
             LaterWarning("FSX-SE") +
             "Checking compatibility with installed SimConnect:\r\n    Found SimConnect build 62616 (Steam)\r\n"
             "    Found SimConnect build 61259 (Acc/SP2 Oct07)\r\n",
         SimCheckResult::Accepted, "", 0, 0},
        {4, {1, 0, 600, 0}, "",
         "Checking version of the Prepar3D v3 EXE:\r\n... Version 1.0.600.0  (Need at least 1.0.677.0)\r\n",
         SimCheckResult::Unsuitable, UnsuitableText("Prepar3D v3", "Lockheed Martin"), 2, 0},
        {2, {1, 0, 600, 0}, "",
         "Checking version of the Prepar3D v1 EXE:\r\n... Version 1.0.600.0  (Need at least 1.0.677.0)\r\n",
         SimCheckResult::Unsuitable, UnsuitableText("Prepar3D", "Lockheed Martin"), 2, 0},
        {4, {3, 2, 10, 16769}, "", WorkingCheckLines(4), SimCheckResult::Accepted, "", 0, 3},
        // Later than known: the warning, no SimConnect check, the box, and the pass goes on.
        {4, {3, 3, 0, 0}, "",
         "Checking version of the Prepar3D v3 EXE:\r\n... Version 3.3.0.0  (Need at least 1.0.677.0)\r\n" +
             LaterWarning("Prepar3D"),
         SimCheckResult::LaterThanKnown, LaterText("Prepar3D v3"), 1, 3},
        {4, {3, 2, 11, 0}, "",
         "Checking version of the Prepar3D v3 EXE:\r\n... Version 3.2.11.0  (Need at least 1.0.677.0)\r\n" +
             LaterWarning("Prepar3D"),
         SimCheckResult::LaterThanKnown, LaterText("Prepar3D v3"), 1, 3},
        {4, {3, 2, 0, 16770}, "",
         "Checking version of the Prepar3D v3 EXE:\r\n... Version 3.2.0.16770  (Need at least 1.0.677.0)\r\n" +
             LaterWarning("Prepar3D"),
         SimCheckResult::LaterThanKnown, LaterText("Prepar3D v3"), 1, 3},
        {2, {4, 0, 0, 0}, "",
         "Checking version of the Prepar3D v1 EXE:\r\n... Version 4.0.0.0  (Need at least 1.0.677.0)\r\n",
         SimCheckResult::LaterThanKnown, LaterText("Prepar3D"), 1, 3},
        // The rule does not tie a generation to its slot.
        {3, {3, 1, 0, 16000}, "",
         "Checking version of the Prepar3D v2 EXE:\r\n... Version 3.1.0.16000  (Need at least 1.0.677.0)\r\n"
         "Checking compatibility with installed SimConnect:\r\n",
         SimCheckResult::Accepted, "", 0, 3},
        {2, {1, 2, 3253, 0}, "",
         "Checking version of the Prepar3D v1 EXE:\r\n... Version 1.2.3253.0  (Need at least 1.0.677.0)\r\n"
         "Checking compatibility with installed SimConnect:\r\n    Found SimConnect build 61259 (Acc/SP2 Oct07)\r\n",
         SimCheckResult::Accepted, "", 0, 1},
    };
    for (const Case& c : cases) {
        const WORD* v = c.version;
        SCOPED_TRACE(testing::Message() << "slot " << c.slot << " version " << v[0] << "." << v[1] << "." << v[2] << "."
                                        << v[3]);
        ClearMachine();
        RemoveSimConnectAssemblies();
        RemoveTree("C:\\Sims\\Sim");
        UseScriptedUi();
        Ui.messageBox = AnsweringBox;
        BoxStatuses.clear();
        ExitStatus = 0;
        Register(c.slot, "C:\\Sims\\Sim");
        ASSERT_TRUE(WriteSimulatorExe("C:\\Sims\\Sim", c.slot, v[0], v[1], v[2], v[3]));
        WriteSimConnectAssembly("10.0.61259.0");
        if (!c.simConnect.empty())
            WriteSimConnectAssembly(c.simConnect);

        InstallRun();

        // Accepted and later than known go on to the module step and end with the summary; the
        // others end the pass after their notice.
        bool goesOn = c.result == SimCheckResult::Accepted || c.result == SimCheckResult::LaterThanKnown;
        std::string name = SimulatorCatalogue[c.slot].DisplayName;
        EXPECT_EQ("\r\nINSTALLATION FOR " + name + ":\r\nSetupPath=\"C:\\Sims\\Sim\\\"\r\n" + c.lines +
                      (goesOn ? ModuleStepHeading : ""),
                  ChecksPart(PassSection(LogText(), name)));
        EXPECT_STREQ(ResultName(c.result), ResultName(Pass.check));
        EXPECT_EQ(c.slot, Pass.slot);
        EXPECT_EQ(v[2], LastExeBuild);
        EXPECT_EQ(c.generation, InterfaceGeneration);
        EXPECT_EQ(goesOn ? 0 : c.exitStatus, ExitStatus) << "the summary's code ends a pass that goes on after a warning";
        EXPECT_TRUE(OpenAsked.empty());
        size_t boxes = (c.box.empty() ? 0 : 1) + (goesOn ? 1 : 0);
        ASSERT_EQ(boxes, BoxesAsked.size()) << BoxTexts();
        if (!c.box.empty()) {
            EXPECT_EQ(c.box, BoxesAsked[0].text);
            EXPECT_EQ(ErrorBox, BoxesAsked[0].type);
            EXPECT_EQ(NoticeCaptionText, BoxesAsked[0].caption);
            EXPECT_EQ(c.exitStatus, BoxStatuses[0]);
        }
        if (goesOn) {
            EXPECT_EQ(SummaryText(c.slot, true), BoxesAsked.back().text);
            EXPECT_EQ(InformationBox, BoxesAsked.back().type);
        }
    }
}

TEST_F(ChecksTest, SimConnectBuildsAreListedInTableOrderAndOnlyALoadableOneCounts)
{
    struct Assembly {
        const char* version;
        SimConnectDll dll;
    };
    struct Case {
        const char* name;
        int slot;
        WORD build;  // of the simulator's executable, version 10.0.build.0 (Prepar3D: 1.4.4747.0)
        std::vector<Assembly> assemblies;
        std::string found;  // the lines after the heading
        bool valid;
    } cases[] = {
        {"FSX with its first release and both updates", 0, 61637,
         {{"10.0.61259.0", SimConnectDll::Loads}, {"10.0.61242.0", SimConnectDll::Loads}, {"10.0.60905.0", SimConnectDll::Loads}},
         "    Found SimConnect build 60905 (Original)\r\n"
         "    Found SimConnect build 61242 (SP1 May07)\r\n"
         "    Found SimConnect build 61259 (Acc/SP2 Oct07)\r\n",
         true},
        {"FSX-SE 62610 finds its own build, not the first Steam build", 1, 62610,
         {{"10.0.62607.0", SimConnectDll::Broken}, {"10.0.62610.0", SimConnectDll::Loads}},
         "    Found SimConnect build 62610 (Steam)\r\n", true},
        {"FSX-SE 62607", 1, 62607, {{"10.0.62607.0", SimConnectDll::Loads}}, "    Found SimConnect build 62607 (Steam)\r\n", true},
        {"FSX-SE past the list looks for its own build only", 1, 62616, {{"10.0.62615.0", SimConnectDll::Loads}},
         "... Failed to find a valid SimConnect needed to use QORVEL4!\r\n", false},
        {"one broken build only", 0, 61637, {{"10.0.61259.0", SimConnectDll::Broken}},
         "    Found SimConnect build 61259 (Acc/SP2 Oct07), but this is not correctly installed!\r\n"
         "... Failed to find a valid SimConnect needed to use QORVEL4!\r\n",
         false},
        {"an assembly folder without its DLL", 0, 61637,
         {{"10.0.61242.0", SimConnectDll::Missing}, {"10.0.60905.0", SimConnectDll::Loads}},
         "    Found SimConnect build 60905 (Original)\r\n"
         "    Found SimConnect build 61242 (SP1 May07), but this is not correctly installed!\r\n",
         true},
        {"no assembly at all", 1, 62615, {}, "... Failed to find a valid SimConnect needed to use QORVEL4!\r\n", false},
        {"Prepar3D v1 searches the FSX builds", 2, 0, {{"10.0.60905.0", SimConnectDll::Loads}},
         "    Found SimConnect build 60905 (Original)\r\n", true},
        {"Prepar3D v2 looks at nothing", 3, 0, {{"10.0.61259.0", SimConnectDll::Broken}}, "", true},
        {"Prepar3D v3 looks at nothing", 4, 0, {{"10.0.61259.0", SimConnectDll::Broken}}, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearMachine();
        RemoveSimConnectAssemblies();
        RemoveTree("C:\\Sims\\Sim");
        UseScriptedUi();
        Ui.messageBox = AnsweringBox;
        ExitStatus = 0;
        Register(c.slot, "C:\\Sims\\Sim");
        if (c.slot < 2)
            ASSERT_TRUE(WriteSimulatorExe("C:\\Sims\\Sim", c.slot, 10, 0, c.build, 0));
        else
            ASSERT_TRUE(WriteSimulatorExe("C:\\Sims\\Sim", c.slot, 1, 4, 4747, 0));
        for (const Assembly& a : c.assemblies)
            WriteSimConnectAssembly(a.version, a.dll);

        InstallRun();

        std::string name = SimulatorCatalogue[c.slot].DisplayName;
        std::string section = ChecksPart(PassSection(LogText(), name));
        std::string heading = "Checking compatibility with installed SimConnect:\r\n";
        size_t at = section.find(heading);
        ASSERT_NE(std::string::npos, at) << section;
        // A valid SimConnect lets the pass go on to the module step at once.
        EXPECT_EQ(c.found + (c.valid ? ModuleStepHeading : ""), section.substr(at + heading.size()));
        EXPECT_STREQ(c.valid ? "Accepted" : "SimConnectInvalid", ResultName(Pass.check));
        if (c.valid) {
            // No notice from the check: the pass's one box is its summary.
            ASSERT_EQ(1u, BoxesAsked.size()) << BoxTexts();
            EXPECT_EQ(SummaryText(c.slot, true), BoxesAsked[0].text);
            EXPECT_EQ(0, ExitStatus);
        } else {
            ASSERT_EQ(1u, BoxesAsked.size()) << BoxTexts();
            EXPECT_EQ(SimConnectText(SimulatorCatalogue[c.slot].ProfileFolder), BoxesAsked[0].text);
            EXPECT_EQ(ErrorBox, BoxesAsked[0].type);
            EXPECT_EQ(1, ExitStatus);
        }
    }
}

TEST_F(ChecksTest, ALocatedSimulatorWithoutAUsableSimConnectIsInvalidAndNotOfferedTheRepair)
{
    MakeSimulatorFolder("C:\\Sims\\Empty");
    Register(0, "C:\\Sims\\Empty");
    ASSERT_TRUE(WriteSimulatorExe("C:\\Sims\\FSX", 0, 10, 0, 61637, 0));
    WriteSimConnectAssembly("10.0.61259.0", SimConnectDll::Broken);
    OpenAnswers.push_back({true, "C:\\Sims\\FSX\\fsx.exe"});
    InstallRun();
    EXPECT_STREQ("SimConnectInvalid", ResultName(Pass.check));
    ASSERT_EQ(1u, BoxesAsked.size());
    EXPECT_EQ(SimConnectText("FSX"), BoxesAsked[0].text);
    EXPECT_EQ(1, ExitStatus);
    EXPECT_EQ("C:\\Sims\\Empty", RegString(FsxKey, "SetupPath", 0));
}

TEST_F(ChecksTest, AnFsxSeEntryAtABoxedFsxIsJudgedAgainAsFsxWhenSomeEntryWasADuplicate)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int, const char*>> registered;
        const char* header;  // the registry line under the pass header
    } cases[] = {
        {"FSX and FSX-SE at one folder", {{0, "D:\\Sims\\FSX"}, {1, "D:\\Sims\\FSX"}}, "SetupPath=\"D:\\Sims\\FSX\\\"\r\n"},
        {"a duplicate among the Prepar3D slots",
         {{1, "D:\\Sims\\FSX"}, {2, "C:\\Sims\\P3D"}, {3, "C:\\Sims\\P3D"}},
         "SetupPath=\"D:\\Sims\\FSX\\\"\r\n"},
    };
    ASSERT_TRUE(WriteSimulatorExe("D:\\Sims\\FSX", 0, 10, 0, 61500, 0));
    WriteSimConnectAssembly("10.0.61259.0");
    MakeWorkingSimulator("C:\\Sims\\P3D", 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearMachine();
        UseScriptedUi();
        Ui.messageBox = AnsweringBox;
        ExitStatus = 0;
        for (const auto& r : c.registered)
            Register(r.first, r.second);

        InstallRun();

        std::string log = LogText();
        EXPECT_EQ(std::string("\r\nINSTALLATION FOR FSX-SE:\r\n") + c.header +
                      "Checking version of the FSX-SE EXE:\r\n"
                      "... Version 10.0.61500.0  (Need at least 10.0.62607.0)\r\n"
                      "\r\n********** WARNING! The registry pointer for FSX-SE points to FSX-MS instead! **********\r\n\r\n"
                      "Checking version of the FSX EXE:\r\n"
                      "... Version 10.0.61500.0  (Need at least 10.0.60905.0)\r\n"
                      "Checking compatibility with installed SimConnect:\r\n"
                      "    Found SimConnect build 61259 (Acc/SP2 Oct07)\r\n" +
                      ModuleStepHeading,
                  ChecksPart(PassSection(log, "FSX-SE")));
        EXPECT_EQ(std::string::npos, log.find("INSTALLATION FOR FSX:")) << log;
        EXPECT_EQ(0u, FoundMask & 3u);
        EXPECT_EQ(DuplicatePath::Duplicate, DuplicatePathState);
        if (c.registered.size() == 2) {
            EXPECT_EQ(0, Pass.slot);  // the run's last pass
            EXPECT_STREQ("Accepted", ResultName(Pass.check));
        }
        bool anyNotSuitable = false;
        for (const BoxAsked& b : BoxesAsked)
            anyNotSuitable |= b.text.find("not suitable") != std::string::npos;
        EXPECT_FALSE(anyNotSuitable) << BoxTexts();
        // The module went in as FSX: the pass's first box is its summary under that name.
        ASSERT_FALSE(BoxesAsked.empty());
        EXPECT_EQ(SummaryText(0, true), BoxesAsked[0].text);
        EXPECT_EQ(0, ExitStatus);
    }
}

TEST_F(ChecksTest, AnFsxEntryAtAnFsxSeBuildBecomesTheFsxSePassAndTheSteamEntryIsNotVisited)
{
    Register(0, "D:\\Sims\\FSX");
    Register(1, "C:\\Sims\\SE");
    ASSERT_TRUE(WriteSimulatorExe("D:\\Sims\\FSX", 0, 10, 0, 62610, 0));
    WriteSimConnectAssembly("10.0.62610.0");
    MakeWorkingSimulator("C:\\Sims\\SE", 1);

    InstallRun();

    std::string log = LogText();
    EXPECT_EQ("\r\nINSTALLATION FOR FSX:\r\n"
              "SetupPath=\"D:\\Sims\\FSX\\\"\r\n"
              "Checking version of the FSX EXE:\r\n"
              "... Version 10.0.62610.0  (Need at least 10.0.60905.0)\r\n"
              "Checking compatibility with installed SimConnect:\r\n"
              "    Found SimConnect build 62610 (Steam)\r\n"
              "    Found SimConnect build 61259 (Acc/SP2 Oct07)\r\n"
              "NOTE: This is actually FSX-SE masquerading as FSX-MS\r\n" +
                  std::string(ModuleStepHeading),
              ChecksPart(PassSection(log, "FSX")));
    EXPECT_EQ(1, Occurrences(log, "\r\nINSTALLATION FOR ")) << log;
    EXPECT_EQ(2u, FoundMask);
    EXPECT_EQ(DuplicatePath::Masquerade, DuplicatePathState);
    EXPECT_EQ(1, Pass.slot);
    // No notice from the checks or the correction; the one pass installed as FSX-SE and says so.
    ASSERT_EQ(1u, BoxesAsked.size()) << BoxTexts();
    EXPECT_EQ(SummaryText(1, true), BoxesAsked[0].text);
    EXPECT_EQ(0, ExitStatus);
}

TEST_F(ChecksTest, TheRepairQuestionNamesTheEntryThatLedAstrayAndWritesItsValue)
{
    struct Case {
        const char* name;
        int registeredSlot;
        bool userRegistry;  // registered below HKEY_CURRENT_USER only: the machine key must be created
        bool fsxTwin;       // the FSX entry names the same folder: discovery keeps the later slot alone
        int exeSlot;        // whose executable the user finds
        WORD version[4];
        std::string notice;
        std::string summary;  // the pass installed under this name
        std::string question;
        const char* key;
        const char* value;
    } cases[] = {
        {"Prepar3D v2", 3, false, false, 3, {2, 5, 12946, 0}, NotRegisteredText("Prepar3D"), SummaryText(3, true),
         RepairQuestion("Prepar3D v2"), "SOFTWARE\\Lockheed Martin\\Prepar3D v2", "SetupPath"},
        {"FSX-SE", 1, false, false, 1, {10, 0, 62615, 0}, NotRegisteredText("FSX-SE"), SummaryText(1, true),
         RepairQuestion("FSX-SE"), SteamKey, "Install_Path"},
        // The user finds an FSX-SE build for the FSX entry: the pass turns FSX-SE, the FSX entry is repaired.
        {"FSX entry, FSX-SE found", 0, false, false, 0, {10, 0, 62610, 0}, NotRegisteredText("FSX"), SummaryText(1, true),
         RepairQuestion("FSX"), FsxKey, "SetupPath"},
        // The user finds a boxed FSX for the FSX-SE entry: the re-check as FSX reads the picked folder
        // without asking, and the pass is still one the registry did not lead to.
        {"FSX-SE entry beside its FSX twin, boxed FSX found", 1, false, true, 0, {10, 0, 61500, 0},
         NotRegisteredText("FSX"), SummaryText(0, true), RepairQuestion("FSX"), FsxKey, "SetupPath"},
        {"Prepar3D v3 known to the user registry only", 4, true, false, 4, {3, 2, 10, 16769},
         NotRegisteredText("Prepar3D"), SummaryText(4, true), RepairQuestion("Prepar3D v3"),
         "SOFTWARE\\Lockheed Martin\\Prepar3D v3", "SetupPath"},
    };
    MakeSimulatorFolder("C:\\Sims\\Empty");
    WriteSimConnectAssembly("10.0.61259.0");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearMachine();
        RemoveTree("C:\\Sims\\Found");
        UseScriptedUi();
        Ui.messageBox = AnsweringBox;
        BoxStatuses.clear();
        BoxReplies = {IDOK, IDOK, IDYES};  // the notice, the summary, the question
        ExitStatus = 0;
        if (c.userRegistry)
            SetRegString(HKEY_CURRENT_USER, SimulatorCatalogue[c.registeredSlot].MachineKey, "AppPath", "C:\\Sims\\Empty");
        else
            Register(c.registeredSlot, "C:\\Sims\\Empty\\");
        if (c.fsxTwin)
            Register(0, "C:\\Sims\\Empty\\");
        const WORD* v = c.version;
        ASSERT_TRUE(WriteSimulatorExe("C:\\Sims\\Found", c.exeSlot, v[0], v[1], v[2], v[3]));
        OpenAnswers.push_back({true, std::string("C:\\Sims\\Found") + SimulatorCatalogue[c.exeSlot].ExeName});

        InstallRun();

        EXPECT_STREQ("AcceptedAfterLocating", ResultName(Pass.check));
        ASSERT_EQ(3u, BoxesAsked.size()) << BoxTexts() << LogText();
        EXPECT_EQ(c.notice, BoxesAsked[0].text);
        EXPECT_EQ(4, BoxStatuses[0]);
        // The question comes after the summary and leaves its code: the warning's pass went on.
        EXPECT_EQ(c.summary, BoxesAsked[1].text);
        EXPECT_EQ(c.question, BoxesAsked[2].text);
        EXPECT_EQ(QuestionBox, BoxesAsked[2].type);
        EXPECT_EQ(0, ExitStatus);
        EXPECT_EQ("C:\\Sims\\Found", RegString(c.key, c.value, KEY_WOW64_32KEY));
        EXPECT_EQ("<none>", RegString(c.key, c.value, KEY_WOW64_64KEY));
        // No other entry was touched.
        for (int slot = 0; slot < SlotCount; slot++) {
            const SimulatorRow& row = SimulatorCatalogue[slot];
            if (row.MachineKey == std::string(c.key))
                continue;
            EXPECT_EQ(slot == c.registeredSlot && !c.userRegistry ? "C:\\Sims\\Empty\\" : "<none>",
                      RegString(row.MachineKey, row.MachineValue, 0))
                << row.MachineKey;
        }
    }
}
