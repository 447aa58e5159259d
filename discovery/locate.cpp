// Manual location of a simulator: the open dialog, and the run's step when no simulator is registered.
#include <windows.h>
#include <commdlg.h>
#include <string.h>

#include "discovery/discovery.h"
#include "discovery/path_text.h"
#include "os/text.h"
#include "shell/install_log.h"
#include "shell/log_files.h"
#include "shell/notice.h"
#include "shell/ui_calls.h"
#include "slots/catalogue.h"
#include "slots/run_state.h"

bool LocateExeDialog(const char* name)
{
    InitCommonControlsLibrary();
    static char title[128];
    if (!ComposeText(title, sizeof title, "%s not found! Please locate and 'open' %s.EXE:", name, name))
        title[0] = '\0';
    OPENFILENAMEA dialog = {};
    dialog.lStructSize = sizeof dialog;
    dialog.lpstrFilter = "Program files (.EXE)\0*.EXE\0All files\0*.*\0";
    dialog.lpstrFile = WorkPath;
    dialog.nMaxFile = MAX_PATH - 1;
    dialog.lpstrTitle = title;
    dialog.lpstrDefExt = "exe";
    dialog.Flags = OFN_EXPLORER | OFN_NOREADONLYRETURN | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
    bool picked = Ui.getOpenFileName(&dialog) != FALSE;
    // A dialog that ended because the user closed the installer's window is a cancel, whatever it
    // returned (Wine reports the unchanged starting name as picked).
    MSG quit;
    if (picked && PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE))
        picked = false;
    return picked;
}

bool LocateAnySimulator()
{
    AppendLog("... NOT found! Asking user to find the .EXE instead ...\r\n");
    RefreshLogView();
    if (!LocateExeDialog("FSX or Prepar3D")) {
        AppendLog("User aborted attempt to find FSX or Prepar3D. Installation failed.\r\n");
        RefreshLogView();
        // The user chose to stop, so no box; but a script must not read success from a run that
        // installed nothing: the code of the not-located box, without the box.
        LeaveNoticeStatus(NoticeNotLocated);
        return false;
    }
    AppendLog("User identified path:\r\n   \"%s\"\r\n", WorkPath);
    RefreshLogView();
    LogUnusableFolder(WorkPath);

    int slot = SlotOfNameMarks(WorkPath);
    CutAtLastBackslash(WorkPath);
    if (slot < 0) {
        // A run that goes on with no slot does nothing at all: the user must hear why.
        AppendLog("That file is not one of the simulators this installer knows: it looks for FSX.EXE, "
                  "ESP.EXE / FSX-SE or Prepar3D.EXE.\r\n");
        RefreshLogView();
        RaiseNotice(NoticeNotLocated, "FSX or Prepar3D");
    } else {
        SimSlot& s = Slots[slot];
        CopyText(s.InstallPath, sizeof s.InstallPath, WorkPath);
        s.PathLength = (int)strlen(s.InstallPath);
        s.PathSource = PathSourceKind::UserLocated;
        FoundMask = 1u << slot;
    }
    return true;
}
