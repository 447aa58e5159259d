// Process entry of the installer: hardening, switches, the window, and the message loop.
#include <windows.h>

#include "os/own_file.h"
#include "os/path_chars.h"
#include "os/system_calls.h"
#include "run/install_run.h"
#include "run/uninstall_run.h"
#include "shell/notice.h"
#include "shell/switches.h"
#include "shell/window.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR arguments, int showCommand)
{
    // Before anyone could swap it: the file that runs is the one every later use of it reads
    // (the kept uninstaller, the folder the log goes beside).
    HoldOwnFile();
    // Before anything can pull in a DLL by name: the installer runs elevated from folders such as
    // Downloads, where anyone may have dropped a DLL of a system name.
    HardenLibrarySearch();
    // Every path and name is read in this code page's characters from here on.
    UseCodePage(GetACP());

    ReadSwitches(arguments);
    RunOfThisStart = UninstallMode ? UninstallRun : InstallRun;
    if (!OpenInstallerWindow(instance, showCommand)) {
        // No window, so the start message would reach no one and the loop would wait for ever.
        return 0;
    }
    PostMessageA(InstallerWindow, WM_START_INSTALL, 0, 0);

    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return ExitStatus;
}
