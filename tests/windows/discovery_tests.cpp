// Discovery through the prefix's real registry: the log of every lookup, duplicates, the 32-bit view.
#include <gtest/gtest.h>

#include "activation_bench.h"
#include "bench.h"
#include "placement_bench.h"
#include "run_fixture.h"


using DiscoveryTest = RunTest;

// The part of the log between slot's "Looking in registry" line and the next slot's.
static std::string SlotSection(const std::string& log, const char* displayName)
{
    // The closing " install path:" keeps "FSX" from matching the "FSX-SE" heading, since the name
    // must be followed directly by that text.
    std::string start = std::string("\r\nLooking in registry for ") + displayName + " install path:";
    size_t from = log.find(start);
    // An empty result means the slot was never looked up, so a positive check on the section
    // fails, but a check that some text is absent would still pass.
    if (from == std::string::npos)
        return "";
    // Starting two characters on steps over this heading's own leading line break, otherwise the
    // search would find the same heading again and the section would be empty.
    size_t to = log.find("\r\nLooking in registry for ", from + 2);
    // The last slot has no following heading, so its section ends at the first "===" rule after
    // it. If there is no rule either, the position stays npos and substr runs to the end of the
    // log.
    if (to == std::string::npos)
        to = log.find("===", from);
    return log.substr(from, to - from);
}

// Compares the whole log as one string, so a changed, missing or reordered line fails. The
// compatibility layer repair has to appear after slot 0's result and before slot 1's lookup block.
TEST_F(DiscoveryTest, FsxAtDriveDLogsEveryLookupByteForByteWithTheRepairsAfterSlotZero)
{
    // Registered without a trailing backslash: the lookup part of the log repeats the value as
    // stored, while the installation part shows it with the backslash added.
    SetRegString(HKEY_LOCAL_MACHINE, FsxKey, "SetupPath", "D:\\FSX");
    // This entry is there to be deleted: its data mentions QORVEL and its value name is the
    // simulator's executable, which gives the three "Deleted a compatibility layer entry" lines
    // below.
    SetRegString(HKEY_CURRENT_USER, LayersKey, "D:\\FSX\\fsx.exe", "~ RUNASADMIN QORVEL4");
    MakeSimulatorFolder("D:\\FSX");
    MakeWorkingSimulator("D:\\FSX", 0);

    InstallRun();

    std::string expected = std::string(Banner) +
                           "\r\nLooking in registry for FSX install path:\r\n"
                           "     HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Microsoft Games\\Flight Simulator\\10.0\r\n"
                           "     Parameter\"SetupPath\"\r\n"
                           "... >>>  OK! FOUND FSX!  <<< ...\r\n"
                           "     SetupPath=D:\\FSX\r\n"
                           "Deleted a compatibility layer entry mentioning QORVEL: registry path:\r\n"
                           "   Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Layers\r\n"
                           "   Key=D:\\FSX\\fsx.exe\r\n" +
                           NotFoundBlock(1) + NotFoundBlock(2) + NotFoundBlock(3) + NotFoundBlock(4) +
                           "===========================================================\r\n"
                           "\r\nINSTALLATION FOR FSX:\r\n"
                           "SetupPath=\"D:\\FSX\\\"\r\n" +
                           WorkingCheckLines(0) +
                           "Checking if there's already a version of QORVEL4 installed in:\r\n"
                           "       D:\\FSX\\Modules\\QORVEL4.DLL\r\n"
                           "... No previous valid version found.\r\n"
                           "FSX Modules folder already exists.\r\n"
                           "Okay -- installed QORVEL4 into \"D:\\FSX\\Modules\\QORVEL4.DLL\"\r\n" +
                           UnactivatedLines(0) +
                           "\"Modules\\QORVEL Documents\" folder created okay!\r\n" +
                           DocumentLines() +
                           "===========================================================\r\n" + ListedLines() +
                           "\r\nAll installer tasks completed.\r\n"
                           "\r\n*************** End of Install Log ***************\r\n";
    // The same text must exist in three places: in memory, in the simulator's Modules folder and
    // beside the tests. A line added after one of the copies was written would make them differ.
    EXPECT_EQ(expected, LogText());
    EXPECT_EQ(expected, ReadFileText("D:\\FSX\\Modules\\QORVEL4 Install.log"));
    EXPECT_EQ(expected, ReadFileText(LogBesideTests()));
    // A path found in the registry must keep the user from being asked for the executable.
    EXPECT_TRUE(OpenAsked.empty());
    // Each slot owns the bit 1 << slot, so slot 0 alone gives 1.
    EXPECT_EQ(1u, FoundMask);
    EXPECT_STREQ("D:\\FSX\\", Slots[0].InstallPath);
    EXPECT_EQ(6, Slots[0].PathLength);  // the pass counts the folder without its backslash
    // No user has run FSX here: the activation's box, then the summary that says so, whose code ends the run.
    ASSERT_EQ(2u, BoxesAsked.size());
    EXPECT_EQ("Problem! Cannot edit the FSX DLL.XML file to activate QORVEL.\r"
              "Please make sure you run FSX at least once before installing QORVEL!",
              BoxesAsked[0].text);
    EXPECT_EQ((UINT)(MB_OK | MB_ICONERROR), BoxesAsked[0].type);
    EXPECT_EQ("QORVEL4.DLL version 4.95:\rInstalled into FSX!\r\rPlease see the \"QORVEL4 User Guide\" file.\r"
              "It is in the FSX\\Modules folder.\r\rBUT it may not run because it is not included\r"
              "in the DLL.XML file. Please re-run this installer\rafter running FSX.",
              BoxesAsked[1].text);
    EXPECT_EQ((UINT)(MB_OK | MB_ICONINFORMATION), BoxesAsked[1].type);
    EXPECT_EQ(7, ExitStatus) << "the summary keeps the code of the failed activation";
}

// The cases stand in lookup order, and each registers the folder at one location. The number of
// "Not there" blocks therefore equals the locations tried before the hit: 0 for the first case, 3
// for the last.
TEST_F(DiscoveryTest, SteamEditionIsFoundAtEachOfItsFourLocations)
{
    struct Case {
        HKEY root;
        const char* key;
        const char* value;
        const char* label;
        int lookupBlocks;  // "Not there, so looking in:" blocks in slot 1's section
    } cases[] = {
        {HKEY_LOCAL_MACHINE, SteamKey, "Install_Path", "SetupPath", 0},
        {HKEY_CURRENT_USER, SteamKey, "AppPath", "AppPath", 1},
        {HKEY_LOCAL_MACHINE, SteamFallbackKey, "SetupPath", "SetupPath", 2},
        {HKEY_CURRENT_USER, SteamFallbackKey, "AppPath", "AppPath", 3},
    };
    MakeWorkingSimulator("C:\\Steam\\FSX", 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.value);
        // Without this, the value from an earlier case would remain and be found first. Case 1
        // would then stop at the machine key and log 0 blocks instead of 1.
        ClearMachine();
        SetRegString(c.root, c.key, c.value, "C:\\Steam\\FSX");
        InstallRun();
        std::string log = LogText();
        std::string section = SlotSection(log, "FSX-SE");
        EXPECT_EQ(c.lookupBlocks, Occurrences(section, "Not there, so looking in:")) << section;
        EXPECT_EQ(0, Occurrences(section, "NOT found")) << section;
        // The label is what the log prints, not always the registry value's name: the first
        // location reads Install_Path but is reported as SetupPath.
        EXPECT_NE(std::string::npos,
                  section.find(std::string("... >>>  OK! FOUND FSX-SE!  <<< ...\r\n     ") + c.label + "=C:\\Steam\\FSX\r\n"))
            << section;
        EXPECT_NE(std::string::npos,
                  log.find(std::string("\r\nINSTALLATION FOR FSX-SE:\r\n") + c.label + "=\"C:\\Steam\\FSX\\\"\r\n"))
            << log;
        EXPECT_EQ(2u, FoundMask);
    }
}

TEST_F(DiscoveryTest, UserRegistryLookupsReadAppPathNotTheMachineValueName)
{
    // Only AppPath counts below HKEY_CURRENT_USER, whatever the machine value is called.
    SetRegString(HKEY_CURRENT_USER, SteamKey, "Install_Path", "C:\\Wrong");
    // Both decoys use the machine value's name below the user root. If either were accepted, bit 0
    // or bit 1 would join the mask and it would no longer be 8.
    SetRegString(HKEY_CURRENT_USER, FsxKey, "SetupPath", "C:\\Wrong");
    SetRegString(HKEY_CURRENT_USER, "SOFTWARE\\Lockheed Martin\\Prepar3D v2", "AppPath", "C:\\P3D2");
    MakeWorkingSimulator("C:\\P3D2", 3);
    InstallRun();
    EXPECT_EQ(8u, FoundMask);
    EXPECT_NE(std::string::npos, LogText().find("... >>>  OK! FOUND Prepar3D v2!  <<< ...\r\n     AppPath=C:\\P3D2\r\n"));
    EXPECT_EQ(PathSourceKind::UserRegistry, Slots[3].PathSource);
}

// Each found slot is compared with its neighbour, ignoring case and a trailing backslash, and the
// earlier one is dropped. Slots 2, 3 and 4 at one folder start as 4 + 8 + 16 = 28 and end as 16,
// with two duplicate messages. Slots 0 and 2 are not neighbours, so both stay (1 + 4 = 5) and the
// folder gets two passes.
TEST_F(DiscoveryTest, AdjacentSlotsAtOneFolderKeepTheLaterSlot)
{
    struct Registration {
        int slot;
        const char* folder;
    };
    // foundMask is the state after duplicates are dropped. duplicateLines holds fragments of the
    // expected messages, and passes the display names that must get an installation pass.
    struct Case {
        const char* name;
        std::vector<Registration> registered;
        unsigned foundMask;
        std::vector<std::string> duplicateLines;
        std::vector<std::string> passes;
    } cases[] = {
        {"FSX and FSX-SE, backslash and case differ",
         {{0, "C:\\Sim"}, {1, "c:\\sim\\"}},
         2u,
         {"\r\n************ BUT this is the same path as for FSX! Will only install for FSX-SE ************\r\n\r\n"},
         {"FSX-SE"}},
        {"three Prepar3D generations",
         {{2, "C:\\LM\\P3D"}, {3, "C:\\LM\\P3D\\"}, {4, "C:\\lm\\p3d"}},
         16u,
         {"same path as for Prepar3D v1! Will only install for Prepar3D v2 ",
          "same path as for Prepar3D v2! Will only install for Prepar3D v3 "},
         {"Prepar3D v3"}},
        {"FSX and Prepar3D v1 are not adjacent",
         {{0, "C:\\Sim"}, {2, "C:\\Sim"}},
         5u,
         {},
         {"FSX", "Prepar3D v1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearMachine();
        for (const Registration& r : c.registered) {
            SetRegString(HKEY_LOCAL_MACHINE, SimulatorCatalogue[r.slot].MachineKey,
                         SimulatorCatalogue[r.slot].MachineValue, r.folder);
            MakeWorkingSimulator(r.folder, r.slot);  // in a shared folder the last slot's executable stays
        }
        InstallRun();
        std::string log = LogText();
        EXPECT_EQ(c.foundMask, FoundMask);
        // The count is checked as well as the texts, because finding every expected line would not
        // reveal an extra one.
        EXPECT_EQ((int)c.duplicateLines.size(), Occurrences(log, "************ BUT this is the same path")) << log;
        for (const std::string& line : c.duplicateLines)
            EXPECT_NE(std::string::npos, log.find(line)) << line;
        EXPECT_EQ(c.duplicateLines.empty() ? DuplicatePath::None : DuplicatePath::Duplicate, DuplicatePathState);
        EXPECT_EQ((int)c.passes.size(), Occurrences(log, "\r\nINSTALLATION FOR ")) << log;
        for (const std::string& pass : c.passes)
            EXPECT_NE(std::string::npos, log.find("\r\nINSTALLATION FOR " + pass + ":\r\n")) << pass;
        // A slot outside the mask must hold no path and a zero length, whether it was never
        // registered or was dropped as a duplicate.
        for (int slot = 0; slot < SlotCount; slot++) {
            if (!(FoundMask & (1u << slot))) {
                EXPECT_STREQ("", Slots[slot].InstallPath) << "slot " << slot;
                EXPECT_EQ(0, Slots[slot].PathLength) << "slot " << slot;
            }
        }
    }
}

TEST_F(DiscoveryTest, KeysOfThe64BitViewAreNotSeen)
{
    // The flag writes to the 64-bit registry view. A 32-bit program's lookup below
    // HKEY_LOCAL_MACHINE\SOFTWARE is redirected to the other view, so the value exists but slot 0
    // must still report not found.
    SetRegString(HKEY_LOCAL_MACHINE, FsxKey, "SetupPath", "C:\\FSX64", KEY_WOW64_64KEY);
    // With no simulator found the installer asks for the executable, so an answer must be queued.
    // False stands for a cancelled dialog, which ends the log with the "User aborted" line.
    OpenAnswers.push_back({false, ""});
    InstallRun();
    EXPECT_EQ(0u, FoundMask);
    EXPECT_EQ(std::string(Banner) + NotFoundBlock(0) + NotFoundBlock(1) + NotFoundBlock(2) + NotFoundBlock(3) +
                  NotFoundBlock(4) + "... NOT found! Asking user to find the .EXE instead ...\r\n" +
                  "User aborted attempt to find FSX or Prepar3D. Installation failed.\r\n",
              LogText());
}

// Four slots get values around the length limit, and only slot 3's is usable. Its 258 characters,
// a backslash and the terminator make 260, which is MAX_PATH; slot 2's 259 characters would need
// 261.
TEST_F(DiscoveryTest, EmptyOrOverlongValuesCountAsNotThere)
{
    SetRegString(HKEY_LOCAL_MACHINE, FsxKey, "SetupPath", "");                         // empty
    SetRegString(HKEY_LOCAL_MACHINE, SteamKey, "Install_Path", std::string(300, 'x'));  // does not fit
    // 259 characters with no room left for the backslash a folder needs.
    SetRegString(HKEY_LOCAL_MACHINE, SimulatorCatalogue[2].MachineKey, "SetupPath", "C:\\" + std::string(256, 'p'));
    // 258 characters: the backslash still fits.
    std::string fits = "C:\\" + std::string(255, 'q');
    SetRegString(HKEY_LOCAL_MACHINE, SimulatorCatalogue[3].MachineKey, "SetupPath", fits);
    OpenAnswers.push_back({false, ""});  // no room for "\\Prepar3D.EXE" behind it: the user is asked
    InstallRun();
    // Slot 3 counts as found from its registry value alone, although its executable path is too
    // long to build. Finding a slot and checking its executable are separate steps.
    EXPECT_EQ(8u, FoundMask);
    EXPECT_EQ(fits + "\\", Slots[3].InstallPath);
    ASSERT_EQ(1u, OpenAsked.size());
    // The dialog starts from the folder without the backslash that InstallPath carries.
    EXPECT_EQ(fits, OpenAsked[0].initialFile);
    std::string log = LogText();
    // Looking inside the slot's own section matters, because another slot's "NOT found" line
    // elsewhere in the log would satisfy a search of the whole text.
    EXPECT_NE(std::string::npos, SlotSection(log, "FSX").find("... NOT found! ..."));
    EXPECT_NE(std::string::npos, SlotSection(log, "Prepar3D v1").find("... NOT found! ..."));
}

TEST_F(DiscoveryTest, ValuesAreReadWhateverTheirType)
{
    const char folder[] = "C:\\Typed\\P3D";
    // sizeof includes the terminating zero, so the stored data is a complete string. The folder
    // contains no percent signs, so the expected path is the same whether or not the value is
    // expanded.
    SetRegData(HKEY_LOCAL_MACHINE, SimulatorCatalogue[4].MachineKey, "SetupPath", REG_EXPAND_SZ, folder, sizeof folder);
    MakeWorkingSimulator(folder, 4);
    InstallRun();
    EXPECT_EQ(16u, FoundMask);
    EXPECT_STREQ("C:\\Typed\\P3D\\", Slots[4].InstallPath);
}
