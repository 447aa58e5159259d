// The uninstall run's DLL.XML step over the users of the prefix: which files change and how.
#include <gtest/gtest.h>

#include "activation/dll_xml_text.h"
#include "activation_bench.h"
#include "bench.h"
#include "run/uninstall_run.h"
#include "uninstall_bench.h"

static const std::string H = DllXmlHeader;
static const std::string E = DllXmlPlainEntry;
static const std::string D = DllXmlDocumentEnd;
static const std::string A = "  <Launch.Addon><Name>A</Name><Path>a\\a.dll</Path></Launch.Addon>\r\n";
static const std::string B = "  <Launch.Addon><Name>B</Name><Path>b.dll</Path></Launch.Addon>\r\n";

static std::string UserFolder(const std::string& user) { return "C:\\users\\" + user + "\\AppData\\Roaming\\Microsoft\\FSX"; }

class UninstallDllXmlTest : public UninstallTest {
protected:
    std::vector<std::string> users;

    void SetUp() override
    {
        UninstallTest::SetUp();
        SetRegString(HKEY_LOCAL_MACHINE, SimulatorCatalogue[0].MachineKey, SimulatorCatalogue[0].MachineValue, "D:\\FSX");
        MakeFolder("D:\\FSX\\Modules");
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

TEST_F(UninstallDllXmlTest, EachUsersFileLosesOnlyTheModulesSectionsOrIsLeftAsItWas)
{
    std::string edited = User("qvEdited", H + A + E + B + D);
    std::string only = User("qvOnly", H + E + D);
    std::string foreign = User("qvForeign", H + A + D);
    ASSERT_TRUE(SetFileAttributesA(foreign.c_str(), FILE_ATTRIBUTE_READONLY));
    std::string guarded = User("qvGuarded", H + E + A + D);
    ASSERT_TRUE(SetFileAttributesA(guarded.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    std::string neverRan = User("qvNeverRan", H + E + D, false);
    std::string wide = User("qvWide", std::string("<\0L\0a\0u\0n\0c\0h\0", 14) + H + E + D);
    std::string linked = User("qvLinked", "");
    std::string target = "C:\\users\\qvLinked\\elsewhere.xml";
    WriteFileText(target, H + E + D);
    ASSERT_TRUE(CreateHardLinkA(linked.c_str(), target.c_str(), nullptr)) << GetLastError();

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
    EXPECT_EQ(H + E + D, ReadFileText(neverRan));
    EXPECT_EQ(std::string("<\0L\0a\0u\0n\0c\0h\0", 14) + H + E + D, ReadFileText(wide));
    EXPECT_EQ(H + E + D, ReadFileText(target));

    auto block = [&](const std::string& user, const std::string& lines) {
        std::string cfg = UserFolder(user) + "\\FSX.CFG";
        std::string expected = "Looking in \"C:\\users\\" + user + "\\AppData\\Roaming\"\r\nFound FSX.CFG in \"" + cfg +
                               "\"\r\nNow checking DLL.XML ...\r\n" + lines;
        EXPECT_NE(std::string::npos, log.find(expected)) << expected << "\n----- log:\n" << log;
    };
    const std::string checking = "... There is a DLL.XML, checking for QORVEL4 sections.\r\n";
    block("qvEdited", checking + "... QORVEL4 taken out of DLL.XML (1 section), 2 other entries kept.\r\n");
    block("qvOnly", checking + "... DLL.XML listed only QORVEL4 (1 section), so it is deleted.\r\n");
    block("qvForeign", checking + "... No QORVEL4 section in DLL.XML: left unchanged.\r\n");
    block("qvWide", checking + "... DLL.XML holds NUL bytes, so it is not plain text (UTF-16, perhaps): left unchanged.\r\n");
    block("qvLinked", "... DLL.XML has more than one name (a hard link), so it is left alone.\r\n");
    EXPECT_NE(std::string::npos, log.find("Looking in \"C:\\users\\qvNeverRan\\AppData\\Roaming\"\r\n ... No FSX.CFG there\r\n"));

    ASSERT_EQ(1u, BoxesAsked.size());
    EXPECT_EQ(0, ExitStatus);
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
    EXPECT_EQ("Problem! Cannot take QORVEL4 out of this DLL.XML file:\r\r" + held +
                  "\r\rFSX will still try to load QORVEL4 for that user.\rPlease close FSX and run the uninstaller again.",
              BoxesAsked[0].text);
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
    }
    void TearDown() override
    {
        EmptyUserDisk(appData);
        UninstallTest::TearDown();
    }
};

TEST_F(SmallDisk, ARewriteThatFallsShortPutsTheUsersFileBackAndSaysSo)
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
    EXPECT_NE(std::string::npos, LogText().find("... DLL.XML failed to write!\r\n"
                                                "... The original DLL.XML was put back unchanged.\r\n"))
        << LogText();
    ASSERT_EQ(1u, BoxesAsked.size());
    EXPECT_EQ(0u, BoxesAsked[0].text.find("Problem! Cannot take QORVEL4 out of this DLL.XML file:")) << BoxesAsked[0].text;
    EXPECT_EQ(9, ExitStatus);
}
