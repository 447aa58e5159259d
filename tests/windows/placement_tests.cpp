// In-process tests of the placement steps against the prefix's real files and the embedded payload.
#include <gtest/gtest.h>

#include <aclapi.h>
#include <sddl.h>

#include <string>
#include <vector>

#include "activation/dll_xml_text.h"
#include "activation_bench.h"
#include "bench.h"
#include "os/door.h"
#include "os/file_ops.h"
#include "os/text.h"
#include "pe_fixture.h"
#include "placement/payload_table.h"
#include "placement/placement.h"
#include "placement_bench.h"
#include "run/pass_summary.h"
#include "run/run_phases.h"
#include "run_fixture.h"
#include "shell/install_log.h"
#include "shell/log_files.h"
#include "shell/notice.h"
#include "slots/catalogue.h"
#include "slots/run_state.h"

// Tests the placement steps one at a time and then in whole runs, comparing the installer's log,
// the boxes it asked and the files on disk with expected texts and the built payload. Placement
// tests fill the globals a pass works from (Pass, WorkPath, WorkRoot, InterfaceGeneration), mostly
// through StartPass, and call a step directly. PlacementRun tests prepare simulators and users,
// call InstallRun and cut each slot's block out of the log. Steps share these globals, so their
// order within a test matters, and file times are checked before contents are read.
class Placement : public RunTest {
protected:
    void SetUp() override
    {
        // The base fixture goes first. The fixed time is then set by hand, since a step called on
        // its own has no run before it to do so.
        RunTest::SetUp();
        RemoveTree("C:\\Sims");
        SetFixedFileTime();
        InterfaceGeneration = 0;
    }
    void TearDown() override
    {
        // The generation is a global that outlives the test, so it is put back to 0 for whatever
        // runs next in this process.
        InterfaceGeneration = 0;
        RunTest::TearDown();
    }

    // A pass that reached the module step for slot with its folder in WorkPath; the log starts empty.
    static void StartPass(int slot, const std::string& folder)
    {
        // Clearing the whole record keeps flags such as loaderVariant or userGuidePlaced from an
        // earlier pass out of this one; a loop that calls StartPass several times depends on that.
        memset(&Pass, 0, sizeof Pass);
        Pass.slot = slot;
        Pass.outcome = SlotOutcomeKind::Clean;
        Pass.firstPayloadRow = 3;
        ASSERT_TRUE(CopyText(WorkPath, sizeof WorkPath, folder.c_str()));
        // PinRoot takes its path from WorkPath, so the copy above has to come first.
        WorkRoot = PinRoot(WorkPath);  // as the pass's start pins its folder
        StartInstallLog("%s", "");
    }
};

// Each case stamps another version block into a module at the same path, then checks both the code
// returned and the exact log text. A module that does not qualify gives code 0 and the same "no
// previous valid version" line as an absent file.
TEST_F(Placement, InstalledVersionComesFromTheModulesOwnVersionBlock)
{
    const std::string folder = "C:\\Sims\\version";
    MakeFolder(folder);
    const std::string path = folder + "\\QORVEL4.DLL";
    const std::string checking = "Checking if there's already a version of QORVEL4 installed in:\r\n       " + path + "\r\n";
    const std::string none = "... No previous valid version found.\r\n";
    // Read through the door, below the folder pinned as a pass pins its simulator's.
    const PinnedRoot pinned = PinRoot(folder.c_str());
    ASSERT_TRUE(pinned.open);

    struct Case {
        const char* what;
        VersionFixture version;
        unsigned code;
        std::string tail;
    };
    std::vector<Case> cases;
    // The code holds four digits in its upper half and a letter's place in the alphabet in its
    // lower half: "4.949n" gives 0x4949 and 14, so 0x4949000E. The letter counts only straight
    // after a third decimal: "4.95a" equals "4.95", and "4.9512b" loses both its 2 and its b in
    // the code, though the log still shows 4.9512. In "4.9.5" the second dot takes up a digit's
    // place as E.
    struct Worked {
        const char* text;
        unsigned code;
        const char* shown;
    } worked[] = {{"4.95", 0x49500000u, "4.950"},  {"4.95a", 0x49500000u, "4.950"},   {"4.949n", 0x4949000Eu, "4.949n"},
                  {"4.951", 0x49510000u, "4.951"}, {"4.953a", 0x49530001u, "4.953a"}, {"4.96", 0x49600000u, "4.960"},
                  {"5.0", 0x50000000u, "5.0"},     {"4.9512b", 0x49510000u, "4.9512"}, {"4.9.5", 0x49E50000u, "4.9.5"}};
    for (const Worked& w : worked)
        cases.push_back({w.text, ModuleVersion(w.text), w.code, std::string("... Version ") + w.shown + " found.\r\n"});

    // The foreign table is listed first and carries 9.99. A reader that stopped at the first
    // translation would report that or nothing, so the expected 4.96 shows that it goes on to the
    // translation whose table names this product.
    VersionFixture second = ModuleVersion("4.96");
    second.translations = {{0x0409, 0x04b0}, {0x0809, 0x04e4}};
    second.tables.insert(second.tables.begin(),
                         {0x0409, 0x04b0, {{"OriginalFilename", "Other.dll"}, {"ProductVersion", "9.99"}}});
    cases.push_back({"first translation another product's", second, 0x49600000u, "... Version 4.960 found.\r\n"});

    // Larger than 16,384 bytes, with the strings the version is read from behind the Comments text.
    VersionFixture comments = ModuleVersion("4.95");
    // Inserting at the front pushes both OriginalFilename and ProductVersion back. At two bytes a
    // character the text alone takes 24,000 bytes, so a read cut off at 16,384 would reach
    // neither.
    comments.tables[0].values.insert(comments.tables[0].values.begin(), {"Comments", std::string(12000, 'c')});
    cases.push_back({"a 12,000-character Comments text first", comments, 0x49500000u, "... Version 4.950 found.\r\n"});

    VersionFixture lower = ModuleVersion("4.951");
    // values[0] is OriginalFilename, as ModuleVersion orders the list. The case expects the name
    // to match without regard to case.
    lower.tables[0].values[0].second = "qorvel4";
    cases.push_back({"lower-case original file name", lower, 0x49510000u, "... Version 4.951 found.\r\n"});

    // The translation is whatever the block lists; the payload check accepts such a module too.
    VersionFixture american = ModuleVersion("4.95");
    american.translations = {{0x0409, 0x04b0}};
    american.tables[0].language = 0x0409;
    american.tables[0].codePage = 0x04b0;
    cases.push_back({"another translation only (0409/04b0)", american, 0x49500000u, "... Version 4.950 found.\r\n"});

    VersionFixture other = ModuleVersion("4.96");
    other.tables[0].values[0].second = "Other.dll";
    cases.push_back({"another product only", other, 0u, none});

    VersionFixture noTranslation = ModuleVersion("4.96");
    // With the list empty, VersionResourceBytes writes no VarFileInfo block at all. The string
    // table still names the product, but nothing points to it.
    noTranslation.translations.clear();
    cases.push_back({"no translation table", noTranslation, 0u, none});

    VersionFixture unlisted = ModuleVersion("4.96");
    unlisted.translations = {{0x0409, 0x04b0}};  // the table that names the product is not listed
    cases.push_back({"product named under an unlisted translation", unlisted, 0u, none});

    VersionFixture noProduct = ModuleVersion("4.96");
    noProduct.tables[0].values.pop_back();
    cases.push_back({"no product version", noProduct, 0u, none});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteFileA(path.c_str());
        ASSERT_TRUE(WriteVersionedPe(path, c.version));
        StartInstallLog("%s", "");
        EXPECT_EQ(c.code, ReadModuleVersionCode(pinned, path.c_str())) << std::hex << ReadModuleVersionCode(pinned, path.c_str());
        // The check above has already logged one read, and a second if it failed and printed its
        // message. The log is therefore restarted, and a single read supplies the text to compare.
        StartInstallLog("%s", "");
        ReadModuleVersionCode(pinned, path.c_str());
        EXPECT_EQ(checking + c.tail, LogText());
    }

    // No file and a DLL without version information must look the same to the caller: code 0 and
    // the same two log lines.
    for (bool present : {false, true}) {
        SCOPED_TRACE(present ? "a DLL without a version block" : "no file");
        DeleteFileA(path.c_str());
        if (present)
            ASSERT_TRUE(WriteLoadableDll(path));
        StartInstallLog("%s", "");
        EXPECT_EQ(0u, ReadModuleVersionCode(pinned, path.c_str()));
        EXPECT_EQ(checking + none, LogText());
    }
}

// Ties the payload embedded in this program to the build's files byte for byte, then checks that
// those files are usable: the module carries the version the installer expects, and the DLLs load
// and export their entry points.
TEST_F(Placement, EveryPayloadResourceIsTheBuiltFileAndTheBuiltFilesAreReal)
{
    struct Resource {
        unsigned id;
        const char* type;
        const char* file;
    };
    // The module has its own ID and type outside PayloadTable, so it is put in front and the
    // table's rows are added to it.
    std::vector<Resource> resources = {{ModuleResourceId, ModuleResourceType, "QORVEL4.DLL"}};
    for (int row = 0; row < PayloadRowCount; row++)
        resources.push_back({PayloadTable[row].id, PayloadTable[row].type, PayloadTable[row].target});
    for (const Resource& r : resources) {
        const void* data = nullptr;
        DWORD size = 0;
        ASSERT_TRUE(OpenPayload(r.id, r.type, &data, &size)) << r.file << ": error " << GetLastError();
        std::string built = PayloadBytes(r.file);
        EXPECT_EQ(built.size(), size) << r.file;
        EXPECT_TRUE(built == std::string((const char*)data, size)) << r.file << " differs from the built file";
        // FindResourceExA is given the language outright: English is 0x09 and the UK sublanguage 2
        // is shifted up by ten bits, which makes 0x0809, or 2057.
        HRSRC english = FindResourceExA(nullptr, r.type, MAKEINTRESOURCEA(r.id), MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_UK));
        EXPECT_NE(nullptr, english) << r.file << " is not stored under language 2057";
    }
    const void* data = nullptr;
    DWORD size = 0;
    // The two failures differ in what is unknown. ID 999 under an existing type gives the name
    // error, and an unknown type gives the type error; OpenPayload has to leave that last error in
    // place for its caller to log.
    EXPECT_FALSE(OpenPayload(999, "USRDOC", &data, &size));
    EXPECT_EQ((DWORD)ERROR_RESOURCE_NAME_NOT_FOUND, GetLastError());
    EXPECT_FALSE(OpenPayload(114, "NOSUCHTYPE", &data, &size));
    EXPECT_EQ((DWORD)ERROR_RESOURCE_TYPE_NOT_FOUND, GetLastError());

    // The module names itself as this product, version 4.95, under 0809/04e4; it and the interfaces load.
    std::string module = PayloadFile("QORVEL4.DLL");
    StartInstallLog("%s", "");
    // ReadModuleVersionCode reads below a pinned root, so the module's own folder is cut from its
    // path and pinned.
    std::string payloadFolder = module.substr(0, module.rfind('\\'));
    const PinnedRoot pinned = PinRoot(payloadFolder.c_str());
    ASSERT_TRUE(pinned.open);
    EXPECT_EQ(0x49500000u, ReadModuleVersionCode(pinned, module.c_str())) << LogText();
    static char info[16384];
    ASSERT_TRUE(GetFileVersionInfoA(module.c_str(), 0, sizeof info, info));
    DWORD* translation = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(info, "\\VarFileInfo\\Translation", (void**)&translation, &length));
    // Four bytes are one language and code page pair, so this also requires that the module lists
    // a single translation. With the language in the low word, the value reads 0x04e40809.
    ASSERT_EQ(4u, length);
    EXPECT_EQ((DWORD)MAKELONG(0x0809, 0x04e4), translation[0]);
    for (const char* field : {"OriginalFilename", "ProductVersion"}) {
        char* value = nullptr;
        ASSERT_TRUE(VerQueryValueA(info, (std::string("\\StringFileInfo\\080904e4\\") + field).c_str(), (void**)&value, &length));
        EXPECT_STREQ(std::string(field) == "ProductVersion" ? "4.95" : "QORVEL4", value);
    }
    // Generation 0 marks the module, whose DLLStart is looked up but not called. An interface's
    // export is called and must answer with its own number, which catches a build that put one
    // generation's DLL under another's name.
    struct Loads {
        const char* file;
        const char* entry;
        int generation;
    } loads[] = {{"QORVEL4.DLL", "DLLStart", 0},
                 {"SimConnectP3D.dll", "QorvelInterfaceGeneration", 1},
                 {"SimConnectP3D2.dll", "QorvelInterfaceGeneration", 2},
                 {"SimConnectP3D3.dll", "QorvelInterfaceGeneration", 3}};
    for (const Loads& l : loads) {
        HMODULE dll = LoadLibraryA(PayloadFile(l.file).c_str());
        ASSERT_NE(nullptr, dll) << l.file << ": error " << GetLastError();
        FARPROC entry = GetProcAddress(dll, l.entry);
        EXPECT_NE(nullptr, entry) << l.file << " exports no " << l.entry;
        if (entry != nullptr && l.generation != 0)
            EXPECT_EQ(l.generation, ((int(WINAPI*)())(void*)entry)()) << l.file;
        FreeLibrary(dll);
    }
}

// Runs the interface step and the documents step for each pairing of slot and generation in a
// fresh folder. Log, placed files and their times must match, and interfaces of other generations
// must not appear.
TEST_F(Placement, ASlotGetsItsGenerationsInterfaceThenTheFifteenDocuments)
{
    // Slot 2 is listed with generation 0 and again with generation 1. Only the second gets an
    // interface, so the choice follows InterfaceGeneration and not the slot.
    struct Case {
        int slot;
        int generation;
        const char* interfaceDll;  // null: none
    } cases[] = {{0, 0, nullptr}, {1, 0, nullptr}, {2, 0, nullptr},
                 {2, 1, "SimConnectP3D.dll"}, {3, 2, "SimConnectP3D2.dll"}, {4, 3, "SimConnectP3D3.dll"}};
    const char* interfaces[] = {"SimConnectP3D.dll", "SimConnectP3D2.dll", "SimConnectP3D3.dll"};
    for (const Case& c : cases) {
        SCOPED_TRACE("slot " + std::to_string(c.slot) + ", generation " + std::to_string(c.generation));
        const std::string folder = "C:\\Sims\\rows";
        RemoveTree(folder);
        MakeFolder(folder + "\\Modules");
        // An older generation's interface left behind by an earlier installation.
        WriteFileText(folder + "\\Modules\\SimConnectP3D2.dll", "old");
        StartPass(c.slot, folder);
        InterfaceGeneration = c.generation;
        EXPECT_TRUE(PlaceInterfaceDll());
        InstallPayloadFiles();

        // Without an interface the heading is absent too: for generation 0 the log starts with the
        // documents folder's line.
        std::string expected;
        if (c.interfaceDll)
            expected += std::string(InterfaceHeading) + "   Installed \"" + c.interfaceDll + "\" okay\r\n";
        expected += "\"Modules\\QORVEL Documents\" folder created okay!\r\n" + DocumentLines();
        EXPECT_EQ(expected, LogText());
        EXPECT_EQ(folder, WorkPath) << "WorkPath is cut back to the folder";
        EXPECT_EQ(PayloadStartRow(c.generation), Pass.firstPayloadRow);
        for (const std::string& name : DocumentNames()) {
            std::string path = folder + "\\Modules\\QORVEL Documents\\" + name;
            EXPECT_EQ("", FixedTimeProblem(path));  // before reading, which would touch the access time
            EXPECT_TRUE(PayloadBytes(name) == ReadFileText(path)) << path;
        }
        for (const char* dll : interfaces) {
            std::string path = folder + "\\Modules\\" + dll;
            bool wanted = c.interfaceDll != nullptr && std::string(dll) == c.interfaceDll;
            // The old SimConnectP3D2.dll planted above has three possible ends: replaced by the
            // payload's in generation 2, removed in generation 3, and still "old" in generations 0
            // and 1. ReadFileText answers for a file that does not exist with a "<no file ...>"
            // text, so one comparison covers both of the last two.
            if (wanted) {
                EXPECT_EQ("", FixedTimeProblem(path));
                EXPECT_TRUE(PayloadBytes(dll) == ReadFileText(path)) << path;
            } else if (std::string(dll) == "SimConnectP3D2.dll") {
                // Only the third generation takes the second's interface away.
                EXPECT_EQ(c.generation == 3 ? "<no file " + path + ">" : "old", ReadFileText(path));
            } else {
                EXPECT_FALSE(FileExists(path)) << path;
            }
        }
    }
}

TEST_F(Placement, TwoPrepar3DPassesEachGetTheirOwnInterface)
{
    // Generation 3 for Prepar3D v3, then generation 1 for Prepar3D v1, in one run's order of steps.
    struct Pass {
        int slot;
        int generation;
        const char* folder;
        const char* dll;
    } passes[] = {{4, 3, "C:\\Sims\\P3Dv3", "SimConnectP3D3.dll"}, {2, 1, "C:\\Sims\\P3Dv1", "SimConnectP3D.dll"}};
    // The local struct hides the global Pass within this test; the global is reached only through
    // StartPass and the steps. Both folders are made before the first pass, as both simulators
    // would be there when a run starts.
    for (const auto& p : passes) {
        RemoveTree(p.folder);
        MakeFolder(p.folder);
    }
    // The higher generation goes first, so a generation or payload row carried over from the first
    // pass would put the wrong interface into the second folder.
    for (const auto& p : passes) {
        StartPass(p.slot, p.folder);
        InterfaceGeneration = p.generation;
        ASSERT_EQ(ModuleOutcome::Written, PlaceModule()) << LogText();
        ASSERT_TRUE(PlaceInterfaceDll()) << LogText();
        InstallPayloadFiles();
    }
    // Checked only after both passes, so that the second pass disturbing the first one's folder
    // would show as well.
    for (const auto& p : passes) {
        for (const char* dll : {"SimConnectP3D.dll", "SimConnectP3D2.dll", "SimConnectP3D3.dll"})
            EXPECT_EQ(std::string(dll) == p.dll, FileExists(std::string(p.folder) + "\\Modules\\" + dll)) << p.folder << " " << dll;
    }
}

// PlaceModule notes in Pass.loaderVariant whether the name QORVEL4_Loader.DLL exists in Modules. A
// folder of that name counts like a file, and in all three cases the module is still written.
TEST_F(Placement, ALoaderVariantIsAnythingOfThatNameInModules)
{
    const std::string folder = "C:\\Sims\\loader";
    for (int kind = 0; kind < 3; kind++) {
        SCOPED_TRACE(kind == 0 ? "none" : kind == 1 ? "a file" : "a folder");
        RemoveTree(folder);
        MakeFolder(folder + "\\Modules");
        if (kind == 1)
            WriteFileText(folder + "\\Modules\\QORVEL4_Loader.DLL", "x");
        if (kind == 2)
            MakeFolder(folder + "\\Modules\\QORVEL4_Loader.DLL");
        StartPass(0, folder);
        EXPECT_EQ(ModuleOutcome::Written, PlaceModule());
        EXPECT_EQ(kind != 0, Pass.loaderVariant);
    }
}

// 4.951 reads as 0x49510000, above the 0x49500000 of the payload's 4.95, so the step must leave
// the module alone. It says so in the log and in one box and sets exit code 5, while the outcome
// stays Clean because keeping a later module is no failure.
TEST_F(Placement, ALaterModuleIsKeptAndNothingIsCreated)
{
    const std::string folder = "C:\\Sims\\later";
    MakeFolder(folder + "\\Modules");
    const std::string module = folder + "\\Modules\\QORVEL4.DLL";
    ASSERT_TRUE(WriteVersionedPe(module, ModuleVersion("4.951")));
    // The read-only mark is there to be found again: a step that cleared it ahead of a write it
    // then skipped would fail the check below, even with the contents unchanged.
    SetFileAttributesA(module.c_str(), FILE_ATTRIBUTE_READONLY);
    std::string before = ReadFileText(module);
    StartPass(0, folder);
    EXPECT_EQ(ModuleOutcome::NewerKept, PlaceModule());
    EXPECT_EQ("Checking if there's already a version of QORVEL4 installed in:\r\n       " + module +
                  "\r\n... Version 4.951 found.\r\nInstalled version is later: it is not overwritten.\r\n",
              LogText());
    EXPECT_TRUE(before == ReadFileText(module));
    EXPECT_EQ((DWORD)FILE_ATTRIBUTE_READONLY, GetFileAttributesA(module.c_str()) & FILE_ATTRIBUTE_READONLY)
        << "a kept module is not touched";
    EXPECT_EQ(folder, WorkPath);
    ASSERT_EQ(1u, BoxesAsked.size());
    EXPECT_EQ("Your current version of QORVEL is later!\rIt has not been overwritten", BoxesAsked[0].text);
    EXPECT_EQ((UINT)(MB_OK | MB_ICONINFORMATION), BoxesAsked[0].type);
    EXPECT_EQ(5, ExitStatus);
    EXPECT_EQ(SlotOutcomeKind::Clean, Pass.outcome);
}

// ShowSlotSummary is called on a Pass record filled in by hand, with no installation behind it.
// Only a written module gets a box; a kept or absent one gets none, whatever the activation did.
TEST_F(Placement, TheSummaryNamesTheSimulatorAndSaysWhenActivationFailed)
{
    struct Case {
        ModuleOutcome module;
        SlotOutcomeKind outcome;
        int slot;
        const char* text;  // null: no box
        bool guide = true;  // the documents step placed the User Guide
    } cases[] = {
        {ModuleOutcome::Written, SlotOutcomeKind::Clean, 4,
         "QORVEL4.DLL version 4.95:\rInstalled into Prepar3D v3 okay!\r\rPlease see the \"QORVEL4 User Guide\" file.\r"
         "It is in the Prepar3D v3\\Modules folder."},
        {ModuleOutcome::Written, SlotOutcomeKind::ActivationFailed, 1,
         "QORVEL4.DLL version 4.95:\rInstalled into FSX-SE!\r\rPlease see the \"QORVEL4 User Guide\" file.\r"
         "It is in the FSX-SE\\Modules folder.\r\rBUT it may not run because it is not included\rin the DLL.XML file. "
         "Please re-run this installer\rafter running FSX-SE."},
        // Without the User Guide the box does not point to it; it says all else as ever.
        {ModuleOutcome::Written, SlotOutcomeKind::Clean, 4, "QORVEL4.DLL version 4.95:\rInstalled into Prepar3D v3 okay!",
         false},
        {ModuleOutcome::Written, SlotOutcomeKind::ActivationFailed, 1,
         "QORVEL4.DLL version 4.95:\rInstalled into FSX-SE!\r\rBUT it may not run because it is not included\rin the "
         "DLL.XML file. Please re-run this installer\rafter running FSX-SE.",
         false},
        {ModuleOutcome::NewerKept, SlotOutcomeKind::Clean, 0, nullptr},
        {ModuleOutcome::NewerKept, SlotOutcomeKind::ActivationFailed, 0, nullptr},
        {ModuleOutcome::Absent, SlotOutcomeKind::Clean, 0, nullptr},
    };
    for (const Case& c : cases) {
        UseScriptedUi();
        // 7 is a marker that the summary itself does not set. Finding it afterwards means the exit
        // code was left alone, while a clean installation must turn it into 0.
        ExitStatus = 7;
        memset(&Pass, 0, sizeof Pass);
        Pass.slot = c.slot;
        Pass.module = c.module;
        Pass.outcome = c.outcome;
        Pass.userGuidePlaced = c.guide;
        ShowSlotSummary();
        if (c.text == nullptr) {
            // The message after << is evaluated only when the check fails, so BoxesAsked[0] is not
            // touched while the list is empty.
            EXPECT_TRUE(BoxesAsked.empty()) << BoxesAsked[0].text;
            EXPECT_EQ(7, ExitStatus);
            continue;
        }
        ASSERT_EQ(1u, BoxesAsked.size());
        EXPECT_EQ(c.text, BoxesAsked[0].text);
        EXPECT_EQ((UINT)(MB_OK | MB_ICONINFORMATION), BoxesAsked[0].type);
        EXPECT_EQ(c.outcome == SlotOutcomeKind::ActivationFailed ? 7 : 0, ExitStatus)
            << "a summary after a failed activation keeps its code";
    }
}

// Covers two lengths of simulator folder: one where even the module's path is too long and the
// pass is abandoned, and one where the module fits but some document names do not. Each path that
// does not fit must give error 206 and a log line with the full name, and WorkPath must come back
// as the folder alone.
TEST_F(Placement, PathsThatWouldNotFitAreReportedAndNeverOverrun)
{
    // Folders (in WorkPath, at most 259 characters) for which the module's path does not fit, and one
    // for which the module fits but the longer document paths do not.
    std::string base = "C:\\Sims\\long";
    // Builds a folder path of exactly the asked length from parts of at most 60 letters, as a
    // single path component may not be longer than 255. From the 12 characters of base, a length
    // of 240 is reached by way of 73, 134 and 195, with a last part of 44 letters and its
    // backslash.
    auto FolderOf = [&](size_t length) {
        std::string folder = base;
        while (folder.size() < length) {
            folder += "\\" + std::string(std::min<size_t>(60, length - folder.size() - 1), 'd');
        }
        return folder;
    };
    const std::string tooLong = FolderOf(259 - 19);  // + "\Modules\QORVEL4.DLL" needs 260 with its terminator
    // "\Modules\QORVEL4.DLL" adds 20 characters to these 240, which makes 260, one more than the
    // 259 that fit.
    ASSERT_EQ(240u, tooLong.size());
    StartPass(0, tooLong);
    // Fills the rest of the buffer behind the terminator with letters. A step that lost the
    // terminator or read past it would then show a tail of z in the log or in WorkPath, where zero
    // bytes would have hidden it.
    memset(WorkPath + tooLong.size() + 1, 'z', sizeof WorkPath - tooLong.size() - 1);
    EXPECT_EQ(ModuleOutcome::Failed, PlaceModule());
    EXPECT_EQ("Failed to place QORVEL4.DLL into folder as \"" + tooLong + "\\Modules\\QORVEL4.DLL\"\r\n   Error 206 reported (\"" +
                  ErrorText(206) + "\")\r\n",
              LogText());
    EXPECT_EQ(tooLong, WorkPath);
    EXPECT_EQ(SlotOutcomeKind::Abandoned, Pass.outcome);
    ASSERT_EQ(1u, BoxesAsked.size());
    EXPECT_EQ("Problem! Cannot place QORVEL4.DLL into\rthe FSX\\modules folder! The error reported by windows is:\r\r" +
                  ErrorText(206),
              BoxesAsked[0].text);

    // Module and the short names fit; the longest document names do not: those are reported, the rest written.
    const std::string fits = FolderOf(259 - 26 - 30);
    RemoveTree(base);
    // The folder has 203 characters and "\Modules\QORVEL Documents\" adds 26, which leaves 30 for
    // a name. "QORVEL4 User Guide.pdf" with 22 fits; "Lua Plugins for VRInsight Devices.pdf" with
    // 37 does not. The module's path comes to 223.
    MakeFolder(fits);
    StartPass(0, fits);
    ASSERT_EQ(ModuleOutcome::Written, PlaceModule()) << LogText();
    // Restarted so that the comparison below sees the documents step's lines and not the module's.
    StartInstallLog("%s", "");
    InstallPayloadFiles();
    std::string expected = "\"Modules\\QORVEL Documents\" folder created okay!\r\n" + std::string(DocumentsHeading);
    // The expected text keeps the table's order with successes and failures mixed: a name that
    // does not fit must not stop the ones after it.
    for (const std::string& name : DocumentNames()) {
        std::string path = fits + "\\Modules\\QORVEL Documents\\" + name;
        if (path.size() <= 259) {
            expected += "   Installed \"" + name + "\" okay\r\n";
            EXPECT_TRUE(PayloadBytes(name) == ReadFileText(path)) << path;
        } else {
            expected += "Failed to install \"" + name + "\"\r\n   Error 206 reported (\"" + ErrorText(206) + "\")\r\n";
        }
    }
    EXPECT_EQ(expected, LogText());
    // These two checks guard the test itself. If the names or the folder length changed so that
    // all fitted or none did, the comparison above could still pass without testing the boundary.
    EXPECT_NE(std::string::npos, expected.find("Error 206")) << "the case must reach past the buffer";
    EXPECT_NE(std::string::npos, expected.find("okay")) << "the case must also fit some";
    EXPECT_EQ(fits, WorkPath);
    RemoveTree(base);
}

// The access list entries as (SID text, mask, type, flags).
struct AceSeen {
    std::string sid;
    DWORD mask;
    int type;
    int flags;
    bool operator==(const AceSeen& o) const { return sid == o.sid && mask == o.mask && type == o.type && flags == o.flags; }
};
// A null or unreadable list comes back empty, so the caller's comparison fails and no bad pointer
// is followed. The order of the entries is kept, because the expected lists are compared in order.
static std::vector<AceSeen> Entries(PACL acl)
{
    std::vector<AceSeen> seen;
    ACL_SIZE_INFORMATION info = {};
    if (acl == nullptr || !GetAclInformation(acl, &info, sizeof info, AclSizeInformation))
        return seen;
    for (DWORD i = 0; i < info.AceCount; i++) {
        // A simple access-denied entry has its header, mask and SID at the same places, so this
        // view reads both kinds, and AceType tells them apart.
        ACCESS_ALLOWED_ACE* ace = nullptr;
        if (!GetAce(acl, i, (void**)&ace))
            continue;
        char* text = nullptr;
        ConvertSidToStringSidA((PSID)&ace->SidStart, &text);
        seen.push_back({text ? text : "?", ace->Mask, ace->Header.AceType, ace->Header.AceFlags});
        // ConvertSidToStringSidA allocates the text for its caller to free with LocalFree, which
        // accepts null if the conversion failed.
        LocalFree(text);
    }
    return seen;
}
// Lets a failed check print an entry's fields instead of its raw bytes. The stream is put back to
// decimal at the end, as std::hex would otherwise stay in force for later numbers.
static std::ostream& operator<<(std::ostream& out, const AceSeen& a)
{
    return out << a.sid << " mask " << std::hex << a.mask << " type " << a.type << " flags " << a.flags << std::dec;
}

// The lists are checked in memory, as computed, and the calls on real files only for their result.
// The code file's list also serves as the starting list for the merge, so the merge is tried on
// one that already has a Users entry for reading.
TEST_F(Placement, AccessListsThatTheStepsCompute)
{
    // The code files: their own list, nothing inherited, nobody but SYSTEM and Administrators may write.
    PACL code = nullptr;
    ASSERT_EQ((DWORD)ERROR_SUCCESS, CodeFileAcl(&code));
    // The SIDs are the well-known ones for SYSTEM, Administrators and Users, in that order. Flags
    // of 0 mean that the entries are neither inherited nor passed on.
    std::vector<AceSeen> expected = {{"S-1-5-18", FILE_ALL_ACCESS, ACCESS_ALLOWED_ACE_TYPE, 0},
                                     {"S-1-5-32-544", FILE_ALL_ACCESS, ACCESS_ALLOWED_ACE_TYPE, 0},
                                     {"S-1-5-32-545", FILE_GENERIC_READ | FILE_GENERIC_EXECUTE, ACCESS_ALLOWED_ACE_TYPE, 0}};
    EXPECT_EQ(expected, Entries(code));
    // Repeats the rule in terms of rights, so it still holds if the expected mask above is ever
    // changed: Users may not write, append, delete, or change the list or the owner.
    for (const AceSeen& a : Entries(code)) {
        if (a.sid == "S-1-5-32-545")
            EXPECT_EQ(0u, a.mask & (FILE_WRITE_DATA | FILE_APPEND_DATA | DELETE | WRITE_DAC | WRITE_OWNER)) << a;
    }

    // Modules: the Users group's write access merged into the list it had, inherited below it; once only.
    PACL merged = nullptr;
    ASSERT_EQ((DWORD)ERROR_SUCCESS, MergeUsersWriteAccess(code, &merged));
    std::vector<AceSeen> withUsers = Entries(merged);
    // The write right is expected as an entry of its own beside the read entry. The two inherit
    // flags pass it on to files and folders below Modules.
    AceSeen users = {"S-1-5-32-545", GENERIC_WRITE, ACCESS_ALLOWED_ACE_TYPE, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE};
    EXPECT_NE(withUsers.end(), std::find(withUsers.begin(), withUsers.end(), users)) << ::testing::PrintToString(withUsers);
    EXPECT_NE(withUsers.end(), std::find(withUsers.begin(), withUsers.end(), expected[0])) << "the old entries stay";
    PACL twice = nullptr;
    // Merging into a list that already has the entry must leave exactly one, so repeated
    // installations do not make the list grow.
    ASSERT_EQ((DWORD)ERROR_SUCCESS, MergeUsersWriteAccess(merged, &twice));
    std::vector<AceSeen> again = Entries(twice);
    EXPECT_EQ(1, std::count(again.begin(), again.end(), users)) << ::testing::PrintToString(again);
    LocalFree(twice);
    LocalFree(merged);
    LocalFree(code);

    // The calls on the prefix's real files succeed (Wine keeps no lists on disk to read back).
    const std::string folder = "C:\\Sims\\acl";
    MakeFolder(folder + "\\Modules");
    WriteFileText(folder + "\\Modules\\QORVEL4.DLL", "x");
    // CreateFileA opens a folder only with FILE_FLAG_BACKUP_SEMANTICS. READ_CONTROL is needed to
    // read the present list and WRITE_DAC to store the merged one.
    HANDLE modules = CreateFileA((folder + "\\Modules").c_str(), FILE_LIST_DIRECTORY | READ_CONTROL | WRITE_DAC,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, modules) << GetLastError();
    EXPECT_EQ((DWORD)ERROR_SUCCESS, GrantUsersWriteAccess(modules));
    CloseHandle(modules);
    // A folder held without the right to read its list keeps its rights.
    modules = CreateFileA((folder + "\\Modules").c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, modules) << GetLastError();
    // The list cannot be read through this handle, so there is nothing to merge into. The step
    // must report an error here; writing a new list without the old entries would take rights away
    // from others.
    EXPECT_NE((DWORD)ERROR_SUCCESS, GrantUsersWriteAccess(modules));
    CloseHandle(modules);
    ASSERT_TRUE(CopyText(WorkPath, sizeof WorkPath, folder.c_str()));
    // This one finds Modules through WorkPath and has to cut the path back afterwards, as the
    // steps that follow in a pass start from it.
    GrantModulesFolderAccess();
    EXPECT_EQ(folder, WorkPath);
    EXPECT_EQ("x", ReadFileText(folder + "\\Modules\\QORVEL4.DLL"));
}

// An interface DLL that a running simulator keeps from being replaced (it holds it without write
// or delete sharing) stays only when no user could have written it: one that Users may change is
// named as such, and goes when it can.
TEST_F(Placement, AnInterfaceDllThatCannotBeReplacedStaysOnlyWhenTrusted)
{
    const std::string folder = "C:\\Sims\\kept";
    const std::string dll = folder + "\\Modules\\SimConnectP3D3.dll";
    for (bool anyUserMayWrite : {false, true}) {
        SCOPED_TRACE(anyUserMayWrite ? "any user may write it" : "an administrator's file");
        RemoveTree(folder);
        MakeFolder(folder + "\\Modules");
        WriteFileText(dll, "someone's interface");
        if (anyUserMayWrite) {
            // Wine derives a file's access list from its Unix mode, so mode 666 makes the file
            // appear writable by any user. The program runs on its own, and the pause gives it
            // time to finish before the step looks at the file.
            ASSERT_TRUE(StartUnixProgram("Z:\\bin\\chmod 666 \"" + UnixPathOf(dll) + "\""));
            Sleep(200);
        }
        // Sharing only reads makes any attempt to open the file for writing or deleting fail with
        // error 32, a sharing violation, as long as this handle is open.
        HANDLE loaded = CreateFileA(dll.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, loaded) << GetLastError();
        StartPass(4, folder);
        InterfaceGeneration = 3;
        BoxesAsked.clear();
        // The result is kept and the handle closed before anything is checked, so the hold covers
        // just the step under test.
        bool placed = PlaceInterfaceDll();
        CloseHandle(loaded);
        std::string log = LogText();
        EXPECT_NE(std::string::npos, log.find("Failed to install \"SimConnectP3D3.dll\"\r\n")) << log;
        std::string named = "... The \"" + dll + "\" left there could have been written by any user, and could not be "
                            "removed: error 32 ";
        // Both variants log the failed installation; only the file that any user may write also
        // gets this line, with its path and the error that kept it from being removed.
        EXPECT_EQ(anyUserMayWrite, log.find(named) != std::string::npos) << log;
        EXPECT_EQ("someone's interface", ReadFileText(dll));
        // Such a file that stays ends the pass with its box before anyone is activated; an
        // administrator's own file is left to load as it did.
        EXPECT_EQ(!anyUserMayWrite, placed);
        EXPECT_EQ(anyUserMayWrite ? SlotOutcomeKind::Abandoned : SlotOutcomeKind::Clean, Pass.outcome);
        ASSERT_EQ(anyUserMayWrite ? 1u : 0u, BoxesAsked.size());
        if (anyUserMayWrite) {
            EXPECT_EQ("Problem! Cannot place SimConnectP3D3.dll into\rthe Prepar3D v3\\modules folder, and the file of "
                      "that name there\rcould have been written by any user. The error reported by windows is:\r\r" +
                          ErrorText(ERROR_SHARING_VIOLATION) +
                          "\r\rQORVEL4 has not been activated for anyone. Please close Prepar3D v3\r(and any program "
                          "that may use the file)\rand run this installer again.",
                      BoxesAsked[0].text);
            EXPECT_EQ((UINT)(MB_OK | MB_ICONERROR), BoxesAsked[0].type);
        }
    }
    InterfaceGeneration = 0;
}

// One read-only file is given extra names where the installer writes documents and its log.
// Writing through such a name would change the file behind it, and replacing the name would first
// mean clearing the read-only mark, which all the names share.
TEST_F(Placement, APlantedLinkUnderADocumentOrTheLogLeavesItsTargetAlone)
{
    const std::string folder = "C:\\Sims\\links";
    MakeFolder(folder + "\\Modules\\QORVEL Documents");
    const std::string victim = "C:\\Sims\\victim.txt";
    WriteFileText(victim, "precious");
    SetFileAttributesA(victim.c_str(), FILE_ATTRIBUTE_READONLY);
    for (const std::string& name : {std::string("Modules\\QORVEL Documents\\Lua License.pdf"),
                                    std::string("Modules\\Lua License.pdf"), std::string("Modules\\QORVEL4 Install.log")})
        ASSERT_TRUE(CreateHardLinkA((folder + "\\" + name).c_str(), victim.c_str(), nullptr)) << name << " " << GetLastError();
    StartPass(0, folder);
    InstallPayloadFiles();
    // WriteLogFiles finds its folders through the slot table and not through WorkPath, so slot 0
    // is filled in by hand. PathLength leaves out the trailing backslash that InstallPath carries,
    // and bit 0 of FoundMask stands for slot 0.
    Slots[0].PathLength = (int)folder.size();
    CopyText(Slots[0].InstallPath, sizeof Slots[0].InstallPath, (folder + "\\").c_str());
    FoundMask = 1;
    Slots[0].Accepted = true;  // as the pass's check did
    Slots[0].Root = WorkRoot;
    WriteLogFiles(0);

    // The file is read-only: none of its names goes, as that would mean clearing its mark, and
    // nothing is written through them; the row says so.
    EXPECT_EQ((DWORD)FILE_ATTRIBUTE_READONLY, GetFileAttributesA(victim.c_str()) & FILE_ATTRIBUTE_READONLY);
    // The file's own name and the three links make four, so none of them was deleted or replaced.
    EXPECT_EQ(4u, FileLinkCount(victim.c_str()));
    SetFileAttributesA(victim.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ("precious", ReadFileText(victim));
    // The line names the link directly in Modules, so the documents step deals with that place
    // too, besides the QORVEL Documents folder, and counts the document as failed when it may not
    // touch it.
    EXPECT_NE(std::string::npos, LogText().find("... \"" + folder + "\\Modules\\Lua License.pdf\" has more than one name "
                                                "(a hard link): left alone\r\nFailed to install \"Lua License.pdf\"\r\n"))
        << LogText();
}

// --- Whole runs ------------------------------------------------------------------------------

class PlacementRun : public RunTest {
protected:
    void SetUp() override
    {
        RunTest::SetUp();
        // Who gets activated depends on which users have run a simulator, so traces left by other
        // tests would add lines to the scan. They are cleared before and after each run.
        ForgetSimulatorUsers();
    }
    void TearDown() override
    {
        ForgetSimulatorUsers();
        RunTest::TearDown();
    }

    // The current user's folder under UsersRoot, as the scan names it.
    static std::string CurrentUserFolder()
    {
        std::string appData = CurrentAppData();
        EXPECT_EQ(0u, appData.find(UsersRoot)) << appData;
        size_t from = strlen(UsersRoot);
        return appData.substr(from, appData.find('\\', from) - from);
    }

    // What the log holds for a pass after its header, up to the next separator.
    static std::string PassBlock(const std::string& log, int slot)
    {
        return LogAfter(log, std::string("\r\nINSTALLATION FOR ") + SimulatorCatalogue[slot].DisplayName + ":\r\n");
    }

    // The activation of a user who ran the slot's simulator and had no DLL.XML yet, and its file.
    static std::string FirstActivationLines(int slot)
    {
        return ScanLines(slot, {{CurrentUserFolder(), CreatedNoSimConnectLines}});
    }
    // What a DLL.XML made from nothing holds: header, one entry and the document's end.
    static std::string NewDllXml() { return std::string(DllXmlHeader) + DllXmlPlainEntry + DllXmlDocumentEnd; }
    static std::string UsersDllXml(int slot) { return SimulatorUserFolder(CurrentAppData(), slot) + "\\DLL.XML"; }
};

// Runs the whole installer over several simulators and compares each pass's complete log block, so
// the order of the steps is checked too: version checks, module, interface, activation, documents.
// Every folder starts with an old second-generation interface, to show that a pass clears only its
// own folder.
TEST_F(PlacementRun, EachPrepar3DPassGetsTheInterfaceOfItsOwnExecutablesGeneration)
{
    struct Sim {
        int slot;
        const char* folder;
        WORD version[4];
        const char* versionText;
        const char* interfaceDll;  // null: none for this generation
    };
    struct Case {
        const char* what;
        std::vector<Sim> sims;
    } cases[] = {
        {"Prepar3D v2 then v3",
         {{3, "C:\\Sims\\P3D2", {2, 5, 12946, 0}, "2.5.12946.0", "SimConnectP3D2.dll"},
          {4, "C:\\Sims\\P3D3", {3, 2, 10, 16769}, "3.2.10.16769", "SimConnectP3D3.dll"}}},
        // Each generation differs from the one before it, down as well as up, whatever the slot.
        {"generations 1, 3, 0",
         {{2, "C:\\Sims\\P3D1", {1, 4, 4747, 0}, "1.4.4747.0", "SimConnectP3D.dll"},
          {3, "C:\\Sims\\P3D2", {3, 2, 10, 16769}, "3.2.10.16769", "SimConnectP3D3.dll"},
          {4, "C:\\Sims\\P3D3", {1, 0, 677, 0}, "1.0.677.0", nullptr}}},
    };
    const char* interfaces[] = {"SimConnectP3D.dll", "SimConnectP3D2.dll", "SimConnectP3D3.dll"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartAnotherCase(7);
        RemoveTree("C:\\Sims");
        for (const Sim& s : c.sims) {
            MakeRunnableSimulator(s.slot, s.folder);
            // Comes after MakeRunnableSimulator, so that the executable with the case's version is
            // the one the run finds.
            ASSERT_TRUE(WriteSimulatorExe(s.folder, s.slot, s.version[0], s.version[1], s.version[2], s.version[3]));
            RanSimulator(CurrentAppData(), s.slot);
            // An earlier installation's second-generation interface.
            WriteFileText(std::string(s.folder) + "\\Modules\\SimConnectP3D2.dll", "old");
        }

        InstallRun();

        std::string log = LogText();
        std::vector<std::string> summaries;
        for (const Sim& s : c.sims) {
            std::string name = SimulatorCatalogue[s.slot].DisplayName;
            SCOPED_TRACE(name);
            std::string folder = s.folder;
            std::string expected = "SetupPath=\"" + folder + "\\\"\r\nChecking version of the " + name + " EXE:\r\n... Version " +
                                   s.versionText + "  (Need at least 1.0.677.0)\r\nChecking compatibility with installed SimConnect:\r\n";
            // In these cases the SimConnect build line belongs to slot 2 whatever the generation;
            // the other slots go straight from the heading to the module check.
            if (s.slot == 2)
                expected += "    Found SimConnect build 61259 (Acc/SP2 Oct07)\r\n";
            expected += "Checking if there's already a version of QORVEL4 installed in:\r\n       " + folder +
                        "\\Modules\\QORVEL4.DLL\r\n... No previous valid version found.\r\n" + name +
                        " Modules folder already exists.\r\nOkay -- installed QORVEL4 into \"" + folder + "\\Modules\\QORVEL4.DLL\"\r\n";
            // The interface is code, placed before anyone is activated.
            if (s.interfaceDll)
                expected += std::string(InterfaceHeading) + "   Installed \"" + s.interfaceDll + "\" okay\r\n";
            expected += FirstActivationLines(s.slot) + "\"Modules\\QORVEL Documents\" folder created okay!\r\n";
            expected += DocumentLines();
            EXPECT_EQ(expected, PassBlock(log, s.slot));

            for (const char* dll : interfaces) {
                std::string path = folder + "\\Modules\\" + dll;
                if (s.interfaceDll != nullptr && std::string(dll) == s.interfaceDll) {
                    EXPECT_EQ("", FixedTimeProblem(path));
                    EXPECT_TRUE(PayloadBytes(dll) == ReadFileText(path)) << path;
                } else if (std::string(dll) == "SimConnectP3D2.dll") {
                    // Only a third-generation pass takes it away, and only from its own Modules.
                    bool third = s.interfaceDll != nullptr && std::string(s.interfaceDll) == "SimConnectP3D3.dll";
                    EXPECT_EQ(third ? "<no file " + path + ">" : "old", ReadFileText(path));
                } else {
                    EXPECT_FALSE(FileExists(path)) << path;
                }
            }
            EXPECT_TRUE(PayloadBytes("QORVEL4.DLL") == ReadFileText(folder + "\\Modules\\QORVEL4.DLL"));
            EXPECT_EQ(NewDllXml(), ReadFileText(UsersDllXml(s.slot)));
            summaries.push_back(SummaryText(s.slot, true));
        }
        std::vector<std::string> shown;
        for (const BoxAsked& box : BoxesAsked)
            shown.push_back(box.text);
        // Comparing the whole list of boxes with the summaries in pass order also catches an extra
        // box, one left out or a wrong order.
        EXPECT_EQ(summaries, shown);
        EXPECT_EQ(0, ExitStatus);
    }
}

// Shows that keeping a later module skips only the writing of the module: the pass goes on to
// activation and documents, and the next simulator is installed as usual.
TEST_F(PlacementRun, AKeptLaterModuleIsStillActivatedAndGetsItsDocumentsButNoSummary)
{
    // FSX holds a later module; Prepar3D v3, after it in the same run, is installed afresh.
    const std::string fsx = "C:\\Sims\\FSX";
    MakeRunnableSimulator(0, fsx);
    MakeRunnableSimulator(4, "C:\\Sims\\P3D3");
    RanSimulator(CurrentAppData(), 0);
    RanSimulator(CurrentAppData(), 4);
    const std::string module = fsx + "\\Modules\\QORVEL4.DLL";
    // 4.96 reads as 0x49600000, above the payload's 0x49500000. The bytes are taken right after
    // this, so that any write to the module during the run shows.
    ASSERT_TRUE(WriteVersionedPe(module, ModuleVersion("4.96")));
    std::string before = ReadFileText(module);

    InstallRun();

    std::string log = LogText();
    // The access-rights step leaves no line in the log, so the expected text cannot show whether
    // it was due. This check at least makes sure that the run took the system for one where it
    // applies.
    EXPECT_TRUE(VistaOrLater) << "the access-rights step runs only on Vista and later";
    // The module step keeps it; activation, the (silent) access rights and the documents follow.
    EXPECT_EQ("SetupPath=\"" + fsx + "\\\"\r\n" + WorkingCheckLines(0) +
                  "Checking if there's already a version of QORVEL4 installed in:\r\n       " + module +
                  "\r\n... Version 4.960 found.\r\nInstalled version is later: it is not overwritten.\r\n" +
                  FirstActivationLines(0) + "\"Modules\\QORVEL Documents\" folder created okay!\r\n" + DocumentLines(),
              PassBlock(log, 0));
    EXPECT_TRUE(before == ReadFileText(module)) << "the later module was overwritten";
    EXPECT_EQ(NewDllXml(), ReadFileText(UsersDllXml(0)));
    for (const std::string& name : DocumentNames()) {
        std::string path = fsx + "\\Modules\\QORVEL Documents\\" + name;
        EXPECT_EQ("", FixedTimeProblem(path));
        EXPECT_TRUE(PayloadBytes(name) == ReadFileText(path)) << path;
    }
    // The "later version kept" box for FSX and a summary only for Prepar3D v3, whose box sets the exit code last.
    ASSERT_EQ(2u, BoxesAsked.size());
    EXPECT_EQ("Your current version of QORVEL is later!\rIt has not been overwritten", BoxesAsked[0].text);
    EXPECT_EQ((UINT)(MB_OK | MB_ICONINFORMATION), BoxesAsked[0].type);
    EXPECT_EQ(SummaryText(4, true), BoxesAsked[1].text);
    // The box for the kept module sets 5, and the clean summary of the later pass then replaces it
    // with 0, so the last pass to set the code decides it.
    EXPECT_EQ(0, ExitStatus);
    EXPECT_NE(std::string::npos, log.find("\r\nAll installer tasks completed.\r\n"));
    // The file in the first simulator's folder holds the log of the whole run, with the second
    // pass and the closing line, so it can only be written after the last pass.
    EXPECT_EQ(log, ReadFileText(fsx + "\\Modules\\QORVEL4 Install.log"));
}
