// End-to-end tests of the uninstall run: the real exe started with /U after (or without) an install,
// its boxes answered by the UI driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../windows/activation_bench.h"
#include "../windows/bench.h"
#include "../windows/placement_bench.h"
#include "../windows/sim_bench.h"
#include "../windows/uninstall_bench.h"
#include "activation/dll_xml_text.h"
#include "installer_under_test.h"
#include "slots/catalogue.h"
#include "uidrive.h"

static std::string UninstallSummary(const std::string& name)
{
    // Compared byte for byte with the box text, so the bare \r line breaks are part of what is
    // expected.
    return "QORVEL4 is no longer installed in " + name + ".\r\rYour own QORVEL4 settings and log files are still\r"
           "in the " + name + "\\Modules folder.";
}

static std::vector<std::string> Shown(const UiReport& report)
{
    // The boxes stay in the order they were reported, so comparing the whole vector also checks
    // how many came up and which came first.
    std::vector<std::string> texts;
    for (const UiSeen& seen : MessageBoxesSeen(report))
        texts.push_back(seen.text);
    return texts;
}

// Every file below folder, as paths, sorted.
static std::vector<std::string> FilesBelow(const std::string& folder)
{
    std::vector<std::string> files;
    // A listed name that ends in a backslash is a folder. It is cut off before the recursion, so
    // "QORVEL Documents\" is searched as folder + "\QORVEL Documents". An empty folder adds
    // nothing to the result and needs a check of its own.
    for (const std::string& name : FolderListing(folder)) {
        if (name.back() == '\\') {
            for (const std::string& inner : FilesBelow(folder + "\\" + name.substr(0, name.size() - 1)))
                files.push_back(inner);
        } else {
            files.push_back(folder + "\\" + name);
        }
    }
    // Inner calls sort only their own part. This last sort puts the full paths in one order, so
    // two results can be compared with ==.
    std::sort(files.begin(), files.end());
    return files;
}

class UninstallEndToEnd : public TwoSimulatorsEndToEnd {
protected:
    // The log is read afresh at each call, so call this only after the run whose lines are wanted.
    std::string UninstallLog() const { return ReadFileText(folder + "\\QORVEL4 Uninstall.log"); }

    // The DLL.XML path of a new user who ran FSX.
    static std::string FsxUserDllXml(const std::string& user)
    {
        // Only the path of DLL.XML is returned and the file is not written here. Callers rely on
        // that: one lets the install create it, another puts a hard link at that path.
        std::string appData = MakeUser(user);
        RanSimulator(appData, 0);
        return SimulatorUserFolder(appData, 0) + "\\DLL.XML";
    }

    // What an install leaves in a simulator's Modules folder, without running one.
    static void InstalledFiles(const std::string& sim)
    {
        // gtest's ASSERT macros return without a value, so this helper has to be void. A failure
        // here ends the helper, not the test that called it.
        ASSERT_TRUE(WriteModuleFixture(sim + "\\Modules\\QORVEL4.DLL"));
        MakeFolder(sim + "\\Modules\\QORVEL Documents");
        for (const std::string& name : PayloadNames())
            WriteFileText(sim + "\\Modules\\QORVEL Documents\\" + name, PayloadBytes(name));
    }
};

// Statics of one source file are initialised from top to bottom, so H has to stand above U, which
// is built from it. The 47 characters U cuts off H are its XML declaration line. If that line
// changes length in DllXmlHeader, each substr(47) must change with it.
static const std::string H = DllXmlHeader;
static const std::string D = DllXmlDocumentEnd;
// The header of a file that declares no encoding (XML reads it as UTF-8).
static const std::string U = "<?xml version=\"1.0\"?>\r\n" + H.substr(47);
// A has line breaks and indentation inside the entry, B is all on one line. The expected files
// hold both unchanged: only the white space between entries may be rewritten.
static const std::string A = "<Launch.Addon>\r\n    <Name>Radar</Name>\r\n    <Path>Modules\\radar.dll</Path>\r\n  </Launch.Addon>";
static const std::string B = "<Launch.Addon><Name>Other</Name><Path>C:\\x\\other.dll</Path></Launch.Addon>";
// The editor writes an FS Copilot section behind the module's entry: it stands after the entry then.
static const std::string C = "<Launch.Addon><Name>FS Copilot</Name><Path>FSCopilot.dll</Path></Launch.Addon>";

TEST_F(UninstallEndToEnd, InstallThenUninstallGivesBackTheFoldersAndTheUsersFiles)
{
    Register();
    MakeWorkingSimulator(Fsx, 0);
    MakeWorkingSimulator(P3d, 4);
    WriteFileText(std::string(Fsx) + "\\Modules\\Other addon.dll", "someone else's");
    // With the loader beside it, the install lists the loader: the uninstall takes that entry out.
    WriteFileText(std::string(P3d) + "\\Modules\\QORVEL4_Loader.DLL", "the user's loader");

    // A user whose DLL.XML is in the editor's form already, one who has none, one whose file is not.
    std::string editor = SimulatorUserFolder(MakeUser("qv-editor"), 0) + "\\DLL.XML";
    RanSimulator(MakeUser("qv-editor"), 0);
    // Two spaces before each entry and \r\n after it is the form the uninstall writes too, which
    // is why this file can be expected back byte for byte.
    WriteFileText(editor, H + "  " + A + "\r\n  " + B + "\r\n" + D);
    std::string fresh = SimulatorUserFolder(MakeUser("qv-fresh"), 0) + "\\DLL.XML";
    RanSimulator(MakeUser("qv-fresh"), 0);
    std::string foreign = SimulatorUserFolder(MakeUser("qv-pilot"), 4) + "\\DLL.XML";
    RanSimulator(MakeUser("qv-pilot"), 4);
    // Here the form does change: \n and tabs become \r\n and two spaces, and the header is
    // replaced. C stands before B on purpose, so that its move behind the module's entry can be
    // seen.
    WriteFileText(foreign, "<?xml version=\"1.0\"?>\n<SimBase.Document Type=\"Launch\">\n\t" + A + "\n\t" + C + "\n\t" +
                               B + "\n</SimBase.Document>\n");
    std::string simConnect = SimulatorUserFolder(MakeUser("qv-editor"), 0) + "\\SimConnect.XML";
    // The only scope here is "global", which does not contain the text "local", so finding "local"
    // later proves that the install added something.
    WriteFileText(simConnect, "<?xml version=\"1.0\"?>\r\n<SimBase.Document Type=\"SimConnect\" version=\"1,0\">\r\n"
                              "  <SimConnect.Comm><Protocol>IPv4</Protocol><Scope>global</Scope></SimConnect.Comm>\r\n"
                              "</SimBase.Document>\r\n");

    // Taken after the other add-on and the user's loader were written and before the install, so
    // both count as the user's files and must still be there at the end.
    std::vector<std::string> fsxBefore = FilesBelow(std::string(Fsx) + "\\Modules");
    std::vector<std::string> p3dBefore = FilesBelow(std::string(P3d) + "\\Modules");
    std::string editorBefore = ReadFileText(editor);

    // One OK for each of the two registered simulators.
    UiReport install = DriveInstaller(Exe(), "", {OkBox(), OkBox()});
    ASSERT_TRUE(install.ok) << DescribeReport(install);
    ASSERT_EQ(0u, install.exitCode) << DescribeReport(install);
    ASSERT_TRUE(FileExists(fresh)) << "the install made no DLL.XML";
    // The loader lies beside the module in this simulator, so the loader form of the entry is
    // expected, with C directly behind it.
    ASSERT_NE(std::string::npos, ReadFileText(foreign).find(std::string(DllXmlLoaderEntry) + "  " + C));
    std::string simConnectInstalled = ReadFileText(simConnect);
    ASSERT_NE(std::string::npos, simConnectInstalled.find("local")) << "the install gave SimConnect.XML no local entry";
    std::vector<std::string> placed;
    for (const char* sim : {Fsx, P3d}) {
        for (const std::string& file : FilesBelow(std::string(sim) + "\\Modules")) {
            // This compares pointers, not text. It works because the loop variable is a copy of
            // the very pointer it is compared with.
            const std::vector<std::string>& before = sim == Fsx ? fsxBefore : p3dBefore;
            // What is new since the snapshot was placed by the install. Its log is left out
            // because the uninstall keeps it.
            if (std::find(before.begin(), before.end(), file) == before.end() &&
                file.find("QORVEL4 Install.log") == std::string::npos)
                placed.push_back(file);
        }
    }
    // 2 simulators x (1 module + 15 documents) = 32. Without this bound, a short list would let
    // the "Removed" check further down pass with little or nothing to look for.
    ASSERT_GE(placed.size(), 32u) << "module and fifteen documents for each simulator";

    UiReport uninstall = DriveInstaller(Exe(), "/U", {OkBox(), OkBox()});
    ASSERT_TRUE(uninstall.ok) << DescribeReport(uninstall);
    EXPECT_EQ(0u, uninstall.exitCode);
    EXPECT_EQ(std::vector<std::string>({UninstallSummary("FSX"), UninstallSummary("Prepar3D v3")}), Shown(uninstall));
    for (const UiSeen& seen : MessageBoxesSeen(uninstall))
        EXPECT_EQ("QORVEL4 Uninstaller for FSX & P3D", seen.caption);
    for (const UiSeen& seen : MessageBoxesSeen(install))
        EXPECT_EQ("QORVEL4 Installer for FSX & P3D", seen.caption) << "the installation keeps its caption";

    // The install log is the one file allowed to be new. FilesBelow returns sorted paths, so the
    // list is sorted again after the addition.
    fsxBefore.push_back(std::string(Fsx) + "\\Modules\\QORVEL4 Install.log");
    std::sort(fsxBefore.begin(), fsxBefore.end());
    p3dBefore.push_back(std::string(P3d) + "\\Modules\\QORVEL4 Install.log");
    std::sort(p3dBefore.begin(), p3dBefore.end());
    EXPECT_EQ(fsxBefore, FilesBelow(std::string(Fsx) + "\\Modules"));
    EXPECT_EQ(p3dBefore, FilesBelow(std::string(P3d) + "\\Modules"));
    // FilesBelow shows files only, so a documents folder left behind empty would pass the
    // comparisons above.
    EXPECT_FALSE(FileExists(std::string(Fsx) + "\\Modules\\QORVEL Documents"));
    EXPECT_EQ(editorBefore, ReadFileText(editor));
    // The install created this file and nobody else is listed in it, so it goes entirely instead
    // of staying as an empty document.
    EXPECT_FALSE(FileExists(fresh));
    // Its declaration names no encoding, which XML reads as UTF-8: the header keeps it that way.
    EXPECT_EQ(U + "  " + A + "\r\n  " + B + "\r\n  " + C + "\r\n" + D, ReadFileText(foreign));
    EXPECT_EQ(simConnectInstalled, ReadFileText(simConnect)) << "SimConnect.XML is left as the install made it";

    std::string log = UninstallLog();
    for (const std::string& file : placed)
        EXPECT_NE(std::string::npos, log.find("Removed \"" + file + "\"\r\n")) << file << "\n" << log;
    EXPECT_NE(std::string::npos, log.find("... DLL.XML listed only QORVEL4 (1 section), so it is deleted.\r\n")) << log;
    // The counts follow from the setup: the editor's file keeps A and B, so 2, and the foreign one
    // keeps A, B and C, so 3. The FS Copilot entry counts as any other add-on.
    EXPECT_NE(std::string::npos, log.find("... QORVEL4 taken out of DLL.XML (1 section), 2 other entries kept.\r\n"));
    EXPECT_NE(std::string::npos, log.find("... QORVEL4 taken out of DLL.XML (1 section), 3 other entries kept.\r\n"));
    EXPECT_EQ(std::string::npos, log.find("QORVEL4 Install.log")) << "logs are not the installer's to remove";
}

TEST_F(UninstallEndToEnd, AModuleOfAnotherProductIsLeftWithItsLine)
{
    // Only FSX is registered here, in place of Register(), so a run needs a single answer.
    SetRegString(HKEY_LOCAL_MACHINE, SimulatorCatalogue[0].MachineKey, SimulatorCatalogue[0].MachineValue, Fsx);
    MakeWorkingSimulator(Fsx, 0);
    std::string module = std::string(Fsx) + "\\Modules\\QORVEL4.DLL";
    // The file has the module's name but the version data of another product. The name alone must
    // not be enough to get it deleted.
    ASSERT_TRUE(WriteModuleFixture(module, "Other.dll", "1.0"));
    std::string before = ReadFileText(module);

    UiReport report = DriveInstaller(Exe(), "/u", {OkBox()});
    ASSERT_TRUE(report.ok) << DescribeReport(report);
    EXPECT_EQ(0u, report.exitCode);
    EXPECT_EQ(before, ReadFileText(module));
    // Searching for one joined text also proves that the three lines follow each other directly
    // under this module's path.
    EXPECT_NE(std::string::npos,
              UninstallLog().find("       " + module + "\r\n... No previous valid version found.\r\n"
                                  "... This QORVEL4.DLL is not QORVEL4's own module, so it is left in place\r\n"))
        << UninstallLog();
}

TEST_F(UninstallEndToEnd, AModuleHeldOpenGetsItsErrorBoxTheOtherSimulatorIsStillDoneAndSilentShowsOnlyErrors)
{
    struct Case {
        const char* args;
        bool summaryShown;
    } cases[] = {{"/U", true}, {"/U/S", false}, {"/u/s", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        // Each turn builds everything again, because the run before it emptied the FSX folder and
        // most of the other one.
        Register();
        MakeWorkingSimulator(Fsx, 0);
        MakeWorkingSimulator(P3d, 4);
        InstalledFiles(Fsx);
        InstalledFiles(P3d);
        std::string heldPath = std::string(P3d) + "\\Modules\\QORVEL4.DLL";
        // The file stays open during the whole run, so deleting it fails with Windows error 32, a
        // sharing violation.
        HeldFile holder(heldPath);
        ASSERT_TRUE(holder.held);

        std::vector<UiStep> steps;
        // "/U" needs two answers, the FSX summary and then the error. With "/S" the summary is not
        // shown, so only the answer to the error remains.
        if (c.summaryShown)
            steps.push_back(OkBox());
        steps.push_back(OkBox());
        UiReport report = DriveInstaller(Exe(), c.args, steps);
        // Released before the checks, so that the next turn can write the module at this path
        // again.
        holder.Release();
        ASSERT_TRUE(report.ok) << DescribeReport(report);

        std::vector<std::string> shown = Shown(report);
        // Stops the test on a wrong count, since shown[0] and shown.back() below need the boxes to
        // be there.
        ASSERT_EQ(steps.size(), shown.size()) << DescribeReport(report);
        if (c.summaryShown)
            EXPECT_EQ(UninstallSummary("FSX"), shown[0]);
        // Position 0 means that the text begins this way. What follows the path is not compared.
        EXPECT_EQ(0u, shown.back().find("Problem! Cannot remove this QORVEL4 file from Prepar3D v3:\r\r" + heldPath + "\r\r"))
            << DescribeReport(report);
        EXPECT_NE(0, report.seen.back().icon);
        EXPECT_EQ(8u, report.exitCode);
        EXPECT_TRUE(FilesBelow(std::string(Fsx) + "\\Modules").empty()) << "the other simulator is still uninstalled";
        // Only the held module is left: its documents were removed even though the module itself
        // could not be.
        EXPECT_EQ(std::vector<std::string>{heldPath}, FilesBelow(std::string(P3d) + "\\Modules"));
        // The blank after 32 keeps a longer number such as 320 from matching.
        EXPECT_NE(std::string::npos, UninstallLog().find("... Couldn't remove \"" + heldPath + "\": error 32 "))
            << UninstallLog();
    }
}

TEST_F(UninstallEndToEnd, AnInstallAndAnUninstallKeepASwitchedOffAddOnAndTheDeclaredEncoding)
{
    SetRegString(HKEY_LOCAL_MACHINE, SimulatorCatalogue[0].MachineKey, SimulatorCatalogue[0].MachineValue, Fsx);
    MakeWorkingSimulator(Fsx, 0);
    std::string appData = MakeUser("qv-pilot");
    RanSimulator(appData, 0);
    std::string path = SimulatorUserFolder(appData, 0) + "\\DLL.XML";
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";
    // An entry inside an XML comment is switched off. \xC3\xBC is the letter ü in UTF-8, so
    // converting the text to another encoding would show up as changed bytes.
    const std::string off = "<!-- <Launch.Addon><Name>Fl\xC3\xBCgel</Name><Path>C:\\F\xC3\xBCr\\off.dll</Path></Launch.Addon> -->";
    WriteFileText(path, declaration + "<SimBase.Document Type=\"Launch\" version=\"1,0\">\r\n  " + off + "\r\n  " + A +
                            "\r\n</SimBase.Document>\r\n");

    UiReport install = DriveInstaller(Exe(), "", {OkBox()});
    ASSERT_TRUE(install.ok) << DescribeReport(install);
    EXPECT_EQ(0u, install.exitCode);
    // The file's own declaration stays, with its encoding, and the rest of the header comes from
    // the standard one.
    const std::string header = declaration + H.substr(47);
    // The commented entry keeps its comment marks and its place, and the module's entry is added
    // behind the last live one.
    EXPECT_EQ(header + "  " + off + "\r\n  " + A + "\r\n" + DllXmlPlainEntry + D, ReadFileText(path));

    UiReport uninstall = DriveInstaller(Exe(), "/U", {OkBox()});
    ASSERT_TRUE(uninstall.ok) << DescribeReport(uninstall);
    EXPECT_EQ(0u, uninstall.exitCode);
    EXPECT_EQ(std::vector<std::string>{UninstallSummary("FSX")}, Shown(uninstall));
    EXPECT_EQ(header + "  " + off + "\r\n  " + A + "\r\n" + D, ReadFileText(path))
        << "the add-on is still switched off, the names keep their characters";
}

// Two installs and an uninstall over files as XML writers make them: empty entries, a UTF-8 file with a
// byte-order mark and no declaration, and a user who reset FSX (deleted FSX.CFG) after the install.
TEST_F(UninstallEndToEnd, EmptyEntriesAndAnUndeclaredUtf8FileKeepTheirFormAndAUserWithoutTheCfgIsCleanedToo)
{
    SetRegString(HKEY_LOCAL_MACHINE, SimulatorCatalogue[0].MachineKey, SimulatorCatalogue[0].MachineValue, Fsx);
    MakeWorkingSimulator(Fsx, 0);
    // Valid XML with no Path to read. Such entries belong to some other add-on and must neither be
    // dropped nor taken for the module's.
    const std::string empty = "<Launch.Addon />", named = "<Launch.Addon Name=\"e\"/>";
    std::string empties = FsxUserDllXml("qv-empties");
    WriteFileText(empties, H + "  " + empty + "\r\n  " + named + "\r\n  " + A + "\r\n" + D);
    // The first three bytes are the UTF-8 byte-order mark. A \x escape takes in every hex digit
    // that follows it, so a name with a letter from a to f right after one would need the literal
    // split.
    const std::string bom = "\xEF\xBB\xBF", cafe = "<Launch.Addon><Name>Caf\xC3\xA9</Name><Path>cafe.dll</Path></Launch.Addon>";
    std::string utf8 = FsxUserDllXml("qv-utf8");
    WriteFileText(utf8, bom + "<SimBase.Document Type=\"Launch\">\r\n  " + cafe + "\r\n</SimBase.Document>\r\n");
    std::string reset = FsxUserDllXml("qv-reset");

    // The second install meets the files the first one wrote and must give the same bytes: the
    // module's entry is replaced, not added again.
    for (int run = 0; run < 2; run++) {
        SCOPED_TRACE(run == 0 ? "first install" : "second install");
        UiReport install = DriveInstaller(Exe(), "", {OkBox()});
        ASSERT_TRUE(install.ok) << DescribeReport(install);
        EXPECT_EQ(0u, install.exitCode) << DescribeReport(install);
        EXPECT_EQ(H + "  " + empty + "\r\n  " + named + "\r\n  " + A + "\r\n" + DllXmlPlainEntry + D, ReadFileText(empties));
        // The byte-order mark stays in front, and the added declaration names no encoding, so é is
        // still read as UTF-8.
        EXPECT_EQ(bom + U + "  " + cafe + "\r\n" + DllXmlPlainEntry + D, ReadFileText(utf8));
        EXPECT_EQ(H + DllXmlPlainEntry + D, ReadFileText(reset));
    }
    // MakeUser with the same name gives the same user's folder again. The uninstall therefore
    // cannot rely on FSX.CFG to find the users it has to clean.
    ASSERT_TRUE(DeleteFileA((SimulatorUserFolder(MakeUser("qv-reset"), 0) + "\\FSX.CFG").c_str()));

    UiReport uninstall = DriveInstaller(Exe(), "/U", {OkBox()});
    ASSERT_TRUE(uninstall.ok) << DescribeReport(uninstall);
    EXPECT_EQ(0u, uninstall.exitCode);
    EXPECT_EQ(std::vector<std::string>{UninstallSummary("FSX")}, Shown(uninstall));
    EXPECT_EQ(H + "  " + empty + "\r\n  " + named + "\r\n  " + A + "\r\n" + D, ReadFileText(empties));
    EXPECT_EQ(bom + U + "  " + cafe + "\r\n" + D, ReadFileText(utf8)) << "the name keeps its UTF-8 bytes and meaning";
    EXPECT_FALSE(FileExists(reset)) << "the user without FSX.CFG still had the module listed";
}

TEST_F(UninstallEndToEnd, AFileWithAnEntryInXmlsOwnSpellingStaysAndFilesThatStillListTheModuleGetTheCode9Box)
{
    SetRegString(HKEY_LOCAL_MACHINE, SimulatorCatalogue[0].MachineKey, SimulatorCatalogue[0].MachineValue, Fsx);
    // No install runs in this test: the module, the documents and the DLL.XML files are laid out
    // by hand.
    InstalledFiles(Fsx);
    // Exactly what an install writes for a user without a DLL.XML. As an ordinary file it would be
    // deleted, so its survival below is due to how it is stored.
    const std::string newFile = H + DllXmlPlainEntry + D;
    // In the order the scan meets the users' folders.
    std::string linked = FsxUserDllXml("qv-linked");
    std::string elsewhere = MakeUser("qv-linked") + "\\elsewhere.xml";
    WriteFileText(elsewhere, newFile);
    // The second name can only be made once elsewhere.xml exists and while nothing stands at the
    // DLL.XML path. Both names then share one content.
    ASSERT_TRUE(CreateHardLinkA(linked.c_str(), elsewhere.c_str(), nullptr)) << GetLastError();
    std::string spaced = FsxUserDllXml("qv-spaced");
    // XML allows white space before the closing >, so this is a live entry of another add-on and
    // has to be carried over in that spelling.
    const std::string entry = "<Launch.Addon >\r\n    <Name>Spaced</Name>\r\n    <Path>s.dll</Path>\r\n  </Launch.Addon>";
    WriteFileText(spaced, H + "  " + entry + "\r\n" + DllXmlPlainEntry + D);
    std::string wide = FsxUserDllXml("qv-wide");
    std::string utf16;
    // Each ASCII character becomes two bytes, low byte first: "<" turns into 3C 00. The NUL is
    // added as a char because the literal "\0" would append nothing.
    for (char c : newFile)
        utf16 += std::string(1, c) + '\0';
    WriteFileText(wide, "\xFF\xFE" + utf16);

    UiReport report = DriveInstaller(Exe(), "/U", {OkBox(), OkBox()});
    ASSERT_TRUE(report.ok) << DescribeReport(report);
    EXPECT_EQ(9u, report.exitCode);
    // Another run would meet the same files: the box asks for an edit by hand.
    auto box = [](const std::string& path) {
        return "Problem! Cannot take QORVEL4 out of this DLL.XML file:\r\r" + path +
               "\r\rFSX will still try to load QORVEL4 for that user.\rPlease edit that file by hand and take out\r"
               "its Launch.Addon entry for QORVEL4.";
    };
    // Two boxes for three users: the spaced file was cleaned without one. A DLL.XML that still
    // lists the module also holds back the FSX summary.
    EXPECT_EQ(std::vector<std::string>({box(linked), box(wide)}), Shown(report)) << "and no summary for FSX";
    EXPECT_EQ(H + "  " + entry + "\r\n" + D, ReadFileText(spaced));
    // Read through its other name, the linked file must be as it was, neither emptied nor
    // rewritten.
    EXPECT_EQ(newFile, ReadFileText(elsewhere));
    EXPECT_EQ("\xFF\xFE" + utf16, ReadFileText(wide));
    std::string log = UninstallLog();
    EXPECT_NE(std::string::npos, log.find("... QORVEL4 taken out of DLL.XML (1 section), 1 other entry kept.\r\n")) << log;
}

// The module's entry is the one whose Path names its file, in any spelling: another add-on whose Path
// only starts like it stays through the install and the uninstall, and the module is listed once.
TEST_F(UninstallEndToEnd, AnAddOnNamedLikeTheModuleStaysAndTheModuleSpeltOtherwiseIsListedOnceThenNotAtAll)
{
    SetRegString(HKEY_LOCAL_MACHINE, SimulatorCatalogue[0].MachineKey, SimulatorCatalogue[0].MachineValue, Fsx);
    MakeWorkingSimulator(Fsx, 0);
    std::string path = FsxUserDllXml("qv-extras");
    // This Path begins with "Modules\QORVEL4" but names another file, so matching by prefix would
    // wrongly remove it.
    const std::string extras =
        "<Launch.Addon>\r\n    <Name>QORVEL4 Extras</Name>\r\n    <Path>Modules\\QORVEL4Extras.dll</Path>\r\n  </Launch.Addon>";
    WriteFileText(path, H + "  " + extras + "\r\n  <Launch.Addon><Name>Old</Name><Path>MODULES\\qorvel4.dll</Path></Launch.Addon>\r\n" + D);

    UiReport install = DriveInstaller(Exe(), "", {OkBox()});
    ASSERT_TRUE(install.ok) << DescribeReport(install);
    EXPECT_EQ(0u, install.exitCode) << DescribeReport(install);
    // The entry spelt MODULES\qorvel4.dll is gone and the standard one is there once, so upper and
    // lower case do not matter when the module is looked for.
    EXPECT_EQ(H + "  " + extras + "\r\n" + DllXmlPlainEntry + D, ReadFileText(path));
    std::string installLog = ReadFileText(folder + "\\QORVEL4 Install.log");
    EXPECT_NE(std::string::npos,
              installLog.find("... QORVEL4 section already exists but will be replaced (Path \"MODULES\\qorvel4.dll\").\r\n"))
        << installLog;

    UiReport uninstall = DriveInstaller(Exe(), "/U", {OkBox()});
    ASSERT_TRUE(uninstall.ok) << DescribeReport(uninstall);
    EXPECT_EQ(0u, uninstall.exitCode);
    EXPECT_EQ(std::vector<std::string>{UninstallSummary("FSX")}, Shown(uninstall));
    EXPECT_EQ(H + "  " + extras + "\r\n" + D, ReadFileText(path));
    // One section is the fresh entry from the install and the one other entry is the extras
    // add-on. The log says "entry" for one and "entries" for more.
    EXPECT_NE(std::string::npos, UninstallLog().find("... QORVEL4 taken out of DLL.XML (1 section), 1 other entry kept.\r\n"))
        << UninstallLog();
}
