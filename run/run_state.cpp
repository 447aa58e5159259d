// Storage of the run's shared state.
#include "run/run_state.h"

#include <string.h>

#include "discovery/discovery.h"
#include "discovery/path_text.h"
#include "run/install_run.h"
#include "resources/version.h"
#include "shell/install_log.h"
#include "shell/log_files.h"
#include "shell/text.h"

// Holds the globals that a run's phases share, and the steps that reset and first fill them.
// ClearRunState has to come before ReadWindowsVersion, as it would wipe the Windows flag.
// ProveRightsAndFindSimulators then goes by FoundMask, and OpenPassFolder turns one slot's
// InstallPath into WorkPath for the pass.
SimSlot Slots[SlotCount];
unsigned FoundMask;
DuplicatePath DuplicatePathState;
bool VistaOrLater;
FILETIME FixedFileTime;
// The path buffer sits between two guard blocks that nothing writes, so that a write past its end
// (or before its start) is seen: WorkPathGuardsIntact checks them.
static struct {
    char before[16];
    char path[MAX_PATH];
    char after[16];
} GuardedWorkPath;
// A reference to the array, not a pointer, so that sizeof WorkPath stays MAX_PATH.
char (&WorkPath)[MAX_PATH] = GuardedWorkPath.path;
bool ModuleStepDone;
bool RepairsPending = true;
unsigned short LastExeBuild;
int InterfaceGeneration;
PassState Pass;

const char ModuleVersionText[] = QORVEL_MODULE_VERSION_TEXT;

bool WorkPathGuardsIntact()
{
    // Static storage starts both guards at zero; they are equally long, so one index serves both.
    for (size_t i = 0; i < sizeof GuardedWorkPath.before; i++)
        if (GuardedWorkPath.before[i] != 0 || GuardedWorkPath.after[i] != 0)
            return false;
    return true;
}

void ClearRunState()
{
    memset(Slots, 0, sizeof Slots);
    FoundMask = 0;
    DuplicatePathState = DuplicatePath::None;
    VistaOrLater = false;
    memset(&FixedFileTime, 0, sizeof FixedFileTime);
    WorkPath[0] = '\0';
    ModuleStepDone = false;
    RepairsPending = true;
    LastExeBuild = 0;
    InterfaceGeneration = 0;
    memset(&Pass, 0, sizeof Pass);
}

void ReadWindowsVersion()
{
    OSVERSIONINFOEXA version = {};
    version.dwOSVersionInfoSize = sizeof version;
    static_assert(sizeof version == 156, "the version call takes the extended structure");
    // Windows XP reports major version 5 and Vista 6; if the call fails, the flag keeps its value.
    if (GetVersionExA((OSVERSIONINFOA*)&version))
        VistaOrLater = version.dwMajorVersion > 5;
}

bool OpenPassFolder(int slot, const char* heading)
{
    SimSlot& s = Slots[slot];
    AppendLog("%s", LogSeparator);
    RefreshLogView();
    AppendLog("\r\n%s FOR %s:\r\n", heading, SimulatorCatalogue[slot].DisplayName);
    RefreshLogView();
    if (s.PathSource != PathSourceKind::UserLocated) {
        AppendLog("%s=\"%s\"\r\n", s.PathSource == PathSourceKind::UserRegistry ? "AppPath" : "SetupPath",
                  s.InstallPath);
        RefreshLogView();
    }
    CopyText(WorkPath, sizeof WorkPath, s.InstallPath);
    if (WorkPath[0] == '\0')
        return false;
    // Relative names the system resolves on the run's behalf start in the simulator's folder.
    SetCurrentDirectoryA(WorkPath);
    RemoveTrailingBackslash(WorkPath);
    // Measured after the backslash is gone: "D:\FSX\" gives 6, while InstallPath itself keeps its
    // spelling.
    s.PathLength = (int)strlen(WorkPath);
    return true;
}

bool ProveRightsAndFindSimulators()
{
    if (!ProbeAdminRights())
        return false;
    DiscoverSimulators();
    // The manual location is tried only when discovery left no bit set in FoundMask.
    return FoundMask != 0 || LocateAnySimulator();
}
