// The manual location when the registry names no simulator: the dialog, the name marks, cancelling.
#include <gtest/gtest.h>

#include "activation_bench.h"
#include "bench.h"
#include "run_fixture.h"
#include "sim_bench.h"

using LocateTest = RunTest;

static std::string NothingRegistered()
{
    return std::string(Banner) + NotFoundBlock(0) + NotFoundBlock(1) + NotFoundBlock(2) + NotFoundBlock(3) +
           NotFoundBlock(4) + "... NOT found! Asking user to find the .EXE instead ...\r\n";
}

TEST_F(LocateTest, CancellingEndsTheRunWithoutTrailerLogFilesOrNoticeButWithTheNotLocatedCode)
{
    OpenAnswers.push_back({false, ""});
    InstallRun();
    EXPECT_EQ(NothingRegistered() + "User aborted attempt to find FSX or Prepar3D. Installation failed.\r\n", LogText());
    EXPECT_FALSE(FileExists(LogBesideTests()));
    EXPECT_TRUE(BoxesAsked.empty());
    EXPECT_EQ(3, ExitStatus) << "a run that installed nothing must not end as a success";

    ASSERT_EQ(1u, OpenAsked.size());
    const DialogAsked& asked = OpenAsked[0];
    EXPECT_EQ("FSX or Prepar3D not found! Please locate and 'open' FSX or Prepar3D.EXE:", asked.title);
    EXPECT_EQ(72u, asked.title.size());
    EXPECT_EQ("Program files (.EXE)|*.EXE|All files|*.*|", asked.filter);
    EXPECT_EQ("exe", asked.defaultExtension);
    EXPECT_EQ(563200u, asked.flags);
    EXPECT_EQ(259u, asked.maxFile);
    EXPECT_EQ(88u, asked.structSize);
    EXPECT_EQ(nullptr, asked.owner);
    EXPECT_TRUE(asked.bufferIsWorkPath);
    EXPECT_EQ("", asked.initialFile);
}

TEST_F(LocateTest, ThePickedPathChoosesTheSlotByItsNameMarks)
{
    struct Case {
        const char* picked;
        int slot;  // -1: no pass at all
        const char* folder;
        std::string checks;  // the pass checks the slot's own executable in the folder
        int generation;
    } cases[] = {
        {"D:\\Sims\\FSX\\fsx.exe", 0, "D:\\Sims\\FSX", WorkingCheckLines(0), 0},
        {"C:\\Games\\FSX.old\\Prepar3D.exe", 0, "C:\\Games\\FSX.old", WorkingCheckLines(0), 0},
        {"C:\\Sims\\Steam\\ESP.exe", 1, "C:\\Sims\\Steam", WorkingCheckLines(1), 0},
        // A Prepar3D v3 goes through slot 2, with the interface generation of its own version.
        {"C:\\Sims\\LM\\Prepar3D v3\\Prepar3D.exe", 2, "C:\\Sims\\LM\\Prepar3D v3",
         "Checking version of the Prepar3D v1 EXE:\r\n"
         "... Version 3.2.10.16769  (Need at least 1.0.677.0)\r\n"
         "Checking compatibility with installed SimConnect:\r\n"
         "    Found SimConnect build 61259 (Acc/SP2 Oct07)\r\n",
         3},
        // No mark (they are case-sensitive): the user is told, and no pass runs.
        {"D:\\Sims\\FSX\\FsX.exe", -1, nullptr, "", 0},
        {"C:\\windows\\notepad.exe", -1, nullptr, "", 0},
    };
    MakeWorkingSimulator("D:\\Sims\\FSX", 0);
    MakeWorkingSimulator("C:\\Games\\FSX.old", 0);
    MakeWorkingSimulator("C:\\Sims\\Steam", 1);
    ASSERT_TRUE(WriteSimulatorExe("C:\\Sims\\LM\\Prepar3D v3", 2, 3, 2, 10, 16769));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picked);
        UseScriptedUi();
        ExitStatus = 0;
        DeleteFileA(LogBesideTests().c_str());
        OpenAnswers.push_back({true, c.picked});
        InstallRun();
        std::string log = LogText();
        std::string identified = NothingRegistered() + "User identified path:\r\n   \"" + c.picked + "\"\r\n";
        ASSERT_EQ(identified, log.substr(0, identified.size()));
        std::string rest = log.substr(identified.size());
        if (c.slot < 0) {
            EXPECT_EQ(0u, FoundMask);
            EXPECT_EQ("That file is not one of the simulators this installer knows: it looks for FSX.EXE, "
                      "ESP.EXE / FSX-SE or Prepar3D.EXE.\r\n" +
                          std::string(Separator) + Trailer,
                      rest);
            // An error box (so silent mode shows it too); its code is the run's exit status.
            ASSERT_EQ(1u, BoxesAsked.size());
            EXPECT_EQ("Your FSX or Prepar3D installation has not been located, even with your help.\r\r"
                      "No changes have been made for it by this program.",
                      BoxesAsked[0].text);
            EXPECT_EQ("QORVEL4 Installer for FSX & P3D", BoxesAsked[0].caption);
            EXPECT_EQ(UINT(MB_OK | MB_ICONERROR), BoxesAsked[0].type);
            EXPECT_EQ(3, ExitStatus);
        } else {
            EXPECT_EQ(1u << c.slot, FoundMask);
            EXPECT_STREQ(c.folder, Slots[c.slot].InstallPath);
            EXPECT_EQ((int)strlen(c.folder), Slots[c.slot].PathLength);
            EXPECT_EQ(PathSourceKind::UserLocated, Slots[c.slot].PathSource);
            // A located folder has no registry line under its pass header; the checks and then the
            // pass's own work follow.
            std::string header = std::string(Separator) + "\r\nINSTALLATION FOR " +
                                 SimulatorCatalogue[c.slot].DisplayName + ":\r\n" + c.checks +
                                 "Checking if there's already";
            EXPECT_EQ(header, rest.substr(0, header.size()));
            EXPECT_NE(std::string::npos, rest.find(UnactivatedLines(c.slot))) << rest;
            // The module was written, so the run says it completed its tasks.
            std::string end = std::string(Separator) + ListedLines() + "\r\nAll installer tasks completed.\r\n" + Trailer;
            EXPECT_EQ(end, rest.substr(rest.size() - std::min(rest.size(), end.size())));
            EXPECT_EQ(c.generation, InterfaceGeneration);
        }
        EXPECT_EQ(log, ReadFileText(LogBesideTests()));
    }
}
