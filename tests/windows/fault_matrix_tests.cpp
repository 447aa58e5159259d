// The fault matrix: each file a run writes or edits, under each fault it can meet, in whole runs with
// two simulators and two users, so every row also shows that the other slot and the other user are done
// and that no file that was not to change has changed.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "activation/dll_xml_text.h"
#include "activation/simconnect_xml_text.h"
#include "activation_bench.h"
#include "bench.h"
#include "placement_bench.h"
#include "run/install_run.h"
#include "run/uninstall_run.h"
#include "run_fixture.h"
#include "shell/install_log.h"
#include "shell/log_files.h"
#include "shell/switches.h"
#include "shell/window.h"
#include "uninstall_bench.h"
#include "uidrive.h"

namespace {

const std::string Created = std::string(DllXmlHeader) + DllXmlPlainEntry + DllXmlDocumentEnd;

// Where the simulators of a row live: both on the usual drive, or the faulted one on the full disk
// (no byte left) or on the disk out of names (no file or folder can be made).
// UserFull: the simulators are on the usual drive, and a third user's FSX folder is a full disk
// (tests/windows/small-disk-run mounts it and names that user's AppData in QORVEL_SMALL_DISK).
enum class Disk { Usual, Full, OutOfNames, UserFull };

// What one row sets up and what it leaves to compare.
struct Scene {
    int faulted;            // the slot that meets the fault: 0 (FSX) or 4 (Prepar3D v3)
    std::string folder[5];  // simulator folders by slot
    std::string anna, bert; // AppData paths of the two users who ran both simulators
    std::string small;      // AppData path of the user whose FSX folder is a full disk (UserFull rows)
    std::string victim;     // a file elsewhere that a planted link points to
    std::string elsewhere;  // a folder elsewhere that a planted folder link points to
    std::vector<std::string> elsewhereListing;  // what it held before the run
    std::map<std::string, std::string> kept;  // files that must come out byte for byte as they went in
    std::vector<std::unique_ptr<HeldFile>> held;
    DWORD namesError = 0;  // what Windows says when the disk out of names is asked for a folder
    // What the run left: its log, the boxes it showed, its exit status, and whether the installer
    // window was still on the screen after the Save-As.
    std::string log;
    std::vector<std::string> boxes;
    int exitStatus = 0;
    bool windowShown = false;
    bool savedOnLastBox = false;  // the shipped exe's user saves while its last box is up
    std::string installerFolder;  // where the run's installer is: this program's folder, or the exe's

    std::string Beside(const char* name) const { return installerFolder + "\\" + name; }

    // The log as the window held it when the user saved: before the run's closing lines, when the
    // user saved on the last box.
    std::string LogAtSave() const { return savedOnLastBox ? log.substr(0, log.rfind(Separator)) : log; }

    std::string Modules(int slot) const { return folder[slot] + "\\Modules"; }
    std::string Documents(int slot) const { return Modules(slot) + "\\QORVEL Documents"; }
    std::string UserFile(const std::string& appData, const char* name) const
    {
        return SimulatorUserFolder(appData, faulted) + "\\" + name;
    }
    void Keep(const std::string& path) { kept[path] = ReadFileText(path); }
    // Takes the faulted slot's Modules folder away, with the file kept in it.
    void NoModules()
    {
        kept.erase(Modules(faulted) + "\\Other addon.dll");
        RemoveTree(Modules(faulted));
    }
    void Hold(const std::string& path)
    {
        held.push_back(std::unique_ptr<HeldFile>(new HeldFile(path)));
        ASSERT_TRUE(held.back()->held) << path;
    }
    // A file the user had, held open by another program through the run: it must keep its bytes.
    void HoldExisting(const std::string& path, const std::string& text)
    {
        WriteFileText(path, text);
        Keep(path);
        Hold(path);
    }
    // The folder elsewhere, holding files of these names that must keep their bytes.
    void MakeElsewhere(const std::vector<std::string>& names)
    {
        MakeFolder(elsewhere);
        for (const std::string& name : names) {
            WriteFileText(elsewhere + "\\" + name, "someone else's " + name);
            Keep(elsewhere + "\\" + name);
        }
        elsewhereListing = FolderListing(elsewhere);
    }
    // The victim file, holding text, for a file link to point to.
    void MakeVictim(const std::string& text)
    {
        WriteFileText(victim, text);
        Keep(victim);
    }
    // A name planted as a second link to victim, which must keep its bytes.
    void PlantLink(const std::string& path)
    {
        WriteFileText(victim, "a file elsewhere that the installer must leave alone");
        Keep(victim);
        ASSERT_TRUE(CreateHardLinkA(path.c_str(), victim.c_str(), nullptr)) << path << ": " << GetLastError();
    }
};

struct Row {
    const char* file;
    const char* fault;
    Disk disk;
    int faulted;
    void (*arrange)(Scene&);
    // The lines the faulted pass holds, in this order with nothing between them.
    std::string (*lines)(const Scene&);
    // The boxes of the whole run, in order; the exit status they leave (a summary keeps an earlier error).
    std::vector<std::string> (*boxes)(const Scene&);
    int exitStatus;
    bool userActivated;  // bert, whose files have no fault, has the module in the faulted slot's DLL.XML
    void (*after)(Scene&);  // SaveAs for the rows where the user saves the log after the run, or null
    void (*check)(const Scene&);  // further checks (may be null)
    // The rows run under strace: "NAME:N:ERRNO", the N-th call NAME on the faulted slot's module or
    // its new file made to fail (the disk's own error, which no bench can bring about).
    const char* injected = nullptr;
};

std::string Failed(const std::string& target, DWORD error)
{
    return "Failed to install \"" + target + "\"\r\n   Error " + std::to_string(error) + " reported (\"" +
           ErrorText(error) + "\")\r\n";
}

std::string ModuleFailedLines(const Scene& s, DWORD error)
{
    return std::string(ShownNames[s.faulted]) + " Modules folder already exists.\r\nFailed to place QORVEL4.DLL into folder as \"" +
           s.Modules(s.faulted) + "\\QORVEL4.DLL\"\r\n   Error " + std::to_string(error) + " reported (\"" + ErrorText(error) +
           "\")\r\n";
}

void NoNewModuleFile(const Scene& s)
{
    EXPECT_FALSE(FileExists(s.Modules(s.faulted) + "\\QORVEL4.DLL.qv-new")) << "the module's new file stayed";
}

std::string ModuleBox(const Scene& s, DWORD error, const char* hint = "")
{
    return std::string("Problem! Cannot place QORVEL4.DLL into\rthe ") + ShownNames[s.faulted] +
           "\\modules folder! The error reported by windows is:\r\r" + ErrorText(error) + hint;
}

// The documents block with one document's line replaced.
std::string DocumentsWith(const std::string& name, const std::string& line)
{
    std::string lines = DocumentLines();
    std::string okay = "   Installed \"" + name + "\" okay\r\n";
    lines.replace(lines.find(okay), okay.size(), line);
    return lines;
}

// The activation of the faulted slot where anna's editors logged annaLines and bert was done.
std::string ScanWithAnna(const Scene& s, const std::string& annaLines)
{
    return ScanLines(s.faulted, {{"qv-anna", annaLines}, {"qv-bert", CreatedNoSimConnectLines}});
}

std::vector<std::string> BothSummaries(const Scene&)
{
    return {SummaryText(0, true), SummaryText(4, true)};
}

// FSX's documents were not placed: its box does not point to a User Guide that is not there.
std::vector<std::string> SummariesWithoutFsxGuide(const Scene&)
{
    return {SummaryText(0, true, false), SummaryText(4, true)};
}

std::string CleanPass(const Scene& s)
{
    return CheckedAndPlacedLines(s.faulted, s.folder[s.faulted]) + ScanWithAnna(s, CreatedNoSimConnectLines) +
           FirstPayloadLines(s.faulted);
}

// The user saves the log as saved.log in the FSX folder from the installer's window.
void SaveAs(Scene& s)
{
    ASSERT_TRUE(OpenInstallerWindow(GetModuleHandleA(nullptr), SW_SHOW));
    SaveAnswers = {{true, s.folder[0] + "\\saved.log"}};
    SaveLogAs();
    s.windowShown = IsWindowVisible(InstallerWindow) != FALSE;
    CloseTestWindow();
}

const char OldHistory[] = "an older history the user keeps";

// What Wine reports for a flush the disk failed with an I/O error: a device not ready.
const DWORD FlushError = ERROR_NOT_READY;

// Rows that run as any user. Pairs left out, and why:
// - read-only (every file): root's Wine ignores permissions; those rows run unprivileged below.
// - a folder "in use" or "hard-linked" (Documents, Modules): folders have no links, and an open folder
//   does not stop files being made in it.
// - missing folder for the module: that is the Modules row; the Documents folder missing: every clean
//   pass of every row makes it, and its exact lines are compared.
// - the log files on a disk out of names: ShortWrites covers that step by step.
// - DLL.XML and SimConnect.XML on a full disk: those rows need a user whose folder is a mounted small
//   disk, so they are SmallDiskRows, run through tests/windows/small-disk-run.
// - missing folder for a user's DLL.XML or SimConnect.XML: without its folder the user never ran the
//   simulator, which the profile scan reports as such (ActivationRun).
// - the interface DLL in a missing folder: it goes into Modules, made by the module step before it.
// - the log files and the Save-As file in a missing folder: a slot's Modules is there by then, and
//   the dialog refuses a folder that does not exist; the unprivileged Save-As row checks the write.
const Row Rows[] = {
    {"module", "in use", Disk::Usual, 0,
     [](Scene& s) {
         ASSERT_TRUE(WriteVersionedPe(s.Modules(0) + "\\QORVEL4.DLL", ModuleVersion("4.94")));
         s.Keep(s.Modules(0) + "\\QORVEL4.DLL");
         s.Hold(s.Modules(0) + "\\QORVEL4.DLL");
     },
     [](const Scene& s) { return ModuleFailedLines(s, ERROR_SHARING_VIOLATION); },
     [](const Scene& s) -> std::vector<std::string> { return {ModuleBox(s, ERROR_SHARING_VIOLATION), SummaryText(4, true)}; },
     6, false, nullptr, nullptr},
    {"module", "full disk", Disk::Full, 0, [](Scene&) {},
     [](const Scene& s) { return ModuleFailedLines(s, ERROR_DISK_FULL); },
     [](const Scene& s) -> std::vector<std::string> { return {ModuleBox(s, ERROR_DISK_FULL), SummaryText(4, true)}; }, 6,
     false, nullptr,
     // The log in that Modules folder is the log file on a full disk: none of it stays there, not
     // even its new file, and the walk goes on to the next folder.
     [](const Scene& s) {
         EXPECT_EQ((std::vector<std::string>{"Other addon.dll"}), FolderListing(s.Modules(0)))
             << "a partial module or log stayed behind";
         EXPECT_EQ(s.log, ReadFileText(s.Modules(4) + "\\QORVEL4 Install.log"));
     }},
    {"module", "hard-linked", Disk::Usual, 0, [](Scene& s) { s.PlantLink(s.Modules(0) + "\\QORVEL4.DLL"); }, CleanPass,
     BothSummaries, 0, true, nullptr,
     [](const Scene& s) { EXPECT_TRUE(PayloadBytes("QORVEL4.DLL") == ReadFileText(s.Modules(0) + "\\QORVEL4.DLL")); }},
    // A program looking at the module, sharing it for deleting too, does not stop the new file being
    // made and written; Windows then refuses to put it in the place of a file that is open.
    {"module", "open in another program that shares it (its new file cannot take the name)", Disk::Usual, 0,
     [](Scene& s) {
         ASSERT_TRUE(WriteVersionedPe(s.Modules(0) + "\\QORVEL4.DLL", ModuleVersion("4.94")));
         s.Keep(s.Modules(0) + "\\QORVEL4.DLL");
         s.held.push_back(std::unique_ptr<HeldFile>(new HeldFile(s.Modules(0) + "\\QORVEL4.DLL", true)));
         ASSERT_TRUE(s.held.back()->held);
     },
     [](const Scene& s) { return "... Version 4.940 found.\r\n" + ModuleFailedLines(s, ERROR_ACCESS_DENIED); },
     [](const Scene& s) -> std::vector<std::string> { return {ModuleBox(s, ERROR_ACCESS_DENIED), SummaryText(4, true)}; },
     6, false, nullptr, NoNewModuleFile},
    {"Modules", "missing folder", Disk::Usual, 0, [](Scene& s) { s.NoModules(); },
     [](const Scene& s) {
         return "FSX Modules folder created okay!\r\nOkay -- installed QORVEL4 into \"" + s.Modules(0) + "\\QORVEL4.DLL\"\r\n" +
                ScanWithAnna(s, CreatedNoSimConnectLines) + FirstPayloadLines(0);
     },
     BothSummaries, 0, true, nullptr, nullptr},
    // Modules cannot be made: the module cannot be placed in it, and the slot is given up.
    {"Modules", "disk out of names", Disk::OutOfNames, 0, [](Scene& s) { s.NoModules(); },
     [](const Scene& s) {
         return "Error " + std::to_string(s.namesError) + " reported creating Modules folder: \"" + ErrorText(s.namesError) +
                "\"\r\nFailed to place QORVEL4.DLL into folder as \"" + s.Modules(0) + "\\QORVEL4.DLL\"\r\n   Error " +
                std::to_string(ERROR_PATH_NOT_FOUND) + " reported (\"" + ErrorText(ERROR_PATH_NOT_FOUND) + "\")\r\n";
     },
     [](const Scene& s) -> std::vector<std::string> { return {ModuleBox(s, ERROR_PATH_NOT_FOUND), SummaryText(4, true)}; },
     6, false, nullptr, nullptr},
    // The Documents folder cannot be made: the documents go into Modules itself, where no new file
    // can be made either. A later module is kept, so nothing else needed a name.
    {"Documents folder", "disk out of names", Disk::OutOfNames, 0,
     [](Scene& s) {
         ASSERT_TRUE(WriteVersionedPe(s.Modules(0) + "\\QORVEL4.DLL", ModuleVersion("4.96")));
         s.Keep(s.Modules(0) + "\\QORVEL4.DLL");
     },
     [](const Scene& s) {
         std::string lines = "... Version 4.960 found.\r\nInstalled version is later: it is not overwritten.\r\n" +
                             ScanWithAnna(s, CreatedNoSimConnectLines) + "Error " + std::to_string(s.namesError) +
                             " reported creating \"Modules\\QORVEL Documents\" folder: \"" + ErrorText(s.namesError) +
                             "\"\r\n" + DocumentsHeading;
         for (const std::string& name : DocumentNames())
             lines += Failed(name, s.namesError);
         return lines;
     },
     [](const Scene&) -> std::vector<std::string> {
         return {"Your current version of QORVEL is later!\rIt has not been overwritten", SummaryText(4, true)};
     },
     0, true, nullptr, [](const Scene& s) { EXPECT_FALSE(FileExists(s.Documents(0))); }},
    // The module's new file needs a name of its own, which a disk out of names has not: the older
    // module stays byte for byte, and the slot is given up.
    {"module", "disk out of names (its new file cannot be made)", Disk::OutOfNames, 0,
     [](Scene& s) {
         ASSERT_TRUE(WriteVersionedPe(s.Modules(0) + "\\QORVEL4.DLL", ModuleVersion("4.94")));
         s.Keep(s.Modules(0) + "\\QORVEL4.DLL");
     },
     [](const Scene& s) { return "... Version 4.940 found.\r\n" + ModuleFailedLines(s, s.namesError); },
     [](const Scene& s) -> std::vector<std::string> { return {ModuleBox(s, s.namesError), SummaryText(4, true)}; }, 6,
     false, nullptr,
     NoNewModuleFile},
    // A file where the Documents folder belongs is not the folder: the documents go into Modules as
    // when the folder cannot be made, and the file stays as it was.
    {"Documents folder", "a file in its place", Disk::Usual, 0,
     [](Scene& s) {
         WriteFileText(s.Documents(0), "a file of another product, named like the folder");
         s.Keep(s.Documents(0));
     },
     [](const Scene&) {
         return "Error " + std::to_string(ERROR_ALREADY_EXISTS) + " reported creating \"Modules\\QORVEL Documents\" folder: \"" +
                ErrorText(ERROR_ALREADY_EXISTS) + "\"\r\n" + DocumentLines();
     },
     BothSummaries, 0, true, nullptr,
     [](const Scene& s) {
         for (const std::string& name : DocumentNames())
             EXPECT_TRUE(PayloadBytes(name) == ReadFileText(s.Modules(0) + "\\" + name)) << name;
     }},
    {"interface DLL", "in use", Disk::Usual, 4,
     [](Scene& s) {
         std::string dll = s.Modules(4) + "\\SimConnectP3D3.dll";
         s.HoldExisting(dll, "an older interface");
     },
     [](const Scene& s) {
         return std::string(InterfaceHeading) + Failed("SimConnectP3D3.dll", ERROR_SHARING_VIOLATION) +
                ScanWithAnna(s, CreatedNoSimConnectLines) + FirstPayloadLines(4);
     },
     BothSummaries, 0, true, nullptr, nullptr},
    {"interface DLL", "hard-linked", Disk::Usual, 4,
     [](Scene& s) { s.PlantLink(s.Modules(4) + "\\SimConnectP3D3.dll"); }, CleanPass, BothSummaries, 0, true, nullptr,
     [](const Scene& s) {
         EXPECT_TRUE(PayloadBytes("SimConnectP3D3.dll") == ReadFileText(s.Modules(4) + "\\SimConnectP3D3.dll"));
     }},
    // A later module is kept, so nothing else has been written when the interface and the documents
    // meet the full disk: this row is the interface DLL's and every document's.
    {"interface DLL and documents", "full disk", Disk::Full, 4,
     [](Scene& s) {
         ASSERT_TRUE(WriteVersionedPe(s.Modules(4) + "\\QORVEL4.DLL", ModuleVersion("4.96")));
         s.Keep(s.Modules(4) + "\\QORVEL4.DLL");
     },
     [](const Scene& s) {
         std::string lines = std::string(InterfaceHeading) + Failed("SimConnectP3D3.dll", ERROR_DISK_FULL) +
                             ScanWithAnna(s, CreatedNoSimConnectLines) +
                             "\"Modules\\QORVEL Documents\" folder created okay!\r\n" + DocumentsHeading;
         for (const std::string& name : DocumentNames())
             lines += Failed(name, ERROR_DISK_FULL);
         return lines;
     },
     [](const Scene&) -> std::vector<std::string> {
         return {SummaryText(0, true), "Your current version of QORVEL is later!\rIt has not been overwritten"};
     },
     5, true, nullptr,
     [](const Scene& s) {
         EXPECT_FALSE(FileExists(s.Modules(4) + "\\SimConnectP3D3.dll")) << "a partial interface DLL stayed behind";
     }},
    {"document", "in use", Disk::Usual, 0,
     [](Scene& s) {
         MakeFolder(s.Documents(0));
         s.HoldExisting(s.Documents(0) + "\\QORVEL4 History.pdf", OldHistory);
     },
     [](const Scene&) {
         return "\"Modules\\QORVEL Documents\" folder already exists.\r\n" +
                DocumentsWith("QORVEL4 History.pdf", Failed("QORVEL4 History.pdf", ERROR_SHARING_VIOLATION));
     },
     BothSummaries, 0, true, nullptr, nullptr},
    {"document", "hard-linked", Disk::Usual, 0,
     [](Scene& s) {
         MakeFolder(s.Documents(0));
         s.PlantLink(s.Documents(0) + "\\QORVEL4 History.pdf");
     },
     [](const Scene&) { return "\"Modules\\QORVEL Documents\" folder already exists.\r\n" + DocumentLines(); },
     BothSummaries, 0, true, nullptr, nullptr},
    {"DLL.XML", "in use", Disk::Usual, 0,
     [](Scene& s) {
         s.HoldExisting(s.UserFile(s.anna, "DLL.XML"), "<SimBase.Document></SimBase.Document>");
     },
     [](const Scene& s) {
         return ScanWithAnna(s, "... Couldn't open or create the DLL.XML file! error 32 " + ErrorText(ERROR_SHARING_VIOLATION) +
                                    "\r\nNow checking for a SimConnect.XML file ...\r\n"
                                "... No SimConnect.XML file found. This is okay.\r\n");
     },
     BothSummaries, 0, true, nullptr, nullptr},
    {"DLL.XML", "hard-linked", Disk::Usual, 0, [](Scene& s) { s.PlantLink(s.UserFile(s.anna, "DLL.XML")); },
     [](const Scene& s) {
         return ScanWithAnna(s, "... DLL.XML has more than one name (a hard link), so it is left alone.\r\n"
                                "Now checking for a SimConnect.XML file ...\r\n... No SimConnect.XML file found. This is okay.\r\n");
     },
     BothSummaries, 0, true, nullptr, nullptr},
    // Another program holding the file: it cannot be opened, and the editor says what it says of a
    // file that is not there (debatable wording, but nothing is changed and the run goes on).
    {"SimConnect.XML", "in use", Disk::Usual, 0,
     [](Scene& s) {
         s.HoldExisting(s.UserFile(s.anna, "SimConnect.XML"), "<Scope>global</Scope>");
     },
     [](const Scene& s) {
         return ScanWithAnna(s, CreatedNoSimConnectLines);
     },
     BothSummaries, 0, true, nullptr, nullptr},
    {"SimConnect.XML", "hard-linked", Disk::Usual, 0, [](Scene& s) { s.PlantLink(s.UserFile(s.anna, "SimConnect.XML")); },
     [](const Scene& s) {
         return ScanWithAnna(s, "... No previous DLL.XML found, creating new one (for QORVEL4 only).\r\n"
                                "Now checking for a SimConnect.XML file ...\r\n"
                                "... SimConnect.XML has more than one name (a hard link), so it is left alone.\r\n");
     },
     BothSummaries, 0, true, nullptr, nullptr},
    // The log files: every failure there is silent; the walk moves on to the next simulator's folder.
    {"log in Modules", "in use", Disk::Usual, 0,
     [](Scene& s) {
         s.HoldExisting(s.Modules(0) + "\\QORVEL4 Install.log", "last year's log");
     },
     CleanPass, BothSummaries, 0, true, nullptr,
     [](const Scene& s) {
         EXPECT_EQ(s.log, ReadFileText(s.Modules(4) + "\\QORVEL4 Install.log")) << "the walk did not move on";
         EXPECT_EQ(s.log, ReadFileText(s.Beside("QORVEL4 Install.log")));
     }},
    {"log in Modules", "hard-linked", Disk::Usual, 0, [](Scene& s) { s.PlantLink(s.Modules(0) + "\\QORVEL4 Install.log"); },
     CleanPass, BothSummaries, 0, true, nullptr,
     [](const Scene& s) {
         EXPECT_EQ(s.log, ReadFileText(s.Modules(0) + "\\QORVEL4 Install.log"));
         EXPECT_EQ(s.log, ReadFileText(s.Modules(4) + "\\QORVEL4 Install.log"));
     }},
    {"log beside the installer", "in use", Disk::Usual, 0,
     [](Scene& s) {
         s.HoldExisting(s.Beside("QORVEL4 Install.log"), "last year's log");
     },
     CleanPass, BothSummaries, 0, true, nullptr,
     [](const Scene& s) {
         EXPECT_EQ(s.log, ReadFileText(s.Modules(0) + "\\QORVEL4 Install.log"));
         EXPECT_EQ(s.log, ReadFileText(s.Modules(4) + "\\QORVEL4 Install.log"));
     }},
    {"log beside the installer", "hard-linked", Disk::Usual, 0, [](Scene& s) { s.PlantLink(s.Beside("QORVEL4 Install.log")); }, CleanPass,
     BothSummaries, 0, true, nullptr, [](const Scene& s) { EXPECT_EQ(s.log, ReadFileText(s.Beside("QORVEL4 Install.log"))); }},
    // The Save-As file is the one the user named and agreed to overwrite: a failure is silent, and the
    // window stays, so it is not taken for a save.
    {"Save-As file", "in use", Disk::Usual, 0,
     [](Scene& s) {
         s.HoldExisting(s.folder[0] + "\\saved.log", "a log the user saved before");
     },
     CleanPass, BothSummaries, 0, true, SaveAs,
     [](const Scene& s) { EXPECT_TRUE(s.windowShown) << "a save that failed hid the window"; }},
    // A link the user names is written through: the user chose that file.
    {"Save-As file", "hard-linked", Disk::Usual, 0,
     [](Scene& s) {
         WriteFileText(s.victim, "the file the user's name leads to");
         ASSERT_TRUE(CreateHardLinkA((s.folder[0] + "\\saved.log").c_str(), s.victim.c_str(), nullptr)) << GetLastError();
     },
     CleanPass, BothSummaries, 0, true,
     SaveAs,
     [](const Scene& s) {
         EXPECT_FALSE(s.windowShown) << "the window stays after a save";
         EXPECT_EQ(s.LogAtSave(), ReadFileText(s.folder[0] + "\\saved.log"));
         EXPECT_EQ(s.LogAtSave(), ReadFileText(s.victim));
     }},
    {"Save-As file", "full disk", Disk::Full, 0, [](Scene&) {}, [](const Scene& s) { return ModuleFailedLines(s, ERROR_DISK_FULL); },
     [](const Scene& s) -> std::vector<std::string> { return {ModuleBox(s, ERROR_DISK_FULL), SummaryText(4, true)}; }, 6,
     false,
     SaveAs,
     [](const Scene& s) {
         // What the full disk took of it is the user's to see; the run said nothing and went on, and
         // the window stays, so the save is not taken for one that worked.
         EXPECT_TRUE(s.windowShown) << "a save written short hid the window";
         std::string saved = ReadFileText(s.folder[0] + "\\saved.log");
         EXPECT_LT(saved.size(), s.log.size());
         EXPECT_EQ(s.log.substr(0, saved.size()), saved);
     }},
};

// The user files on a full disk: a rewrite that falls short puts the user's file back, and the other
// users, the other simulator and the summary are as on any run.
std::string ScanWithSmall(const std::string& smallLines)
{
    return ScanLines(0, {{"qv-anna", CreatedNoSimConnectLines}, {"qv-bert", CreatedNoSimConnectLines}, {"qvsmall", smallLines}});
}

const Row SmallDiskRows[] = {
    {"DLL.XML", "full disk", Disk::UserFull, 0,
     [](Scene& s) {
         WriteFileText(s.UserFile(s.small, "DLL.XML"), NearlyAPage());
         ASSERT_EQ(NearlyAPage(), ReadFileText(s.UserFile(s.small, "DLL.XML"))) << "the small disk took less";
         s.Keep(s.UserFile(s.small, "DLL.XML"));
     },
     [](const Scene&) {
         return ScanWithSmall("... There is a previous DLL.XML, checking for QORVEL4 section.\r\n"
                              "No previous QORVEL4 entry found, so adding it now ...\r\n"
                              "... QORVEL4 section of DLL.XML failed to write!\r\n"
                              "Now checking for a SimConnect.XML file ...\r\n"
                              "... No SimConnect.XML file found. This is okay.\r\n");
     },
     BothSummaries, 0, true, nullptr,
     [](const Scene& s) { EXPECT_FALSE(FileExists(s.UserFile(s.small, "DLL.XML.qv-new"))) << "its new file stayed"; }},
    {"SimConnect.XML", "full disk", Disk::UserFull, 0,
     // The disk holds two pages: the user's FSX.CFG and this SimConnect.XML. A new DLL.XML finds no
     // room either, and is taken away again.
     [](Scene& s) {
         const std::string original = FullPageSimConnectXml();
         WriteFileText(s.UserFile(s.small, "SimConnect.XML"), original);
         ASSERT_EQ(original, ReadFileText(s.UserFile(s.small, "SimConnect.XML"))) << "the small disk took less";
         s.Keep(s.UserFile(s.small, "SimConnect.XML"));
     },
     [](const Scene&) {
         return ScanWithSmall("... No previous DLL.XML found, creating new one (for QORVEL4 only).\r\n"
                              "... The unfinished DLL.XML was removed again.\r\n"
                              "Now checking for a SimConnect.XML file ...\r\n"
                              "... There is a SimConnect.XML, checking for \"local\" section.\r\n"
                              "No previous \"local\" entry found, so adding it now ...\r\n"
                              "... \"local\" section of SimConnect.XML failed to write!\r\n");
     },
     BothSummaries, 0, true, nullptr,
     [](const Scene& s) {
         EXPECT_FALSE(FileExists(s.UserFile(s.small, "DLL.XML"))) << "an unfinished DLL.XML stayed";
         EXPECT_EQ((std::vector<std::string>{"FSX.CFG", "SimConnect.XML", "filler"}),
                   FolderListing(SimulatorUserFolder(s.small, 0)));
     }},
};

// Rows that need Windows' access checks for real (an unprivileged bench). Left out: the log files
// read-only (their attributes are another change's), and a read-only Modules or Documents folder:
// Wine keeps no read-only attribute on a folder (it reads back clear), so neither can be made here.
const Row ReadOnlyRows[] = {
    {"module", "read-only", Disk::Usual, 0,
     [](Scene& s) {
         ASSERT_TRUE(WriteVersionedPe(s.Modules(0) + "\\QORVEL4.DLL", ModuleVersion("4.94")));
         SetFileAttributesA((s.Modules(0) + "\\QORVEL4.DLL").c_str(), FILE_ATTRIBUTE_READONLY);
     },
     [](const Scene& s) {
         return "... Version 4.940 found.\r\nFSX Modules folder already exists.\r\nOkay -- installed QORVEL4 into \"" +
                s.Modules(0) + "\\QORVEL4.DLL\"\r\n";
     },
     BothSummaries, 0, true, nullptr,
     [](const Scene& s) {
         EXPECT_TRUE(PayloadBytes("QORVEL4.DLL") == ReadFileText(s.Modules(0) + "\\QORVEL4.DLL"));
         EXPECT_EQ(0u, GetFileAttributesA((s.Modules(0) + "\\QORVEL4.DLL").c_str()) & FILE_ATTRIBUTE_READONLY);
     }},
    // A read-only interface DLL in Modules is its own stale copy: made writable, deleted, written anew.
    {"interface DLL", "read-only", Disk::Usual, 4,
     [](Scene& s) {
         std::string dll = s.Modules(4) + "\\SimConnectP3D3.dll";
         WriteFileText(dll, "an older interface");
         SetFileAttributesA(dll.c_str(), FILE_ATTRIBUTE_READONLY);
     },
     CleanPass, BothSummaries, 0, true, nullptr,
     [](const Scene& s) {
         EXPECT_TRUE(PayloadBytes("SimConnectP3D3.dll") == ReadFileText(s.Modules(4) + "\\SimConnectP3D3.dll"));
     }},
    // The files the documents step takes away by name, read-only: each goes all the same, so no
    // second generation's interface stays beside the third's.
    {"stale copies", "read-only", Disk::Usual, 4,
     [](Scene& s) {
         MakeFolder(s.Documents(4));
         for (const std::string& stale :
              {s.Modules(4) + "\\SimConnectP3D2.dll", s.Modules(4) + "\\SimConnectP3D3.doc",
               s.Documents(4) + "\\List of FSX controls.pdf", s.Documents(4) + "\\QORVEL4 History.doc"}) {
             WriteFileText(stale, "an older file");
             SetFileAttributesA(stale.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
         }
     },
     [](const Scene& s) {
         return std::string(InterfaceHeading) + "   Installed \"SimConnectP3D3.dll\" okay\r\n" +
                ScanWithAnna(s, CreatedNoSimConnectLines) + "\"Modules\\QORVEL Documents\" folder already exists.\r\n" +
                DocumentLines();
     },
     BothSummaries, 0, true, nullptr,
     [](const Scene& s) {
         EXPECT_EQ((std::vector<std::string>{"Other addon.dll", "QORVEL Documents\\", "QORVEL4 Install.log", "QORVEL4.DLL",
                                             "SimConnectP3D3.dll"}),
                   FolderListing(s.Modules(4)));
         EXPECT_FALSE(FileExists(s.Documents(4) + "\\List of FSX controls.pdf"));
         EXPECT_FALSE(FileExists(s.Documents(4) + "\\QORVEL4 History.doc"));
     }},
    {"document", "read-only", Disk::Usual, 0,
     [](Scene& s) {
         MakeFolder(s.Documents(0));
         WriteFileText(s.Documents(0) + "\\QORVEL4 History.pdf", OldHistory);
         SetFileAttributesA((s.Documents(0) + "\\QORVEL4 History.pdf").c_str(), FILE_ATTRIBUTE_READONLY);
         s.Keep(s.Documents(0) + "\\QORVEL4 History.pdf");
     },
     [](const Scene&) {
         return "\"Modules\\QORVEL Documents\" folder already exists.\r\n" +
                DocumentsWith("QORVEL4 History.pdf", Failed("QORVEL4 History.pdf", ERROR_ACCESS_DENIED));
     },
     BothSummaries, 0, true, nullptr, nullptr},
    {"DLL.XML", "read-only", Disk::Usual, 0,
     [](Scene& s) {
         WriteFileText(s.UserFile(s.anna, "DLL.XML"), Created);
         SetFileAttributesA(s.UserFile(s.anna, "DLL.XML").c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
     },
     [](const Scene& s) {
         return ScanWithAnna(s, "... There is a previous DLL.XML, checking for QORVEL4 section.\r\n"
                                "... QORVEL4 section already exists but will be replaced (Path \"Modules\\QORVEL4.dll\").\r\n"
                                "     (for QORVEL4, without Loader)\r\n"
                                "... QORVEL4 section of DLL.XML written okay\r\n"
                                "Now checking for a SimConnect.XML file ...\r\n... No SimConnect.XML file found. This is okay.\r\n");
     },
     BothSummaries, 0, true, nullptr,
     [](const Scene& s) {
         EXPECT_EQ(Created, ReadFileText(s.UserFile(s.anna, "DLL.XML")));
         EXPECT_EQ(0u, GetFileAttributesA(s.UserFile(s.anna, "DLL.XML").c_str()) &
                           (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
     }},
    {"SimConnect.XML", "read-only", Disk::Usual, 0,
     [](Scene& s) {
         WriteFileText(s.UserFile(s.anna, "SimConnect.XML"), "<Scope>global</Scope>");
         SetFileAttributesA(s.UserFile(s.anna, "SimConnect.XML").c_str(), FILE_ATTRIBUTE_READONLY);
     },
     [](const Scene& s) {
         return ScanWithAnna(s, "... No previous DLL.XML found, creating new one (for QORVEL4 only).\r\n"
                                "Now checking for a SimConnect.XML file ...\r\n"
                                "... There is a SimConnect.XML, checking for \"local\" section.\r\n"
                                "No previous \"local\" entry found, so adding it now ...\r\n"
                                "... \"local\" section of SimConnect.XML written okay\r\n");
     },
     BothSummaries, 0, true, nullptr,
     [](const Scene& s) {
         EXPECT_EQ("<Scope>global</Scope>" + std::string(LocalScopeBlock), ReadFileText(s.UserFile(s.anna, "SimConnect.XML")));
     }},
    {"Save-As file", "read-only", Disk::Usual, 0,
     [](Scene& s) {
         WriteFileText(s.folder[0] + "\\saved.log", "a log the user saved and protected");
         SetFileAttributesA((s.folder[0] + "\\saved.log").c_str(), FILE_ATTRIBUTE_READONLY);
         s.Keep(s.folder[0] + "\\saved.log");
     },
     CleanPass, BothSummaries, 0, true, SaveAs,
     [](const Scene& s) { EXPECT_TRUE(s.windowShown) << "a save that failed hid the window"; }},
};

const std::string NoSimConnectLines = "Now checking for a SimConnect.XML file ...\r\n... No SimConnect.XML file found. This is okay.\r\n";

// Links a user can plant below a trusted root (the simulator's folder, a user's AppData): nothing is
// written, changed or made through them. Links at a root are the user's way of moving a folder and
// are followed.
const Row LinkRows[] = {
    // To a folder holding a file and another add-on's DLL: the module, its access list and the log
    // would land there. The slot is given up as for a module that cannot be written.
    {"Modules", "a link to another folder", Disk::Usual, 0,
     [](Scene& s) {
         s.NoModules();
         s.MakeElsewhere({"precious.dat", "Other addon.dll"});
         PlantSymbolicLink(s.Modules(0), s.elsewhere);
     },
     [](const Scene& s) {
         return LinkRefusedLine(s.Modules(0)) + "Failed to place QORVEL4.DLL into folder as \"" + s.Modules(0) +
                "\\QORVEL4.DLL\"\r\n   Error 5 reported (\"" + ErrorText(ERROR_ACCESS_DENIED) + "\")\r\n";
     },
     [](const Scene& s) -> std::vector<std::string> { return {ModuleBox(s, ERROR_ACCESS_DENIED), SummaryText(4, true)}; },
     6, false, nullptr, nullptr},
    // The documents fail one by one; the module and the user's activation are done.
    {"Documents folder", "a link to another folder", Disk::Usual, 0,
     [](Scene& s) {
         s.MakeElsewhere({"precious.dat", "QORVEL4 History.pdf"});
         PlantSymbolicLink(s.Documents(0), s.elsewhere);
     },
     [](const Scene& s) {
         std::string lines = LinkRefusedLine(s.Documents(0)) + DocumentsHeading;
         for (const std::string& name : DocumentNames())
             lines += Failed(name, ERROR_ACCESS_DENIED);
         return lines;
     },
     SummariesWithoutFsxGuide, 0, true, nullptr, nullptr},
    // The user's simulator folder leads elsewhere: that user is passed over, the scan goes on.
    {"a user's FSX folder", "a link to another folder", Disk::Usual, 0,
     [](Scene& s) {
         std::string folder = SimulatorUserFolder(s.anna, 0);
         s.kept.erase(folder + "\\notes.txt");
         RemoveTree(folder);
         s.MakeElsewhere({"FSX.CFG", "precious.dat"});
         PlantSymbolicLink(folder, s.elsewhere);
     },
     [](const Scene& s) { return ScanWithAnna(s, LinkRefusedLine(SimulatorUserFolder(s.anna, 0))); }, BothSummaries, 0, true,
     nullptr, nullptr},
    {"DLL.XML", "a link to a file elsewhere", Disk::Usual, 0,
     [](Scene& s) {
         s.MakeVictim("<SimBase.Document></SimBase.Document>");
         PlantSymbolicLink(s.UserFile(s.anna, "DLL.XML"), s.victim);
     },
     [](const Scene& s) { return ScanWithAnna(s, LinkRefusedLine(s.UserFile(s.anna, "DLL.XML")) + NoSimConnectLines); },
     BothSummaries, 0, true, nullptr, nullptr},
    {"SimConnect.XML", "a link to a file elsewhere", Disk::Usual, 0,
     [](Scene& s) {
         s.MakeVictim("<Scope>global</Scope>");
         PlantSymbolicLink(s.UserFile(s.anna, "SimConnect.XML"), s.victim);
     },
     [](const Scene& s) {
         return ScanWithAnna(s, "... No previous DLL.XML found, creating new one (for QORVEL4 only).\r\n"
                                "Now checking for a SimConnect.XML file ...\r\n" +
                                    LinkRefusedLine(s.UserFile(s.anna, "SimConnect.XML")));
     },
     BothSummaries, 0, true, nullptr, nullptr},
    // A user's profile folder moved with a link at the folder itself: the AppData in it is still
    // that user's own, activated as before.
    {"a user's AppData", "reached through a link at the user's profile folder", Disk::Usual, 0,
     [](Scene& s) {
         const std::string profile = s.anna.substr(0, s.anna.size() - strlen("\\AppData\\Roaming"));
         ASSERT_TRUE(MoveFileA(profile.c_str(), "C:\\Sims\\anna's profile")) << GetLastError();
         PlantSymbolicLink(profile, "C:\\Sims\\anna's profile");
     },
     CleanPass, BothSummaries, 0, true, nullptr,
     [](const Scene&) {
         EXPECT_EQ(Created, ReadFileText("C:\\Sims\\anna's profile\\AppData\\Roaming\\Microsoft\\FSX\\DLL.XML"));
     }},
    // The simulator moved to another folder, its old one a link: installed as before.
    {"simulator folder", "reached through a link at the root", Disk::Usual, 0,
     [](Scene& s) {
         ASSERT_TRUE(MoveFileA(s.folder[0].c_str(), "D:\\Sims\\FSX moved")) << GetLastError();
         PlantSymbolicLink(s.folder[0], "D:\\Sims\\FSX moved");
     },
     CleanPass, BothSummaries, 0, true, nullptr,
     [](const Scene&) {
         EXPECT_TRUE(PayloadBytes("QORVEL4.DLL") == ReadFileText("D:\\Sims\\FSX moved\\Modules\\QORVEL4.DLL"));
         EXPECT_TRUE(FileExists("D:\\Sims\\FSX moved\\Modules\\QORVEL Documents\\QORVEL4 History.pdf"));
     }},
};

// Clears what a row left read-only, so the next row and the next test can remove it.
void ClearAttributesBelow(const std::string& folder)
{
    SetFileAttributesA(folder.c_str(), FILE_ATTRIBUTE_NORMAL);
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        std::string name = found.cFileName;
        if (name == "." || name == "..")
            continue;
        std::string path = folder + "\\" + name;
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            ClearAttributesBelow(path);
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

// How a row's run is made: by the run's own procedure inside this program (boxes answered by script),
// or by the shipped installer started beside it, its boxes answered by the UI driver from here.
// Strace: the shipped installer under strace, a call of the row's injected made to fail.
enum class Through { Program, Installer, Strace };

// The shipped exe runs from a folder of its own, which the unprivileged bench's user can write too.
const char InstallerFolder[] = "C:\\Installer";

// Where the run's installer is, and so its log files.
std::string InstallerFolderFor(Through through)
{
    std::string beside = LogBesideTests();
    return through == Through::Installer ? InstallerFolder : beside.substr(0, beside.rfind('\\'));
}

// Runs the installer with args, answering OK to as many boxes as the row expects. Its log is read
// from the first of logFiles that the row does not hold; when it holds them all, from the window, by
// the user's Save-As on the last box (which comes before the log's closing lines).
void RunInstaller(Scene& s, const char* args, size_t boxes, bool userSaves, const std::vector<std::string>& logFiles)
{
    const std::string exe = s.Beside("Install QORVEL4.exe");
    ASSERT_TRUE(CopyFileA(WindowsPathOf(QORVEL_INSTALLER_PATH).c_str(), exe.c_str(), FALSE))
        << "copy of the installer: error " << GetLastError();
    ASSERT_LT(0u, boxes) << "every row ends with a box";
    s.savedOnLastBox = true;
    std::vector<UiStep> script(boxes, OkBox());
    if (userSaves)
        script.back().saveAs.push_back(s.folder[0] + "\\saved.log");
    std::string logFile;
    for (const std::string& file : logFiles)
        if (logFile.empty() && s.kept.count(file) == 0)
            logFile = file;
    if (logFile.empty()) {
        logFile = "C:\\Sims\\shown.log";
        script.back().saveAs.push_back(logFile);
    }
    UiReport report = DriveInstaller(exe, args, script, 60000);
    for (auto& held : s.held)
        held->Release();
    ASSERT_TRUE(report.ok) << DescribeReport(report);
    // The boxes the installer raised itself: not the Save-As dialog, nor the overwrite prompt it brings.
    for (size_t i = 0; i < report.seen.size(); i++)
        if (report.seen[i].kind == UiKind::MessageBox && (i == 0 || report.seen[i - 1].kind != UiKind::SaveDialog))
            s.boxes.push_back(report.seen[i].text);
    s.exitStatus = (int)report.exitCode;
    s.windowShown = !report.mainHiddenAfterSave;
    s.log = ReadFileText(logFile);
}

// After a run inside this program: lets the held files go and takes what the run left.
void TakeProgramRun(Scene& s)
{
    for (auto& held : s.held)
        held->Release();
    s.log = LogText();
    for (const BoxAsked& box : BoxesAsked)
        s.boxes.push_back(box.text);
    s.exitStatus = ExitStatus;
    EXPECT_TRUE(WorkPathGuardsIntact()) << "something was written past the path buffer";
}

class FaultMatrix : public RunTest {
protected:
    void TearDown() override
    {
        Clean();
        RunTest::TearDown();
    }
    static void Clean()
    {
        RemovePlantedLinks();
        for (const char* folder : {"D:\\Sims", "C:\\Sims"})
            ClearAttributesBelow(folder), RemoveTree(folder);
        ClearAttributesBelow(std::string(UsersRoot) + "qv-anna");
        ForgetSimulatorUsers();
        SetFileAttributesA(LogBesideTests().c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(LogBesideTests().c_str());
        ClearAttributesBelow(InstallerFolder), RemoveTree(InstallerFolder);
        for (const char* disk : {TinyFullDisk, TinyFewNamesDisk})
            if (GetFileAttributesA(disk) != INVALID_FILE_ATTRIBUTES)
                EmptyFolder(disk);
    }

    // A scene's start: where its installer runs, both simulators on the usual drive, and C:\Sims for
    // the file a planted link points to.
    static void StartScene(Scene& s, int faulted, Through through)
    {
        s.faulted = faulted;
        s.installerFolder = InstallerFolderFor(through);
        MakeFolder(s.installerFolder);
        s.folder[0] = "D:\\Sims\\FSX";
        s.folder[4] = "D:\\Sims\\P3D3";
        s.victim = "C:\\Sims\\precious.dat";
        s.elsewhere = "C:\\Sims\\elsewhere";
        MakeFolder("C:\\Sims");
    }
    // Every file that was not to change has its bytes as they went in (read-only cleared to read it).
    static void ExpectKeptUnchanged(const Scene& s)
    {
        for (const auto& file : s.kept) {
            SetFileAttributesA(file.first.c_str(), FILE_ATTRIBUTE_NORMAL);
            EXPECT_TRUE(file.second == ReadFileText(file.first)) << file.first << " changed";
        }
        if (!s.elsewhereListing.empty())
            EXPECT_EQ(s.elsewhereListing, FolderListing(s.elsewhere)) << "something was made or taken through a link";
    }

    static void RunRow(const Row& row, Through through)
    {
        SCOPED_TRACE(std::string(row.file) + ", " + row.fault +
                     (through == Through::Installer ? ", the installer" : through == Through::Strace ? ", under strace" : ""));
        Clean();
        ClearMachine();
        UseScriptedUi();
        ExitStatus = 0;

        Scene s;
        StartScene(s, row.faulted, through);
        if (row.disk == Disk::Full) {
            ASSERT_NO_FATAL_FAILURE(AssertTinyDisk(TinyFullDisk));
            s.folder[row.faulted] = std::string(TinyFullDisk) + (row.faulted == 0 ? "\\FSX" : "\\P3D3");
        }
        if (row.disk == Disk::OutOfNames)
            s.folder[row.faulted] = std::string(TinyFewNamesDisk) + (row.faulted == 0 ? "\\FSX" : "\\P3D3");
        for (int slot : {0, 4}) {
            MakeRunnableSimulator(slot, s.folder[slot]);
            // Another add-on's file beside the module, which no step is to touch.
            WriteFileText(s.Modules(slot) + "\\Other addon.dll", "another add-on");
            s.Keep(s.Modules(slot) + "\\Other addon.dll");
        }
        s.anna = MakeUser("qv-anna");
        s.bert = MakeUser("qv-bert");
        for (const std::string& user : {s.anna, s.bert})
            for (int slot : {0, 4}) {
                RanSimulator(user, slot);
                std::string cfg = SimulatorUserFolder(user, slot) + "\\notes.txt";
                WriteFileText(cfg, "the user's own notes");
                s.Keep(cfg);
            }
        if (row.disk == Disk::UserFull) {
            s.small = SmallDiskAppData();
            ASSERT_FALSE(s.small.empty()) << "no small disk: run through tests/windows/small-disk-run";
            EmptyUserDisk(s.small);
            RanSimulator(s.small, 0);
        }
        row.arrange(s);
        if (::testing::Test::HasFatalFailure())
            return;
        if (row.disk == Disk::Full)
            FillTinyDisk(0);
        if (row.disk == Disk::UserFull)
            FillUserDisk(s.small);
        if (row.disk == Disk::OutOfNames)
            ASSERT_NO_FATAL_FAILURE(UseUpNames(&s.namesError));

        if (through == Through::Program) {
            InstallRun();
            if (row.after != nullptr)
                row.after(s);
            TakeProgramRun(s);
        } else if (through == Through::Strace) {
            const std::string exe = s.Beside("Install QORVEL4.exe");
            ASSERT_TRUE(CopyFileA(WindowsPathOf(QORVEL_INSTALLER_PATH).c_str(), exe.c_str(), FALSE)) << GetLastError();
            std::string module = UnixPathOf(s.Modules(row.faulted)) + "/QORVEL4.DLL";
            std::vector<std::string> result =
                RunUnderStrace(std::string("fail ") + row.injected, {module, module + ".qv-new"}, exe, "", s.installerFolder);
            ASSERT_LT(1u, result.size());
            EXPECT_EQ("failed", result[0]) << "the call was never made";
            s.exitStatus = atoi(result[1].substr(5).c_str());
            s.log = ReadFileText(s.Beside("QORVEL4 Install.log"));
        } else {
            RunInstaller(s, "", row.boxes(s).size(), row.after == SaveAs,
                         {s.Beside("QORVEL4 Install.log"), s.Modules(4 - row.faulted) + "\\QORVEL4 Install.log"});
            if (::testing::Test::HasFatalFailure())
                return;
        }

        const std::string& log = s.log;
        const int other = 4 - row.faulted;
        EXPECT_EQ(CheckedAndPlacedLines(other, s.folder[other]) + ScanWithAnnaIn(other) + FirstPayloadLines(other),
                  PassOf(log, s.folder[other]))
            << "the other simulator was not done in full";
        std::string pass = PassOf(log, s.folder[row.faulted]);
        std::string lines = row.lines(s);
        EXPECT_NE(std::string::npos, pass.find(lines)) << "expected these lines:\n" << lines << "\nin the pass:\n" << pass;

        if (through != Through::Strace)  // the driver answered them there, and told only the exit code
            EXPECT_EQ(row.boxes(s), s.boxes);
        EXPECT_EQ(row.exitStatus, s.exitStatus);
        if (through == Through::Program)
            EXPECT_EQ(log, LogText()) << "something was logged after the run";

        for (const std::string& user : {s.anna, s.bert})
            EXPECT_EQ(Created, ReadFileText(SimulatorUserFolder(user, other) + "\\DLL.XML")) << user;
        std::string bertsDllXml = SimulatorUserFolder(s.bert, row.faulted) + "\\DLL.XML";
        if (row.userActivated)
            EXPECT_EQ(Created, ReadFileText(bertsDllXml));
        else
            EXPECT_FALSE(FileExists(bertsDllXml)) << "an abandoned slot was activated";

        ExpectKeptUnchanged(s);
        if (row.check != nullptr)
            row.check(s);
    }

    // The activation of a slot without faults: both users get a new DLL.XML.
    static std::string ScanWithAnnaIn(int slot)
    {
        return ScanLines(slot, {{"qv-anna", CreatedNoSimConnectLines}, {"qv-bert", CreatedNoSimConnectLines}});
    }
    static std::string PassOf(const std::string& log, const std::string& folder)
    {
        return LogAfter(log, "SetupPath=\"" + folder + "\\\"\r\n");
    }
};

TEST_F(FaultMatrix, EachFileUnderEachFaultItCanMeet)
{
    for (const Row& row : Rows)
        RunRow(row, Through::Program);
}

// The same rows through the shipped exe: its own boxes, exit code and log files.
TEST_F(FaultMatrix, EachFileUnderEachFaultItCanMeetThroughTheInstaller)
{
    for (const Row& row : Rows)
        RunRow(row, Through::Installer);
}

// The planted links, through the shipped exe: its boxes, exit code and log files.
TEST_F(FaultMatrix, NothingIsWrittenThroughAPlantedLinkThroughTheInstaller)
{
    for (const Row& row : LinkRows)
        RunRow(row, Through::Installer);
}

// Run by tests/windows/small-disk-run, which mounts the user's full disk.
// The module's new file failing its flush, the one step of writing it that no bench can make fail
// for real: the disk's error is injected into the shipped exe's call.
const Row FlushRows[] = {
    {"module", "its new file's flush fails (an I/O error of the disk)", Disk::Usual, 0,
     [](Scene& s) {
         ASSERT_TRUE(WriteVersionedPe(s.Modules(0) + "\\QORVEL4.DLL", ModuleVersion("4.94")));
         s.Keep(s.Modules(0) + "\\QORVEL4.DLL");
     },
     [](const Scene& s) { return "... Version 4.940 found.\r\n" + ModuleFailedLines(s, FlushError); },
     [](const Scene& s) -> std::vector<std::string> { return {ModuleBox(s, FlushError), SummaryText(4, true)}; }, 6,
     false, nullptr, NoNewModuleFile, "fsync:1:EIO"},
};

TEST_F(FaultMatrix, TheModulesNewFileFailingItsFlushThroughTheInstaller)
{
    for (const Row& row : FlushRows)
        RunRow(row, Through::Strace);
}

TEST_F(FaultMatrix, UserFilesOnAFullDisk)
{
    const std::string appData = SmallDiskAppData();
    if (appData.empty())
        GTEST_SKIP() << "no small disk: mounting the tmpfs needs root (run through tests/windows/small-disk-run)";
    for (Through through : {Through::Program, Through::Installer})
        for (const Row& row : SmallDiskRows)
            RunRow(row, through);
    EmptyUserDisk(appData);
}

// Needs an unprivileged bench: as root, Wine lets every file be written.
class FaultMatrixUnprivileged : public FaultMatrix {
protected:
    void SetUp() override
    {
        FaultMatrix::SetUp();
        ASSERT_TRUE(BenchHonoursReadOnly()) << "this bench ignores read-only files: run it as an unprivileged user";
    }
};

TEST_F(FaultMatrixUnprivileged, EachFileReadOnly)
{
    for (Through through : {Through::Program, Through::Installer})
        for (const Row& row : ReadOnlyRows)
            RunRow(row, through);
}

// The uninstall run meets the same faults on the files it takes away or edits. Left out, as the
// uninstall tests have them already: the module in use, a planted link under a payload name, a
// DLL.XML in use, hard-linked or written short.
struct UninstallRow {
    const char* file;
    const char* fault;
    int faulted;
    void (*arrange)(Scene&);
    std::string (*lines)(const Scene&);
    std::vector<std::string> (*boxes)(const Scene&);
    int exitStatus;
    void (*check)(const Scene&);  // may be null
};

const std::string WithA = std::string(DllXmlHeader) + DllXmlPlainEntry +
                          "  <Launch.Addon><Name>A</Name><Path>a\\a.dll</Path></Launch.Addon>\r\n" + DllXmlDocumentEnd;
const std::string OnlyA =
    std::string(DllXmlHeader) + "  <Launch.Addon><Name>A</Name><Path>a\\a.dll</Path></Launch.Addon>\r\n" + DllXmlDocumentEnd;

std::vector<std::string> BothUninstalled(const Scene&)
{
    return {UninstallSummary(0), UninstallSummary(4)};
}

const UninstallRow UninstallRows[] = {
    {"interface DLL", "in use", 4, [](Scene& s) { s.Hold(s.Modules(4) + "\\SimConnectP3D3.dll"); },
     [](const Scene& s) { return NotRemoved(s.Modules(4) + "\\SimConnectP3D3.dll", ERROR_SHARING_VIOLATION); },
     [](const Scene& s) -> std::vector<std::string> {
         return {UninstallSummary(0), RemovalBox(4, s.Modules(4) + "\\SimConnectP3D3.dll", ERROR_SHARING_VIOLATION)};
     },
     8, [](const Scene& s) { EXPECT_TRUE(FileExists(s.Modules(4) + "\\SimConnectP3D3.dll")); }},
    // The document stays, and so does the folder that holds it.
    {"document", "in use", 0, [](Scene& s) { s.Hold(s.Documents(0) + "\\QORVEL4 History.pdf"); },
     [](const Scene& s) {
         return NotRemoved(s.Documents(0) + "\\QORVEL4 History.pdf", ERROR_SHARING_VIOLATION);
     },
     [](const Scene& s) -> std::vector<std::string> {
         return {RemovalBox(0, s.Documents(0) + "\\QORVEL4 History.pdf", ERROR_SHARING_VIOLATION), UninstallSummary(4)};
     },
     8,
     [](const Scene& s) {
         EXPECT_EQ(std::vector<std::string>{"QORVEL4 History.pdf"}, FolderListing(s.Documents(0)));
         EXPECT_NE(std::string::npos,
                   s.log.find("The folder \"" + s.Documents(0) + "\" holds other files, so it is left in place\r\n"))
             << s.log;
     }},
    // The log files are the user's and stay; only the uninstall log beside the uninstaller is written,
    // and a failure there is silent.
    {"log beside the uninstaller", "in use", 0,
     [](Scene& s) {
         s.HoldExisting(s.Beside("QORVEL4 Uninstall.log"), "last year's uninstall log");
     },
     [](const Scene& s) { return "Removed \"" + s.Modules(0) + "\\QORVEL4.DLL\"\r\n"; }, BothUninstalled, 0, nullptr},
    {"log beside the uninstaller", "hard-linked", 0, [](Scene& s) { s.PlantLink(s.Beside("QORVEL4 Uninstall.log")); },
     [](const Scene& s) { return "Removed \"" + s.Modules(0) + "\\QORVEL4.DLL\"\r\n"; }, BothUninstalled, 0,
     [](const Scene& s) { EXPECT_EQ(s.log, ReadFileText(s.Beside("QORVEL4 Uninstall.log"))); }},
};

// Read-only files are made writable before they go, and a read-only DLL.XML is edited.
const UninstallRow ReadOnlyUninstallRows[] = {
    {"module", "read-only", 0,
     [](Scene& s) { SetFileAttributesA((s.Modules(0) + "\\QORVEL4.DLL").c_str(), FILE_ATTRIBUTE_READONLY); },
     [](const Scene& s) { return "Removed \"" + s.Modules(0) + "\\QORVEL4.DLL\"\r\n"; }, BothUninstalled, 0,
     [](const Scene& s) { EXPECT_FALSE(FileExists(s.Modules(0) + "\\QORVEL4.DLL")); }},
    {"interface DLL", "read-only", 4,
     [](Scene& s) { SetFileAttributesA((s.Modules(4) + "\\SimConnectP3D3.dll").c_str(), FILE_ATTRIBUTE_READONLY); },
     [](const Scene& s) { return "Removed \"" + s.Modules(4) + "\\SimConnectP3D3.dll\"\r\n"; }, BothUninstalled, 0,
     [](const Scene& s) { EXPECT_FALSE(FileExists(s.Modules(4) + "\\SimConnectP3D3.dll")); }},
    {"document", "read-only", 0,
     [](Scene& s) {
         SetFileAttributesA((s.Documents(0) + "\\QORVEL4 History.pdf").c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
     },
     [](const Scene& s) { return "Removed \"" + s.Documents(0) + "\\QORVEL4 History.pdf\"\r\n"; }, BothUninstalled, 0,
     [](const Scene& s) { EXPECT_FALSE(FileExists(s.Documents(0))); }},
    {"DLL.XML", "read-only", 0,
     [](Scene& s) { SetFileAttributesA(s.UserFile(s.anna, "DLL.XML").c_str(), FILE_ATTRIBUTE_READONLY); },
     [](const Scene& s) { return "Removed \"" + s.Modules(0) + "\\QORVEL4.DLL\"\r\n"; }, BothUninstalled, 0,
     [](const Scene& s) { EXPECT_EQ(OnlyA, ReadFileText(s.UserFile(s.anna, "DLL.XML"))); }},
};

// Links planted where the uninstall deletes or rewrites: nothing goes or changes through them. A
// refused link is there on the next run too, so the box asks for an edit by hand.
std::string EditByHandBox(int slot, const std::string& path)
{
    return "Problem! Cannot take QORVEL4 out of this DLL.XML file:\r\r" + path + "\r\r" + ShownNames[slot] +
           " will still try to load QORVEL4 for that user.\rPlease edit that file by hand and take out\r"
           "its Launch.Addon entry for QORVEL4.";
}

const UninstallRow LinkUninstallRows[] = {
    // Files of the payload's names in the folder the link leads to stay, and the folder's box says so.
    {"Documents folder", "a link to a folder of the payload's names", 0,
     [](Scene& s) {
         RemoveTree(s.Documents(0));
         s.MakeElsewhere(DocumentNames());
         PlantSymbolicLink(s.Documents(0), s.elsewhere);
     },
     [](const Scene& s) { return LinkRefusedLine(s.Documents(0)) + NotRemoved(s.Documents(0), ERROR_ACCESS_DENIED); },
     [](const Scene& s) -> std::vector<std::string> {
         return {RemovalBox(0, s.Documents(0), ERROR_ACCESS_DENIED), UninstallSummary(4)};
     },
     8, [](const Scene& s) { EXPECT_FALSE(FileExists(s.Modules(0) + "\\QORVEL4.DLL")) << "the module stayed"; }},
    // The file elsewhere lists only the module, so a followed link would delete it.
    {"DLL.XML", "a link to a file elsewhere", 0,
     [](Scene& s) {
         s.MakeVictim(Created);
         DeleteFileA(s.UserFile(s.anna, "DLL.XML").c_str());
         PlantSymbolicLink(s.UserFile(s.anna, "DLL.XML"), s.victim);
     },
     [](const Scene& s) { return LinkRefusedLine(s.UserFile(s.anna, "DLL.XML")); },
     [](const Scene& s) -> std::vector<std::string> {
         return {EditByHandBox(0, s.UserFile(s.anna, "DLL.XML")), UninstallSummary(4)};
     },
     9, nullptr},
};

class UninstallFaultMatrix : public FaultMatrix {
protected:
    void TearDown() override
    {
        UninstallMode = 0;
        SetFileAttributesA(UninstallLogBesideTests().c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(UninstallLogBesideTests().c_str());
        FaultMatrix::TearDown();
    }
    static void RunUninstallRow(const UninstallRow& row, Through through)
    {
        SCOPED_TRACE(std::string("uninstall: ") + row.file + ", " + row.fault +
                     (through == Through::Installer ? ", the installer" : ""));
        Clean();
        ClearMachine();
        UseScriptedUi();
        ExitStatus = 0;
        UninstallMode = 1;
        SetFileAttributesA(UninstallLogBesideTests().c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(UninstallLogBesideTests().c_str());

        // Both simulators as an installation leaves them, and two users who ran both.
        Scene s;
        StartScene(s, row.faulted, through);
        for (int slot : {0, 4}) {
            SetRegString(HKEY_LOCAL_MACHINE, SimulatorCatalogue[slot].MachineKey, SimulatorCatalogue[slot].MachineValue,
                         s.folder[slot]);
            MakeWorkingSimulator(s.folder[slot], slot);
            ASSERT_TRUE(WriteModuleFixture(s.Modules(slot) + "\\QORVEL4.DLL"));
            if (slot == 4)
                WriteFileText(s.Modules(slot) + "\\SimConnectP3D3.dll", PayloadBytes("SimConnectP3D3.dll"));
            MakeFolder(s.Documents(slot));
            for (const std::string& name : DocumentNames())
                WriteFileText(s.Documents(slot) + "\\" + name, PayloadBytes(name));
            WriteFileText(s.Modules(slot) + "\\Other addon.dll", "another add-on");
            s.Keep(s.Modules(slot) + "\\Other addon.dll");
            WriteFileText(s.Modules(slot) + "\\QORVEL4.ini", "the user's settings");
            s.Keep(s.Modules(slot) + "\\QORVEL4.ini");
        }
        s.anna = MakeUser("qv-anna");
        s.bert = MakeUser("qv-bert");
        for (const std::string& user : {s.anna, s.bert})
            for (int slot : {0, 4}) {
                RanSimulator(user, slot);
                WriteFileText(SimulatorUserFolder(user, slot) + "\\DLL.XML", WithA);
                WriteFileText(SimulatorUserFolder(user, slot) + "\\notes.txt", "the user's own notes");
                s.Keep(SimulatorUserFolder(user, slot) + "\\notes.txt");
            }
        row.arrange(s);
        if (::testing::Test::HasFatalFailure())
            return;

        if (through == Through::Program) {
            UninstallRun();
            TakeProgramRun(s);
        } else {
            RunInstaller(s, "/U", row.boxes(s).size(), false, {s.Beside("QORVEL4 Uninstall.log")});
            if (::testing::Test::HasFatalFailure())
                return;
        }

        const std::string& log = s.log;
        std::string lines = row.lines(s);
        EXPECT_NE(std::string::npos, log.find(lines)) << "expected these lines:\n" << lines << "\nin the log:\n" << log;
        if (through != Through::Strace)  // the driver answered them there, and told only the exit code
            EXPECT_EQ(row.boxes(s), s.boxes);
        EXPECT_EQ(row.exitStatus, s.exitStatus);
        // The other simulator keeps only what is not the product's; every user but anna in the
        // faulted slot has lost the module's section and kept the other one.
        const int other = 4 - row.faulted;
        EXPECT_EQ((std::vector<std::string>{"Other addon.dll", "QORVEL4.ini"}), FolderListing(s.Modules(other)));
        for (const std::string& user : {s.anna, s.bert})
            EXPECT_EQ(OnlyA, ReadFileText(SimulatorUserFolder(user, other) + "\\DLL.XML")) << user;
        EXPECT_EQ(OnlyA, ReadFileText(SimulatorUserFolder(s.bert, row.faulted) + "\\DLL.XML"));
        ExpectKeptUnchanged(s);
        if (row.check != nullptr)
            row.check(s);
    }
};

TEST_F(UninstallFaultMatrix, EachFileUnderEachFaultItCanMeet)
{
    for (const UninstallRow& row : UninstallRows)
        RunUninstallRow(row, Through::Program);
}

TEST_F(UninstallFaultMatrix, EachFileUnderEachFaultItCanMeetThroughTheInstaller)
{
    for (const UninstallRow& row : UninstallRows)
        RunUninstallRow(row, Through::Installer);
}

TEST_F(UninstallFaultMatrix, NothingIsDeletedOrRewrittenThroughAPlantedLinkThroughTheInstaller)
{
    for (const UninstallRow& row : LinkUninstallRows)
        RunUninstallRow(row, Through::Installer);
}

class UninstallFaultMatrixUnprivileged : public UninstallFaultMatrix {
protected:
    void SetUp() override
    {
        UninstallFaultMatrix::SetUp();
        ASSERT_TRUE(BenchHonoursReadOnly()) << "this bench ignores read-only files: run it as an unprivileged user";
    }
};

TEST_F(UninstallFaultMatrixUnprivileged, EachFileReadOnly)
{
    for (Through through : {Through::Program, Through::Installer})
        for (const UninstallRow& row : ReadOnlyUninstallRows)
            RunUninstallRow(row, through);
}

}  // namespace
