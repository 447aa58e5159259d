// End-to-end activation: the real installer exe with several users in the prefix, its boxes answered by the driver.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "installer_under_test.h"
#include "uidrive.h"
#include "../windows/activation_bench.h"
#include "../windows/bench.h"
#include "../windows/placement_bench.h"
#include "activation/dll_xml_text.h"
#include "shell/install_log.h"

class ActivationEndToEnd : public ::testing::Test {
protected:
    std::string folder;  // the user's Downloads folder with this test's copy of the installer

    void SetUp() override
    {
        ClearMachine();
        ForgetSimulatorUsers();
        RemoveSimulatorFolders();
        PutInstallerInFreshFolder(&folder);
        if (HasFatalFailure())
            return;
    }
    void TearDown() override
    {
        ClearMachine();
        ForgetSimulatorUsers();
        RemoveSimulatorFolders();
        DeleteFileA((std::string(UsersRoot) + "qv-notes.txt").c_str());
        RemoveTree(folder);
    }

    // The simulators of these tests start without a module or documents from an earlier run.
    static void RemoveSimulatorFolders()
    {
        RemoveTree("D:\\FSX");
        RemoveTree("D:\\Sims");
    }

    std::string Exe() const { return folder + "\\Install QORVEL4.exe"; }
    std::string Log() const { return ReadFileText(folder + "\\QORVEL4 Install.log"); }
};

TEST_F(ActivationEndToEnd, TwoOfThreeUsersRanTheSimulatorAndBothAreEdited)
{
    MakeRunnableSimulator(0, "D:\\FSX");
    std::string anna = MakeUser("qv-anna");
    std::string bert = MakeUser("qv-bert");
    std::string carl = MakeUser("qv-carl");
    RanSimulator(anna, 0);
    RanSimulator(bert, 0);
    MakeFolder(SimulatorUserFolder(carl, 0));
    const std::string sectionA = "<Launch.Addon><Name>A</Name><Path>a.dll</Path></Launch.Addon>";
    WriteFileText(SimulatorUserFolder(anna, 0) + "\\DLL.XML", "<SimBase.Document>\r\n  " + sectionA + "\r\n</SimBase.Document>");
    WriteFileText(SimulatorUserFolder(anna, 0) + "\\SimConnect.XML", "<SimBase.Document><Scope>global</Scope></SimBase.Document>");
    WriteFileText(std::string(UsersRoot) + "qv-notes.txt", "a file beside the user folders");

    // The one box is the summary, saying the module was installed okay.
    UiReport report = DriveInstaller(Exe(), "", {OkBox()});
    ASSERT_TRUE(report.ok) << DescribeReport(report);
    ASSERT_EQ(1u, report.seen.size());
    EXPECT_EQ("QORVEL4 Installer for FSX & P3D", report.seen[0].caption);
    EXPECT_EQ(SummaryText(0, true), report.seen[0].text);
    EXPECT_EQ(0u, report.exitCode);

    EXPECT_EQ(CheckedAndPlacedLines(0, "D:\\FSX") +
                  ScanLines(0, {{"qv-anna", RewrittenAddedLocalLines}, {"qv-bert", CreatedNoSimConnectLines}}) +
                  FirstPayloadLines(0),
              LogAfter(Log(), "SetupPath=\"D:\\FSX\\\"\r\n"));
    const std::string end = std::string(DllXmlPlainEntry) + DllXmlDocumentEnd;
    // Anna's file declares no encoding, which XML reads as UTF-8: so does the new one.
    const std::string undeclared = "<?xml version=\"1.0\"?>\r\n" + std::string(DllXmlHeader).substr(47);
    EXPECT_EQ(undeclared + ("  " + sectionA + "\r\n") + end, ReadFileText(SimulatorUserFolder(anna, 0) + "\\DLL.XML"));
    EXPECT_EQ(DllXmlHeader + end, ReadFileText(SimulatorUserFolder(bert, 0) + "\\DLL.XML"));
    EXPECT_EQ(std::string::npos, ReadFileText(SimulatorUserFolder(anna, 0) + "\\SimConnect.XML").find("global</Scope></SimBase"))
        << "the local entry goes in before the document end";
    EXPECT_FALSE(FileExists(SimulatorUserFolder(carl, 0) + "\\DLL.XML"));
    EXPECT_FALSE(FileExists(SimulatorUserFolder(carl, 0) + "\\SimConnect.XML"));
}

TEST_F(ActivationEndToEnd, NoUserRanTheSimulatorSoTheBoxSaysSo)
{
    MakeRunnableSimulator(3, "D:\\Sims\\Prepar3D v2");
    MakeFolder(SimulatorUserFolder(MakeUser("qv-dora"), 3));  // the folder, but never a CFG file

    // Silent: the failure box is shown, the summary that follows it is not.
    UiReport report = DriveInstaller(Exe(), "/S", {OkBox()});
    ASSERT_TRUE(report.ok) << DescribeReport(report);
    ASSERT_EQ(1u, report.seen.size());
    EXPECT_EQ("QORVEL4 Installer for FSX & P3D", report.seen[0].caption);
    EXPECT_EQ("Problem! Cannot edit the Prepar3D v2 DLL.XML file to activate QORVEL.\r"
              "Please make sure you run Prepar3D v2 at least once before installing QORVEL!",
              report.seen[0].text);
    EXPECT_EQ(7u, report.exitCode) << "the summary, though not shown, is the last Notice, and keeps the failure's code";
    EXPECT_EQ(CheckedAndPlacedLines(3, "D:\\Sims\\Prepar3D v2") + UnactivatedLines(3) + FirstPayloadLines(3),
              LogAfter(Log(), "SetupPath=\"D:\\Sims\\Prepar3D v2\\\"\r\n"));
    EXPECT_FALSE(FileExists(SimulatorUserFolder(std::string(UsersRoot) + "qv-dora\\AppData\\Roaming", 3) + "\\DLL.XML"));
}

// Users have run the simulator but none could be activated: running it once more would not help,
// so the box sends the pilot to the log, and the log says what stood in the way.
TEST_F(ActivationEndToEnd, UsersWhoRanTheSimulatorButCouldNotBeActivatedGetTheBoxThatSendsThemToTheLog)
{
    const std::string box = "Problem! Cannot edit the FSX DLL.XML file to activate QORVEL.\r"
                            "Users of FSX were found, but none of their DLL.XML files\r"
                            "could be changed: the log names each one and the reason.\r"
                            "Please put that right, then run this installer again.";
    // 230 characters: the AppData folder fits into 260 bytes, the paths of the user's files do not.
    const std::string longName = "qv-" + std::string(227, 'l');
    const struct {
        const char* name;
        const char* args;
        bool held;  // the one user's DLL.XML is held open (the simulator runs); else that user's paths are too long
    } cases[] = {{"DLL.XML held open", "", true}, {"DLL.XML held open, silent", "/S", true}, {"passed over", "", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ForgetSimulatorUsers();
        RemoveSimulatorFolders();
        MakeRunnableSimulator(0, "D:\\FSX");
        std::string user = MakeUser(c.held ? "qv-anna" : longName);
        std::string dllXml = SimulatorUserFolder(user, 0) + "\\DLL.XML";
        if (c.held) {
            RanSimulator(user, 0);
            WriteFileText(dllXml, "<SimBase.Document></SimBase.Document>");
        }
        std::string line = c.held ? "... Couldn't open or create the DLL.XML file! error 32 " + ErrorText(ERROR_SHARING_VIOLATION) + "\r\n"
                                  : "Passing over \"" + user + "\": its paths would be too long\r\n";
        std::unique_ptr<HeldFile> holder;
        if (c.held) {
            holder.reset(new HeldFile(dllXml));
            ASSERT_TRUE(holder->held);
        }
        UiReport report = DriveInstaller(Exe(), c.args, std::vector<UiStep>(c.args[0] ? 1 : 2, OkBox()));
        holder.reset();
        ASSERT_TRUE(report.ok) << DescribeReport(report);
        ASSERT_LE(1u, report.seen.size()) << DescribeReport(report);
        EXPECT_EQ(box, report.seen[0].text);
        EXPECT_NE(0, report.seen[0].icon);
        EXPECT_EQ(c.args[0] ? 1u : 2u, report.seen.size()) << DescribeReport(report);
        EXPECT_EQ(7u, report.exitCode);
        std::string log = Log();
        EXPECT_NE(std::string::npos, log.find(line + (c.held ? "Now checking for a SimConnect.XML file ...\r\n" : "")))
            << log;
        EXPECT_NE(std::string::npos, log.find("Cannot edit the DLL.XML file to activate QORVEL.\r\n")) << log;
        if (c.held)
            EXPECT_EQ("<SimBase.Document></SimBase.Document>", ReadFileText(dllXml));
    }
}

// Where two long texts first differ, with a little of each from there, for a failure message.
static std::string FirstDifference(const std::string& got, const std::string& wanted)
{
    size_t at = 0;
    while (at < got.size() && at < wanted.size() && got[at] == wanted[at])
        at++;
    return "sizes " + std::to_string(got.size()) + " and " + std::to_string(wanted.size()) + ", first difference at " +
           std::to_string(at) + ": got \"" + got.substr(at, 80) + "\", wanted \"" + wanted.substr(at, 80) + "\"";
}

TEST_F(ActivationEndToEnd, ASharedMachinesLogHoldsEveryUserOfBothSimulatorsInEveryCopyAndInTheView)
{
    // A school's lab machine: so many users ran both simulators that the log passes 128,000 bytes,
    // which a home PC's log never comes near.
    MakeRunnableSimulator(0, "D:\\FSX");
    MakeRunnableSimulator(4, "D:\\Sims\\Prepar3D v3");
    std::map<std::string, std::string> edits;
    for (int i = 0; i < 195; i++) {
        std::string name = "qv-lab" + std::to_string(i);
        std::string appData = MakeUser(name);
        RanSimulator(appData, 0);
        RanSimulator(appData, 4);
        edits[name] = CreatedNoSimConnectLines;
    }

    UiReport report = DriveInstaller(Exe(), "", {OkBox(), OkBox()}, 60000);
    ASSERT_TRUE(report.ok) << DescribeReport(report);
    ASSERT_EQ(2u, report.seen.size());
    EXPECT_EQ(SummaryText(0, true), report.seen[0].text);
    EXPECT_EQ(SummaryText(4, true), report.seen[1].text);
    EXPECT_EQ(0u, report.exitCode);

    std::string log = Log();
    ASSERT_GT(log.size(), 128000u);
    EXPECT_EQ(std::string::npos, log.find(LogFullLine));
    // Every user once in each simulator's scan, in listing order, with what was done for them.
    std::string fsx = CheckedAndPlacedLines(0, "D:\\FSX") + ScanLines(0, edits) + FirstPayloadLines(0);
    std::string p3d = CheckedAndPlacedLines(4, "D:\\Sims\\Prepar3D v3") + ScanLines(4, edits) + FirstPayloadLines(4);
    std::string got = LogAfter(log, "SetupPath=\"D:\\FSX\\\"\r\n");
    EXPECT_TRUE(got == fsx) << FirstDifference(got, fsx);
    got = LogAfter(log, "SetupPath=\"D:\\Sims\\Prepar3D v3\\\"\r\n");
    EXPECT_TRUE(got == p3d) << FirstDifference(got, p3d);
    const std::string end = std::string("\r\nAll installer tasks completed.\r\n") + LogTrailer;
    ASSERT_GT(log.size(), end.size());
    EXPECT_EQ(end, log.substr(log.size() - end.size()));

    // The same bytes in both simulators' Modules folders and beside the installer; the view held
    // them all up to the last box, after which only the closing lines come.
    std::string modules = ReadFileText("D:\\FSX\\Modules\\QORVEL4 Install.log");
    EXPECT_TRUE(modules == log) << FirstDifference(modules, log);
    std::string copy = ReadFileText("D:\\Sims\\Prepar3D v3\\Modules\\QORVEL4 Install.log");
    EXPECT_TRUE(copy == log) << FirstDifference(copy, log);
    const std::string& view = report.seen[1].logView;
    ASSERT_LT(view.size(), log.size());
    std::string shown = log.substr(0, view.size());
    EXPECT_TRUE(view == shown) << FirstDifference(view, shown);
    std::string closing = log.substr(view.size());
    EXPECT_EQ(0u, closing.find(LogSeparator)) << closing;
    EXPECT_LT(closing.size(), 1000u) << closing;
}
