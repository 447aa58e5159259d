// The real Windows box and file-dialog calls, as the shipped installer uses them, behind the view flush.
#include "shell/ui_calls.h"

#include "os/code_page_names.h"
#include "os/system_calls.h"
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

void InitCommonControlsLibrary()
{
    InitCommonControlsCall init = (InitCommonControlsCall)(void*)SystemCallAddress(CallInitCommonControls);
    if (init != nullptr)
        init();
}

// An ANSI text, or a list of texts ending in an empty one, in wide characters; false when it does not fit.
static bool Widen(const char* text, bool list, wchar_t* out, int size)
{
    if (text == nullptr)
        return true;
    int length = 0;
    if (list) {
        while (text[length] != '\0' || text[length + 1] != '\0')
            length++;
        length += 2;
    } else {
        length = lstrlenA(text) + 1;
    }
    return MultiByteToWideChar(CP_ACP, 0, text, length, out, size) > 0;
}

// COMDLG32 brings the printing libraries with it; its dialogs are rare in a run, so it is loaded
// when the first one is needed instead of at every start. Without the library a dialog counts as
// cancelled, as when the user closes it.
BOOL WINAPI ShowOpenFileDialog(LPOPENFILENAMEA dialog)
{
    // The dialog is asked in Unicode: its ANSI form spells a folder that the code page cannot write
    // with '?', which opens nothing. The picked path comes back in ANSI with each such part by its
    // short name, or with the '?' where a part has none.
    WideFileDialogCall entry = (WideFileDialogCall)(void*)SystemCallAddress(CallGetOpenFileNameW);
    if (entry == nullptr || dialog->lpstrFile == nullptr || dialog->nMaxFile == 0)
        return FALSE;
    wchar_t filter[256] = L"";
    wchar_t title[256] = L"";
    wchar_t extension[16] = L"";
    wchar_t file[MAX_PATH] = L"";
    if (!Widen(dialog->lpstrFilter, true, filter, 256) || !Widen(dialog->lpstrTitle, false, title, 256) ||
        !Widen(dialog->lpstrDefExt, false, extension, 16) || !Widen(dialog->lpstrFile, false, file, MAX_PATH))
        return FALSE;
    OPENFILENAMEW wide = {};
    wide.lStructSize = sizeof wide;
    wide.hwndOwner = dialog->hwndOwner;
    wide.lpstrFilter = dialog->lpstrFilter != nullptr ? filter : nullptr;
    wide.nFilterIndex = dialog->nFilterIndex;
    wide.lpstrFile = file;
    wide.nMaxFile = dialog->nMaxFile < MAX_PATH ? dialog->nMaxFile : MAX_PATH;
    wide.lpstrTitle = dialog->lpstrTitle != nullptr ? title : nullptr;
    wide.lpstrDefExt = dialog->lpstrDefExt != nullptr ? extension : nullptr;
    wide.Flags = dialog->Flags;
    if (!entry(&wide))
        return FALSE;
    SpellPath(file, dialog->lpstrFile, dialog->nMaxFile);
    return TRUE;
}

BOOL WINAPI ShowSaveFileDialog(LPOPENFILENAMEA dialog)
{
    FileDialogCall entry = (FileDialogCall)(void*)SystemCallAddress(CallGetSaveFileNameA);
    if (entry == nullptr)
        return FALSE;
    return entry(dialog);
}
