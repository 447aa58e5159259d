// Write faults for real, on small file systems the bench mounts (tools/tiny-disks): a full disk
// makes writes fall short, a disk out of names makes a folder impossible to create.
#include <gtest/gtest.h>

#include <string>

#include "bench.h"
#include "os/door.h"
#include "os/text.h"
#include "placement/placement.h"
#include "placement_bench.h"
#include "run/run_phases.h"
#include "run_fixture.h"
#include "shell/install_log.h"
#include "shell/log_files.h"
#include "slots/run_state.h"

class ShortWrites : public RunTest {
protected:
    void SetUp() override
    {
        RunTest::SetUp();
        for (const char* disk : {TinyFullDisk, TinyFewNamesDisk}) {
            ASSERT_NO_FATAL_FAILURE(AssertTinyDisk(disk));
            EmptyFolder(disk);
        }
        SetFixedFileTime();
        InterfaceGeneration = 0;
    }
    void TearDown() override
    {
        for (const char* disk : {TinyFullDisk, TinyFewNamesDisk})
            EmptyFolder(disk);
        RunTest::TearDown();
    }
    static void StartPass(const std::string& folder)
    {
        memset(&Pass, 0, sizeof Pass);
        Pass.slot = 0;
        Pass.outcome = SlotOutcomeKind::Clean;
        ASSERT_TRUE(CopyText(WorkPath, sizeof WorkPath, folder.c_str()));
        WorkRoot = PinRoot(WorkPath);  // as the pass's start pins its folder
        StartInstallLog("%s", "");
    }
};

TEST_F(ShortWrites, AModuleWrittenShortIsDeletedAndTheSlotGivenUp)
{
    const std::string sim = std::string(TinyFullDisk) + "\\FSX";
    MakeFolder(sim + "\\Modules");
    FillTinyDisk(4096);  // one page left: the module is larger
    ASSERT_GT(PayloadBytes("QORVEL4.DLL").size(), 4096u);
    StartPass(sim);
    EXPECT_EQ(ModuleOutcome::Failed, PlaceModule());
    std::string text = ErrorText(ERROR_DISK_FULL);
    EXPECT_EQ("Checking if there's already a version of QORVEL4 installed in:\r\n       " + sim +
                  "\\Modules\\QORVEL4.DLL\r\n... No previous valid version found.\r\nFSX Modules folder already exists.\r\n"
                  "Failed to place QORVEL4.DLL into folder as \"" + sim + "\\Modules\\QORVEL4.DLL\"\r\n   Error 112 reported (\"" +
                  text + "\")\r\n",
              LogText());
    EXPECT_FALSE(FileExists(sim + "\\Modules\\QORVEL4.DLL")) << "a partial module stayed behind";
    EXPECT_EQ(SlotOutcomeKind::Abandoned, Pass.outcome);
    ASSERT_EQ(1u, BoxesAsked.size());
    EXPECT_EQ("Problem! Cannot place QORVEL4.DLL into\rthe FSX\\modules folder! The error reported by windows is:\r\r" + text,
              BoxesAsked[0].text);
}

TEST_F(ShortWrites, DocumentsWrittenShortAreReportedAsNotInstalled)
{
    const std::string sim = std::string(TinyFullDisk) + "\\FSX";
    MakeFolder(sim + "\\Modules\\QORVEL Documents");
    FillTinyDisk(0);
    StartPass(sim);
    InterfaceGeneration = 3;
    // A short interface DLL goes again, so nothing of it stays and the pass goes on.
    EXPECT_TRUE(PlaceInterfaceDll());
    InstallPayloadFiles();
    std::string failed = "\"\r\n   Error 112 reported (\"" + ErrorText(ERROR_DISK_FULL) + "\")\r\n";
    std::string expected = std::string(InterfaceHeading) + "Failed to install \"SimConnectP3D3.dll" + failed +
                           "\"Modules\\QORVEL Documents\" folder already exists.\r\n" + DocumentsHeading;
    for (const std::string& name : DocumentNames())
        expected += "Failed to install \"" + name + failed;
    EXPECT_EQ(expected, LogText());
    EXPECT_FALSE(FileExists(sim + "\\Modules\\SimConnectP3D3.dll")) << "a partial interface DLL stayed behind";
}

TEST_F(ShortWrites, ALogFileWrittenShortIsAPositionThatFailed)
{
    const std::string sim = std::string(TinyFullDisk) + "\\FSX";
    MakeFolder(sim + "\\Modules");
    MakeSimulatorFolder("C:\\Sims\\P3D1");
    DeleteFileA("C:\\Sims\\P3D1\\Modules\\QORVEL4 Install.log");
    FillTinyDisk(0);
    StartInstallLog("%s", "a log that does not fit on the full disk\r\n");
    for (int i = 0; i < 100; i++)
        AppendLog("line %d of the log\r\n", i);
    ClearRunState();
    CopyText(Slots[0].InstallPath, sizeof Slots[0].InstallPath, (sim + "\\").c_str());
    Slots[0].PathLength = (int)sim.size();
    CopyText(Slots[2].InstallPath, sizeof Slots[2].InstallPath, "C:\\Sims\\P3D1\\");
    Slots[2].PathLength = 12;
    FoundMask = 1u | 4u;
    // Both passes accepted their folders as their simulators'.
    Slots[0].Accepted = Slots[2].Accepted = true;
    // The passes pinned their folders; so does the test.
    Slots[0].Root = PinRoot(sim.c_str());
    Slots[2].Root = PinRoot("C:\\Sims\\P3D1");
    ASSERT_TRUE(Slots[0].Root.open);
    ASSERT_TRUE(Slots[2].Root.open);
    WriteLogFiles(0);
    EXPECT_EQ(LogText(), ReadFileText("C:\\Sims\\P3D1\\Modules\\QORVEL4 Install.log"))
        << "the walk must move on to the next folder, not copy a short file there";
    EXPECT_EQ(LogText(), ReadFileText(LogBesideTests()));
}

// The documents go into Modules when their folder cannot be made; on a disk out of names their new
// files cannot be made there either, and each earlier copy stays byte for byte.
TEST_F(ShortWrites, DocumentsGoIntoModulesWhenTheirFolderCannotBeMade)
{
    const std::string sim = std::string(TinyFewNamesDisk) + "\\FSX";
    MakeFolder(sim + "\\Modules");
    for (const std::string& name : DocumentNames())
        WriteFileText(sim + "\\Modules\\" + name, "an earlier copy");
    DWORD error = 0;
    ASSERT_NO_FATAL_FAILURE(UseUpNames(&error, sim));

    StartPass(sim);
    InstallPayloadFiles();
    std::string lines = "Error " + std::to_string(error) + " reported creating \"Modules\\QORVEL Documents\" folder: \"" +
                        ErrorText(error) + "\"\r\n" + DocumentsHeading;
    for (const std::string& name : DocumentNames())
        lines += "Failed to install \"" + name + "\"\r\n   Error " + std::to_string(error) + " reported (\"" +
                 ErrorText(error) + "\")\r\n";
    EXPECT_EQ(lines, LogText());
    for (const std::string& name : DocumentNames())
        EXPECT_EQ("an earlier copy", ReadFileText(sim + "\\Modules\\" + name)) << name;
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((sim + "\\Modules\\QORVEL Documents").c_str()));
}
