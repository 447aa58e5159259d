// Where the log files land: the walk over the slots' Modules folders, the copies, beside the installer.
#include <gtest/gtest.h>

#include "bench.h"
#include "run_fixture.h"
#include "sim_bench.h"

using LogFilesTest = RunTest;

// A simulator registered at folder, whose checks pass.
static void Register(int slot, const std::string& folder)
{
    SetRegString(HKEY_LOCAL_MACHINE, SimulatorCatalogue[slot].MachineKey, SimulatorCatalogue[slot].MachineValue, folder);
    MakeWorkingSimulator(folder, slot);
}

TEST_F(LogFilesTest, OnlyPrepar3DV3FoundGetsTheLogInItsModulesFolder)
{
    Register(4, "C:\\Sims\\P3D3\\");
    MakeSimulatorFolder("C:\\Sims\\P3D3");
    InstallRun();
    std::string log = LogText();
    EXPECT_EQ(log, ReadFileText("C:\\Sims\\P3D3\\Modules\\QORVEL4 Install.log"));
    EXPECT_EQ(log, ReadFileText(LogBesideTests()));
    EXPECT_EQ(log.size(), ReadFileText(LogBesideTests()).size());
}

TEST_F(LogFilesTest, AFolderThatTakesNoFileIsPassedOverAndNoCopyIsMade)
{
    Register(0, "C:\\Sims\\FSX");   // a file where its Modules folder should be: the log cannot go there
    Register(3, "C:\\Sims\\P3D2");
    MakeFolder("C:\\Sims\\FSX");
    WriteFileText("C:\\Sims\\FSX\\Modules", "not a folder");
    MakeSimulatorFolder("C:\\Sims\\P3D2");
    InstallRun();
    std::string log = LogText();
    EXPECT_EQ(log, ReadFileText("C:\\Sims\\P3D2\\Modules\\QORVEL4 Install.log"));
    EXPECT_FALSE(FileExists("C:\\Sims\\FSX\\Modules\\QORVEL4 Install.log"));
    EXPECT_EQ("not a folder", ReadFileText("C:\\Sims\\FSX\\Modules"));
}

TEST_F(LogFilesTest, FurtherSimulatorsGetCopiesOfTheFirstLogFile)
{
    Register(0, "C:\\Sims\\FSX");
    Register(2, "C:\\Sims\\P3D1");
    Register(4, "C:\\Sims\\P3D3");
    for (const char* folder : {"C:\\Sims\\FSX", "C:\\Sims\\P3D1", "C:\\Sims\\P3D3"})
        MakeSimulatorFolder(folder);
    WriteFileText("C:\\Sims\\P3D3\\Modules\\QORVEL4 Install.log", "an older, longer log that must be replaced entirely");
    InstallRun();
    std::string log = LogText();
    EXPECT_NE(std::string::npos, log.find("INSTALLATION FOR Prepar3D v3"));
    for (const char* folder : {"C:\\Sims\\FSX", "C:\\Sims\\P3D1", "C:\\Sims\\P3D3"})
        EXPECT_EQ(log, ReadFileText(std::string(folder) + "\\Modules\\QORVEL4 Install.log")) << folder;
}

TEST_F(LogFilesTest, AFolderTooLongForTheLogPathIsAPositionThatFails)
{
    // 240 characters of folder: the folder fits, "\Modules\QORVEL4 Install.log" after it does not.
    std::string longFolder = "C:\\Sims\\" + std::string(232, 'L');
    Register(0, longFolder);
    Register(4, "C:\\Sims\\P3D3");
    MakeSimulatorFolder("C:\\Sims\\P3D3");
    InstallRun();
    EXPECT_EQ(LogText(), ReadFileText("C:\\Sims\\P3D3\\Modules\\QORVEL4 Install.log"));
    EXPECT_EQ(LogText(), ReadFileText(LogBesideTests()));
}
