// The manual location when the registry names no simulator: the dialog, the name marks, cancelling.
#include <gtest/gtest.h>

#include "activation_bench.h"
#include "bench.h"
#include "run_fixture.h"

using LocateTest = RunTest;

static std::string NothingRegistered()
{
    return std::string(Banner) + NotFoundBlock(0) + NotFoundBlock(1) + NotFoundBlock(2) + NotFoundBlock(3) +
           NotFoundBlock(4) + "... NOT found! Asking user to find the .EXE instead ...\r\n";
}

TEST_F(LocateTest, CancellingEndsTheRunWithoutTrailerLogFilesOrNotice)
{
    OpenAnswers.push_back({false, ""});
    InstallRun();
    EXPECT_EQ(NothingRegistered() + "User aborted attempt to find FSX or Prepar3D. Installation failed.\r\n", LogText());
    EXPECT_FALSE(FileExists(LogBesideTests()));
    EXPECT_TRUE(BoxesAsked.empty());
    EXPECT_EQ(0, ExitStatus);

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
    } cases[] = {
        {"D:\\Sims\\FSX\\fsx.exe", 0, "D:\\Sims\\FSX"},
        {"C:\\Games\\FSX.old\\Prepar3D.exe", 0, "C:\\Games\\FSX.old"},
        {"C:\\Sims\\Steam\\ESP.exe", 1, "C:\\Sims\\Steam"},
        {"C:\\Sims\\LM\\Prepar3D v3\\Prepar3D.exe", 2, "C:\\Sims\\LM\\Prepar3D v3"},
        {"D:\\Sims\\FSX\\FsX.exe", -1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picked);
        UseScriptedUi();
        DeleteFileA(LogBesideTests().c_str());
        OpenAnswers.push_back({true, c.picked});
        InstallRun();
        std::string log = LogText();
        std::string identified = NothingRegistered() + "User identified path:\r\n   \"" + c.picked + "\"\r\n";
        ASSERT_EQ(identified, log.substr(0, identified.size()));
        std::string rest = log.substr(identified.size());
        if (c.slot < 0) {
            EXPECT_EQ(0u, FoundMask);
            EXPECT_EQ(std::string(Separator) + Trailer, rest);
        } else {
            EXPECT_EQ(1u << c.slot, FoundMask);
            EXPECT_STREQ(c.folder, Slots[c.slot].InstallPath);
            EXPECT_EQ((int)strlen(c.folder), Slots[c.slot].PathLength);
            EXPECT_EQ(PathSourceKind::UserLocated, Slots[c.slot].PathSource);
            // A located folder has no registry line under its pass header.
            EXPECT_EQ(std::string(Separator) + "\r\nINSTALLATION FOR " + SimulatorCatalogue[c.slot].DisplayName +
                          ":\r\n" + UnactivatedLines(c.slot) + Separator + Trailer,
                      rest);
        }
        EXPECT_EQ(log, ReadFileText(LogBesideTests()));
    }
}
