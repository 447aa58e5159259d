// Registry pointer corrections: an FSX-SE entry at a boxed FSX, an FSX entry at FSX-SE, and the repair offer.
#include <windows.h>
#include <string.h>

#include "discovery/discovery.h"
#include "os/text.h"
#include "shell/install_log.h"
#include "shell/log_files.h"
#include "shell/ui_calls.h"
#include "slots/catalogue.h"
#include "slots/run_state.h"

static const char RepairCaption[] = "QORVEL4 Installer for FSX & ESP";

void CorrectFsxSePointer()
{
    // Only when some entry was a duplicate can the FSX-SE entry stand for a boxed FSX.
    if (Pass.slot != 1 || Pass.check != SimCheckResult::Unsuitable || DuplicatePathState == DuplicatePath::None)
        return;
    AppendLog("\r\n********** WARNING! The registry pointer for FSX-SE points to FSX-MS instead! **********\r\n\r\n");
    RefreshLogView();
    FoundMask &= ~2u;
    Pass.slot = 0;
    // The re-check reads the folder the first check ended on without asking; when the user had to
    // pick it there, the registry still leads astray, and the warning and the repair offer stand.
    bool located = CheckedFolderLocated;
    Pass.check = CheckSimulator(0);
    if (located) {
        CheckedFolderLocated = true;
        if (Pass.check == SimCheckResult::Accepted)
            Pass.check = SimCheckResult::AcceptedAfterLocating;
    }
}

void CorrectMasquerade()
{
    // An FSX entry that leads to a build the FSX-SE check accepts leads to FSX-SE.
    if (Pass.slot != 0 || LastExeBuild < SimulatorCatalogue[1].MinimumBuild)
        return;
    AppendLog("NOTE: This is actually FSX-SE masquerading as FSX-MS\r\n");
    RefreshLogView();
    FoundMask = (FoundMask & ~1u) | 2u;
    DuplicatePathState = DuplicatePath::Masquerade;
    Pass.slot = 1;
}

void OfferPointerRepair()
{
    // After a masquerade the entry that led astray was the FSX one.
    int target = Pass.slot;
    if (Pass.slot == 1 && DuplicatePathState == DuplicatePath::Masquerade)
        target = 0;
    const SimulatorRow& row = SimulatorCatalogue[target];

    char question[256];
    if (!ComposeText(question, sizeof question,
                     "Although QORVEL4 is installed,\ryour registry is pointing to the\rwrong place for this %s "
                     "installation.\r\rNow we know where it should point,\rthis problem can be corrected quite\r"
                     "easily. would you like this done\rfor you, now?",
                     row.DisplayName))
        return;
    RefreshLogView();
    if (Ui.messageBox(nullptr, question, RepairCaption, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;

    // The same view that discovery reads: a 32-bit process's own view of HKEY_LOCAL_MACHINE.
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, row.MachineKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS &&
        RegCreateKeyExA(HKEY_LOCAL_MACHINE, row.MachineKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    if (CheckedFolderLength >= 0 && CheckedFolderLength < (int)sizeof WorkPath &&
        CheckedFolderLength <= (int)strlen(WorkPath))
        WorkPath[CheckedFolderLength] = '\0';
    RegSetValueExA(key, row.MachineValue, 0, REG_SZ, (const BYTE*)WorkPath, (DWORD)strlen(WorkPath) + 1);
    RegCloseKey(key);
}
