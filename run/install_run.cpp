// The installation driver: start, rights, discovery, manual location, the passes, completion.
#include "run/install_run.h"

#include <windows.h>
#include <string.h>

#include "activation/activation.h"
#include "discovery/discovery.h"
#include "discovery/path_text.h"
#include "os/door.h"
#include "os/text.h"
#include "placement/placement.h"
#include "repairs/repairs.h"
#include "run/pass_summary.h"
#include "run/programs_entry.h"
#include "run/run_phases.h"
#include "shell/install_log.h"
#include "shell/log_files.h"
#include "shell/notice.h"
#include "slots/catalogue.h"
#include "slots/run_state.h"

static void StartRun()
{
    ClearRunState();
    ClearExitStatus();
    ReadWindowsVersion();

    StartInstallLog("Installer for QORVEL4.DLL version %s\r\n\r\n", ModuleVersionText);
    PinInstallerFolder();
    RefreshLogView();

    SYSTEMTIME placed = {};
    placed.wYear = 2016;
    placed.wMonth = 5;
    placed.wDay = 2;
    placed.wHour = 4;
    placed.wMinute = 9;
    placed.wSecond = 5;
    SystemTimeToFileTime(&placed, &FixedFileTime);
}

// The box that tells the user what the check found, naming the pass's slot as it stands now.
static void RaiseCheckNotice(SimCheckResult check, int slot)
{
    const SimulatorRow& row = SimulatorCatalogue[slot];
    switch (check) {
    case SimCheckResult::Accepted:
        break;
    case SimCheckResult::AcceptedAfterLocating:
        RaiseNotice(NoticeNotRegistered, row.FamilyName);
        break;
    case SimCheckResult::NotLocated:
        RaiseNotice(NoticeNotLocated, row.FamilyName);
        break;
    case SimCheckResult::Unsuitable:
        RaiseNotice(NoticeUnsuitable, row.ProfileFolder, row.Vendor);
        break;
    case SimCheckResult::SimConnectInvalid:
        RaiseNotice(NoticeSimConnectInvalid, row.ProfileFolder);
        break;
    case SimCheckResult::LaterThanKnown:
        RaiseNotice(NoticeLaterThanKnown, row.ProfileFolder);
        break;
    }
}

// The log files go into the Modules folder the pass worked in: after the user picked the
// simulator's folder, that one and not the folder the registry named. True when the slot now
// holds that folder.
static bool KeepWorkedFolder(int slot)
{
    SimSlot& s = Slots[slot];
    s.Root = WorkRoot;
    if (s.PathLength == (int)strlen(WorkPath) && strncmp(s.InstallPath, WorkPath, (size_t)s.PathLength) == 0)
        return true;
    char folder[MAX_PATH];
    if (!CopyText(folder, sizeof folder, WorkPath) || !AddTrailingBackslash(folder, sizeof folder))
        return false;
    memcpy(s.InstallPath, folder, sizeof folder);
    s.PathLength = (int)strlen(WorkPath);
    return true;
}

// Whether the check found the simulator it looked for in the folder, whatever the boxes then say.
static bool CheckPassed(SimCheckResult check)
{
    return check == SimCheckResult::Accepted || check == SimCheckResult::AcceptedAfterLocating ||
           check == SimCheckResult::LaterThanKnown;
}

// One pass over a found slot; returns the slot the pass ended as, after which the loop goes on.
static int RunPass(int slot)
{
    memset(&Pass, 0, sizeof Pass);
    Pass.slot = slot;
    Pass.outcome = SlotOutcomeKind::Clean;
    Pass.firstPayloadRow = 3;
    if (!OpenPassFolder(slot, "INSTALLATION"))
        return slot;

    Pass.check = CheckSimulator(Pass.slot);
    CorrectFsxSePointer();
    // A folder the check did not accept holds no simulator of this run's: its Modules (someone
    // else's folder, perhaps, that a link led to) takes no log.
    if (Pass.check != SimCheckResult::NotLocated && KeepWorkedFolder(slot) && CheckPassed(Pass.check))
        Slots[slot].Accepted = true;
    RaiseCheckNotice(Pass.check, Pass.slot);
    switch (Pass.check) {
    case SimCheckResult::Accepted:
    case SimCheckResult::AcceptedAfterLocating:
    case SimCheckResult::LaterThanKnown:
        CorrectMasquerade();
        Pass.module = PlaceModule();
        if (Pass.module == ModuleOutcome::Failed) {
            Pass.outcome = SlotOutcomeKind::Abandoned;
            break;
        }
        if (Pass.module == ModuleOutcome::Written || Pass.module == ModuleOutcome::NewerKept)
            ModuleStepDone = true;
        if (Pass.module == ModuleOutcome::NewerKept)
            LaterModuleKept = true;
        // Every code file is in place before any user's simulator is told to load the module.
        if (!PlaceInterfaceDll())
            break;
        ActivateModule();
        if (VistaOrLater)
            GrantModulesFolderAccess();
        InstallPayloadFiles();
        CheckPlacedFiles();
        break;
    case SimCheckResult::NotLocated:
        Pass.outcome = SlotOutcomeKind::Abandoned;
        break;
    case SimCheckResult::SimConnectInvalid:
    case SimCheckResult::Unsuitable:
        break;
    }

    ReleasePassFolders();
    if (Pass.outcome != SlotOutcomeKind::Abandoned) {
        ShowSlotSummary();
        if (Pass.check == SimCheckResult::AcceptedAfterLocating)
            OfferPointerRepair();
    }
    return Pass.slot;
}

// The per-user settings that stop new DLLs from loading, undone once in an installation run.
static void RepairSystem()
{
    CompatLayerCleanup();
    TrustStateFix();
}

static void CompleteRun()
{
    AppendLog("%s", LogSeparator);
    RefreshLogView();
    int primarySlot = 2;
    if (DuplicatePathState == DuplicatePath::Masquerade || (FoundMask & 1u))
        primarySlot = 0;
    else if (FoundMask & 2u)
        primarySlot = 1;
    if (ModuleStepDone) {
        ListInInstalledPrograms();
        AppendLog("\r\nAll installer tasks completed.\r\n");
        RefreshLogView();
    }
    EndInstallLog(LogTrailer);
    RefreshLogView();
    WriteLogFiles(primarySlot);
}

void InstallRun()
{
    StartRun();
    if (!ProveRightsAndFindSimulators(RepairSystem)) {
        UnpinAllRoots();
        return;
    }
    ForEachFoundSlot(RunPass);
    CompleteRun();
    UnpinAllRoots();
}
