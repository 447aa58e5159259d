// The two per-user repairs against the prefix's real HKEY_CURRENT_USER.
#include <gtest/gtest.h>

#include <algorithm>

#include "bench.h"
#include "repairs/repairs.h"
#include "run_fixture.h"
#include "sim_bench.h"


// Exercises CompatLayerCleanup and TrustStateFix by seeding registry values, running the repair,
// then checking both what is left in the registry and the exact log text. The early tests call the
// repairs directly, while the last one goes through InstallRun to pin when they happen within a
// whole install. Log comparisons are exact, so a log has to be started before a repair runs, which
// SetUp does for each test.
class RepairsTest : public RunTest {
protected:
    void SetUp() override
    {
        RunTest::SetUp();
        StartInstallLog("%s", "");
    }
    // Builds the full log entry for one deleted value, so entries for several values can be
    // concatenated in the expected deletion order.
    static std::string Deleted(const std::string& name)
    {
        return "Deleted a compatibility layer entry mentioning QORVEL: registry path:\r\n"
               "   Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Layers\r\n"
               "   Key=" +
               name + "\r\n";
    }
};

TEST_F(RepairsTest, LayersValuesMentioningTheModuleInTheirDataAreDeletedAndLogged)
{
    SetRegString(HKEY_CURRENT_USER, LayersKey, "C:\\a\\first.exe", "~ RUNASADMIN C:\\FSX\\Modules\\QORVEL4.dll");
    SetRegString(HKEY_CURRENT_USER, LayersKey, "C:\\a\\second.exe", "WINXPSP3 QORVEL");
    // Has the module name only in the value's name, not its data, so it must survive. The next
    // value survives too, because the match is case-sensitive.
    SetRegString(HKEY_CURRENT_USER, LayersKey, "C:\\QORVEL\\named.exe", "WINXPSP3");
    SetRegString(HKEY_CURRENT_USER, LayersKey, "C:\\a\\lower.exe", "qorvel WIN7RTM");
    SetRegString(HKEY_CURRENT_USER, LayersKey, "C:\\a\\third.exe", "HIGHDPIAWARE QORVEL4");

    CompatLayerCleanup();

    // Wine keeps values sorted by name; first, second and third stay adjacent matches either way.
    std::vector<std::string> left = ValueNames(HKEY_CURRENT_USER, LayersKey);
    // Sorting makes the check independent of enumeration order. Uppercase Q sorts before lowercase
    // a, hence named.exe comes first.
    std::sort(left.begin(), left.end());
    EXPECT_EQ((std::vector<std::string>{"C:\\QORVEL\\named.exe", "C:\\a\\lower.exe"}), left);
    EXPECT_EQ(Deleted("C:\\a\\first.exe") + Deleted("C:\\a\\second.exe") + Deleted("C:\\a\\third.exe"), LogText());
}

TEST_F(RepairsTest, MissingLayersKeyChangesAndLogsNothing)
{
    // Neither repair may create its key as a side effect of looking for it.
    CompatLayerCleanup();
    TrustStateFix();
    EXPECT_EQ("", LogText());
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, LayersKey));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, TrustKey));
}

TEST_F(RepairsTest, TrustStateLosesOnlyThePersonalTrustFlag)
{
    const std::string fixed = "Fixed registry entry preventing loading of new DLLs (registry path:\r\n"
                              "   Software\\Microsoft\\Windows\\CurrentVersion\\WinTrust\\Trust Providers\\Software Publishing\r\n"
                              "   Key=State\r\n";
    // The flag is the single bit 0x40000: 0x63C00 without it is 0x23C00, and the other bits must
    // be kept. The expected type also reveals writes: a repaired binary value comes back as
    // REG_DWORD, while one with the flag already clear stays REG_BINARY.
    struct Case {
        const char* name;
        DWORD type;
        DWORD stored;
        DWORD expected;
        DWORD expectedType;
        bool logged;
    } cases[] = {
        {"flag set", REG_DWORD, 0x63C00, 0x23C00, REG_DWORD, true},
        {"flag clear", REG_DWORD, 0x23C00, 0x23C00, REG_DWORD, false},
        {"flag set in 4 binary bytes", REG_BINARY, 0x63C00, 0x23C00, REG_DWORD, true},
        {"flag clear in 4 binary bytes", REG_BINARY, 0x23C00, 0x23C00, REG_BINARY, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a fresh log, otherwise the entry from the first case would still be
        // there when the second expects none.
        StartInstallLog("%s", "");
        SetRegData(HKEY_CURRENT_USER, TrustKey, "State", c.type, &c.stored, sizeof c.stored);
        TrustStateFix();
        DWORD state = 0, type = 0;
        ASSERT_TRUE(ReadRegDword(HKEY_CURRENT_USER, TrustKey, "State", &state, &type));
        EXPECT_EQ(c.expected, state);
        EXPECT_EQ(c.expectedType, type);
        EXPECT_EQ(c.logged ? fixed : "", LogText());
    }
}

TEST_F(RepairsTest, TrustStateLongerThanFourBytesIsLeftAlone)
{
    // Read as a little-endian DWORD, the first four bytes are 0x63C00, the flagged value. A repair
    // that ignored the length would therefore change this data.
    const unsigned char eight[8] = {0x00, 0x3C, 0x06, 0x00, 0, 0, 0, 0};
    SetRegData(HKEY_CURRENT_USER, TrustKey, "State", REG_BINARY, eight, sizeof eight);
    TrustStateFix();
    EXPECT_EQ("", LogText());
    DWORD state = 0, type = 0;
    EXPECT_FALSE(ReadRegDword(HKEY_CURRENT_USER, TrustKey, "State", &state, &type));  // still 8 bytes
}

TEST_F(RepairsTest, RunOnceAfterTheFirstRegisteredSlotAndNeverWhenNoneIsRegistered)
{
    const DWORD blocked = 0x63C00;
    // Two simulators registered: the repairs run once, between slot 0's lines and slot 1's.
    SetRegString(HKEY_LOCAL_MACHINE, FsxKey, "SetupPath", "C:\\Sims\\FSX");
    // Catalogue index 4 must match the slot number given to MakeWorkingSimulator below.
    SetRegString(HKEY_LOCAL_MACHINE, SimulatorCatalogue[4].MachineKey, "SetupPath", "C:\\Sims\\P3D3");
    MakeWorkingSimulator("C:\\Sims\\FSX", 0);
    MakeWorkingSimulator("C:\\Sims\\P3D3", 4);
    SetRegString(HKEY_CURRENT_USER, LayersKey, "C:\\a.exe", "QORVEL");
    SetRegData(HKEY_CURRENT_USER, TrustKey, "State", REG_DWORD, &blocked, sizeof blocked);
    InstallRun();
    std::string log = LogText();
    // If this line is absent, find returns npos, the largest size_t, and the ordering check fails.
    size_t found = log.find("     SetupPath=C:\\Sims\\FSX\r\n");
    size_t deleted = log.find("Deleted a compatibility layer entry");
    size_t fixed = log.find("Fixed registry entry preventing loading");
    size_t slot1 = log.find("\r\nLooking in registry for FSX-SE");
    // These two must be found before going on, since the later searches start at the position plus
    // one and npos + 1 wraps to 0.
    ASSERT_NE(std::string::npos, deleted) << log;
    ASSERT_NE(std::string::npos, fixed) << log;
    EXPECT_TRUE(found < deleted && deleted < fixed && fixed < slot1) << log;

    EXPECT_EQ(std::string::npos, log.find("Deleted a compatibility layer", deleted + 1)) << log;
    EXPECT_EQ(std::string::npos, log.find("Fixed registry entry", fixed + 1)) << log;

    // Nothing registered (the user then picks a file): no repair at all.
    ClearMachine();
    // The first run repaired both values, so they are seeded again to show that this run leaves
    // them alone.
    SetRegString(HKEY_CURRENT_USER, LayersKey, "C:\\c.exe", "QORVEL");
    SetRegData(HKEY_CURRENT_USER, TrustKey, "State", REG_DWORD, &blocked, sizeof blocked);
    OpenAnswers.push_back({true, "C:\\Sims\\FSX\\fsx.exe"});
    InstallRun();
    log = LogText();
    EXPECT_EQ(std::string::npos, log.find("compatibility layer")) << log;
    EXPECT_EQ(std::string::npos, log.find("Fixed registry entry")) << log;
    EXPECT_TRUE(ValueExists(HKEY_CURRENT_USER, LayersKey, "C:\\c.exe"));
    DWORD state = 0, type = 0;
    ASSERT_TRUE(ReadRegDword(HKEY_CURRENT_USER, TrustKey, "State", &state, &type));
    EXPECT_EQ(blocked, state);
}
