// The run against hostile surroundings: protected log files, argument-less notices, odd registry values, long paths.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "activation_bench.h"
#include "bench.h"
#include "discovery/discovery.h"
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

// Values of any type and shape where discovery reads a folder: read up to the first zero byte
// within the data, never past it, and counted only when the folder fits and names more than backslashes.
TEST_F(Robustness, RegistryFolderValuesOfAnyShape)
{
    const std::string fill259 = "C:\\" + std::string(255, 'r') + "\\";  // 259 bytes that end in a backslash
    const std::string fill260 = "C:\\" + std::string(256, 'r') + "\\";
    const DWORD letters = 'A' | 'B' << 8 | 'C' << 16 | 'D' << 24;  // four bytes, no zero among them
    const DWORD zero = 0;
    const DWORD driveOnly = 'C' | ':' << 8;
    struct Case {
        const char* name;
        HKEY root;  // the machine value, or AppPath below the current user
        DWORD type;
        std::string data;  // stored byte for byte, a terminator only where it says so
        const char* found;  // the slot's folder afterwards; nullptr: not there
    } cases[] = {
        {"a lone backslash", HKEY_LOCAL_MACHINE, REG_SZ, std::string("\\", 2), nullptr},
        {"only backslashes", HKEY_LOCAL_MACHINE, REG_SZ, std::string("\\\\\\\\", 5), nullptr},
        {"only backslashes, user's AppPath", HKEY_CURRENT_USER, REG_EXPAND_SZ, std::string("\\\\", 3), nullptr},
        {"a lone backslash, no terminator", HKEY_LOCAL_MACHINE, REG_SZ, "\\", nullptr},
        {"backslashes before a zero and a folder", HKEY_LOCAL_MACHINE, REG_SZ, std::string("\\\\\0C:\\Sims", 10), nullptr},
        {"a share name", HKEY_LOCAL_MACHINE, REG_SZ, std::string("\\\\server\\sims", 14), "\\\\server\\sims\\"},
        {"binary, no terminator", HKEY_LOCAL_MACHINE, REG_BINARY, "C:\\Bin\\P3D", "C:\\Bin\\P3D\\"},
        {"binary, zero inside", HKEY_CURRENT_USER, REG_BINARY, std::string("C:\\Bin\0\xff\xfe", 9), "C:\\Bin\\"},
        {"binary, no zero and too long", HKEY_LOCAL_MACHINE, REG_BINARY, std::string(300, '\xe9'), nullptr},
        {"binary, empty", HKEY_LOCAL_MACHINE, REG_BINARY, "", nullptr},
        {"DWORD of four letters", HKEY_LOCAL_MACHINE, REG_DWORD, std::string((const char*)&letters, 4), "ABCD\\"},
        {"DWORD zero", HKEY_LOCAL_MACHINE, REG_DWORD, std::string((const char*)&zero, 4), nullptr},
        {"DWORD of a drive", HKEY_CURRENT_USER, REG_DWORD, std::string((const char*)&driveOnly, 4), "C:\\"},
        {"multi-string", HKEY_LOCAL_MACHINE, REG_MULTI_SZ, std::string("C:\\Multi\0D:\\Second\0\0", 20), "C:\\Multi\\"},
        {"259 bytes, no terminator", HKEY_LOCAL_MACHINE, REG_SZ, fill259, fill259.c_str()},
        {"259 bytes, no terminator, user's AppPath", HKEY_CURRENT_USER, REG_SZ, fill259, fill259.c_str()},
        {"259 bytes of binary", HKEY_LOCAL_MACHINE, REG_BINARY, fill259, fill259.c_str()},
        {"259 bytes with no room for the backslash", HKEY_LOCAL_MACHINE, REG_SZ, fill259.substr(0, 258) + "r", nullptr},
        {"260 bytes, no terminator", HKEY_LOCAL_MACHINE, REG_SZ, fill260, nullptr},
        {"260 bytes of binary", HKEY_CURRENT_USER, REG_BINARY, fill260, nullptr},
        {"260 bytes with the terminator", HKEY_LOCAL_MACHINE, REG_SZ, fill259 + std::string(1, '\0'), fill259.c_str()},
        {"261 bytes with the terminator", HKEY_LOCAL_MACHINE, REG_SZ, fill260 + std::string(1, '\0'), nullptr},
    };
    const SimulatorRow& row = SimulatorCatalogue[4];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearMachine();
        SetRegData(c.root, row.MachineKey, c.root == HKEY_LOCAL_MACHINE ? row.MachineValue : "AppPath", c.type,
                   c.data.data(), (DWORD)c.data.size());
        ClearRunState();
        StartInstallLog("%s", "");
        DiscoverSimulators();
        std::string log = LogText();
        size_t section = log.find("Looking in registry for Prepar3D v3");
        ASSERT_NE(std::string::npos, section) << log;
        if (c.found == nullptr) {
            EXPECT_EQ(0u, FoundMask);
            EXPECT_STREQ("", Slots[4].InstallPath);
            EXPECT_EQ(0, Slots[4].PathLength);
            EXPECT_NE(std::string::npos, log.find("... NOT found! ...\r\n", section)) << log.substr(section);
        } else {
            EXPECT_EQ(16u, FoundMask);
            EXPECT_STREQ(c.found, Slots[4].InstallPath);
            EXPECT_EQ((int)strlen(c.found), Slots[4].PathLength);
            EXPECT_NE(std::string::npos, log.find("... >>>  OK! FOUND Prepar3D v3!  <<< ...\r\n", section))
                << log.substr(section);
        }
    }
}

// A folder of only a backslash has no pass, so nothing is done at the root of the current drive.
TEST_F(Robustness, ABackslashFolderGetsNoPassAndTheRunGoesOn)
{
    Register(0, "C:\\Sims\\FSX");
    MakeSimulatorFolder("C:\\Sims\\FSX");
    SetRegString(HKEY_LOCAL_MACHINE, SimulatorCatalogue[4].MachineKey, "SetupPath", "\\");
    ASSERT_TRUE(SetCurrentDirectoryA("C:\\"));
    ASSERT_FALSE(FileExists("C:\\Modules"));
    InstallRun();
    std::string log = LogText();
    EXPECT_EQ(1u, FoundMask);
    EXPECT_EQ(std::string::npos, log.find("INSTALLATION FOR Prepar3D v3")) << log;
    EXPECT_NE(std::string::npos, log.find("\r\nINSTALLATION FOR FSX:\r\n")) << log;
    EXPECT_NE(std::string::npos, log.find("*************** End of Install Log ***************")) << log;
    EXPECT_FALSE(FileExists("C:\\Modules"));
    EXPECT_FALSE(FileExists("C:\\Prepar3D.CFG"));
    EXPECT_EQ(log, ReadFileText("C:\\Sims\\FSX\\Modules\\QORVEL4 Install.log"));
    RemoveTree("C:\\Modules");
}
