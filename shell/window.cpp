// The installer's window: class, creation, centring, and the procedure that runs the installation.
#include "shell/window.h"

#include "shell/install_log.h"
#include "shell/log_files.h"
#include "shell/switches.h"

HINSTANCE Instance;
HWND InstallerWindow;
HWND LogView;
void (*RunOfThisStart)();
static HMENU SaveMenu;

static const char WindowClassName[] = "Install_QORVEL4";
static const DWORD LogViewStyle = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_HSCROLL | ES_LEFT |
                                  ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_READONLY;
static_assert(LogViewStyle == 0x50B008C4, "log view style");

static void AddSaveMenu(HWND window)
{
    // Every box asks for the menu; it is built once and then stays, with its one item.
    if (SaveMenu != nullptr)
        return;
    HMENU menu = CreateMenu();
    if (menu == nullptr)
        return;
    InsertMenuA(menu, 0, MF_BYCOMMAND | MF_STRING | MF_ENABLED, IDM_SAVE_LOG, "&Save as ...");
    SetMenu(window, menu);
    SaveMenu = menu;
}

static LRESULT CALLBACK InstallerWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE: {
        const CREATESTRUCTA* create = (const CREATESTRUCTA*)lParam;
        LogView = CreateWindowExA(0, "edit", "", LogViewStyle, 0, 0, 0, 0, window, (HMENU)0,
                                  create->hInstance, nullptr);
        if (LogView != nullptr) {
            // Appending to the view, rather than replacing its text, needs room for the whole log.
            SendMessageA(LogView, EM_LIMITTEXT, (WPARAM)InstallLogLimit, 0);
            SetFocus(LogView);
        }
        return 0;
    }
    case WM_DESTROY:
        if (SaveMenu != nullptr) {
            SetMenu(window, nullptr);
            DestroyMenu(SaveMenu);
            SaveMenu = nullptr;
        }
        LogView = nullptr;
        InstallerWindow = nullptr;
        PostQuitMessage(0);
        return 0;
    case WM_SIZE:
        if (LogView != nullptr)
            MoveWindow(LogView, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
        return 0;
    case WM_SETFOCUS:
        if (LogView != nullptr)
            SetFocus(LogView);
        return 0;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDM_SAVE_LOG)
            SaveLogAs();
        break;
    case WM_START_INSTALL:
        if (RunOfThisStart != nullptr)
            RunOfThisStart();
        // The run's last lines may still be waiting for their refresh; they show before the window goes.
        FlushLogView();
        // The user may have closed the window while a box was up; then it is gone already.
        if (IsWindow(window))
            DestroyWindow(window);
        return 0;
    case WM_SHOW_SAVE_MENU:
        AddSaveMenu(window);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

bool OpenInstallerWindow(HINSTANCE instance, int showCommand)
{
    Instance = instance;
    WNDCLASSA windowClass = {};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = InstallerWindowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
    windowClass.lpszClassName = WindowClassName;
    RegisterClassA(&windowClass);

    InstallerWindow = CreateWindowExA(0, WindowClassName, "Installer for QORVEL4", WS_OVERLAPPEDWINDOW, 0, 0,
                                      800, 500, nullptr, nullptr, instance, nullptr);
    if (InstallerWindow == nullptr)
        return false;

    int screenWidth = GetSystemMetrics(SM_CXFULLSCREEN);
    int screenHeight = GetSystemMetrics(SM_CYFULLSCREEN);
    RECT outer = {};
    GetWindowRect(InstallerWindow, &outer);
    int x = screenWidth / 2 - (outer.right - outer.left) / 2;
    int y = screenHeight / 2 - (outer.bottom - outer.top) / 2;
    MoveWindow(InstallerWindow, x, y, 800, 500, TRUE);

    ShowWindow(InstallerWindow, showCommand);
    UpdateWindow(InstallerWindow);
    return true;
}
