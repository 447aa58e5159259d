// The read-back after a pass's last file: every file the pass placed, compared with the payload.
#include <windows.h>
#include <string.h>

#include "os/door.h"
#include "placement/payload_table.h"
#include "placement/placement.h"
#include "shell/install_log.h"
#include "shell/log_files.h"
#include "shell/notice.h"
#include "slots/catalogue.h"
#include "slots/run_state.h"

// Whether the file at WorkPath still holds the payload data; its line when it does not.
static bool StillAsWritten(const void* data, DWORD size)
{
    DoorResult back = ReadBackBelow(WorkRoot, WorkPath, data, size);
    if (back.outcome == DoorOutcome::Done)
        return true;
    if (back.outcome == DoorOutcome::Missing) {
        AppendLog("... \"%s\" is gone since it was written: a security program (an antivirus) may have removed "
                  "or changed it.\r\n",
                  WorkPath);
    } else if (WasRefused(back) || back.otherBytes) {
        AppendLog("... \"%s\" is not as it was written: a security program (an antivirus) may have removed or "
                  "changed it.\r\n",
                  WorkPath);
    } else {
        AppendLog("... \"%s\" cannot be read back (error %lu): a security program (an antivirus) may have removed "
                  "or changed it.\r\n",
                  WorkPath, (unsigned long)back.error);
    }
    RefreshLogView();
    return false;
}

void CheckPlacedFiles()
{
    // An antivirus may quarantine a DLL the moment it is written; the installer must not say "okay"
    // over a module that is not there.
    size_t folderLength = strlen(WorkPath);
    bool lost = false;
    const void* data = nullptr;
    DWORD size = 0;
    if (Pass.module == ModuleOutcome::Written && OpenPayload(ModuleResourceId, ModuleResourceType, &data, &size) &&
        WorkPathWith(folderLength, "\\Modules\\QORVEL4.DLL"))
        lost |= !StillAsWritten(data, size);
    for (int row = 0; row < PayloadRowCount; row++) {
        if (!(Pass.placedRows & (1u << row)))
            continue;
        const PayloadRow& entry = PayloadTable[row];
        bool inModules = row < FirstDocumentRow || Pass.documentsInModules;
        if (OpenPayload(entry.id, entry.type, &data, &size) &&
            WorkPathWith(folderLength, inModules ? "\\Modules\\" : "\\Modules\\QORVEL Documents\\", entry.target))
            lost |= !StillAsWritten(data, size);
    }
    WorkPath[folderLength] = '\0';
    if (lost) {
        Pass.placedFileLost = true;
        RaiseNotice(NoticePlacedFileLost, SimulatorCatalogue[Pass.slot].DisplayName);
    }
}
