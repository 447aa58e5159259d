// Users of the prefix for the activation tests: profile folders, simulator CFG files, expected lines.
#pragma once
#include <map>
#include <string>
#include <vector>

// The prefix keeps one folder per user here, as Windows 7 does under C:\Users\.
extern const char UsersRoot[];  // "C:\\users\\"
// The Windows XP bench keeps them where Windows XP does.
extern const char XpUsersRoot[];  // "C:\\Documents and Settings\\"

// The current user's AppData path as the shell gives it, without a trailing backslash.
std::string CurrentAppData();

// Every folder name under UsersRoot, in the order the file system lists them.
std::vector<std::string> UserFolders();

// A user folder under UsersRoot (with its AppData\Roaming), and its AppData path.
std::string MakeUser(const std::string& name);
// The per-user folder of a slot's simulator below appData, e.g. appData\Microsoft\FSX.
std::string SimulatorUserFolder(const std::string& appData, int slot);
// The user of appData has run the slot's simulator: its CFG file exists.
void RanSimulator(const std::string& appData, int slot);

// Takes away every user folder the tests made (their names start with "qv-") and the simulator
// folders of the current user, so no run sees another test's users.
void ForgetSimulatorUsers();
// Between the cases of a table of whole runs: no simulator, no test user, a fresh box script, and
// exitStatus as the status a run starts from.
void StartAnotherCase(int exitStatus = 0);

// A simulator the run accepts, registered and with its Modules folder. Whole-run tests make their
// simulators only through this.
void MakeRunnableSimulator(int slot, const std::string& folder);

// The lines of an activation step in which no user under UsersRoot has the slot's CFG file,
// ending with the failure line.
std::string UnactivatedLines(int slot);

// What the editors log for one user, after "Now checking DLL.XML ...".
extern const char CreatedNoSimConnectLines[];    // DLL.XML made anew, no SimConnect.XML
extern const char RewrittenAddedLocalLines[];    // DLL.XML without the entry rewritten, SimConnect.XML given a local entry

// The lines of one scan for the slot over the users under UsersRoot, in listing order, after the
// current user's AppData path: a folder named in edits has the CFG file and those editor lines,
// every other folder has no CFG file.
std::string ScanLines(int slot, const std::map<std::string, std::string>& edits);

// What a pass logs for a simulator made by MakeRunnableSimulator in folder, with no module there yet,
// before its activation step: the checks, the module written into the existing Modules folder, then
// the Prepar3D interface DLL of the simulator's generation (code is placed before anyone is activated).
std::string CheckedAndPlacedLines(int slot, const std::string& folder);
// What the documents step of that pass logs on a first installation: the Documents folder made and
// the fifteen documents (the same for every slot).
std::string FirstPayloadLines(int slot);
// The simulators' names by slot as the boxes and the log show them, written out apart from the catalogue.
extern const char* const ShownNames[];
// The summary box of a pass that wrote the module, for a slot whose activation succeeded or failed.
// guide: the box points to the User Guide (the documents step placed it).
std::string SummaryText(int slot, bool activated, bool guide = true);

// A user whose FSX folder is a full 8 KB disk: tests/windows/small-disk-run mounts it and names the
// user's AppData folder in QORVEL_SMALL_DISK, which is empty when the disk could not be mounted.
std::string SmallDiskAppData();
void EmptyUserDisk(const std::string& appData);
// Takes all the room on it that is left but keep bytes.
void FillUserDisk(const std::string& appData, unsigned long long keep = 0);
// DLL.XML sections that fill most of a 4 KB page, so that a text with the entry added needs a second page.
std::string NearlyAPage();
// A SimConnect.XML of 4050 bytes: with a local block added it no longer fits into its page.
std::string FullPageSimConnectXml();
