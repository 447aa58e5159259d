// Tests of the folder rules and the name marks used by discovery and manual location.
#include <gtest/gtest.h>

#include <string.h>

#include "discovery/path_text.h"
#include "slots/catalogue.h"

// Runs the folder-string helpers, the choice of a simulator slot from a path and the catalogue's
// spellings against literal expected values. The helpers that change a path do so in the caller's
// buffer, so these tests call them one after another on the same array, and each expectation rests
// on the call before it. The lookups that only read go through tables of cases and print the path
// of a case that fails.
TEST(FolderRules, TrailingBackslashIsAddedOnceAndOnlyWhenItFits)
{
    // Eight bytes hold the six characters, one backslash and the terminator exactly. The second
    // call still succeeds in the full buffer because the text already ends with a backslash.
    char folder[8] = "D:\\FSX";
    EXPECT_TRUE(AddTrailingBackslash(folder, sizeof folder));
    EXPECT_STREQ("D:\\FSX\\", folder);
    EXPECT_TRUE(AddTrailingBackslash(folder, sizeof folder));
    EXPECT_STREQ("D:\\FSX\\", folder);
    // One byte less: six characters and the terminator fill it, so the call must refuse and leave
    // the text as it stood.
    char tight[7] = "D:\\FSX";
    EXPECT_FALSE(AddTrailingBackslash(tight, sizeof tight));
    EXPECT_STREQ("D:\\FSX", tight);
    RemoveTrailingBackslash(folder);
    EXPECT_STREQ("D:\\FSX", folder);
    RemoveTrailingBackslash(folder);
    EXPECT_STREQ("D:\\FSX", folder);
    char empty[4] = "";
    RemoveTrailingBackslash(empty);
    EXPECT_FALSE(EndsWithBackslash(empty));
}

TEST(FolderRules, SameFolderIgnoresOnlyAsciiCase)
{
    EXPECT_TRUE(SameFolder("C:\\Sim\\", "c:\\sim\\"));
    EXPECT_FALSE(SameFolder("C:\\Sim\\", "C:\\Sim2\\"));
    // A trailing backslash counts as a difference, so both folders need the same ending before
    // they are compared.
    EXPECT_FALSE(SameFolder("C:\\Sim\\", "C:\\Sim"));
    EXPECT_FALSE(SameFolder("C:\\\xC4\\", "C:\\\xE4\\"));  // not ASCII letters
    EXPECT_TRUE(SameFolder("", ""));
}

TEST(FolderRules, CutAtLastBackslashLeavesTheFolder)
{
    char path[64] = "D:\\Sims\\FSX\\fsx.exe";
    CutAtLastBackslash(path);
    EXPECT_STREQ("D:\\Sims\\FSX", path);
    char bare[16] = "fsx.exe";
    CutAtLastBackslash(bare);
    EXPECT_STREQ("fsx.exe", bare);
}

TEST(NameMarks, FirstMarkInTableOrderDecidesCaseSensitively)
{
    // A slot of -1 means that no mark was found. A Prepar3D path gives slot 2 even when its folder
    // says v3, so the marks alone do not tell the Prepar3D versions apart.
    struct Case {
        const char* path;
        int slot;
    } cases[] = {
        {"D:\\Sims\\FSX\\fsx.exe", 0},
        {"D:\\Sims\\FSX\\FSX.EXE", 0},
        {"D:\\Sims\\FSX\\Fsx.exe", 0},
        {"D:\\Sims\\FSX\\FsX.exe", -1},                // FsX. is no mark
        {"C:\\Games\\FSX.old\\Prepar3D.exe", 0},       // the FSX mark is tried first, wherever it stands
        {"C:\\Steam\\ESP.exe", 1},
        {"C:\\Steam\\esp.exe", 1},
        {"C:\\Steam\\Esp.exe", 1},
        {"C:\\LM\\Prepar3D v3\\Prepar3D.exe", 2},
        {"C:\\LM\\Prepar3D v3\\prepar3d.exe", 2},
        {"C:\\LM\\P3d.EXE", 2},
        {"C:\\x\\other.exe", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.slot, SlotOfNameMarks(c.path)) << c.path;
}

TEST(Catalogue, IrregularSpellingsAreExact)
{
    EXPECT_STREQ("SOFTWARE\\LockheedMartin\\Prepar3D", SimulatorCatalogue[2].MachineKey);
    EXPECT_STREQ("SOFTWARE\\Lockheed Martin\\Prepar3D v3", SimulatorCatalogue[4].MachineKey);
    EXPECT_STREQ("FSX-SE", SimulatorCatalogue[1].DisplayName);
    EXPECT_STREQ("FSX_SE", SimulatorCatalogue[1].ConfigName);
    EXPECT_STREQ("FSX SE", SimulatorCatalogue[1].LocateName);
    EXPECT_STREQ("Install_Path", SimulatorCatalogue[1].MachineValue);
    // The slots from 2 on share one ConfigName, so that name cannot identify a single slot.
    for (int slot = 2; slot < SlotCount; slot++)
        EXPECT_STREQ("Prepar3D", SimulatorCatalogue[slot].ConfigName) << slot;
    EXPECT_STREQ("Prepar3D v1", SimulatorCatalogue[2].DisplayName);
    EXPECT_STREQ("Prepar3D", SimulatorCatalogue[2].ProfileFolder);
}

TEST(FolderRules, OnlyFullPathsAreFoldersAndSlashesReadAsBackslashes)
{
    // A full path is a letter, a colon and a backslash, or two backslashes with a server and a
    // share that are both non-empty. "C:FSX" fails because Windows reads it relative to the
    // drive's current folder.
    struct {
        const char* path;
        bool full;
    } cases[] = {
        {"C:\\FSX", true},           {"c:\\", true},          {"\\\\server\\share", true},
        {"\\\\server\\share\\x", true}, {"FSX", false},          {"C:", false},
        {"C:FSX", false},            {"\\FSX", false},        {"\\\\server", false},
        {"\\\\server\\", false},       {"\\\\\\share", false},    {"1:\\FSX", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.full, IsAbsoluteFolder(c.path)) << c.path;

    // Slashes are replaced one for one, so the length stays the same and the doubled slash becomes
    // two backslashes, not one.
    char path[] = "c:/fsx//Sim\\x/";
    SlashesAsBackslashes(path);
    EXPECT_STREQ("c:\\fsx\\\\Sim\\x\\", path);
    EXPECT_TRUE(SameFolder(path, "C:\\FSX\\\\SIM\\X\\"));
}
