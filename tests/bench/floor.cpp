// Benchmark reference: the floor of a run in our window. It shows the installer's window, puts a log
// as long as a silent one-simulator run's (95 lines) into the view once, paints it and ends.
#include <windows.h>

#include "shell/install_log.h"
#include "shell/log_files.h"
#include "shell/window.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand)
{
    if (!OpenInstallerWindow(instance, showCommand))
        return 1;
    StartInstallLog("Installer for QORVEL4.DLL version %s\r\n\r\n", "4.95");
    for (int line = 3; line <= 95; line++)
        AppendLog("   Installed \"D:\\FSX\\Modules\\QORVEL Documents\\document %d.pdf\" okay\r\n", line);
    FlushLogView();
    DestroyWindow(InstallerWindow);
    return 0;
}
