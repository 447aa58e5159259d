// Activation against the prefix's real files: both editors, the profile scan and whole runs with users.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "activation/activation.h"
#include "activation/dll_xml_text.h"
#include "activation/simconnect_xml_text.h"
#include "activation_bench.h"
#include "bench.h"
#include "os/code_page_names.h"
#include "placement_bench.h"
#include "run_fixture.h"
#include "shell/install_log.h"
#include "uidrive.h"
#include "uninstall_bench.h"

// Checks how QORVEL is activated in the DLL.XML and SimConnect.XML files of simulator users, using
// real files and the real registry. The Editors and SmallDisk tests call the two editors directly
// on one user's FSX folder and compare the return value, the bytes of the file and the log lines
// added meanwhile. The ActivationRun tests register simulators and make users first, then call
// InstallRun and read what it left behind: the log, BoxesAsked, Pass and ExitStatus. These are
// globals, so a test that does several runs has to reset them between its cases. CodePageNames
// stands apart and needs no files.
static const std::string Header = DllXmlHeader;
// An expected DLL.XML is put together as Header, then the kept sections, each indented by two
// spaces and ended with CRLF, then Plain or Loader, then End. The module's own entry is therefore
// the last one in the document.
static const std::string Plain = DllXmlPlainEntry;
static const std::string Loader = DllXmlLoaderEntry;
static const std::string End = DllXmlDocumentEnd;

// Spread over four lines, while SectionB is on one line. The expected texts hold both unchanged,
// so a kept section must come through with its inner line breaks and spaces.
static const std::string SectionA = "<Launch.Addon>\r\n    <Name>A</Name>\r\n    <Path>a.dll</Path>\r\n  </Launch.Addon>";
static const std::string SectionB = "<Launch.Addon><Name>B</Name><Path>b\\b.dll</Path></Launch.Addon>";
// The loader entry in a layout of its own: the tests that use it expect it to be found and
// replaced by whichever entry is wanted.
static const std::string OldLoaderEntry =
    "<Launch.Addon>\r\n    <Name>QORVEL</Name>\r\n    <Path>Modules\\QORVEL4_Loader.dll</Path>\r\n  </Launch.Addon>";
static const std::string Declaration = "<?xml version=\"1.0\" encoding=\"Windows-1252\"?>\r\n<SimBase.Document>\r\n";

// Lines the editors append from now on.
class LogSince {
    // Offset into InstallLog.text, not a copy of the log. It holds only while the log grows: if
    // the log were started anew after this object was made, the offset could lie beyond the new
    // length.
    int from;

public:
    LogSince() : from(InstallLog.length) {}
    // Returns what was appended between construction and this call, so it can be asked again later
    // for a longer piece. The length is passed explicitly, as the piece does not start at the
    // beginning of the buffer.
    std::string Lines() const { return std::string(InstallLog.text + from, InstallLog.length - from); }
};

// A user folder with the FSX per-user folder in it, for the editors on their own.
class Editors : public ::testing::Test {
protected:
    // What the editors take as their first argument; they are given "Microsoft" and "FSX"
    // separately and must arrive at the same place as folder.
    std::string appData;
    std::string folder;

    // Users are cleared first, because a run that broke off may have left qv-edit with files in
    // it. MakeUser stops at AppData\Roaming, so the FSX folder has to be made here. No CFG file is
    // written: the editors are called directly, without the scan that looks for one.
    void SetUp() override
    {
        ForgetSimulatorUsers();
        appData = MakeUser("qv-edit");
        folder = SimulatorUserFolder(appData, 0);
        MakeFolder(folder);
        StartInstallLog("%s", "");
    }
    void TearDown() override { ForgetSimulatorUsers(); }

    // Both paths are built from folder, so they are valid only after SetUp.
    std::string DllXml() const { return folder + "\\DLL.XML"; }
    std::string SimConnectXml() const { return folder + "\\SimConnect.XML"; }
};

// Each row gives the file before the edit and the exact bytes, return value and log lines after
// it. Together the rows show that a rewrite is a rebuild: Launch.Addon sections are carried over
// in their order, entries for the module in either form are dropped, one new entry goes last, and
// text between the sections, such as the long comment, is not kept.
TEST_F(Editors, DllXmlCases)
{
    const std::string Created = "... No previous DLL.XML found, creating new one (for QORVEL4 only).\r\n";
    const std::string Checking = "... There is a previous DLL.XML, checking for QORVEL4 section.\r\n";
    const std::string Okay = "... QORVEL4 section of DLL.XML written okay\r\n";
    // Declaration opens the document and none of these texts ends it.
    const std::string Unended = "... DLL.XML was not a well-formed document (an element without its end tag at line 2): "
                                "read as far as it goes, its entries kept.\r\n";
    // Has no Name element, so the rows that use it show that an entry is recognised by its Path
    // alone.
    const std::string PlainPath = "<Launch.Addon><Path>Modules\\QORVEL4.dll</Path></Launch.Addon>";
    struct Case {
        const char* name;
        // When false, before is not used and the editor meets no file at all. The empty row has it
        // true with an empty before, and expects the same result and log line as for a missing
        // file.
        bool exists;
        std::string before;
        // Zero leaves the attributes as the file system gave them.
        DWORD attributes;  // set on the file before the edit
        // Passed on to the editor: true asks for the entry of QORVEL4_Loader, false for that of
        // QORVEL4 itself. Whichever is wanted, an old entry of the other kind goes too, so the
        // module is not listed twice.
        bool loader;
        unsigned outcome;
        std::string after;
        // Compared whole, so an extra line or a changed order fails the row as much as a missing
        // line.
        std::string lines;
    } cases[] = {
        {"absent: created, 401 bytes", false, "", 0, false, DllXmlCreated, Header + Plain + End, Created},
        {"absent, loader variant: 408 bytes", false, "", 0, true, DllXmlCreated, Header + Loader + End,
         "... No previous DLL.XML found, creating new one (with QORVEL4_Loader entry).\r\n"},
        {"empty: as if absent", true, "", 0, false, DllXmlCreated, Header + Plain + End, Created},
        {"sections kept, no entry yet", true, Declaration + SectionA + "\r\n" + SectionB + "\r\n</SimBase.Document>\r\n", 0,
         false, DllXmlRewritten, Header + "  " + SectionA + "\r\n  " + SectionB + "\r\n" + Plain + End,
         Checking + "No previous QORVEL4 entry found, so adding it now ...\r\n" + Okay},
        {"an old loader entry, plain wanted", true, Declaration + SectionA + OldLoaderEntry + SectionB, 0, false,
         DllXmlRewritten, Header + "  " + SectionA + "\r\n  " + SectionB + "\r\n" + Plain + End,
         Checking + Unended +
             "... QORVEL4_Loader section already exists but will be replaced (Path \"Modules\\QORVEL4_Loader.dll\").\r\n"
             "     (for QORVEL4, without Loader)\r\n" +
             Okay},
        {"plain and loader entries: both go, the line names the first", true, Declaration + PlainPath + SectionB + OldLoaderEntry,
         0, true, DllXmlRewritten, Header + "  " + SectionB + "\r\n" + Loader + End,
         Checking + Unended +
             "... QORVEL4 section already exists but will be replaced (Path \"Modules\\QORVEL4.dll\").\r\n"
             "     (with QORVEL4_Loader entry)\r\n" +
             Okay},
        {"an old plain entry, loader wanted", true, Declaration + PlainPath, 0, true, DllXmlRewritten, Header + Loader + End,
         Checking + Unended +
             "... QORVEL4 section already exists but will be replaced (Path \"Modules\\QORVEL4.dll\").\r\n"
             "     (with QORVEL4_Loader entry)\r\n" +
             Okay},
        {"another add-on whose Path starts like the module's stays; the module spelt otherwise is found", true,
         Declaration + "<Launch.Addon><Path>Modules\\QORVEL4Extras.dll</Path></Launch.Addon>\r\n"
                       "<Launch.Addon><Path>MODULES\\qorvel4.dll</Path></Launch.Addon>\r\n</SimBase.Document>\r\n",
         0, false, DllXmlRewritten,
         Header + "  <Launch.Addon><Path>Modules\\QORVEL4Extras.dll</Path></Launch.Addon>\r\n" + Plain + End,
         Checking + "... QORVEL4 section already exists but will be replaced (Path \"MODULES\\qorvel4.dll\").\r\n"
                    "     (for QORVEL4, without Loader)\r\n" +
             Okay},
        {"a damaged file is named with its line, and its entries kept", true,
         Declaration + SectionA + "\r\n</SimBase.Document>\r\n" + SectionB, 0, false, DllXmlRewritten,
         Header + "  " + SectionA + "\r\n  " + SectionB + "\r\n" + Plain + End,
         Checking +
             "... DLL.XML was not a well-formed document (an entry after its end at line 8): read as far as it goes, "
             "its entries kept.\r\n"
             "No previous QORVEL4 entry found, so adding it now ...\r\n" +
             Okay},
        {"a shorter rewrite ends at the new text", true,
         Declaration + SectionA + "\r\n<!-- " + std::string(3000, '-') + " -->\r\n</SimBase.Document>\r\n", 0, false,
         DllXmlRewritten, Header + "  " + SectionA + "\r\n" + Plain + End,
         Checking + "No previous QORVEL4 entry found, so adding it now ...\r\n" + Okay},
        {"read-only and hidden are cleared", true, Declaration + SectionB,
         FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE, false, DllXmlRewritten,
         Header + "  " + SectionB + "\r\n" + Plain + End,
         Checking + Unended + "No previous QORVEL4 entry found, so adding it now ...\r\n" + Okay},
        {"UTF-16 is left as it is", true, std::string("\xFF\xFE<\0?\0x\0m\0l\0", 12) + "Modules\\QORVEL4", 0, false, 0,
         std::string("\xFF\xFE<\0?\0x\0m\0l\0", 12) + "Modules\\QORVEL4",
         Checking + "... DLL.XML holds NUL bytes, so it is not plain text (UTF-16, perhaps): left unchanged.\r\n"},
    };
    for (const Case& c : cases) {
        // All rows run in one test, so the row's name has to be attached to every failure below.
        SCOPED_TRACE(c.name);
        // Removes the previous row's file. The result is not checked, since the first row has
        // none. Windows refuses to delete a read-only file, so this also relies on the editor
        // having cleared that attribute.
        DeleteFileA(DllXml().c_str());
        if (c.exists)
            WriteFileText(DllXml(), c.before);
        // Set after the text is written, because a read-only file could not be opened for writing
        // any more.
        if (c.attributes)
            SetFileAttributesA(DllXml().c_str(), c.attributes);
        // Made directly before the edit, so that Lines() holds nothing but the editor's own
        // output.
        LogSince log;
        EXPECT_EQ(c.outcome, EditDllXml(appData.c_str(), "Microsoft", "FSX", c.loader));
        EXPECT_EQ(c.after, ReadFileText(DllXml()));
        EXPECT_EQ(c.lines, log.Lines());
        // Were the file missing, this would give INVALID_FILE_ATTRIBUTES, which has all bits set,
        // and the next check would fail as it should.
        DWORD attributes = GetFileAttributesA(DllXml().c_str());
        EXPECT_EQ(0u, attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN)) << attributes;
        // Asked only of the row that set the archive attribute: clearing read-only and hidden must
        // not wipe the remaining attributes.
        if (c.attributes & FILE_ATTRIBUTE_ARCHIVE)
            EXPECT_NE(0u, attributes & FILE_ATTRIBUTE_ARCHIVE) << "other attributes stay";
        // A file left alone has no entry to find, so the second run is skipped for it.
        if (c.outcome != 0) {
            // A second run finds its own entry and writes the same bytes again.
            std::string first = ReadFileText(DllXml());
            LogSince again;
            // The outcome is DllXmlRewritten even where the first run returned DllXmlCreated,
            // since the file exists by now. The same bytes must come out, or a DLL.XML would
            // change with each installation.
            EXPECT_EQ((unsigned)DllXmlRewritten, EditDllXml(appData.c_str(), "Microsoft", "FSX", c.loader));
            EXPECT_EQ(first, ReadFileText(DllXml()));
            // The searched words leave out the module's name, so they match the message for the
            // plain entry and the one for the loader entry.
            EXPECT_NE(std::string::npos, again.Lines().find("section already exists but will be replaced")) << again.Lines();
        }
    }
}

TEST_F(Editors, SimConnectXmlCases)
{
    const std::string Checking = "Now checking for a SimConnect.XML file ...\r\n";
    const std::string Found = "... There is a SimConnect.XML, checking for \"local\" section.\r\n";
    const std::string Adding = "No previous \"local\" entry found, so adding it now ...\r\n"
                               "... \"local\" section of SimConnect.XML written okay\r\n";
    const std::string Exists = "... \"local\" section already exists, file not modified.\r\n";
    // Uses bare LF where the added block uses CRLF. The expected texts contain both, so the user's
    // own line ends must not be converted.
    const std::string Doc = "<?xml version=\"1.0\" encoding=\"Windows-1252\"?>\n<SimBase.Document Type=\"SimConnect\">\n";
    const std::string Global = "<SimConnect.Comm>\n<Protocol>IPv4</Protocol>\n<Scope>global</Scope>\n</SimConnect.Comm>\n";
    // Written out here in full, while later tests use LocalScopeBlock. It brings its own end tag,
    // which is why the old one, and whatever stood after it, is cut off first. A text without an
    // end tag simply gets the block appended and is closed by it.
    const std::string Block = "\r\n<SimConnect.Comm>\r\n<Disabled>False</Disabled>\r\n<Protocol>Auto</Protocol>\r\n"
                              "<Scope>local</Scope>\r\n</SimConnect.Comm>\r\n</SimBase.Document>\r\n";
    // The rows fix what counts as a local entry: "Local" in a disabled entry does, so nothing is
    // added, while "LOCAL" does not, so a second Scope is written beside it.
    struct Case {
        const char* name;
        bool exists;
        std::string before;
        unsigned outcome;
        std::string after;
        std::string lines;
    } cases[] = {
        {"absent: stays absent", false, "", 0, "", Checking + "... No SimConnect.XML file found. This is okay.\r\n"},
        {"local in a disabled entry: unchanged", true,
         Doc + "<SimConnect.Comm><Disabled>True</Disabled><Scope>Local</Scope></SimConnect.Comm>\n</SimBase.Document>\n",
         SimConnectLocal,
         Doc + "<SimConnect.Comm><Disabled>True</Disabled><Scope>Local</Scope></SimConnect.Comm>\n</SimBase.Document>\n",
         Checking + Found + Exists},
        {"global only: the block before the end", true, Doc + Global + "</SimBase.Document>\n", SimConnectLocal,
         Doc + Global + Block, Checking + Found + Adding},
        {"no document end: the block at the end", true, Doc + Global, SimConnectLocal, Doc + Global + Block,
         Checking + Found + Adding},
        {"text after the document end goes", true, Doc + Global + "</SimBase.Document>\n" + std::string(2000, ' ') + "<x/>",
         SimConnectLocal, Doc + Global + Block, Checking + Found + Adding},
        {"capitals do not count", true, Doc + "<Scope>LOCAL</Scope>\n</SimBase.Document>\n", SimConnectLocal,
         Doc + "<Scope>LOCAL</Scope>\n" + Block, Checking + Found + Adding},
        {"empty: stays empty", true, "", 0, "", Checking},
        {"UTF-16 is left as it is", true, std::string("\xFF\xFE<\0S\0", 6), 0, std::string("\xFF\xFE<\0S\0", 6),
         Checking + Found + "... SimConnect.XML holds NUL bytes, so it is not plain text (UTF-16, perhaps): left unchanged.\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeleteFileA(SimConnectXml().c_str());
        if (c.exists) {
            WriteFileText(SimConnectXml(), c.before);
            // Each existing file starts read-only and hidden, including those the editor will not
            // write. The check at the end of the loop thus covers attributes being cleared on
            // unchanged files as well.
            SetFileAttributesA(SimConnectXml().c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
        }
        LogSince log;
        EXPECT_EQ(c.outcome, EditSimConnectXml(appData.c_str(), "Microsoft", "FSX"));
        EXPECT_EQ(c.lines, log.Lines());
        // With no file there is nothing to read back, and the attribute check would fail on
        // INVALID_FILE_ATTRIBUTES.
        if (!c.exists) {
            EXPECT_FALSE(FileExists(SimConnectXml())) << "the editor never creates the file";
            continue;
        }
        EXPECT_EQ(c.after, ReadFileText(SimConnectXml()));
        EXPECT_EQ(0u, GetFileAttributesA(SimConnectXml().c_str()) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    }
}

TEST_F(Editors, AHardLinkedFileIsLeftAloneAndSoIsTheFileBehindIt)
{
    // A name in the user's folder that leads to a file elsewhere: neither content nor attributes change.
    std::string elsewhere = appData + "\\elsewhere.txt";
    // A text that both editors would otherwise change: it has no QORVEL4 entry and only a global
    // scope. Unchanged bytes therefore prove the refusal and not merely that there was nothing to
    // do.
    const std::string text = Declaration + SectionA + "<Scope>global</Scope>";
    WriteFileText(elsewhere, text);
    // Gives the attribute check something to lose. Attributes belong to the file and not to one
    // name of it, so clearing them through DLL.XML would show on elsewhere.txt.
    SetFileAttributesA(elsewhere.c_str(), FILE_ATTRIBUTE_READONLY);
    // Fatal if it fails, because without the links the editors would meet no files and DllXml()
    // would be created.
    ASSERT_TRUE(CreateHardLinkA(DllXml().c_str(), elsewhere.c_str(), nullptr)) << GetLastError();
    ASSERT_TRUE(CreateHardLinkA(SimConnectXml().c_str(), elsewhere.c_str(), nullptr)) << GetLastError();

    LogSince log;
    EXPECT_EQ(0u, EditDllXml(appData.c_str(), "Microsoft", "FSX", false));
    EXPECT_EQ(0u, EditSimConnectXml(appData.c_str(), "Microsoft", "FSX"));
    // The DLL.XML editor logs the refusal in place of its usual "There is a previous DLL.XML"
    // line, so the link is noticed before the text is looked at.
    EXPECT_EQ("... DLL.XML has more than one name (a hard link), so it is left alone.\r\n"
              "Now checking for a SimConnect.XML file ...\r\n"
              "... SimConnect.XML has more than one name (a hard link), so it is left alone.\r\n",
              log.Lines());
    EXPECT_EQ(text, ReadFileText(elsewhere));
    EXPECT_EQ((DWORD)FILE_ATTRIBUTE_READONLY, GetFileAttributesA(elsewhere.c_str()) & FILE_ATTRIBUTE_READONLY);
    // The read-only attribute has done its work and is taken off under all three names, since
    // Windows will not delete a read-only file and TearDown has to remove this user.
    SetFileAttributesA(elsewhere.c_str(), FILE_ATTRIBUTE_NORMAL);
    for (const std::string& name : {DllXml(), SimConnectXml()})
        SetFileAttributesA(name.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(Editors, FilesHeldOpenByAnotherProgramAreNotTouched)
{
    const std::string dll = Declaration + SectionA;
    const std::string simConnect = Declaration + "<Scope>global</Scope></SimBase.Document>";
    WriteFileText(DllXml(), dll);
    WriteFileText(SimConnectXml(), simConnect);
    {
        // The two objects keep the files open for this block only. They must be gone before the
        // texts are read back below, or the reading would meet the same sharing violation.
        HeldFile heldDll(DllXml());
        HeldFile heldSimConnect(SimConnectXml());
        // If either file were not really held, the editors would go ahead and the failures below
        // would point at the wrong cause.
        ASSERT_TRUE(heldDll.held && heldSimConnect.held);
        LogSince log;
        EXPECT_EQ(0u, EditDllXml(appData.c_str(), "Microsoft", "FSX", false));
        EXPECT_EQ(0u, EditSimConnectXml(appData.c_str(), "Microsoft", "FSX"));
        // Error 32 is ERROR_SHARING_VIOLATION. Its text is fetched with ErrorText and not written
        // out, because Windows words it in the system's language.
        EXPECT_EQ("... Couldn't open or create the DLL.XML file! error 32 " + ErrorText(ERROR_SHARING_VIOLATION) + "\r\n"
                  "Now checking for a SimConnect.XML file ...\r\n"
                  "... No SimConnect.XML file found. This is okay.\r\n",
                  log.Lines());
    }
    EXPECT_EQ(dll, ReadFileText(DllXml()));
    EXPECT_EQ(simConnect, ReadFileText(SimConnectXml()));
}

// The Windows paths of the sample files in one folder of tests/host/samples.
static std::vector<std::string> Samples(const std::string& folder)
{
    std::vector<std::string> paths;
    // QORVEL_SAMPLES_DIR is a path of the build machine, so it is turned into one that the Windows
    // file functions accept.
    std::string dir = WindowsPathOf(QORVEL_SAMPLES_DIR) + "\\" + folder + "\\";
    WIN32_FIND_DATAA found;
    HANDLE listing = FindFirstFileA((dir + "*.xml").c_str(), &found);
    // ADD_FAILURE is used because the ASSERT macros return without a value, which a function
    // returning a vector cannot do. The caller gets an empty list, and its check of the number of
    // files fails too.
    if (listing == INVALID_HANDLE_VALUE) {
        ADD_FAILURE() << "no samples at " << dir;
        return paths;
    }
    // FindFirstFileA has already delivered the first match, so it is added before the next one is
    // asked for.
    do
        paths.push_back(dir + found.cFileName);
    while (FindNextFileA(listing, &found));
    FindClose(listing);
    return paths;
}

// Each sample is copied over the test user's file, so the samples themselves are not written. The
// editor's result is compared with what DllXmlRebuild makes of the same text in memory, which ties
// the file handling to the text handling without storing an expected file for each sample.
TEST_F(Editors, TheRealFilesOfOthersGoThroughTheEditorsAndASecondRunChangesNothing)
{
    std::vector<std::string> files = Samples("dllxml");
    for (const std::string& f : Samples("exexml"))
        files.push_back(f);
    // Guards against a test that passes because samples were not found: the loop below would
    // simply run fewer times. The number has to follow when a sample is added to either folder.
    EXPECT_EQ(21u, files.size());
    for (const std::string& sample : files) {
        SCOPED_TRACE(sample);
        std::string text = ReadFileText(sample);
        WriteFileText(DllXml(), text);
        RebuiltText rebuilt;
        // Fatal on failure, because rebuilt would then hold no text to copy. The false asks for
        // the plain entry, as the two edits below do.
        ASSERT_TRUE(DllXmlRebuild(text.data(), text.size(), false, &rebuilt));
        // Copied before the release, since the text belongs to rebuilt and is gone after
        // ReleaseRebuiltText.
        std::string expected(rebuilt.text, rebuilt.length);
        ReleaseRebuiltText(&rebuilt);
        EXPECT_EQ((unsigned)DllXmlRewritten, EditDllXml(appData.c_str(), "Microsoft", "FSX", false));
        EXPECT_EQ(expected, ReadFileText(DllXml()));
        EXPECT_EQ((unsigned)DllXmlRewritten, EditDllXml(appData.c_str(), "Microsoft", "FSX", false));
        EXPECT_EQ(expected, ReadFileText(DllXml())) << "a second run must change nothing";
    }
    std::vector<std::string> simConnect = Samples("simconnectxml");
    EXPECT_EQ(5u, simConnect.size());
    for (const std::string& sample : simConnect) {
        SCOPED_TRACE(sample);
        std::string text = ReadFileText(sample);
        WriteFileText(SimConnectXml(), text);
        EXPECT_EQ((unsigned)SimConnectLocal, EditSimConnectXml(appData.c_str(), "Microsoft", "FSX"));
        std::string once = ReadFileText(SimConnectXml());
        // The one sample without a local entry, picked by its file name, so renaming it would
        // break the expectation. Its expected text is everything before the end tag followed by
        // the block; the other four must stay as they were.
        if (sample.find("02-msfs-dis-bridge") != std::string::npos)
            EXPECT_EQ(text.substr(0, text.find("</SimBase.Document>")) + LocalScopeBlock, once);
        else
            EXPECT_EQ(text, once) << "a file with a local entry is not written";
        // The first run left a local entry in every sample, so this one has to find it and write
        // nothing.
        EXPECT_EQ((unsigned)SimConnectLocal, EditSimConnectXml(appData.c_str(), "Microsoft", "FSX"));
        EXPECT_EQ(once, ReadFileText(SimConnectXml())) << "a second run must change nothing";
    }
}

// --- The scan and whole runs -----------------------------------------------------------------

class ActivationRun : public RunTest {
protected:
    void SetUp() override
    {
        // The base class prepares the run first; the users are cleared on top of that, and
        // TearDown goes in the opposite order.
        RunTest::SetUp();
        ForgetSimulatorUsers();
    }
    void TearDown() override
    {
        ForgetSimulatorUsers();
        // The plain file that one test puts among the user folders. It is not a user folder, so it
        // is deleted separately; for the other tests the call finds nothing, and its result is
        // ignored.
        DeleteFileA((std::string(UsersRoot) + "qv-file.txt").c_str());
        RunTest::TearDown();
    }
};

// Points the shell's AppData folder of the current user elsewhere for one test, and back afterwards.
class AppDataOverride {
    // The value as it stood in the registry, kept for the destructor. Empty means that it could
    // not be read.
    std::string usual;
    static constexpr const char* Key = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

public:
    // The old value is read before the new one is written. RegQueryValueExA does not expand
    // variables, so a value such as %USERPROFILE%\AppData\Roaming is put back in that form and not
    // as the path it stands for today.
    explicit AppDataOverride(const std::string& path)
    {
        HKEY h;
        // Starts out empty, so a key or value that cannot be read leaves usual empty without a
        // separate flag.
        char value[MAX_PATH] = "";
        DWORD length = sizeof value;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, Key, 0, KEY_QUERY_VALUE, &h) == ERROR_SUCCESS) {
            RegQueryValueExA(h, "AppData", nullptr, nullptr, (BYTE*)value, &length);
            RegCloseKey(h);
        }
        usual = value;
        EXPECT_FALSE(usual.empty()) << "no AppData value to restore";
        // The size has one added for the closing NUL, which registry strings are stored with.
        SetRegData(HKEY_CURRENT_USER, Key, "AppData", REG_EXPAND_SZ, path.c_str(), (DWORD)path.size() + 1);
    }
    // Restores at the end of the scope, also when an assertion leaves the test early. With nothing
    // saved it writes nothing, since an empty AppData value would be worse than the one left
    // behind.
    ~AppDataOverride()
    {
        if (!usual.empty())
            SetRegData(HKEY_CURRENT_USER, Key, "AppData", REG_EXPAND_SZ, usual.c_str(), (DWORD)usual.size() + 1);
    }
};

// The log of one user who has the CFG file, for the XP tests: ScanLines covers only the folders
// under UsersRoot. For slot 0 the middle line reads: Found FSX.CFG in "...\Microsoft\FSX\FSX.CFG".
// What the editors add is passed in, as it depends on the user's files.
static std::string FoundLines(const std::string& appData, int slot, const std::string& editLines)
{
    const SimulatorRow& row = SimulatorCatalogue[slot];
    return "Looking in \"" + appData + "\"\r\nFound " + row.ConfigName + ".CFG in \"" + SimulatorUserFolder(appData, slot) +
           "\\" + row.ConfigName + ".CFG\"\r\nNow checking DLL.XML ...\r\n" + editLines;
}

TEST_F(ActivationRun, EveryUserWhoRanTheSimulatorIsEditedInListingOrder)
{
    MakeRunnableSimulator(0, "D:\\FSX");
    std::string anna = MakeUser("qv-anna");  // ran FSX, has a DLL.XML and a SimConnect.XML
    std::string bert = MakeUser("qv-bert");  // ran FSX, no files yet
    std::string carl = MakeUser("qv-carl");  // never ran FSX
    RanSimulator(anna, 0);
    RanSimulator(bert, 0);
    // Gives Carl the simulator's folder but no CFG file. It is the CFG file that marks a user, so
    // nothing may be written here.
    MakeFolder(SimulatorUserFolder(carl, 0));
    WriteFileText(SimulatorUserFolder(anna, 0) + "\\DLL.XML", Declaration + SectionA + "\r\n</SimBase.Document>\r\n");
    WriteFileText(SimulatorUserFolder(anna, 0) + "\\SimConnect.XML", "<SimBase.Document><Scope>global</Scope></SimBase.Document>");
    // An entry under UsersRoot that is not a folder. ScanLines does not list it, so a scan that
    // took it for a user would log a line too many.
    WriteFileText(std::string(UsersRoot) + "qv-file.txt", "a file, no user");

    InstallRun();

    // Compared as one text, which also fixes the order: the module is placed, then the users are
    // edited, and the documents come last.
    std::string expected = CheckedAndPlacedLines(0, "D:\\FSX") +
                           ScanLines(0, {{"qv-anna", RewrittenAddedLocalLines}, {"qv-bert", CreatedNoSimConnectLines}}) +
                           FirstPayloadLines(0);
    EXPECT_EQ(expected, LogAfter(LogText(), "SetupPath=\"D:\\FSX\\\"\r\n"));
    // The add-on Anna already had stays in front and the module's entry follows it.
    EXPECT_EQ(Header + "  " + SectionA + "\r\n" + Plain + End, ReadFileText(SimulatorUserFolder(anna, 0) + "\\DLL.XML"));
    EXPECT_EQ(Header + Plain + End, ReadFileText(SimulatorUserFolder(bert, 0) + "\\DLL.XML"));
    // For Carl neither file may appear. Bert gets a DLL.XML but no SimConnect.XML, because that
    // editor does not create one.
    EXPECT_FALSE(FileExists(SimulatorUserFolder(carl, 0) + "\\DLL.XML"));
    EXPECT_FALSE(FileExists(SimulatorUserFolder(carl, 0) + "\\SimConnect.XML"));
    EXPECT_FALSE(FileExists(SimulatorUserFolder(bert, 0) + "\\SimConnect.XML"));
    // The only box is the summary, which says the module was installed okay.
    ASSERT_EQ(1u, BoxesAsked.size());
    EXPECT_EQ(SummaryText(0, true), BoxesAsked[0].text);
    EXPECT_EQ((UINT)(MB_OK | MB_ICONINFORMATION), BoxesAsked[0].type);
    EXPECT_EQ(SlotOutcomeKind::Clean, Pass.outcome);
    EXPECT_EQ(0, ExitStatus);
}

// Success is measured by DLL.XML alone. Emil's SimConnect.XML is edited as usual, yet the
// simulator would not load the module, so the pass counts as a failed activation.
TEST_F(ActivationRun, NoDllXmlListingTheModuleGivesTheBoxAndAFailedActivationWhateverSimConnectXmlGot)
{
    MakeRunnableSimulator(4, "D:\\Sims\\P3D3");
    // Dora never ran it: her SimConnect.XML stays as it is.
    std::string dora = MakeUser("qv-dora");
    MakeFolder(SimulatorUserFolder(dora, 4));
    WriteFileText(SimulatorUserFolder(dora, 4) + "\\SimConnect.XML", "<Scope>global</Scope>");
    // Emil ran it, but his DLL.XML is a second name of a file elsewhere: only his SimConnect.XML is edited.
    std::string emil = MakeUser("qv-emil");
    RanSimulator(emil, 4);
    WriteFileText(emil + "\\elsewhere.xml", "<SimBase.Document></SimBase.Document>");
    ASSERT_TRUE(CreateHardLinkA((SimulatorUserFolder(emil, 4) + "\\DLL.XML").c_str(), (emil + "\\elsewhere.xml").c_str(),
                                nullptr))
        << GetLastError();
    WriteFileText(SimulatorUserFolder(emil, 4) + "\\SimConnect.XML", "<Scope>global</Scope>");

    InstallRun();

    // The failure line comes after the scan, and the documents step still follows it: a failed
    // activation does not end the pass.
    EXPECT_EQ(CheckedAndPlacedLines(4, "D:\\Sims\\P3D3") +
                  ScanLines(4, {{"qv-emil",
                             "... DLL.XML has more than one name (a hard link), so it is left alone.\r\n"
                             "Now checking for a SimConnect.XML file ...\r\n"
                             "... There is a SimConnect.XML, checking for \"local\" section.\r\n"
                             "No previous \"local\" entry found, so adding it now ...\r\n"
                             "... \"local\" section of SimConnect.XML written okay\r\n"}}) +
                  "Cannot edit the DLL.XML file to activate QORVEL.\r\n" + FirstPayloadLines(4),
              LogAfter(LogText(), "SetupPath=\"D:\\Sims\\P3D3\\\"\r\n"));
    // The failure box, then the pass goes on to its summary, which says the module may not run.
    ASSERT_EQ(2u, BoxesAsked.size());
    // Emil has run it: the box does not ask for that, it sends the user to the log.
    EXPECT_EQ("Problem! Cannot edit the Prepar3D v3 DLL.XML file to activate QORVEL.\r"
              "Users of Prepar3D v3 were found, but none of their DLL.XML files\r"
              "could be changed: the log names each one and the reason.\r"
              "Please put that right, then run this installer again.",
              BoxesAsked[0].text);
    EXPECT_EQ((UINT)(MB_OK | MB_ICONERROR), BoxesAsked[0].type);
    EXPECT_EQ(SummaryText(4, false), BoxesAsked[1].text);
    EXPECT_EQ((UINT)(MB_OK | MB_ICONINFORMATION), BoxesAsked[1].type);
    EXPECT_EQ(SlotOutcomeKind::ActivationFailed, Pass.outcome);
    EXPECT_EQ(7, ExitStatus) << "the summary is the last box, and it keeps the failed activation's code";
    EXPECT_EQ("<Scope>global</Scope>", ReadFileText(SimulatorUserFolder(dora, 4) + "\\SimConnect.XML"));
    // Emil's text has no document end tag, so the whole of it is kept and the block is appended.
    EXPECT_EQ("<Scope>global</Scope>" + std::string(LocalScopeBlock),
              ReadFileText(SimulatorUserFolder(emil, 4) + "\\SimConnect.XML"));
    EXPECT_EQ("<SimBase.Document></SimBase.Document>", ReadFileText(emil + "\\elsewhere.xml"));
}

// A slot whose activation failed still ends with its summary, after its failure box, and the summary
// says the module may not run; the slot's outcome does not reach the other pass of the run.
TEST_F(ActivationRun, AFailedActivationsSummaryFollowsItsBoxAndSaysTheModuleMayNotRun)
{
    // These texts ask the user to run the simulator once, because no CFG file is found for the
    // failing slot. Where a user is found but his DLL.XML cannot be changed, the box is worded
    // differently, as in the test above.
    const std::string FailureV2 = "Problem! Cannot edit the Prepar3D v2 DLL.XML file to activate QORVEL.\r"
                                  "Please make sure you run Prepar3D v2 at least once before installing QORVEL!";
    const std::string FailureV3 = "Problem! Cannot edit the Prepar3D v3 DLL.XML file to activate QORVEL.\r"
                                  "Please make sure you run Prepar3D v3 at least once before installing QORVEL!";
    const UINT Error = MB_OK | MB_ICONERROR;
    const UINT Information = MB_OK | MB_ICONINFORMATION;
    // In the first row the user ran only the simulator of slot 4. Slot 3 then gives its failure
    // box and a summary with activated false, slot 4 gives a summary with true, and Pass ends as
    // Clean, while the exit status is still 7 because of slot 3.
    struct Case {
        const char* name;
        int ranBy;  // the slot whose simulator the one user ran; the other slot's activation fails
        bool silent;
        // Text and type of each box in the order they are asked. In the silent row the failure box
        // is still listed, and only the summaries are missing.
        std::vector<std::pair<std::string, UINT>> boxes;
        // Pass describes the slot handled last, so an earlier failure is not visible in it.
        SlotOutcomeKind lastOutcome;
    } cases[] = {
        {"the first slot fails, the second is activated", 4, false,
         {{FailureV2, Error}, {SummaryText(3, false), Information}, {SummaryText(4, true), Information}},
         SlotOutcomeKind::Clean},
        {"the first slot is activated, the second fails", 3, false,
         {{SummaryText(3, true), Information}, {FailureV3, Error}, {SummaryText(4, false), Information}},
         SlotOutcomeKind::ActivationFailed},
        // Silent: the summaries are not shown, and the last one still sets the exit status.
        {"silent, the second slot fails", 3, true, {{FailureV3, Error}}, SlotOutcomeKind::ActivationFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs once for the whole test, so each case clears the registry, the users, the
        // simulator folders, the boxes and the exit status itself. Otherwise a 7 from the first
        // case would satisfy the check in the next.
        ClearMachine();
        ForgetSimulatorUsers();
        RemoveTree("D:\\Sims");
        UseScriptedUi();
        ExitStatus = 0;
        SilentMode = c.silent ? 1 : 0;
        MakeRunnableSimulator(3, "D:\\Sims\\P3D2");
        MakeRunnableSimulator(4, "D:\\Sims\\P3D3");
        std::string vera = MakeUser("qv-vera");
        RanSimulator(vera, c.ranBy);

        InstallRun();
        // Reset straight after the run, because SilentMode is a global and would otherwise carry
        // over into later tests.
        SilentMode = 0;

        // Gathered into the same shape as the table's column, so a single comparison covers the
        // number, order, text and type of the boxes.
        std::vector<std::pair<std::string, UINT>> boxes;
        for (const BoxAsked& box : BoxesAsked) {
            boxes.push_back({box.text, box.type});
            EXPECT_EQ("QORVEL4 Installer for FSX & P3D", box.caption);
        }
        EXPECT_EQ(c.boxes, boxes);
        EXPECT_EQ(c.lastOutcome, Pass.outcome);
        EXPECT_EQ(7, ExitStatus) << "a failed activation's code stands, whichever summary follows it";
        // Both modules were written, whatever their activation did.
        EXPECT_TRUE(FileExists("D:\\Sims\\P3D2\\Modules\\QORVEL4.DLL"));
        EXPECT_TRUE(FileExists("D:\\Sims\\P3D3\\Modules\\QORVEL4.DLL"));
        // Shows that the one slot with a user really was activated, whichever of the two it was.
        EXPECT_TRUE(FileExists(SimulatorUserFolder(vera, c.ranBy) + "\\DLL.XML"));
    }
}

// Slots 0 and 1 are registered in the same folder, and one pass serves both. It scans the FSX-SE
// profile folder first and then FSX, each under its own CFG name; the other edition's CFG name is
// tried in a folder only if the first found nobody. With just FSX-SE\FSX_SE.CFG present,
// FSX-SE\FSX is skipped, FSX\FSX finds nobody, and so FSX\FSX_SE is scanned too.
TEST_F(ActivationRun, TheSteamEditionSharingTheBoxedFolderScansBothProfileFolders)
{
    // Which user folders hold which CFG file, and the scans that must follow in that order.
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> cfgs;  // profile folder, CFG name
        std::vector<std::string> scans;                        // "folder\\CFG" of each "Now finding" line
        bool activated;
    } cases[] = {
        {"nobody: every scan, then the box", {}, {"FSX-SE\\FSX_SE", "FSX-SE\\FSX", "FSX\\FSX", "FSX\\FSX_SE"}, false},
        {"a Steam user: its own scan and the boxed folder's", {{"FSX-SE", "FSX_SE"}}, {"FSX-SE\\FSX_SE", "FSX\\FSX", "FSX\\FSX_SE"}, true},
        {"a boxed user only", {{"FSX", "FSX"}}, {"FSX-SE\\FSX_SE", "FSX-SE\\FSX", "FSX\\FSX"}, true},
        {"both", {{"FSX-SE", "FSX_SE"}, {"FSX", "FSX"}}, {"FSX-SE\\FSX_SE", "FSX\\FSX"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartAnotherCase();
        MakeRunnableSimulator(0, "D:\\Sims\\FSX");
        MakeRunnableSimulator(1, "D:\\Sims\\FSX");
        std::string erik = MakeUser("qv-erik");
        for (const auto& cfg : c.cfgs) {
            // Written by hand, because RanSimulator derives the folder from a slot, while the
            // table names folder and CFG file itself.
            MakeFolder(erik + "\\Microsoft\\" + cfg.first);
            WriteFileText(erik + "\\Microsoft\\" + cfg.first + "\\" + cfg.second + ".CFG", "[Main]\r\n");
        }
        InstallRun();
        // The expected scans apply only once the run has recognised the shared folder, so the case
        // stops here if it has not.
        ASSERT_EQ(DuplicatePath::Duplicate, DuplicatePathState);
        std::string log = LogText();
        std::vector<std::string> scans;
        const std::string mark = "Now finding \\Microsoft\\";
        // Cuts the part between the mark and ".CFG" out of each scan line. The mark is 23
        // characters long: found at 100, the name starts at 123; for FSX-SE\FSX_SE the ".CFG" is
        // at 136, so 136 - 100 - 23 = 13 characters are taken. Searching on from at + 1 avoids
        // finding the same line again.
        for (size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1))
            scans.push_back(log.substr(at + mark.size(), log.find(".CFG", at) - at - mark.size()));
        EXPECT_EQ(c.scans, scans) << log;
        for (const auto& cfg : c.cfgs)
            EXPECT_TRUE(FileExists(erik + "\\Microsoft\\" + cfg.first + "\\DLL.XML")) << cfg.first;
        EXPECT_EQ(c.activated ? SlotOutcomeKind::Clean : SlotOutcomeKind::ActivationFailed, Pass.outcome);
        // The failure box only when every scan came back empty; the summary of the pass either way.
        ASSERT_EQ(c.activated ? 1u : 2u, BoxesAsked.size());
        if (!c.activated)
            EXPECT_NE(std::string::npos, BoxesAsked[0].text.find("Cannot edit the FSX-SE DLL.XML file")) << BoxesAsked[0].text;
        // The summary is that of slot 1, the Steam edition, also when the user found has only the
        // boxed FSX.
        EXPECT_EQ(SummaryText(1, c.activated), BoxesAsked.back().text);
    }
}

TEST_F(ActivationRun, WithoutAnAppDataPathFromTheShellThePlaceholderPathIsWalked)
{
    MakeRunnableSimulator(0, "D:\\FSX");
    std::string fred = MakeUser("qv-fred");
    RanSimulator(fred, 0);
    {
        // The shell gives no path when the folder it names does not exist.
        AppDataOverride nowhere("C:\\qv-nowhere\\AppData\\Roaming");
        InstallRun();
    }

    // The override went out of scope above, so the shell must give the usual path again before
    // later tests rely on it.
    EXPECT_EQ(std::string(UsersRoot) + "root\\AppData\\Roaming", CurrentAppData()) << "the usual path is back";
    std::string lines = LogAfter(LogText(), "SetupPath=\"D:\\FSX\\\"\r\n");
    // Finding the text at position 0 means that the log part begins with it. The rest is checked
    // line by line below, without fixing the order of the users.
    EXPECT_EQ(0u, lines.find(CheckedAndPlacedLines(0, "D:\\FSX") +
                             "Looking for the current user's Application Data path: \r\n... but it isn't found!\r\n"
                             "Now finding C:\\Users\\<username>\\AppData\\Roaming\\Microsoft\\FSX\\FSX.CFG for all users\r\n"))
        << lines;
    // Here the log spells the root as C:\Users\, unlike UsersRoot with its small u, so the path is
    // written out. Every folder must be looked into, since no user's path came from the shell.
    for (const std::string& name : UserFolders())
        EXPECT_NE(std::string::npos, lines.find("Looking in \"C:\\Users\\" + name + "\\AppData\\Roaming\"\r\n")) << name;
    EXPECT_EQ(Header + Plain + End, ReadFileText(SimulatorUserFolder(fred, 0) + "\\DLL.XML"));
    ASSERT_EQ(1u, BoxesAsked.size()) << "Fred's DLL.XML activates the module: only the summary";
    EXPECT_EQ(SummaryText(0, true), BoxesAsked[0].text);
}

TEST_F(ActivationRun, AUserFolderWhosePathsWouldNotFitIsPassedOverAndTheScanGoesOn)
{
    MakeRunnableSimulator(0, "D:\\FSX");
    // 230 characters: its AppData folder fits into 260 bytes, its SimConnect.XML path does not.
    std::string longName = "qv-" + std::string(227, 'l');
    std::string longUser = MakeUser(longName);
    // Checks that the folder could really be made. Without it the scan would have nothing to pass
    // over.
    ASSERT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(longUser.c_str())) << longUser;
    std::string gina = MakeUser("qv-gina");
    RanSimulator(gina, 0);

    InstallRun();

    std::string lines = LogAfter(LogText(), "SetupPath=\"D:\\FSX\\\"\r\n");
    EXPECT_NE(std::string::npos, lines.find("Passing over \"" + longUser + "\": its paths would be too long\r\n")) << lines;
    // The folder must be skipped before anything below it is looked for, so not even its "Looking
    // in" line may appear.
    EXPECT_EQ(std::string::npos, lines.find("Looking in \"" + longUser)) << lines;
    EXPECT_EQ(Header + Plain + End, ReadFileText(SimulatorUserFolder(gina, 0) + "\\DLL.XML"));
    EXPECT_EQ(SlotOutcomeKind::Clean, Pass.outcome);
}

// Windows XP: the bench keeps the profiles under C:\Documents and Settings\, as XP does.
TEST_F(ActivationRun, XpLayoutWalksApplicationDataOfEveryFolderUnderDocumentsAndSettings)
{
    OSVERSIONINFOA version = {sizeof version};
    GetVersionExA(&version);
    // Major version 5 covers Windows XP, and Vista starts at 6. On newer systems the folders
    // expected here are not where profiles are kept.
    if (version.dwMajorVersion > 5)
        GTEST_SKIP() << "for the Windows XP bench, where the profiles are under C:\\Documents and Settings\\";
    const std::string mine = CurrentAppData();
    ASSERT_EQ(0u, mine.find(XpUsersRoot)) << mine;
    std::string hans = std::string(XpUsersRoot) + "qv-hans\\Application Data";
    MakeFolder(hans);
    // A second profile without a CFG file, so the log must hold a "No FSX.CFG there" line beside
    // the user who is edited.
    MakeFolder(std::string(XpUsersRoot) + "qv-ines\\Application Data");
    RanSimulator(hans, 0);
    MakeRunnableSimulator(0, "C:\\Sims\\FSX");

    InstallRun();

    EXPECT_FALSE(VistaOrLater);
    std::string expected = CheckedAndPlacedLines(0, "C:\\Sims\\FSX") +
                           "Looking for the current user's Application Data path: \r\n... found as \"" + mine +
                           "\"\r\nNow finding \\Microsoft\\FSX\\FSX.CFG for all users, including this one\r\n";
    // The expected lines are built from a listing of the same folder, so they follow the file
    // system's order and take in the profiles the system itself has there.
    WIN32_FIND_DATAA found;
    HANDLE listing = FindFirstFileA((std::string(XpUsersRoot) + "*").c_str(), &found);
    ASSERT_NE(INVALID_HANDLE_VALUE, listing);
    do {
        std::string name = found.cFileName;
        // Skips files and the two dot entries. All other folders count as users, whether or not
        // they have an Application Data folder.
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || name == "." || name == "..")
            continue;
        std::string appData = XpUsersRoot + name + "\\Application Data";
        if (name == "qv-hans")
            expected += FoundLines(appData, 0, CreatedNoSimConnectLines);
        else
            expected += "Looking in \"" + appData + "\"\r\n ... No FSX.CFG there\r\n";
    } while (FindNextFileA(listing, &found));
    FindClose(listing);
    expected += FirstPayloadLines(0);
    EXPECT_EQ(expected, LogAfter(LogText(), "SetupPath=\"C:\\Sims\\FSX\\\"\r\n"));
    EXPECT_EQ(Header + Plain + End, ReadFileText(SimulatorUserFolder(hans, 0) + "\\DLL.XML"));
    ASSERT_EQ(1u, BoxesAsked.size());
    EXPECT_EQ(SummaryText(0, true), BoxesAsked[0].text);
}

// Windows XP has no final paths: a folder link below a user's AppData is seen by its attributes.
TEST_F(ActivationRun, XpRefusesAUsersFolderLinkByItsAttributes)
{
    OSVERSIONINFOA version = {sizeof version};
    GetVersionExA(&version);
    if (version.dwMajorVersion > 5)
        GTEST_SKIP() << "for the Windows XP bench";
    std::string hans = std::string(XpUsersRoot) + "qv-hans\\Application Data";
    std::string ines = std::string(XpUsersRoot) + "qv-ines\\Application Data";
    RanSimulator(hans, 0);
    // Made only down to Microsoft, because the name FSX below it must be free for the link.
    MakeFolder(ines + "\\Microsoft");
    const std::string elsewhere = "C:\\Sims\\elsewhere";
    MakeFolder(elsewhere);
    WriteFileText(elsewhere + "\\FSX.CFG", "ines's settings");
    PlantSymbolicLink(ines + "\\Microsoft\\FSX", elsewhere);
    MakeRunnableSimulator(0, "C:\\Sims\\FSX");

    InstallRun();
    // The link goes before the checks, so a failing one does not leave it behind for the cleanup
    // to run into.
    RemovePlantedLinks();

    std::string lines = LogAfter(LogText(), "SetupPath=\"C:\\Sims\\FSX\\\"\r\n");
    // The CFG file is seen through the link, so the user counts as found. The refusal comes only
    // with the editing, which is why the line follows "Now checking DLL.XML ...".
    EXPECT_NE(std::string::npos,
              lines.find(FoundLines(ines, 0, LinkRefusedLine(ines + "\\Microsoft\\FSX"))))
        << lines;
    // Neither a DLL.XML nor an unfinished file may have been written at the link's target.
    EXPECT_EQ((std::vector<std::string>{"FSX.CFG"}), FolderListing(elsewhere));
    EXPECT_EQ("ines's settings", ReadFileText(elsewhere + "\\FSX.CFG"));
    // Hans has a real folder and is the counterpart: refusing one user must not stop the others
    // from being edited.
    EXPECT_EQ(Header + Plain + End, ReadFileText(SimulatorUserFolder(hans, 0) + "\\DLL.XML"));
    RemoveTree(elsewhere);
}

// --- A full disk ----------------------------------------------------------------------------
// tests/windows/small-disk-run mounts an 8 KB tmpfs at the FSX folder of a user and names the
// user's AppData folder in QORVEL_SMALL_DISK; without root it cannot, and these tests skip.

class SmallDisk : public ::testing::Test {
protected:
    std::string appData;
    std::string folder;

    void SetUp() override
    {
        appData = SmallDiskAppData();
        if (appData.empty())
            GTEST_SKIP() << "no small disk: mounting the tmpfs needs root (run through tests/windows/small-disk-run)";
        folder = SimulatorUserFolder(appData, 0);
        ULARGE_INTEGER total = {};
        // Asks for the size of the volume that holds the FSX folder. If the mount were missing,
        // that would be the ordinary disk.
        ASSERT_TRUE(GetDiskFreeSpaceExA((folder + "\\").c_str(), nullptr, &total, nullptr)) << GetLastError();
        // Must come before the disk is emptied or filled: both helpers act on this folder, and
        // filling an ordinary disk would take up all its room.
        ASSERT_EQ(8192u, total.QuadPart) << "the user's FSX folder is not on the small disk";
        // Empties it before the test as well as after, in case an earlier run broke off with the
        // disk full.
        EmptyUserDisk(appData);
        StartInstallLog("%s", "");
    }
    void TearDown() override { EmptyUserDisk(appData); }
};

TEST_F(SmallDisk, ARewriteThatFallsShortLeavesTheUsersFileByteForByte)
{
    const std::string original = NearlyAPage();
    // The text must fit into one page of 4096 bytes. The disk has two, and FillUserDisk takes what
    // is left, so there is no room for a second copy with the entry added.
    ASSERT_LT(original.size(), 4096u);
    WriteFileText(folder + "\\DLL.XML", original);
    // A fatal failure inside a helper ends only the helper. This macro ends the test too, which
    // would otherwise go on with room left on the disk.
    ASSERT_NO_FATAL_FAILURE(FillUserDisk(appData));
    LogSince log;
    EXPECT_EQ(0u, EditDllXml(appData.c_str(), "Microsoft", "FSX", false));
    EXPECT_EQ("... There is a previous DLL.XML, checking for QORVEL4 section.\r\n"
              "No previous QORVEL4 entry found, so adding it now ...\r\n"
              "... QORVEL4 section of DLL.XML failed to write!\r\n",
              log.Lines());
    EXPECT_EQ(original, ReadFileText(folder + "\\DLL.XML"));
    // The name the new text is written under beside DLL.XML. After a failed write it must be gone,
    // or it would keep room on a disk that is already full.
    EXPECT_FALSE(FileExists(folder + "\\DLL.XML.qv-new")) << "the new file stayed";
}

// Nothing existed before, so there is no old text to keep. What matters is that no half-written
// DLL.XML remains, which the simulator would try to read.
TEST_F(SmallDisk, ANewFileThatFallsShortIsGoneAfterwards)
{
    ASSERT_NO_FATAL_FAILURE(FillUserDisk(appData));
    LogSince log;
    EXPECT_EQ(0u, EditDllXml(appData.c_str(), "Microsoft", "FSX", true));
    EXPECT_EQ("... No previous DLL.XML found, creating new one (with QORVEL4_Loader entry).\r\n"
              "... The unfinished DLL.XML was removed again.\r\n",
              log.Lines());
    EXPECT_FALSE(FileExists(folder + "\\DLL.XML"));
    EXPECT_FALSE(FileExists(folder + "\\DLL.XML.qv-new")) << "the new file stayed";
}

TEST_F(SmallDisk, ASimConnectXmlThatFallsShortIsLeftByteForByte)
{
    // At 4050 bytes only 46 are left in the page of 4096, fewer than the local block adds, so the
    // new text needs room that the full disk does not have.
    const std::string original = FullPageSimConnectXml();
    WriteFileText(folder + "\\SimConnect.XML", original);
    ASSERT_NO_FATAL_FAILURE(FillUserDisk(appData));
    LogSince log;
    EXPECT_EQ(0u, EditSimConnectXml(appData.c_str(), "Microsoft", "FSX"));
    EXPECT_EQ("Now checking for a SimConnect.XML file ...\r\n"
              "... There is a SimConnect.XML, checking for \"local\" section.\r\n"
              "No previous \"local\" entry found, so adding it now ...\r\n"
              "... \"local\" section of SimConnect.XML failed to write!\r\n",
              log.Lines());
    EXPECT_EQ(original, ReadFileText(folder + "\\SimConnect.XML"));
    EXPECT_FALSE(FileExists(folder + "\\SimConnect.XML.qv-new")) << "the new file stayed";
}

// Names of a listing as Windows may give them where Wine cannot: a volume with short names turned
// off gives no short name at all. A name is used as it is only when it survives the trip to ANSI
// and back; else its short name; else nothing, and that user is passed over.
TEST(CodePageNames, ANameIsUsedWhenItRoundTripsElseItsShortNameElseNone)
{
    // The spelt column is the expected content of the buffer, also where the result is None: each
    // character without a spelling becomes a question mark. The emoji takes two UTF-16 units and
    // so gives two. In the last row the short name itself holds such a character and is no help
    // either. The rows presume an ANSI code page without these Japanese characters.
    struct {
        const wchar_t* name;
        const wchar_t* shortName;
        Spelling spelling;
        const char* spelt;
    } cases[] = {
        {L"Anna", L"", Spelling::Exact, "Anna"},
        {L"Anna Maria", L"ANNAMA~1", Spelling::Exact, "Anna Maria"},
        {L"\u5c71\u7530\u592a\u90ce", L"____~K44", Spelling::ShortName, "____~K44"},
        {L"\u5c71\u7530\u592a\u90ce", L"", Spelling::None, "????"},
        {L"Pilot\U0001F600", L"", Spelling::None, "Pilot??"},
        {L"\u5c71\u7530", L"\u5c71~1", Spelling::None, "??"},
    };
    for (const auto& c : cases) {
        // Filled beforehand, so a call that wrote nothing would leave "x" and fail the comparison.
        char out[MAX_PATH] = "x";
        EXPECT_EQ(c.spelling, SpellListedName(c.name, c.shortName, out, sizeof out)) << c.spelt;
        EXPECT_STREQ(c.spelt, out);
    }
    // A best-fit letter is no spelling: under 1252, a Cyrillic letter has none, while e-acute is exact.
    char out[MAX_PATH];
    EXPECT_EQ(GetACP() == 1252 ? Spelling::Exact : Spelling::None, SpellListedName(L"J\u00e9r\u00f4me", L"", out, sizeof out));
    // Room for three characters and the NUL, while Annabel needs eight bytes. The cut text ends in
    // a question mark, so "An?" cannot be mistaken for a real folder name.
    char tight[4];
    EXPECT_EQ(Spelling::None, SpellListedName(L"Annabel", L"", tight, sizeof tight)) << "does not fit";
    EXPECT_STREQ("An?", tight) << "a spelling that cannot be used shows it";
}

// A CFG whose presence cannot be asked (here: a profile listed under a name Windows refuses) is not
// taken for a user who never ran the simulator: the error is logged, and the box says the file
// could not be read instead of asking the user to run the simulator once.
TEST_F(ActivationRun, ACfgThatCannotBeAskedIsLoggedWithItsErrorAndTheBoxSaysItWasNotReadable)
{
    // Adds a profile to the list Windows keeps in the registry, since a folder with a forbidden
    // character in its name could not be made under UsersRoot.
    const std::string key = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\S-1-5-21-0-0-0-4712";
    HKEY k = nullptr;
    // KEY_WOW64_64KEY picks the 64-bit view of the registry, also from a 32-bit program. The
    // deletion below has to name the same view to find the key again.
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0,
                                             KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, &k, nullptr));
    // The vertical bar is not allowed in Windows file names, so asking for a file below this path
    // gives error 123, ERROR_INVALID_NAME, and not "file not found".
    const char odd[] = "D:\\qv|odd";
    // Being an array, odd gives sizeof its full length with the closing NUL, as REG_SZ data should
    // have.
    RegSetValueExA(k, "ProfileImagePath", 0, REG_SZ, (const BYTE*)odd, sizeof odd);
    RegCloseKey(k);
    MakeRunnableSimulator(4, "D:\\Sims\\P3D3");

    InstallRun();
    // Removed before the checks, so a failing one cannot leave the invented profile in the
    // machine's list for later tests.
    DeleteKeyTree(HKEY_LOCAL_MACHINE, key, KEY_WOW64_64KEY);

    // The failure line directly after the error shows that this profile is the last one looked
    // into and that no other user was activated.
    EXPECT_NE(std::string::npos, LogText().find("Looking in \"D:\\qv|odd\\AppData\\Roaming\"\r\n"
                                                "... Prepar3D.CFG may be there but could not be read: error 123 " +
                                                ErrorText(ERROR_INVALID_NAME) + "\r\n"
                                                "Cannot edit the DLL.XML file to activate QORVEL.\r\n"))
        << LogText();
    // As with other failed activations there are two boxes, the failure and then the summary. The
    // exit status is 7 here as well: an unreadable CFG file changes the advice in the box, not the
    // outcome.
    ASSERT_EQ(2u, BoxesAsked.size());
    EXPECT_EQ("Problem! Cannot edit the Prepar3D v3 DLL.XML file to activate QORVEL.\r"
              "A user's Prepar3D.CFG file could not be read: the log names it\rand the error Windows gave. "
              "Please make that file readable,\rthen run this installer again.",
              BoxesAsked[0].text);
    EXPECT_EQ((UINT)(MB_OK | MB_ICONERROR), BoxesAsked[0].type);
    EXPECT_EQ(SummaryText(4, false), BoxesAsked[1].text);
    EXPECT_EQ(7, ExitStatus);
}
