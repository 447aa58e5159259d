// The uninstall run's DLL.XML step over the users of the prefix: which files change and how.
#include <gtest/gtest.h>

#include "activation/dll_xml_text.h"
#include "activation_bench.h"
#include "bench.h"
#include "run/uninstall_run.h"
#include "sim_bench.h"
#include "uninstall_bench.h"

static const std::string H = DllXmlHeader;
static const std::string E = DllXmlPlainEntry;
static const std::string D = DllXmlDocumentEnd;
static const std::string A = "  <Launch.Addon><Name>A</Name><Path>a\\a.dll</Path></Launch.Addon>\r\n";
static const std::string B = "  <Launch.Addon><Name>B</Name><Path>b.dll</Path></Launch.Addon>\r\n";

static std::string UserFolder(const std::string& user) { return "C:\\users\\" + user + "\\AppData\\Roaming\\Microsoft\\FSX"; }

// The error boxes for an FSX user's DLL.XML that may still list the module: one that was in use,
// and one that another run would meet again.
static std::string StillListsBox(const std::string& path)
{
    return "Problem! Cannot take QORVEL4 out of this DLL.XML file:\r\r" + path +
           "\r\rFSX will still try to load QORVEL4 for that user.\rPlease close FSX and run the uninstaller again.";
}
static std::string EditByHandBox(const std::string& path)
{
    return "Problem! Cannot take QORVEL4 out of this DLL.XML file:\r\r" + path +
           "\r\rFSX will still try to load QORVEL4 for that user.\rPlease edit that file by hand and take out\r"
           "its Launch.Addon entry for QORVEL4.";
}

class UninstallDllXmlTest : public UninstallTest {
protected:
    std::vector<std::string> users;

    void SetUp() override
    {
        UninstallTest::SetUp();
        SetRegString(HKEY_LOCAL_MACHINE, SimulatorCatalogue[0].MachineKey, SimulatorCatalogue[0].MachineValue, "D:\\FSX");
        MakeFolder("D:\\FSX\\Modules");
        MakeWorkingSimulator("D:\\FSX", 0);
    }
    void TearDown() override
    {
        for (const std::string& user : users) {
            SetFileAttributesA((UserFolder(user) + "\\DLL.XML").c_str(), FILE_ATTRIBUTE_NORMAL);
            RemoveTree("C:\\users\\" + user);
        }
        UninstallTest::TearDown();
    }
    // A user who ran FSX (or did not), with the DLL.XML given (none when empty).
    std::string User(const std::string& user, const std::string& dllXml, bool ranFsx = true)
    {
        users.push_back(user);
        RemoveTree("C:\\users\\" + user);
        MakeFolder(UserFolder(user));
        if (ranFsx)
            WriteFileText(UserFolder(user) + "\\FSX.CFG", "[Main]\r\n");
        std::string path = UserFolder(user) + "\\DLL.XML";
        if (!dllXml.empty())
            WriteFileText(path, dllXml);
        return path;
    }
};

static const std::string Wide = std::string("<\0L\0a\0u\0n\0c\0h\0", 14);
static const std::string Utf8 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";
static const std::string Off = "  <!-- <Launch.Addon><Name>Off</Name><Path>off.dll</Path></Launch.Addon> -->\r\n";
// A user's name that leaves DLL.XML's path inside MAX_PATH and SimConnect.XML's one past it.
static const std::string LongName = "qz" + std::string(204, 'x');
static const std::string Spaced = "  <Launch.Addon ><Name>S</Name><Path>s.dll</Path></Launch.Addon >\r\n";

TEST_F(UninstallDllXmlTest, EachUsersFileLosesOnlyTheModulesSectionsOrIsLeftAsItWas)
{
    std::string edited = User("qvEdited", H + A + E + B + D);
    std::string only = User("qvOnly", H + E + D);
    std::string foreign = User("qvForeign", H + A + D);
    ASSERT_TRUE(SetFileAttributesA(foreign.c_str(), FILE_ATTRIBUTE_READONLY));
    std::string guarded = User("qvGuarded", H + E + A + D);
    ASSERT_TRUE(SetFileAttributesA(guarded.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    std::string neverRan = User("qvNeverRan", H + E + D, false);
    // Files that only look like the installer's: the pilot's comment, an entry with blanks in its tags.
    std::string commented = User("qvCommented", Utf8 + H.substr(47) + Off + E + D);
    std::string spaced = User("qvSpaced", H + E + Spaced + D);
    std::string remarks = User("qvRemarks", "<!-- mine -->\r\n" + H + E + D);
    // Files that do not list the module are left alone whatever they are.
    std::string wide = User("qvWide", Wide + H + A + D);
    std::string linked = User("qvLinked", "");
    std::string target = "C:\\users\\qvLinked\\elsewhere.xml";
    WriteFileText(target, H + A + D);
    ASSERT_TRUE(CreateHardLinkA(linked.c_str(), target.c_str(), nullptr)) << GetLastError();
    // A user with no roaming AppData at all has no DLL.XML either.
    users.push_back("qvNoRoaming");
    MakeFolder("C:\\users\\qvNoRoaming\\AppData\\Local");

    UninstallRun();

    std::string log = LogText();
    EXPECT_EQ(H + A + B + D, ReadFileText(edited));
    EXPECT_FALSE(FileExists(only));
    EXPECT_EQ(H + A + D, ReadFileText(foreign));
    EXPECT_EQ(DWORD(FILE_ATTRIBUTE_READONLY), GetFileAttributesA(foreign.c_str()) & ~DWORD(FILE_ATTRIBUTE_ARCHIVE))
        << "a file with nothing to take out is not touched";
    EXPECT_EQ(H + A + D, ReadFileText(guarded));
    EXPECT_EQ(DWORD(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN),
              GetFileAttributesA(guarded.c_str()) & ~DWORD(FILE_ATTRIBUTE_ARCHIVE));
    EXPECT_FALSE(FileExists(neverRan)) << "a user who reset FSX (no FSX.CFG) still had the module listed";
    EXPECT_EQ(Utf8 + H.substr(47) + Off + D, ReadFileText(commented));
    EXPECT_EQ(H + Spaced + D, ReadFileText(spaced));
    // Its declaration does not stand first, so XML reads it as UTF-8: the header declares no encoding.
    EXPECT_EQ("<?xml version=\"1.0\"?>\r\n" + H.substr(47) + D, ReadFileText(remarks))
        << "not the installer's own file, so written back, if empty";
    EXPECT_EQ(Wide + H + A + D, ReadFileText(wide));
    EXPECT_EQ(H + A + D, ReadFileText(target));

    auto block = [&](const std::string& user, const std::string& lines) {
        std::string expected = "Looking in \"C:\\users\\" + user + "\\AppData\\Roaming\"\r\n" + lines;
        EXPECT_NE(std::string::npos, log.find(expected)) << expected << "\n----- log:\n" << log;
    };
    const std::string checking = "... There is a DLL.XML, checking for QORVEL4 sections.\r\n";
    block("qvEdited", checking + "... QORVEL4 taken out of DLL.XML (1 section), 2 other entries kept.\r\n");
    block("qvOnly", checking + "... DLL.XML listed only QORVEL4 (1 section), so it is deleted.\r\n");
    block("qvForeign", checking + "... No QORVEL4 section in DLL.XML: left unchanged.\r\n");
    block("qvCommented", checking + "... QORVEL4 taken out of DLL.XML (1 section), 1 other entry kept.\r\n");
    block("qvRemarks", checking + "... QORVEL4 taken out of DLL.XML (1 section), 0 other entries kept.\r\n");
    block("qvWide", checking + "... DLL.XML holds NUL bytes, so it is not plain text (UTF-16, perhaps): left unchanged.\r\n");
    block("qvLinked", checking + "... No QORVEL4 section in DLL.XML: left unchanged.\r\n"
                                 "... DLL.XML has more than one name (a hard link), so it is left alone.\r\n");
    block("qvNeverRan", checking + "... DLL.XML listed only QORVEL4 (1 section), so it is deleted.\r\n");
    block("qvNoRoaming", "... No DLL.XML there, so nothing to take out.\r\n");
    EXPECT_NE(std::string::npos, log.find("Now looking in \\Microsoft\\FSX for all users, including this one\r\n"))
        << "every user folder is looked at, CFG or not";
    EXPECT_EQ(std::string::npos, log.find(" ... No FSX.CFG there")) << log;

    ASSERT_EQ(1u, BoxesAsked.size());
    EXPECT_EQ(UninstallSummary(0), BoxesAsked[0].text);
    EXPECT_EQ(0, ExitStatus);
}

TEST_F(UninstallDllXmlTest, EveryUserWhoseFileStillListsTheModuleGetsTheErrorBoxWithItsReason)
{
    struct Row {
        const char* user;
        std::string text;
        bool linked;
        const char* line;
    } rows[] = {  // in the order the scan meets the users' folders
        {"qvLinked", H + E + D, true,
         "... DLL.XML has more than one name (a hard link), so it is left alone, and it still lists QORVEL4.\r\n"},
        {"qvLoose", H + "<launch.addon><Path>Modules\\QORVEL4.dll</Path></launch.addon>" + D, false,
         "... DLL.XML names QORVEL4 outside every entry that can be taken out: left unchanged.\r\n"},
        {"qvWide", Wide + H + E + D, false,
         "... DLL.XML holds NUL bytes, so it is not plain text (UTF-16, perhaps): left unchanged, and it still names "
         "QORVEL4.\r\n"},
        // Its file could be read, but one of its paths (SimConnect.XML's) would be too long: the scan
        // passes the whole folder over, so nothing says the file is clean.
        {LongName.c_str(), H + E + D, false, nullptr},
    };
    std::vector<std::string> paths;
    for (const Row& row : rows) {
        std::string path = User(row.user, row.linked ? "" : row.text);
        if (row.linked) {
            std::string target = "C:\\users\\" + std::string(row.user) + "\\elsewhere.xml";
            WriteFileText(target, row.text);
            ASSERT_TRUE(CreateHardLinkA(path.c_str(), target.c_str(), nullptr)) << GetLastError();
        }
        paths.push_back(path);
    }
    std::string clean = User("qvClean", H + A + E + D);

    UninstallRun();

    std::string log = LogText();
    const std::string passedOver = "Passing over \"" + UserFolder(LongName).substr(0, 25 + LongName.size()) +
                                   "\": its paths would be too long\r\n... Its DLL.XML could not be looked at, so it may "
                                   "still list QORVEL4: \"" + paths[3] + "\"\r\n";
    ASSERT_EQ(4u, BoxesAsked.size()) << "no summary claims the simulator clean";
    for (size_t i = 0; i < 4; i++) {
        SCOPED_TRACE(rows[i].user);
        EXPECT_EQ(rows[i].text, ReadFileText(paths[i]));
        EXPECT_NE(std::string::npos, log.find(rows[i].line != nullptr ? rows[i].line : passedOver)) << log;
        EXPECT_EQ(EditByHandBox(paths[i]), BoxesAsked[i].text);
        EXPECT_EQ(UINT(MB_OK | MB_ICONERROR), BoxesAsked[i].type);
    }
    EXPECT_EQ(H + A + D, ReadFileText(clean)) << "the other users are still done";
    EXPECT_EQ(9, ExitStatus);
}

TEST_F(UninstallDllXmlTest, AFileHeldOpenGetsItsErrorBoxAndTheOtherUsersAreStillDone)
{
    std::string held = User("qvHeld", H + E + A + D);
    std::string other = User("qvOther", H + A + E + D);
    HANDLE holder = CreateFileA(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, holder) << GetLastError();

    UninstallRun();
    CloseHandle(holder);

    EXPECT_EQ(H + E + A + D, ReadFileText(held));
    EXPECT_EQ(H + A + D, ReadFileText(other));
    ASSERT_EQ(1u, BoxesAsked.size()) << "no summary after the error box";
    EXPECT_EQ(StillListsBox(held), BoxesAsked[0].text);
    EXPECT_EQ(UINT(MB_OK | MB_ICONERROR), BoxesAsked[0].type);
    EXPECT_EQ(9, ExitStatus);
    EXPECT_NE(std::string::npos, LogText().find("... Couldn't open the DLL.XML file: error 32 ")) << LogText();
}

// A user whose FSX folder is a full small disk (tests/windows/small-disk-run mounts it), so that a
// rewrite that needs more room than the old file had falls short for real.
class SmallDisk : public UninstallTest {
protected:
    std::string appData;
    std::string folder;

    void SetUp() override
    {
        appData = SmallDiskAppData();
        if (appData.empty())
            GTEST_SKIP() << "no small disk: mounting the tmpfs needs root (run through tests/windows/small-disk-run)";
        UninstallTest::SetUp();
        folder = SimulatorUserFolder(appData, 0);
        SetRegString(HKEY_LOCAL_MACHINE, SimulatorCatalogue[0].MachineKey, SimulatorCatalogue[0].MachineValue, "D:\\FSX");
        MakeFolder("D:\\FSX\\Modules");
        MakeWorkingSimulator("D:\\FSX", 0);
    }
    void TearDown() override
    {
        EmptyUserDisk(appData);
        UninstallTest::TearDown();
    }
};

TEST_F(SmallDisk, ARewriteThatFallsShortLeavesTheUsersFileAndSaysSo)
{
    // Unclosed sections grow when the editor's form closes them: the new text needs a second page.
    std::string original = "<Launch.Addon><Path>Modules\\QORVEL4.dll</Path></Launch.Addon>";
    while (original.size() < 3000)
        original += "<Launch.Addon>x";
    WriteFileText(folder + "\\FSX.CFG", "[Main]\r\n");
    WriteFileText(folder + "\\DLL.XML", original);
    ASSERT_NO_FATAL_FAILURE(FillUserDisk(appData));

    UninstallRun();

    EXPECT_EQ(original, ReadFileText(folder + "\\DLL.XML"));
    EXPECT_NE(std::string::npos, LogText().find("... DLL.XML failed to write!\r\n")) << LogText();
    EXPECT_FALSE(FileExists(folder + "\\DLL.XML.qv-new")) << "the new file stayed";
    ASSERT_EQ(1u, BoxesAsked.size());
    EXPECT_EQ(0u, BoxesAsked[0].text.find("Problem! Cannot take QORVEL4 out of this DLL.XML file:")) << BoxesAsked[0].text;
    EXPECT_EQ(9, ExitStatus);
}

// The FSX and FSX-SE corrections of an installation apply before the scans, so the uninstall reaches
// the users that an installation through the same registry entries activated.
TEST_F(UninstallTest, TheFsxEditionCorrectionsLeadToTheUsersTheInstallationActivated)
{
    struct Case {
        const char* name;
        std::vector<int> registered;  // slots registered at D:\Sims\One
        WORD build;                   // of the FSX.EXE there
        int userSlot;                 // whose profile folder holds the user's DLL.XML
        int summarySlot;              // the pass that took the module out
        const char* line;
    } cases[] = {
        {"an FSX entry at an FSX-SE build", {0}, 62610, 1, 1, "NOTE: This is actually FSX-SE masquerading as FSX-MS\r\n"},
        {"an FSX-SE entry at a boxed FSX", {0, 1}, 61500, 0, 0,
         "\r\n********** WARNING! The registry pointer for FSX-SE points to FSX-MS instead! **********\r\n\r\n"},
    };
    WriteSimConnectAssembly("10.0.61259.0");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartAnotherCase();
        RemoveTree("D:\\Sims\\One");
        ASSERT_TRUE(WriteSimulatorExe("D:\\Sims\\One", 0, 10, 0, c.build, 0));
        for (int slot : c.registered)
            SetRegString(HKEY_LOCAL_MACHINE, SimulatorCatalogue[slot].MachineKey, SimulatorCatalogue[slot].MachineValue,
                         "D:\\Sims\\One");
        std::string appData = MakeUser("qv-edition");
        RanSimulator(appData, c.userSlot);
        std::string dllXml = SimulatorUserFolder(appData, c.userSlot) + "\\DLL.XML";
        WriteFileText(dllXml, H + A + E + D);

        UninstallRun();

        EXPECT_EQ(H + A + D, ReadFileText(dllXml)) << LogText();
        EXPECT_NE(std::string::npos, LogText().find(c.line)) << LogText();
        ASSERT_EQ(1u, BoxesAsked.size()) << LogText();
        EXPECT_EQ(UninstallSummary(c.summarySlot), BoxesAsked[0].text);
        EXPECT_EQ(0, ExitStatus);
    }
    ForgetSimulatorUsers();
    RemoveSimConnectAssemblies();
}
