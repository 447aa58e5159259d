// The real Windows box and file-dialog calls, as the shipped installer uses them, behind the view flush.
#include "shell/ui_calls.h"

#include "os/system_libraries.h"
#include "shell/log_files.h"

UiCallTable Ui = {MessageBoxA, ShowOpenFileDialog, ShowSaveFileDialog};

int MessageBoxEntry::operator()(HWND owner, LPCSTR text, LPCSTR caption, UINT type) const
{
    FlushLogView();
    return call(owner, text, caption, type);
}

BOOL FileDialogEntry::operator()(LPOPENFILENAMEA dialog) const
{
    FlushLogView();
    return call(dialog);
}
