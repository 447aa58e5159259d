// The run against hostile surroundings: protected log files, argument-less notices, odd registry values, long paths.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "activation_bench.h"
#include "bench.h"
#include "discovery/discovery.h"
#include "placement_bench.h"
#include "repairs/repairs.h"
#include "run_fixture.h"
#include "sim_bench.h"
#include "slots/run_state.h"
#include "uidrive.h"

// Every case ends with the guards either side of the run's path buffer untouched.
class Robustness : public RunTest {
protected:
    void TearDown() override
    {
        EXPECT_TRUE(WorkPathGuardsIntact()) << "something was written past the path buffer";
        RunTest::TearDown();
    }
};

// The guards see a byte written just past the path buffer's end, or just before its start.
TEST_F(Robustness, TheGuardsAroundThePathBufferSeeAWritePastIt)
{
    EXPECT_TRUE(WorkPathGuardsIntact());
    for (int offset : {MAX_PATH, MAX_PATH + 15, -1, -16}) {
        char* byte = WorkPath + offset;
        *byte = 'x';
        EXPECT_FALSE(WorkPathGuardsIntact()) << offset;
        *byte = '\0';
    }
    EXPECT_TRUE(WorkPathGuardsIntact());
}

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
        ASSERT_TRUE(BenchHonoursReadOnly()) << "this bench ignores read-only files: run it as an unprivileged user";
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
    for (size_t row = 1; row < sizeof NoticeTable / sizeof NoticeTable[0]; row++) {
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
        std::string line;   // a line the log must hold
    } cases[] = {
        {"a lone backslash", HKEY_LOCAL_MACHINE, REG_SZ, std::string("\\", 2), nullptr},
        {"only backslashes", HKEY_LOCAL_MACHINE, REG_SZ, std::string("\\\\\\\\", 5), nullptr},
        {"only backslashes, user's AppPath", HKEY_CURRENT_USER, REG_EXPAND_SZ, std::string("\\\\", 3), nullptr},
        {"a lone backslash, no terminator", HKEY_LOCAL_MACHINE, REG_SZ, "\\", nullptr},
        {"backslashes before a zero and a folder", HKEY_LOCAL_MACHINE, REG_SZ, std::string("\\\\\0C:\\Sims", 10), nullptr},
        {"a share name", HKEY_LOCAL_MACHINE, REG_SZ, std::string("\\\\server\\sims", 14), "\\\\server\\sims\\"},
        {"binary, no terminator", HKEY_LOCAL_MACHINE, REG_BINARY, "C:\\Bin\\P3D", "C:\\Bin\\P3D\\"},
        {"binary, zero inside", HKEY_CURRENT_USER, REG_BINARY, std::string("C:\\Bin\0\xff\xfe", 9), "C:\\Bin\\"},
        {"binary, no zero and too long", HKEY_LOCAL_MACHINE, REG_BINARY, std::string(300, '\xe9'), nullptr,
         "... \"" + std::string(259, '\xe9') + "...\" is 300 bytes long in this system's code page, more than the 259 a "
         "folder path can have: taken as not there\r\n"},
        {"binary, long, its text ending at a zero", HKEY_LOCAL_MACHINE, REG_BINARY,
         std::string("C:\\Bin\0", 7) + std::string(300, '\xe9'), "C:\\Bin\\"},
        {"longer than is read", HKEY_LOCAL_MACHINE, REG_SZ, std::string(5000, 'x') + std::string(1, '\0'), nullptr,
         "... \"SetupPath\" is 5001 bytes long in this system's code page, more than the 259 a folder path can have: "
         "taken as not there\r\n"},
        {"binary, empty", HKEY_LOCAL_MACHINE, REG_BINARY, "", nullptr},
        {"DWORD of four letters: no full path", HKEY_LOCAL_MACHINE, REG_DWORD, std::string((const char*)&letters, 4), nullptr},
        {"DWORD zero", HKEY_LOCAL_MACHINE, REG_DWORD, std::string((const char*)&zero, 4), nullptr},
        {"DWORD of a drive: that drive's current folder, no full path", HKEY_CURRENT_USER, REG_DWORD,
         std::string((const char*)&driveOnly, 4), nullptr},
        {"forward slashes", HKEY_LOCAL_MACHINE, REG_SZ, std::string("c:/sims/p3d/", 13), "c:\\sims\\p3d\\"},
        {"forward slashes, binary", HKEY_LOCAL_MACHINE, REG_BINARY, "d:/p3d", "d:\\p3d\\"},
        {"expandable", HKEY_LOCAL_MACHINE, REG_EXPAND_SZ, std::string("%SystemDrive%\\Sims/P3D", 23), "C:\\Sims\\P3D\\"},
        {"expandable, too long once expanded", HKEY_LOCAL_MACHINE, REG_EXPAND_SZ,
         "%ProgramFiles%\\" + std::string(240, 'x') + std::string(1, '\0'), nullptr},
        {"relative", HKEY_LOCAL_MACHINE, REG_SZ, std::string("P3D", 4), nullptr},
        {"relative to the current drive's root", HKEY_CURRENT_USER, REG_SZ, std::string("\\Sims\\P3D", 10), nullptr},
        {"a server without a share", HKEY_LOCAL_MACHINE, REG_SZ, std::string("\\\\server\\", 10), nullptr},
        {"multi-string", HKEY_LOCAL_MACHINE, REG_MULTI_SZ, std::string("C:\\Multi\0D:\\Second\0\0", 20), "C:\\Multi\\"},
        {"259 bytes, no terminator", HKEY_LOCAL_MACHINE, REG_SZ, fill259, fill259.c_str()},
        {"259 bytes, no terminator, user's AppPath", HKEY_CURRENT_USER, REG_SZ, fill259, fill259.c_str()},
        {"259 bytes of binary", HKEY_LOCAL_MACHINE, REG_BINARY, fill259, fill259.c_str()},
        {"259 bytes with no room for the backslash", HKEY_LOCAL_MACHINE, REG_SZ, fill259.substr(0, 258) + "r", nullptr,
         "... \"" + fill259.substr(0, 258) + "r\" is 259 bytes long in this system's code page, more than the 258 a "
         "folder path can have: taken as not there\r\n"},
        {"260 bytes, no terminator", HKEY_LOCAL_MACHINE, REG_SZ, fill260, nullptr,
         "... \"" + fill260.substr(0, 259) + "...\" is 260 bytes long in this system's code page, more than the 259 a "
         "folder path can have: taken as not there\r\n"},
        {"260 bytes of binary", HKEY_CURRENT_USER, REG_BINARY, fill260, nullptr, "is 260 bytes long"},
        {"260 bytes with the terminator", HKEY_LOCAL_MACHINE, REG_SZ, fill259 + std::string(1, '\0'), fill259.c_str()},
        {"261 bytes with the terminator", HKEY_LOCAL_MACHINE, REG_SZ, fill260 + std::string(1, '\0'), nullptr,
         "is 260 bytes long"},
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
        if (!c.line.empty())
            EXPECT_NE(std::string::npos, log.find(c.line, section)) << log.substr(section);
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

// Every entry of folder, but "." and "..".
static std::vector<std::string> Entries(const std::string& folder)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE listing = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (listing == INVALID_HANDLE_VALUE)
        return names;
    do {
        if (strcmp(found.cFileName, ".") != 0 && strcmp(found.cFileName, ".."))
            names.push_back(found.cFileName);
    } while (FindNextFileA(listing, &found));
    FindClose(listing);
    return names;
}

// Simulator folders near the path limit, registered or picked in the dialog: each path that does not
// fit fails with its own line, the slot gives up only where its step says so, and the run goes on.
TEST_F(Robustness, SimulatorFoldersNearThePathLimit)
{
    const std::string moduleFails = "\\Modules\\QORVEL4.DLL\"\r\n   Error 206 reported (\"" + ErrorText(206) + "\")\r\n";
    const std::string fileFails = "\"\r\n   Error 206 reported (\"" + ErrorText(206) + "\")\r\n";
    struct Case {
        int length;          // of the folder, without its backslash
        bool picked;         // registered at a missing folder, then picked in the dialog
        bool endsInBackslash;  // as registered
        bool module;         // QORVEL4.DLL placed there
        bool logCopy;        // a copy of the log lands there
        std::vector<std::string> lines;  // in the pass; "@" stands for the folder
        std::vector<std::string> absent;
        const char* box = "";  // the start of a box the pass raised
        int guide = -1;        // its summary points to the User Guide (1), does not (0), or has none (-1)
    } cases[] = {
        {200, false, false, true, true,
         {"Okay -- installed QORVEL4 into \"@\\Modules\\QORVEL4.DLL\"\r\n", "   Installed \"SimConnectP3D3.dll\" okay\r\n",
          "   Installed \"Lua License.pdf\" okay\r\n",
          "Failed to install \"ASN WX Radar facilities in QORVEL4.pdf" + fileFails},
         {}, "", 1},
        {231, false, true, true, true,
         {"Okay -- installed QORVEL4 into \"@\\Modules\\QORVEL4.DLL\"\r\n",
          "\"Modules\\QORVEL Documents\" folder created okay!\r\n", "Failed to install \"Lua License.pdf" + fileFails,
          "Failed to install \"QORVEL4 User Guide.pdf" + fileFails},
         {"Installed \"Lua License.pdf\" okay"}, "", 0},
        {232, false, false, true, false,
         {"Okay -- installed QORVEL4 into \"@\\Modules\\QORVEL4.DLL\"\r\n", "   Installed \"SimConnectP3D3.dll\" okay\r\n"},
         {}},
        {239, false, false, true, false,
         {"Okay -- installed QORVEL4 into \"@\\Modules\\QORVEL4.DLL\"\r\n", "Failed to install \"SimConnectP3D3.dll" + fileFails,
          "Error 206 reported creating \"Modules\\QORVEL Documents\" folder: \"" + ErrorText(206) + "\"\r\n"},
         {"Installed \""}},
        {240, false, false, false, false, {"Failed to place QORVEL4.DLL into folder as \"@" + moduleFails}, {"Installed \""}, "Problem! Cannot place QORVEL4.DLL into\rthe Prepar3D v3\\modules folder!"},
        {246, false, false, false, false,
         {"... Version 3.2.10.16769", "Failed to place QORVEL4.DLL into folder as \"@" + moduleFails}, {}, "Problem! Cannot place QORVEL4.DLL into\rthe Prepar3D v3\\modules folder!"},
        {245, true, false, false, false,
         {"User identified path:\r\n   \"@\"\r\n", "Failed to place QORVEL4.DLL into folder as \"@" + moduleFails}, {}, "Problem! Cannot place QORVEL4.DLL into\rthe Prepar3D v3\\modules folder!"},
        {220, true, false, true, true,  // the copy goes where the pass worked, not to the registered folder
         {"User identified path:\r\n   \"@\"\r\n", "Okay -- installed QORVEL4 into \"@\\Modules\\QORVEL4.DLL\"\r\n"}, {}},
        {247, false, false, false, false,
         {"Checking version of the Prepar3D v3 EXE:\r\nCouldn't obtain Version Info!", "User aborted attempt to find"}, {}, "Your Prepar3D installation has not been located"},
        {258, false, true, false, false,
         {"Checking version of the Prepar3D v3 EXE:\r\nCouldn't obtain Version Info!", "User aborted attempt to find"}, {}, "Your Prepar3D installation has not been located"},
    };
    for (const Case& c : cases) {
        std::string folder = "C:\\Long\\" + std::string(c.length - 8, 'f');
        SCOPED_TRACE(std::to_string(c.length) + (c.picked ? " picked" : " registered"));
        ClearMachine();
        UseScriptedUi();
        SetCurrentDirectoryA("C:\\");  // the pass made the last folder current, which keeps it from going
        RemoveTree("C:\\Long");
        RemoveTree("C:\\Sims");
        Register(0, "C:\\Sims\\FSX");
        MakeSimulatorFolder("C:\\Sims\\FSX");
        if (c.length + 13 <= 259)
            MakeWorkingSimulator(folder, 4);
        else
            MakeFolder(folder);
        ASSERT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(folder.c_str())) << folder;
        std::string registered = c.picked ? "C:\\Missing" : folder + (c.endsInBackslash ? "\\" : "");
        SetRegString(HKEY_LOCAL_MACHINE, SimulatorCatalogue[4].MachineKey, "SetupPath", registered);
        OpenAnswers.push_back(c.picked ? ScriptedAnswer{true, folder + "\\Prepar3D.EXE"} : ScriptedAnswer{false, ""});

        InstallRun();

        std::string log = LogText();
        size_t pass = log.find("\r\nINSTALLATION FOR Prepar3D v3:\r\n");
        ASSERT_NE(std::string::npos, pass) << log;
        std::string lines = log.substr(pass);
        for (std::string line : c.lines) {
            size_t at = line.find('@');
            if (at != std::string::npos)
                line.replace(at, 1, folder);
            EXPECT_NE(std::string::npos, lines.find(line)) << line << "\nin:\n" << lines;
        }
        for (const std::string& line : c.absent)
            EXPECT_EQ(std::string::npos, lines.find(line)) << line << "\nin:\n" << lines;
        EXPECT_NE(std::string::npos, log.find("\r\nINSTALLATION FOR FSX:\r\n")) << log;
        EXPECT_NE(std::string::npos, log.find("*************** End of Install Log ***************\r\n")) << log;
        EXPECT_TRUE(FileExists("C:\\Sims\\FSX\\Modules\\QORVEL4.DLL"));
        EXPECT_EQ(log, ReadFileText("C:\\Sims\\FSX\\Modules\\QORVEL4 Install.log"));
        EXPECT_EQ(c.module, FileExists(folder + "\\Modules\\QORVEL4.DLL"));
        if (c.logCopy)
            EXPECT_EQ(log, ReadFileText(folder + "\\Modules\\QORVEL4 Install.log"));
        else
            EXPECT_FALSE(FileExists(folder + "\\Modules\\QORVEL4 Install.log"));
        // Nothing lands beside the folder, at the root, or under a shortened name.
        EXPECT_EQ(std::vector<std::string>{folder.substr(8)}, Entries("C:\\Long"));
        EXPECT_EQ(std::vector<std::string>{"FSX"}, Entries("C:\\Sims"));
        EXPECT_FALSE(FileExists("C:\\Modules"));
        EXPECT_FALSE(FileExists("C:\\Missing"));
        EXPECT_LT(strlen(WorkPath), (size_t)MAX_PATH);
        EXPECT_TRUE(WorkPathGuardsIntact()) << "something was written past the path buffer";
        bool raised = false;
        int summaries = 0;
        for (const BoxAsked& box : BoxesAsked) {
            raised |= box.text.compare(0, strlen(c.box), c.box) == 0;
            if (c.guide >= 0 && box.text.find("Installed into Prepar3D v3") != std::string::npos) {
                summaries++;
                EXPECT_EQ(c.guide == 1, box.text.find("QORVEL4 User Guide") != std::string::npos) << box.text;
            }
        }
        EXPECT_TRUE(raised) << c.box;
        EXPECT_EQ(c.guide >= 0 ? 1 : 0, summaries);
    }
    SetCurrentDirectoryA("C:\\");
    RemoveTree("C:\\Long");
}

// A user folder whose longest path (SimConnect.XML) just fits is edited; one character more and it
// is passed over with its line, while the run goes on.
TEST_F(Robustness, UserFoldersAtTheEdgeOfThePathLimit)
{
    Register(0, "C:\\Sims\\FSX");
    MakeSimulatorFolder("C:\\Sims\\FSX");
    // "C:\users\" + name + "\AppData\Roaming" + "\Microsoft\FSX\SimConnect.XML": 259 characters for 205.
    std::string fits = MakeUser("qv-" + std::string(202, 'u'));
    std::string over = MakeUser("qv-" + std::string(203, 'v'));
    ASSERT_EQ(259u, (fits + "\\Microsoft\\FSX\\SimConnect.XML").size());
    const std::string globalOnly = "<?xml version=\"1.0\" encoding=\"Windows-1252\"?>\n<SimBase.Document Type=\"SimConnect\">\n"
                                   "<SimConnect.Comm>\n<Protocol>IPv4</Protocol>\n<Scope>global</Scope>\n</SimConnect.Comm>\n"
                                   "</SimBase.Document>\n";
    for (const std::string& user : {fits, over}) {
        RanSimulator(user, 0);
        WriteFileText(user + "\\Microsoft\\FSX\\SimConnect.XML", globalOnly);
    }
    ASSERT_EQ(globalOnly, ReadFileText(over + "\\Microsoft\\FSX\\SimConnect.XML")) << over;

    InstallRun();

    std::string log = LogText();
    EXPECT_NE(std::string::npos, log.find("Looking in \"" + fits + "\"\r\nFound FSX.CFG in \"" + fits)) << log;
    EXPECT_NE(std::string::npos, log.find("Passing over \"" + over + "\": its paths would be too long\r\n")) << log;
    EXPECT_EQ(std::string::npos, log.find("Looking in \"" + over)) << log;
    EXPECT_TRUE(FileExists(fits + "\\Microsoft\\FSX\\DLL.XML"));
    EXPECT_NE(std::string::npos, ReadFileText(fits + "\\Microsoft\\FSX\\SimConnect.XML").find("<Scope>local</Scope>"));
    EXPECT_FALSE(FileExists(over + "\\Microsoft\\FSX\\DLL.XML"));
    EXPECT_EQ(globalOnly, ReadFileText(over + "\\Microsoft\\FSX\\SimConnect.XML"));
    EXPECT_NE(std::string::npos, log.find("*************** End of Install Log ***************\r\n")) << log;
    ASSERT_FALSE(BoxesAsked.empty());
    EXPECT_EQ(SummaryText(0, true), BoxesAsked.back().text);
    ForgetSimulatorUsers();
}

// Layers values of any type and size: data is looked at only within what was read, and the walk
// ends at the first value too large for its buffers, leaving that one and those after it alone.
TEST_F(Robustness, LayersValuesOfAnyShape)
{
    std::string full(1023, 'x');
    full.replace(1017, 6, "QORVEL");  // the mention in the last bytes, no terminator
    std::string beyond(1023, 'y');
    beyond += "QORVEL";  // the mention only past the buffer's end
    const DWORD number = 0x51524F56;  // four letters "VORQ", no zero
    struct Value {
        const char* name;
        DWORD type;
        std::string data;
        bool deleted;
    } values[] = {
        {"C:\\a\\binary.exe", REG_BINARY, full, true},
        {"C:\\a\\number.exe", REG_DWORD, std::string((const char*)&number, 4), false},
        {"C:\\a\\multi.exe", REG_MULTI_SZ, std::string("WINXPSP3\0QORVEL\0\0", 17), false},  // after the first zero
        {"C:\\a\\plain.exe", REG_SZ, "~ QORVEL4", true},
        {"C:\\a\\toolong.exe", REG_SZ, beyond, false},
        {"C:\\a\\zlast.exe", REG_SZ, "QORVEL", false},  // listed after the long one (the bench lists by name)
    };
    for (const Value& v : values)
        SetRegData(HKEY_CURRENT_USER, LayersKey, v.name, v.type, v.data.data(), (DWORD)v.data.size());
    StartInstallLog("%s", "");
    CompatLayerCleanup();
    for (const Value& v : values)
        EXPECT_EQ(!v.deleted, ValueExists(HKEY_CURRENT_USER, LayersKey, v.name)) << v.name;
    std::string log = LogText();
    EXPECT_EQ(2, (int)std::count(log.begin(), log.end(), '=')) << log;
}

// Runs the cookie probe with its mode and a result file; its exit code, and the file's text after it.
static DWORD RunCookieProbe(const char* mode, std::string* result)
{
    char folder[MAX_PATH];
    DWORD n = GetTempPathA(sizeof folder, folder);
    EXPECT_TRUE(n > 0 && n < sizeof folder);
    std::string file = std::string(folder) + "qorvel-cookie-probe.txt";
    DeleteFileA(file.c_str());
    std::string line = "\"" + WindowsPathOf(QORVEL_COOKIE_PROBE_PATH) + "\" " + mode + " \"" + file + "\"";
    std::vector<char> buffer(line.begin(), line.end());
    buffer.push_back('\0');
    STARTUPINFOA start = {};
    start.cb = sizeof start;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start, &process)) {
        ADD_FAILURE() << "the cookie probe did not start: " << GetLastError();
        return 0;
    }
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process.hProcess, 20000));
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    *result = GetFileAttributesA(file.c_str()) == INVALID_FILE_ATTRIBUTES ? "(no file)" : ReadFileText(file);
    DeleteFileA(file.c_str());
    return code;
}

// The cookies of the shipped code: seeded afresh at each start (without the runtime's crypto seed, which
// the import check of the installer keeps out), and a write past a buffer on the stack ends the process
// at that function's return.
TEST(StackCookie, IsSeededAtEachStartAndAnOverrunEndsTheProcess)
{
    std::string first, second;
    EXPECT_EQ(0u, RunCookieProbe("seed", &first));
    Sleep(20);
    EXPECT_EQ(0u, RunCookieProbe("seed", &second));
    EXPECT_EQ(0u, first.find("guard=")) << first;
    EXPECT_NE("guard=00000000", first);
    EXPECT_NE(first, second) << "the same cookie in two runs";

    std::string after;
    EXPECT_EQ((DWORD)STATUS_STACK_BUFFER_OVERRUN, RunCookieProbe("overrun", &after));
    EXPECT_EQ("(no file)", after) << "the run went on after its stack was overrun";
}
