// End-to-end tests of the placement: the real installer puts the module and its files into the
// simulators' folders of the prefix, driven by the UI driver.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "installer_under_test.h"
#include "uidrive.h"
#include "../windows/activation_bench.h"
#include "../windows/bench.h"
#include "../windows/sim_bench.h"
#include "../windows/pe_fixture.h"
#include "../windows/placement_bench.h"
#include "activation/dll_xml_text.h"

// Where the FSX pass is expected to put its files. It lies below the D:\FSX that SetUp registers,
// so the two paths must change together, and removing D:\FSX takes this folder with it.
static const char FsxModules[] = "D:\\FSX\\Modules";
// SetUp registers FSX alone. A test that wants a second simulator's pass writes its SetupPath
// under this key itself.
static const char P3dKey[] = "SOFTWARE\\Lockheed Martin\\Prepar3D v3";

// The log lines of a module placed where none was found before. The folder comes without a
// trailing backslash, since "\Modules" is appended to it. folderLine is the one part that varies:
// the line about the Modules folder, which the log holds between the version check and the "Okay"
// line.
static std::string ModulePlacedLines(const std::string& folder, const char* folderLine)
{
    return "Checking if there's already a version of QORVEL4 installed in:\r\n       " + folder +
           "\\Modules\\QORVEL4.DLL\r\n... No previous valid version found.\r\n" + folderLine +
           "Okay -- installed QORVEL4 into \"" + folder + "\\Modules\\QORVEL4.DLL\"\r\n";
}

// What the log holds from a pass's header to the next separator.
static std::string PassBlock(const std::string& log, const std::string& name)
{
    // The colon and both line breaks belong to the text looked for, so "FSX" cannot match a header
    // whose simulator name merely begins with it.
    return LogAfter(log, "\r\nINSTALLATION FOR " + name + ":\r\n");
}

// Every test here starts from one registered, working FSX with no QORVEL4 in it. A test adds its
// own files or locks, runs the installer through DriveInstaller with one scripted answer per
// expected box, then compares the exit code, the boxes seen, the FSX part of the log and the files
// on disk. State that outlives a run (registry, user folders, simulator folders) is reset around
// each test, because the installer works on the real prefix.
class PlacementEndToEnd : public ::testing::Test {
protected:
    std::string folder;

    void SetUp() override
    {
        // Cleared here as well as in TearDown, so that what a run cut short left behind cannot
        // decide this test's result.
        ClearMachine();
        PutInstallerInFreshFolder(&folder);
        // An ASSERT inside a helper leaves only that helper, so SetUp has to look for the failure
        // itself and stop before preparing a simulator for an installer that was never copied.
        if (HasFatalFailure())
            return;
        // Prepar3D's folder goes too, although SetUp makes none: a test that installs into it
        // leaves it behind, as TearDown removes neither simulator folder.
        for (const char* sim : {"D:\\FSX", "D:\\Prepar3D v3"})
            RemoveTree(sim);
        SetRegString(HKEY_LOCAL_MACHINE, FsxKey, "SetupPath", "D:\\FSX");
        MakeFolder("D:\\FSX");
        // A simulator that passes its checks, run once by the current user so that it activates.
        MakeWorkingSimulator("D:\\FSX", 0);
        RanSimulator(CurrentAppData(), 0);
    }
    void TearDown() override
    {
        // GoogleTest calls this even after a fatal failure in SetUp, so these calls must also work
        // when only part of the preparation was done.
        ClearMachine();
        RemoveSimConnectAssemblies();
        ForgetSimulatorUsers();
    }

    // D:\FSX as SetUp made it, without what an earlier case of the test left in it.
    static void FreshFsx()
    {
        // Only the simulator's folder is renewed. The registry entry and the user's folder with
        // its DLL.XML stay as they were, so a case that checks activation has to delete DLL.XML
        // itself.
        RemoveTree("D:\\FSX");
        MakeFolder("D:\\FSX");
        MakeWorkingSimulator("D:\\FSX", 0);
    }

    std::string Exe() const { return folder + "\\Install QORVEL4.exe"; }
    // Reads the file anew at each call, so it has to be called after the run whose log is wanted.
    std::string Log() const { return ReadFileText(folder + "\\QORVEL4 Install.log"); }

    // Checks each document for the fixed file time and for the payload's exact bytes.
    // FixedTimeProblem answers with an empty string when the time is right, otherwise with text
    // that the failure then shows.
    static void ExpectDocumentsIn(const std::string& where)
    {
        for (const std::string& name : DocumentNames()) {
            std::string path = where + "\\" + name;
            EXPECT_EQ("", FixedTimeProblem(path));
            // Compared inside EXPECT_TRUE so that a mismatch prints the path and not the binary
            // contents of both files.
            EXPECT_TRUE(PayloadBytes(name) == ReadFileText(path)) << path;
        }
    }
    static void ExpectModuleIn(const std::string& modules)
    {
        std::string path = modules + "\\QORVEL4.DLL";
        EXPECT_EQ("", FixedTimeProblem(path));
        EXPECT_TRUE(PayloadBytes("QORVEL4.DLL") == ReadFileText(path)) << path;
    }
};

TEST_F(PlacementEndToEnd, FirstInstallForFsxWritesTheModuleAndFifteenDocumentsWithTheFixedTime)
{
    // The script holds one OK, for the summary box. Further down, seen must hold exactly that one
    // box.
    UiReport report = DriveInstaller(Exe(), "", {OkBox()});
    ASSERT_TRUE(report.ok) << DescribeReport(report);
    EXPECT_EQ(0u, report.exitCode);
    ASSERT_EQ(1u, report.seen.size());
    EXPECT_EQ(SummaryText(0, true), report.seen[0].text);
    EXPECT_EQ("QORVEL4 Installer for FSX & P3D", report.seen[0].caption);

    // The checks before the module step and the activation after it narrate their own lines.
    std::string log = Log();
    std::string block = PassBlock(log, "FSX");
    // Found by search and not by comparing the whole block, since other steps write lines before
    // and after these. Their order is checked separately, by position.
    size_t module = block.find(ModulePlacedLines("D:\\FSX", "FSX Modules folder created okay!\r\n"));
    std::string documents = "\"Modules\\QORVEL Documents\" folder created okay!\r\n" + DocumentLines();
    size_t placed = block.find(documents);
    // Both positions must be real before they are used: npos is the largest size_t, so adding a
    // length to it would wrap round to a small number and make the later checks meaningless.
    ASSERT_NE(std::string::npos, module) << block;
    ASSERT_NE(std::string::npos, placed) << block;
    EXPECT_LT(module, placed);
    // The documents must be the pass's last lines: if they start at 900 and are 600 long, the
    // block has to be exactly 1500 long.
    EXPECT_EQ(block.size(), placed + documents.size()) << "the documents end the pass: " << block;
    EXPECT_NE(std::string::npos, log.find("\r\nAll installer tasks completed.\r\n"));
    ExpectModuleIn(FsxModules);
    ExpectDocumentsIn(std::string(FsxModules) + "\\QORVEL Documents");
    // The interface DLLs must not turn up in an FSX folder.
    for (const char* dll : {"SimConnectP3D.dll", "SimConnectP3D2.dll", "SimConnectP3D3.dll"})
        EXPECT_FALSE(FileExists(std::string(FsxModules) + "\\" + dll)) << dll;
    // The log in the simulator's Modules folder must be byte for byte the one beside the
    // installer.
    EXPECT_EQ(log, ReadFileText(std::string(FsxModules) + "\\QORVEL4 Install.log"));
}

TEST_F(PlacementEndToEnd, AnInstalledModuleIsKeptOnlyWhenItIsLater)
{
    // boxes does two jobs: its size is the number of OK answers scripted, and its texts are what
    // the boxes must say. An installed 4.96 is kept with exit code 5 whether or not "/S" hides the
    // box, while 4.95 is replaced and ends with 0.
    struct Case {
        const char* version;
        const char* args;
        bool kept;
        std::vector<std::string> boxes;
        unsigned long exitCode;
    } cases[] = {
        {"4.96", "/S", true, {}, 5},
        {"4.96", "", true, {"Your current version of QORVEL is later!\rIt has not been overwritten"}, 5},
        {"4.95", "", false, {SummaryText(0, true)}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.version) + " " + c.args);
        FreshFsx();
        std::string dllXml = SimulatorUserFolder(CurrentAppData(), 0) + "\\DLL.XML";
        // FreshFsx does not reach this file. Left in place, the one written for an earlier case
        // would satisfy the activation check below even if this run activated nobody.
        DeleteFileA(dllXml.c_str());
        std::string module = std::string(FsxModules) + "\\QORVEL4.DLL";
        ASSERT_TRUE(WriteVersionedPe(module, ModuleVersion(c.version)));
        // Taken before the run, as the only proof afterwards that a kept module was not touched.
        std::string before = ReadFileText(module);
        std::vector<UiStep> script(c.boxes.size(), OkBox());
        UiReport report = DriveInstaller(Exe(), c.args, script);
        ASSERT_TRUE(report.ok) << DescribeReport(report);
        EXPECT_EQ(c.exitCode, report.exitCode);
        // An ASSERT, because the loop below indexes seen by the size of boxes and would read past
        // its end if fewer boxes came.
        ASSERT_EQ(c.boxes.size(), report.seen.size()) << DescribeReport(report);
        for (size_t i = 0; i < c.boxes.size(); i++)
            EXPECT_EQ(c.boxes[i], report.seen[i].text);

        std::string block = PassBlock(Log(), "FSX");
        // The log gives versions three decimals, so an installed "4.96" is looked for as "4.960".
        std::string found = std::string("... Version ") + (c.kept ? "4.960" : "4.950") + " found.\r\n";
        EXPECT_NE(std::string::npos, block.find(found)) << block;
        // Comparing the two truth values checks both directions: the line must be there when the
        // module is kept and must be absent when it is replaced.
        EXPECT_EQ(c.kept, block.find("Installed version is later: it is not overwritten.\r\n") != std::string::npos) << block;
        if (c.kept)
            EXPECT_TRUE(before == ReadFileText(module)) << "the later module was overwritten";
        else
            ExpectModuleIn(FsxModules);
        // Activation and the documents come either way.
        EXPECT_EQ(std::string(DllXmlHeader) + DllXmlPlainEntry + DllXmlDocumentEnd, ReadFileText(dllXml));
        EXPECT_NE(std::string::npos, block.find(DocumentLines())) << block;
        ExpectDocumentsIn(std::string(FsxModules) + "\\QORVEL Documents");
        EXPECT_NE(std::string::npos, Log().find("\r\nAll installer tasks completed.\r\n"));
    }
}

TEST_F(PlacementEndToEnd, AModuleHeldOpenAbandonsThatSlotOnlyWithWindowsOwnWords)
{
    // Registered with a trailing backslash, unlike FSX, yet the files are expected in the same
    // D:\Prepar3D v3\Modules folder.
    SetRegString(HKEY_LOCAL_MACHINE, P3dKey, "SetupPath", "D:\\Prepar3D v3\\");
    // The read-only round expects the same error 32 and the same log, with one more sentence in
    // the box. The attribute must not change which failure is reported.
    for (bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly ? "the old module read-only" : "the old module writable");
        FreshFsx();
        // Rebuilt each round, otherwise the module and documents the first round installed here
        // would let the second pass without a working Prepar3D pass.
        RemoveTree("D:\\Prepar3D v3");
        MakeFolder("D:\\Prepar3D v3");
        MakeWorkingSimulator("D:\\Prepar3D v3", 4);
        RanSimulator(CurrentAppData(), 4);
        std::string module = std::string(FsxModules) + "\\QORVEL4.DLL";
        ASSERT_TRUE(WriteVersionedPe(module, ModuleVersion("4.94")));
        std::string before = ReadFileText(module);
        if (readOnly)
            SetFileAttributesA(module.c_str(), FILE_ATTRIBUTE_READONLY);
        // Declared outside the block so that it outlives the held file, which is let go as soon as
        // the installer has finished and before the test reads or alters the module.
        UiReport report;
        {
            HeldFile simulator(module);
            ASSERT_TRUE(simulator.held);
            report = DriveInstaller(Exe(), "/S", {OkBox()});  // the error box shows in silent mode too
        }
        ASSERT_TRUE(report.ok) << DescribeReport(report);
        EXPECT_EQ(6u, report.exitCode) << "the suppressed summary of Prepar3D v3 leaves FSX's code standing";
        ASSERT_EQ(1u, report.seen.size()) << DescribeReport(report);
        // Windows' own text is asked for at run time, so the expectation holds in whatever
        // language the system reports its errors.
        std::string text = ErrorText(ERROR_SHARING_VIOLATION);
        ASSERT_NE("", text);
        EXPECT_EQ("Problem! Cannot place QORVEL4.DLL into\rthe FSX\\modules folder! The error reported by windows is:\r\r" +
                      text + (readOnly ? "\r\rThe old DLL is read only'!" : ""),
                  report.seen[0].text);

        std::string log = Log();
        std::string block = PassBlock(log, "FSX");
        std::string failed = "FSX Modules folder already exists.\r\nFailed to place QORVEL4.DLL into folder as \"D:\\FSX\\Modules\\QORVEL4.DLL\"\r\n"
                             "   Error 32 reported (\"" + text + "\")\r\n";
        // Compares only the block's tail. With a block of 500 and a failure text of 180 the tail
        // starts at 320. std::min makes the start 0 for a shorter block, where a plain subtraction
        // would wrap and substr would throw.
        EXPECT_EQ(failed, block.substr(block.size() - std::min(block.size(), failed.size()))) << "nothing after the failure: " << block;
        EXPECT_FALSE(FileExists(std::string(FsxModules) + "\\QORVEL Documents\\QORVEL4 User Guide.pdf"));
        EXPECT_FALSE(FileExists(SimulatorUserFolder(CurrentAppData(), 0) + "\\DLL.XML")) << "an abandoned slot is not activated";
        // The read-only flag is taken off again so that the next RemoveTree of D:\FSX does not
        // meet a protected file.
        SetFileAttributesA(module.c_str(), FILE_ATTRIBUTE_NORMAL);
        EXPECT_TRUE(before == ReadFileText(module));
        // The next slot is installed all the same.
        ExpectModuleIn("D:\\Prepar3D v3\\Modules");
        ExpectDocumentsIn("D:\\Prepar3D v3\\Modules\\QORVEL Documents");
    }
}

TEST_F(PlacementEndToEnd, StaleCopiesDocTwinsAndTheOldControlsListGo)
{
    std::string documents = std::string(FsxModules) + "\\QORVEL Documents";
    // Made beforehand, so the log has to say "already exists" where a first install says "created
    // okay!".
    MakeFolder(documents);
    WriteFileText(documents + "\\List of FSX controls.pdf", "old list");
    WriteFileText(documents + "\\QORVEL4 History.doc", "old history");
    WriteFileText(documents + "\\Example LUA plugins.doc", "old twin");
    // These lie directly in Modules, one level above the folder the documents now go to. The same
    // names must be gone here and, for the documents, present there.
    std::vector<std::string> stale = {"QORVEL4 User Guide.pdf", "Example LUA plugins.zip", "Lua License.pdf"};
    for (const std::string& name : stale)
        WriteFileText(std::string(FsxModules) + "\\" + name, "stale");
    // One copy is read-only, one hidden and one plain. DeleteFile refuses a read-only file until
    // the attribute is cleared, so this copy goes only if the installer deals with that first.
    SetFileAttributesA((std::string(FsxModules) + "\\QORVEL4 User Guide.pdf").c_str(), FILE_ATTRIBUTE_READONLY);
    SetFileAttributesA((std::string(FsxModules) + "\\Example LUA plugins.zip").c_str(), FILE_ATTRIBUTE_HIDDEN);

    UiReport report = DriveInstaller(Exe(), "/S", {});
    ASSERT_TRUE(report.ok) << DescribeReport(report);
    EXPECT_EQ(0u, report.exitCode);
    std::string block = PassBlock(Log(), "FSX");
    EXPECT_NE(std::string::npos, block.find("\"Modules\\QORVEL Documents\" folder already exists.\r\n" + DocumentLines())) << block;
    for (const std::string& name : stale)
        EXPECT_FALSE(FileExists(std::string(FsxModules) + "\\" + name)) << name;
    for (const char* gone : {"List of FSX controls.pdf", "QORVEL4 History.doc", "Example LUA plugins.doc"})
        EXPECT_FALSE(FileExists(documents + "\\" + gone)) << gone;
    ExpectDocumentsIn(documents);
}

// Both names lead to the same file data, so writing into the existing QORVEL4.DLL would change
// precious.dll too. The test passes only if the name is given a new file and the old data is left
// alone.
TEST_F(PlacementEndToEnd, AHardLinkPlantedUnderTheModulesNameLeavesItsTargetUnchanged)
{
    MakeFolder(FsxModules);
    std::string victim = folder + "\\precious.dll";
    WriteFileText(victim, "a file elsewhere that the installer must not overwrite");
    // A hard link cannot span file systems, so the bench's C: and D: have to share one for this
    // step to succeed.
    ASSERT_TRUE(CreateHardLinkA((std::string(FsxModules) + "\\QORVEL4.DLL").c_str(), victim.c_str(), nullptr))
        << GetLastError();
    UiReport report = DriveInstaller(Exe(), "/S", {});
    ASSERT_TRUE(report.ok) << DescribeReport(report);
    EXPECT_EQ(0u, report.exitCode);
    EXPECT_EQ("a file elsewhere that the installer must not overwrite", ReadFileText(victim));
    ExpectModuleIn(FsxModules);
}

// These need Windows' permissions for real, so they run in a bench whose Wine runs as an
// unprivileged Unix user (tools/wine-bench-user); as root they could not fail.
class Unprivileged : public PlacementEndToEnd {
protected:
    // Tries the protection before relying on it: a read-only file is opened for writing, and if
    // that works the test fails here with the reason and its body never runs. The base SetUp comes
    // first because it makes the folder the probe is written to.
    void SetUp() override
    {
        PlacementEndToEnd::SetUp();
        std::string probe = folder + "\\probe.txt";
        WriteFileText(probe, "x");
        SetFileAttributesA(probe.c_str(), FILE_ATTRIBUTE_READONLY);
        HANDLE file = CreateFileA(probe.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        // Closed before the assertion, which leaves the function when it fails. The assertion then
        // only compares the handle's value.
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
        ASSERT_EQ(INVALID_HANDLE_VALUE, file) << "this bench ignores read-only files: run it as an unprivileged user";
    }
};

TEST_F(Unprivileged, AReadOnlyHiddenOldModuleIsReplacedWithNormalAttributes)
{
    std::string module = std::string(FsxModules) + "\\QORVEL4.DLL";
    ASSERT_TRUE(WriteVersionedPe(module, ModuleVersion("4.94")));
    SetFileAttributesA(module.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
    UiReport report = DriveInstaller(Exe(), "", {OkBox()});
    ASSERT_TRUE(report.ok) << DescribeReport(report);
    EXPECT_EQ(0u, report.exitCode);
    ASSERT_EQ(1u, report.seen.size());
    EXPECT_EQ(SummaryText(0, true), report.seen[0].text);
    // A missing file cannot pass here: GetFileAttributes then returns 0xFFFFFFFF, and masking that
    // with the two flags (1 and 2) gives 3, not 0.
    DWORD attributes = GetFileAttributesA(module.c_str());
    EXPECT_EQ(0u, attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN)) << std::hex << attributes;
    ExpectModuleIn(FsxModules);
}

TEST_F(Unprivileged, AReadOnlyDocumentFailsWithError5AndTheStepGoesOn)
{
    std::string documents = std::string(FsxModules) + "\\QORVEL Documents";
    MakeFolder(documents);
    std::string locked = documents + "\\QORVEL4 History.pdf";
    WriteFileText(locked, "an older history the user protected");
    // Set after the text is written, since the test's own write would be refused too.
    SetFileAttributesA(locked.c_str(), FILE_ATTRIBUTE_READONLY);

    UiReport report = DriveInstaller(Exe(), "", {OkBox()});
    ASSERT_TRUE(report.ok) << DescribeReport(report);
    EXPECT_EQ(0u, report.exitCode) << "a document that failed raises no box";
    ASSERT_EQ(1u, report.seen.size());
    EXPECT_EQ(SummaryText(0, true), report.seen[0].text);
    std::string expected = DocumentLines();
    std::string okay = "   Installed \"QORVEL4 History.pdf\" okay\r\n";
    // Starts from the lines of a faultless run and swaps the one success line for the failure, so
    // the other documents must still be logged as installed, in their order. The success line must
    // match DocumentLines exactly: if it is not found, replace throws.
    expected.replace(expected.find(okay), okay.size(),
                     "Failed to install \"QORVEL4 History.pdf\"\r\n   Error 5 reported (\"" + ErrorText(ERROR_ACCESS_DENIED) + "\")\r\n");
    std::string block = PassBlock(Log(), "FSX");
    EXPECT_NE(std::string::npos, block.find("\"Modules\\QORVEL Documents\" folder already exists.\r\n" + expected)) << block;
    SetFileAttributesA(locked.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ("an older history the user protected", ReadFileText(locked));
    // Another document still arrived whole, so the one failure did not end the step.
    EXPECT_TRUE(PayloadBytes("Profiles in Separate Files.pdf") == ReadFileText(documents + "\\Profiles in Separate Files.pdf"));
}

TEST_F(PlacementEndToEnd, AMissingPayloadIsReportedAsAFailedWriteOfItsFile)
{
    // An installer built without its payload, in place of the real one.
    ASSERT_TRUE(CopyFileA(WindowsPathOf(QORVEL_BARE_INSTALLER_PATH).c_str(), Exe().c_str(), FALSE)) << GetLastError();
    std::string text = ErrorText(ERROR_RESOURCE_TYPE_NOT_FOUND);
    // The same error line is expected after the module's failure and after each document's, as
    // each is a payload resource that is not in the exe.
    std::string error = "   Error 1813 reported (\"" + text + "\")\r\n";

    // No module to write: the box saying it cannot be placed, and nothing is made for the slot.
    UiReport report = DriveInstaller(Exe(), "/S", {OkBox()});
    ASSERT_TRUE(report.ok) << DescribeReport(report);
    EXPECT_EQ(6u, report.exitCode);
    ASSERT_EQ(1u, report.seen.size());
    EXPECT_EQ("Problem! Cannot place QORVEL4.DLL into\rthe FSX\\modules folder! The error reported by windows is:\r\r" + text,
              report.seen[0].text);
    std::string block = PassBlock(Log(), "FSX");
    std::string failed = "Failed to place QORVEL4.DLL into folder as \"D:\\FSX\\Modules\\QORVEL4.DLL\"\r\n" + error;
    EXPECT_EQ(failed, block.substr(block.size() - std::min(block.size(), failed.size()))) << block;
    EXPECT_FALSE(FileExists("D:\\FSX\\Modules\\QORVEL4.DLL"));

    // A later module kept: the documents step runs and reports each missing file.
    ASSERT_TRUE(WriteVersionedPe("D:\\FSX\\Modules\\QORVEL4.DLL", ModuleVersion("4.96")));
    report = DriveInstaller(Exe(), "/S", {});
    ASSERT_TRUE(report.ok) << DescribeReport(report);
    // The code of a kept later module. The documents that failed do not change it.
    EXPECT_EQ(5u, report.exitCode);
    std::string expected = DocumentsHeading;
    for (const std::string& name : DocumentNames())
        expected += "Failed to install \"" + name + "\"\r\n" + error;
    block = PassBlock(Log(), "FSX");
    EXPECT_NE(std::string::npos, block.find(expected)) << block;
    EXPECT_FALSE(FileExists("D:\\FSX\\Modules\\QORVEL Documents\\QORVEL4 User Guide.pdf"));
}

// A security program that takes the module away (or changes it) the moment it is written: the
// read-back after the pass's last file names it, the pass does not end "okay", and the exit code
// says so. The helper acts as the Documents folder is first opened, after the module's write.
TEST_F(PlacementEndToEnd, AModuleGoneOrChangedAfterItsWriteIsToldAndThePassDoesNotEndOkay)
{
    const std::string module = std::string(FsxModules) + "\\QORVEL4.DLL";
    const std::string other = std::string(FsxModules) + "\\Other addon.dll";
    // A step that starts with "/" is a path below Modules and the others are the helper's
    // commands. The "changed" case thus becomes: rename <Modules>/Other addon.dll to
    // <Modules>/QORVEL4.DLL, which puts foreign bytes under the module's name.
    struct Case {
        const char* what;
        std::vector<std::string> steps;  // the helper's, below the Unix path of Modules
        std::string line;
    } cases[] = {
        {"removed", {"unlink", "/QORVEL4.DLL"},
         "... \"" + module + "\" is gone since it was written: a security program (an antivirus) may have removed or changed it.\r\n"},
        {"changed", {"rename", "/Other addon.dll", "/QORVEL4.DLL"},
         "... \"" + module + "\" is not as it was written: a security program (an antivirus) may have removed or changed it.\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FreshFsx();
        // Must exist before the helper starts, because the helper is given this folder to watch
        // for its first opening.
        MakeFolder(std::string(FsxModules) + "\\QORVEL Documents");
        WriteFileText(other, "another add-on's code");
        const std::string modules = UnixPathOf(FsxModules);
        // A name beside the installer's folder, not inside it, as only a space and a word are
        // added to the path.
        std::string ready = folder + " swap";
        // Both marker files are removed before each case, or those of the case before would make
        // the waits below succeed at once.
        DeleteFileA(ready.c_str());
        DeleteFileA((ready + ".done").c_str());
        std::string command = "Z:\\usr\\bin\\python3 \"" + std::string(QORVEL_SWAP_HELPER) + "\" \"" + UnixPathOf(ready) +
                              "\" open \"" + UnixPathOf(std::string(FsxModules) + "\\QORVEL Documents") + "\"";
        for (const std::string& step : c.steps)
            command += " \"" + (step[0] == '/' ? modules + step : step) + "\"";
        ASSERT_TRUE(StartUnixProgram(command));
        // The installer may start only when the helper is watching. Otherwise the folder could be
        // opened unseen and the module would stay as written.
        ASSERT_TRUE(AppearsWithin(ready, true)) << "the swap helper did not start: " << command;

        // Two answers: the problem box comes first, then the summary, which is shown all the same.
        UiReport report = DriveInstaller(Exe(), "", {OkBox(), OkBox()});
        ASSERT_TRUE(report.ok) << DescribeReport(report);
        // Separates a helper that did nothing from an installer that noticed nothing, as both
        // would end in an ordinary install.
        EXPECT_TRUE(AppearsWithin(ready + ".done", true, 100)) << "the helper never acted";
        EXPECT_EQ(10u, report.exitCode);
        ASSERT_EQ(2u, report.seen.size()) << DescribeReport(report);
        EXPECT_EQ("Problem! Files that were placed into the FSX\\Modules folder\rare gone or changed since they were "
                  "written: the log names each one.\r\rA security program (an antivirus) may have removed or changed "
                  "them.\rPlease let it allow the QORVEL4 files, then run this installer again.",
                  report.seen[0].text);
        // The usual summary with its first " okay" cut out: five characters, counting the space
        // before the word.
        EXPECT_EQ(SummaryText(0, true).replace(SummaryText(0, true).find(" okay"), 5, ""), report.seen[1].text);
        std::string block = PassBlock(Log(), "FSX");
        // The line follows the documents, the last files the pass placed, and is the only one.
        EXPECT_EQ(block.size() - c.line.size(), block.find(c.line)) << block;
        // Counts words that both kinds of line contain, so a report about any other file would
        // raise the number above 1.
        EXPECT_EQ(1, Occurrences(block, "security program")) << block;
    }
}
