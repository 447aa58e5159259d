// The phases that the installation and the uninstall runs share.
#include "run/run_phases.h"

#include <string.h>

#include "discovery/discovery.h"
#include "discovery/path_text.h"
#include "os/door.h"
#include "os/text.h"
#include "run/install_run.h"
#include "shell/install_log.h"
#include "shell/log_files.h"
#include "slots/run_state.h"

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
    s.PathLength = (int)strlen(WorkPath);
    // Pinned before anything is read below it, and held to the end of the run, when its log goes in.
    // A folder the user picked is pinned anew: what was pinned under its name may be elsewhere now.
    WorkRoot = s.PathSource == PathSourceKind::UserLocated ? PinRootAnew(WorkPath) : PinRoot(WorkPath);
    return true;
}

bool ProveRightsAndFindSimulators(void (*afterFirstFound)())
{
    if (!ProbeAdminRights())
        return false;
    DiscoverSimulators(afterFirstFound);
    return FoundMask != 0 || LocateAnySimulator();
}

void ForEachFoundSlot(int (*pass)(int slot))
{
    for (int slot = 0; slot < SlotCount; slot++) {
        if (FoundMask & (1u << slot))
            slot = pass(slot);
    }
}

// The log file of a slot's folder; false when the slot has no folder that a pass accepted as its
// simulator's, or the path would not fit.
static bool SlotLogFile(int slot, char* path, size_t size)
{
    const SimSlot& s = Slots[slot];
    int length = s.PathLength;
    if (length <= 0 || s.InstallPath[0] == '\0' || !s.Accepted)
        return false;
    return ComposeText(path, size, "%.*s\\Modules\\%s", length, s.InstallPath, LogFileName);
}

void WriteLogFiles(int primarySlot)
{
    // The walk: the primary slot's folder first, then slots 1 to 4; the first that takes the file wins.
    const int positions[SlotCount] = {primarySlot, 1, 2, 3, 4};
    int writtenPosition = -1;
    char written[MAX_PATH] = "";
    for (int position = 0; position < SlotCount; position++) {
        int slot = positions[position];
        if (SlotLogFile(slot, written, sizeof written) && WriteLogFileInFolder(Slots[slot].Root, written)) {
            writtenPosition = position;
            break;
        }
    }

    WriteLogBesideInstaller(LogFileName);

    if (writtenPosition < 0)
        return;
    for (int k = 1; k < SlotCount; k++) {
        if (k <= writtenPosition || k == primarySlot || !(FoundMask & (1u << k)))
            continue;
        if (k == 1 && DuplicatePathState == DuplicatePath::Masquerade)
            continue;
        // The same whole log again rather than a copy of the file: a copy would follow a link.
        char copy[MAX_PATH];
        if (SlotLogFile(k, copy, sizeof copy))
            WriteLogFileInFolder(Slots[k].Root, copy);
    }
}
