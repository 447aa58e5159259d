// The module step of a pass, and the letting go of the folders it held.
#include <windows.h>
#include <string.h>

#include "os/door.h"
#include "os/file_ops.h"
#include "os/text.h"
#include "placement/payload_table.h"
#include "placement/placement.h"
#include "placement/version_code.h"
#include "shell/door_lines.h"
#include "shell/install_log.h"
#include "shell/log_files.h"
#include "shell/notice.h"
#include "slots/catalogue.h"
#include "slots/run_state.h"

// The failure of the step: the log line and the box, and the slot is given up. WorkPath begins with
// the folder, so the line names the module's path even when that path would not fit in WorkPath.
static ModuleOutcome ModuleNotPlaced(size_t folderLength, DWORD error, const char* hint)
{
    char text[WindowsTextSize];
    WindowsErrorText(error, text);
    AppendLog("Failed to place QORVEL4.DLL into folder as \"%.*s\\Modules\\QORVEL4.DLL\"\r\n   Error %d reported (\"%s\")\r\n",
              (int)folderLength, WorkPath, (int)error, text);
    RefreshLogView();
    WorkPath[folderLength] = '\0';
    RaiseNotice(NoticeModuleNotPlaced, SimulatorCatalogue[Pass.slot].DisplayName, text, hint);
    Pass.outcome = SlotOutcomeKind::Abandoned;
    return ModuleOutcome::Failed;
}

ModuleOutcome PlaceModule()
{
    const char* name = SimulatorCatalogue[Pass.slot].DisplayName;
    size_t folderLength = strlen(WorkPath);

    // The folder was pinned at the pass's start (anew where the user picked it), and Modules is
    // held before anything in it is read: nothing is read or made through a Modules that is a link,
    // let alone given a list.

    // A loader path too long for the buffer names nothing Windows could open, so no loader is there.
    // Seen through the pinned folder: anything of that name counts, a folder, a file a program
    // holds, or a link the door will not look through.
    DWORD loader = WorkPathWith(folderLength, "\\Modules\\QORVEL4_Loader.DLL")
                       ? LookBelow(WorkRoot, WorkPath).error
                       : ERROR_FILE_NOT_FOUND;
    Pass.loaderVariant = loader == ERROR_SUCCESS || loader == ERROR_SHARING_VIOLATION || loader == ERROR_ACCESS_DENIED;
    if (!WorkPathWith(folderLength, "\\Modules\\QORVEL4.DLL"))
        return ModuleNotPlaced(folderLength, ERROR_FILENAME_EXCED_RANGE, "");
    WorkPath[folderLength] = '\0';
    WorkPathWith(folderLength, "\\Modules");  // shorter than the module path, so it fits
    DoorResult modules = HoldFolderBelow(WorkRoot, WorkPath, HoldWay{.create = false, .clearMarks = false});
    LogDoorResult(modules, WorkPath);
    Pass.modulesFolder = modules.handle;
    if (modules.outcome == DoorOutcome::Refused)
        return ModuleNotPlaced(folderLength, ERROR_ACCESS_DENIED, "");
    WorkPathWith(folderLength, "\\Modules\\QORVEL4.DLL");

    if (ReadModuleVersionCode(WorkRoot, WorkPath) > OwnModuleVersionCode()) {
        // Users may write into Modules: a later module is someone's careful install only when no
        // user could have put it there or changed it since.
        if (FoundModuleTrusted(WorkRoot, WorkPath)) {
            AppendLog("Installed version is later: it is not overwritten.\r\n");
            RefreshLogView();
            WorkPath[folderLength] = '\0';
            RaiseNotice(NoticeNewerKept);
            return ModuleOutcome::NewerKept;
        }
        AppendLog("... That QORVEL4.DLL could have been written by any user (its owner is no administrator, or "
                  "Users may change it): it is replaced by this version.\r\n");
        RefreshLogView();
    }

    const void* module = nullptr;
    DWORD moduleSize = 0;
    if (!OpenPayload(ModuleResourceId, ModuleResourceType, &module, &moduleSize))
        return ModuleNotPlaced(folderLength, GetLastError(), "");

    // Made (or opened again) and held from here to the pass's end, its marks cleared through it.
    WorkPathWith(folderLength, "\\Modules");
    ReleaseFolder(&Pass.modulesFolder);
    modules = HoldFolderBelow(WorkRoot, WorkPath, HoldWay{.create = true, .clearMarks = true});
    LogDoorResult(modules, WorkPath);
    Pass.modulesFolder = modules.handle;
    DWORD folderAttributes = modules.attributes;
    DWORD error = modules.error;
    if (modules.outcome == DoorOutcome::Done && modules.created) {
        AppendLog("%s Modules folder created okay!\r\n", name);
    } else if (modules.outcome == DoorOutcome::Done) {
        AppendLog("%s Modules folder already exists.\r\n", name);
    } else if (modules.outcome == DoorOutcome::Refused) {
        return ModuleNotPlaced(folderLength, ERROR_ACCESS_DENIED, "");
    } else {
        char text[WindowsTextSize];
        WindowsErrorText(error, text);
        AppendLog("Error %d reported creating Modules folder: \"%s\"\r\n", (int)error, text);
    }
    RefreshLogView();

    WorkPathWith(folderLength, "\\Modules\\QORVEL4.DLL");
    DWORD moduleAttributes = INVALID_FILE_ATTRIBUTES;
    if (!WritePlacedFile(WorkRoot, WorkPath, module, moduleSize, PlacedKind::Code, &moduleAttributes)) {
        error = GetLastError();
        const char* hint = "";
        if (moduleAttributes != INVALID_FILE_ATTRIBUTES && (moduleAttributes & FILE_ATTRIBUTE_READONLY))
            hint = "\r\rThe old DLL is read only'!";
        else if (folderAttributes != INVALID_FILE_ATTRIBUTES && (folderAttributes & FILE_ATTRIBUTE_READONLY))
            hint = "\r\rThe Modules folder is read only!";
        return ModuleNotPlaced(folderLength, error, hint);
    }
    AppendLog("Okay -- installed QORVEL4 into \"%s\"\r\n", WorkPath);
    RefreshLogView();
    WorkPath[folderLength] = '\0';
    return ModuleOutcome::Written;
}

void ReleasePassFolders()
{
    // The Documents folder first: it lies below Modules.
    ReleaseFolder(&Pass.documentsFolder);
    ReleaseFolder(&Pass.modulesFolder);
}
