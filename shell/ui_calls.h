// The installer's questions to a person (boxes, file dialogs): the one place tests can script.
#pragma once
#include <windows.h>
#include <commdlg.h>

struct UiCallTable {
    int(WINAPI* messageBox)(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
    BOOL(WINAPI* getOpenFileName)(LPOPENFILENAMEA dialog);
    BOOL(WINAPI* getSaveFileName)(LPOPENFILENAMEA dialog);
};

// The shipped installer keeps the real Windows calls; an in-process test may swap in its answers.
extern UiCallTable Ui;
