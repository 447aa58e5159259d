// The installer's one window and its live log view.
#pragma once
#include <windows.h>

const UINT WM_START_INSTALL = WM_USER + 1;
const UINT WM_SHOW_SAVE_MENU = WM_USER + 2;
const UINT IDM_SAVE_LOG = 1001;

extern HINSTANCE Instance;
extern HWND InstallerWindow;
extern HWND LogView;

// The run the window starts once it is up: set by the entry point, which alone stands above the runs.
extern void (*RunOfThisStart)();

// Registers the class and creates, centres and shows InstallerWindow; false when no window exists.
bool OpenInstallerWindow(HINSTANCE instance, int showCommand);
