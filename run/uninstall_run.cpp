// The uninstall driver: start, rights, discovery, manual location, one removal pass per slot, completion.
#include "run/uninstall_run.h"

#include <windows.h>
#include <string.h>

#include "discovery/catalogue.h"
#include "discovery/discovery.h"
#include "discovery/path_text.h"
#include "removal/removal.h"
#include "run/install_run.h"
#include "run/run_phases.h"
#include "run/run_state.h"
#include "shell/install_log.h"
#include "shell/log_files.h"
#include "shell/notice.h"
#include "shell/text.h"

static void StartUninstall()
{
    ClearRunState();
    // Taking the module out undoes nothing the system repairs did: other add-ons may rely on them.
    RepairsPending = false;
    ReadWindowsVersion();
    StartInstallLog("Uninstaller for QORVEL4.DLL version %s\r\nRemoves QORVEL4.DLL and its files from every simulator found\r\n\r\n",
                    ModuleVersionText);
    RefreshLogView();
}

// One removal pass over a found slot.
static void RunUninstallPass(int slot)
{
    if (!OpenPassFolder(slot, "UNINSTALLATION"))
        return;

    bool clean = RemoveModuleFiles(slot);
    if (!RemoveDllXmlEntries(slot))
        clean = false;
    // A pass that left a file behind ends on its error box, so that the exit status keeps it.
    if (clean) {
        const char* name = SimulatorCatalogue[slot].DisplayName;
        RaiseNotice(NoticeUninstallSummary, name, name);
    }
}

void UninstallRun()
{
    StartUninstall();
    if (!ProveRightsAndFindSimulators())
        return;
    for (int slot = 0; slot < SlotCount; slot++) {
        if (FoundMask & (1u << slot))
            RunUninstallPass(slot);
    }
    AppendLog("%s", LogSeparator);
    AppendLog("\r\nSimConnect.XML files, the registry, the access rights of the Modules folders and the\r\n"
              "system repairs are left as they are: other add-ons may rely on them.\r\n");
    AppendLog("%s", UninstallLogTrailer);
    RefreshLogView();
    WriteUninstallLogFile();
}
