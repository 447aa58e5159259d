// End-to-end activation: the real installer exe with several users in the prefix, its boxes answered by the driver.
#include <gtest/gtest.h>

#include <string>

#include "installer_under_test.h"
#include "uidrive.h"
#include "../windows/activation_bench.h"
#include "../windows/bench.h"
#include "activation/dll_xml_text.h"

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
