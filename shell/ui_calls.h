// The installer's questions to a person (boxes, file dialogs): the one place tests can script.
#pragma once
#include <windows.h>
#include <commdlg.h>

typedef int(WINAPI* MessageBoxFunction)(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
typedef BOOL(WINAPI* FileDialogFunction)(LPOPENFILENAMEA dialog);

// An entry of the table is called like the function it holds; the call first brings the log view up
// to date, whichever function the entry holds (the real one or a test's), so that no box or dialog
// ever comes up over a line the run has logged but not yet shown.
struct MessageBoxEntry {
    MessageBoxFunction call;
    MessageBoxEntry& operator=(MessageBoxFunction function)
    {
        call = function;
        return *this;
    }
    int operator()(HWND owner, LPCSTR text, LPCSTR caption, UINT type) const;
};

struct FileDialogEntry {
    FileDialogFunction call;
    FileDialogEntry& operator=(FileDialogFunction function)
    {
        call = function;
        return *this;
    }
    BOOL operator()(LPOPENFILENAMEA dialog) const;
};

struct UiCallTable {
    MessageBoxEntry messageBox;
    FileDialogEntry getOpenFileName;
    FileDialogEntry getSaveFileName;
};

// The shipped installer keeps the real Windows calls; an in-process test may swap in its answers.
extern UiCallTable Ui;

// Initialises the common-controls library (loaded from the system folder) before a file dialog.
void InitCommonControlsLibrary();

// GetOpenFileNameA and GetSaveFileNameA of comdlg32.dll, loaded from the system folder on first use
// rather than imported; FALSE, as for a cancelled dialog, when the library cannot be had.
BOOL WINAPI ShowOpenFileDialog(LPOPENFILENAMEA dialog);
BOOL WINAPI ShowSaveFileDialog(LPOPENFILENAMEA dialog);
