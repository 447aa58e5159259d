// The run against hostile surroundings: protected log files, argument-less notices, odd registry values, long paths.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "activation_bench.h"
#include "bench.h"
#include "run_fixture.h"
#include "sim_bench.h"

using Robustness = RunTest;

// A simulator registered at folder, whose checks pass.
static void Register(int slot, const std::string& folder)
{
    SetRegString(HKEY_LOCAL_MACHINE, SimulatorCatalogue[slot].MachineKey, SimulatorCatalogue[slot].MachineValue, folder);
    MakeWorkingSimulator(folder, slot);
}

static const DWORD Blocking = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN;

// An old log in the walk's first folder and one where a copy goes, each with the case's attributes:
// both are replaced by this run's log and lose only read-only and hidden.
static void ExpectProtectedLogsReplaced(void (*makeSimulatorFolder)(const std::string&))
{
    const struct Case {
        const char* name;
        DWORD attributes;
    } cases[] = {
        {"read-only", FILE_ATTRIBUTE_READONLY},
        {"hidden", FILE_ATTRIBUTE_HIDDEN},
        {"read-only and hidden", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN},
    };
    const std::string first = "C:\\Sims\\FSX\\Modules\\QORVEL4 Install.log";  // FSX is the primary slot
    const std::string copy = "C:\\Sims\\P3D3\\Modules\\QORVEL4 Install.log";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearMachine();
        RemoveTree("C:\\Sims");
        Register(0, "C:\\Sims\\FSX");
        Register(4, "C:\\Sims\\P3D3");
        makeSimulatorFolder("C:\\Sims\\FSX");
        makeSimulatorFolder("C:\\Sims\\P3D3");
        for (const std::string& old : {first, copy}) {
            WriteFileText(old, "an older log, longer than anything a run could leave behind in its place");
            ASSERT_TRUE(SetFileAttributesA(old.c_str(), c.attributes | FILE_ATTRIBUTE_ARCHIVE)) << GetLastError();
        }
        InstallRun();
        std::string log = LogText();
        ASSERT_NE(std::string::npos, log.find("End of Install Log"));
        for (const std::string& file : {first, copy}) {
            DWORD attributes = GetFileAttributesA(file.c_str());
            EXPECT_EQ(0u, attributes & Blocking) << file << " attributes 0x" << std::hex << attributes;
            SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL);
            EXPECT_EQ(log, ReadFileText(file)) << file;
        }
    }
}

TEST_F(Robustness, ProtectedOldLogFilesAreReplaced) { ExpectProtectedLogsReplaced(MakeSimulatorFolder); }

// Where Wine runs as an unprivileged user, read-only stops a write for real.
class Unprivileged : public Robustness {
protected:
    void SetUp() override
    {
        Robustness::SetUp();
        MakeFolder("C:\\Sims");
        const char probe[] = "C:\\Sims\\probe.txt";
        WriteFileText(probe, "x");
        SetFileAttributesA(probe, FILE_ATTRIBUTE_READONLY);
        HANDLE file = CreateFileA(probe, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
        SetFileAttributesA(probe, FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(probe);
        ASSERT_EQ(INVALID_HANDLE_VALUE, file) << "this bench ignores read-only files: run it as an unprivileged user";
    }
};

TEST_F(Unprivileged, ProtectedOldLogFilesAreReplaced) { ExpectProtectedLogsReplaced(MakeSimulatorFolder); }

// A row whose text takes no arguments is shown as the table holds it, never read as a format.
TEST_F(Robustness, NoticeTextsWithoutArgumentsAreShownAsTheyStand)
{
    // The administrator notice of a real run, and the newer-module notice.
    DenyAdminRights();
    InstallRun();
    DeleteKeyTree(HKEY_LOCAL_MACHINE, ProbeParent);
    RaiseNotice(NoticeNewerKept);
    ASSERT_EQ(2u, BoxesAsked.size());
    EXPECT_EQ(NoticeTable[NoticeNoAdminRights].format, BoxesAsked[0].text);
    EXPECT_NE(std::string::npos, BoxesAsked[0].text.find("\r    https://www.computerhope.com/issues/ch001198.htm"))
        << BoxesAsked[0].text;
    EXPECT_EQ(NoticeTable[NoticeNewerKept].format, BoxesAsked[1].text);
    EXPECT_EQ(5, ExitStatus);

    // Every row without a conversion in its text is marked so, and no marked row has one.
    for (int row = 1; row <= NoticeSummary; row++) {
        bool conversions = strchr(NoticeTable[row].format, '%') != nullptr;
        EXPECT_NE(conversions, NoticeTable[row].plain) << "row " << row << ": " << NoticeTable[row].format;
    }
}

TEST_F(Robustness, APercentSignInAPlainNoticeSurvives)
{
    const NoticeText address = {"Also see:\r    https://example.com/help%20page%s%n%d%%", 101, true};
    const NoticeText formatted = {"Your %s installation%%", 1};
    RaiseNoticeEntry(&address);
    EXPECT_EQ(101, ExitStatus);
    RaiseNoticeEntry(&formatted, "FSX");
    ASSERT_EQ(2u, BoxesAsked.size());
    EXPECT_EQ("Also see:\r    https://example.com/help%20page%s%n%d%%", BoxesAsked[0].text);
    EXPECT_EQ((UINT)(MB_OK | MB_ICONERROR), BoxesAsked[0].type);
    EXPECT_EQ("Your FSX installation%", BoxesAsked[1].text);
    EXPECT_EQ(1, ExitStatus);
}
