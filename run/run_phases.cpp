// The phases that the installation and the uninstall runs share.
#include "run/run_phases.h"

#include <string.h>

#include "discovery/discovery.h"
#include "discovery/path_text.h"
#include "run/install_run.h"
#include "run/run_state.h"
#include "shell/install_log.h"
#include "shell/log_files.h"
#include "shell/text.h"

void ReadWindowsVersion()
{
    OSVERSIONINFOEXA version = {};
    version.dwOSVersionInfoSize = sizeof version;
    static_assert(sizeof version == 156, "the version call takes the extended structure");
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
    s.PathLength = (int)strlen(WorkPath);
    return true;
}

bool ProveRightsAndFindSimulators()
{
    if (!ProbeAdminRights())
        return false;
    DiscoverSimulators();
    return FoundMask != 0 || LocateAnySimulator();
}

void ForEachFoundSlot(int (*pass)(int slot))
{
    for (int slot = 0; slot < SlotCount; slot++) {
        if (FoundMask & (1u << slot))
            slot = pass(slot);
    }
}
