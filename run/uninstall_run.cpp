// The uninstall driver: start, rights, discovery, manual location, one removal pass per slot, completion.
#include "run/uninstall_run.h"

#include <windows.h>
#include <string.h>

#include "discovery/discovery.h"
#include "discovery/path_text.h"
#include "discovery/version_rules.h"
#include "os/door.h"
#include "os/text.h"
#include "removal/removal.h"
#include "run/install_run.h"
#include "run/programs_entry.h"
#include "run/run_phases.h"
#include "shell/install_log.h"
#include "shell/log_files.h"
#include "shell/notice.h"
#include "slots/catalogue.h"
#include "slots/run_state.h"

// A pass left a file of the module or an entry naming it: the program stays listed.
static bool ModuleLeft;

static void StartUninstall()
{
    ModuleLeft = false;
    ClearRunState();
    ClearExitStatus();
    ReadWindowsVersion();
    StartInstallLog("Uninstaller for QORVEL4.DLL version %s\r\nRemoves QORVEL4.DLL and its files from every simulator found\r\n\r\n",
                    ModuleVersionText);
    PinInstallerFolder();
    RefreshLogView();
}

// The check an installation makes first: the simulator's executable read through the pinned
// folder. Then the FSX and FSX-SE corrections of an installation pass, made on its version as the
// installation judged it: the pass then takes the module out for the users that an installation
// through the same registry entry activated. Returns the slot the pass goes on as; *there is false
// when the folder holds no executable of the simulator whose version can be read.
static int CheckUninstallSimulator(int slot, bool* there)
{
    memset(&Pass, 0, sizeof Pass);
    Pass.slot = slot;
    Pass.check = SimCheckResult::Accepted;
    const SimulatorRow& row = SimulatorCatalogue[slot];
    char exe[MAX_PATH];
    ProductVersion version = {};
    // No box asks for an executable here: a folder without one is no simulator's, and whatever
    // its Modules holds is someone else's (a link may have led there).
    *there = ComposeText(exe, sizeof exe, "%s%s", WorkPath, row.ExeName) &&
             ReadProductVersion(WorkRoot, exe, &version);
    if (!*there) {
        AppendLog("... The version of \"%s%s\" cannot be read: no %s is there, so nothing in its Modules folder "
                  "is touched.\r\n",
                  WorkPath, row.ExeName, row.DisplayName);
        RefreshLogView();
        return slot;
    }
    AppendLog("%s is version %d.%d.%d.%d\r\n", exe, version.major, version.minor, version.build, version.revision);
    RefreshLogView();
    if (slot > 1)
        return slot;
    LastExeBuild = version.build;
    CheckedFolderLocated = false;  // the folder is the registry's: nobody picked it in this run
    VersionJudgement judgement = JudgeVersion(slot, version);
    if (judgement.verdict == VersionVerdict::Unsuitable)
        Pass.check = SimCheckResult::Unsuitable;
    else if (judgement.verdict == VersionVerdict::LaterThanKnown)
        Pass.check = SimCheckResult::LaterThanKnown;
    CorrectFsxSePointer();
    if (Pass.check == SimCheckResult::Accepted || Pass.check == SimCheckResult::AcceptedAfterLocating ||
        Pass.check == SimCheckResult::LaterThanKnown)
        CorrectMasquerade();
    return Pass.slot;
}

// One removal pass over a found slot; returns the slot the pass ended as, after which the loop goes on.
static int RunUninstallPass(int slot)
{
    if (!OpenPassFolder(slot, "UNINSTALLATION"))
        return slot;
    bool there = false;
    slot = CheckUninstallSimulator(slot, &there);

    // The users' entries go all the same: they are the module's own, in files the users own.
    bool clean = !there || RemoveModuleFiles(slot);
    if (!RemoveDllXmlEntries(slot))
        clean = false;
    if (!clean)
        ModuleLeft = true;
    // A pass that left a file behind ends on its error box, so that the exit status keeps it.
    if (clean) {
        const char* name = SimulatorCatalogue[slot].DisplayName;
        if (there)
            RaiseNotice(NoticeUninstallSummary, name, name);
        else
            RaiseNotice(NoticeNoSimulatorThere, name, WorkPath);
    }
    return slot;
}

void UninstallRun()
{
    StartUninstall();
    // No system repairs: taking the module out undoes nothing they did, and other add-ons may
    // rely on them.
    if (!ProveRightsAndFindSimulators(nullptr)) {
        UnpinAllRoots();
        return;
    }
    ForEachFoundSlot(RunUninstallPass);
    AppendLog("%s", LogSeparator);
    UnlistFromInstalledPrograms(ModuleLeft);
    AppendLog("\r\nSimConnect.XML files, the simulators' registry entries, the access rights of the Modules\r\n"
              "folders and the system repairs are left as they are: other add-ons may rely on them.\r\n");
    EndInstallLog(UninstallLogTrailer);
    RefreshLogView();
    WriteUninstallLogFile();
    UnpinAllRoots();
}
