// Benchmark: the cost of one log line with its refresh, early in the log and with the log nearly full,
// and how many view updates the lines of each burst took.
#include <windows.h>
#include <stdio.h>

#include "shell/install_log.h"
#include "shell/log_files.h"
#include "shell/window.h"

static double MicrosecondsPerLine(int lines, int* updates)
{
    int before = LogViewUpdates;
    LARGE_INTEGER frequency, begin, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&begin);
    for (int i = 0; i < lines; i++) {
        AppendLog("     HKEY_LOCAL_MACHINE\\SOFTWARE\\Lockheed Martin\\Prepar3D v3 line %d\r\n", i);
        RefreshLogView();
    }
    FlushLogView();
    QueryPerformanceCounter(&end);
    *updates = LogViewUpdates - before;
    return (double)(end.QuadPart - begin.QuadPart) * 1e6 / (double)frequency.QuadPart / lines;
}

int main()
{
    if (!OpenInstallerWindow(GetModuleHandleA(nullptr), SW_SHOW)) {
        fprintf(stderr, "no window\n");
        return 1;
    }
    StartInstallLog("Installer for QORVEL4.DLL version %s\r\n\r\n", "4.95");
    RefreshLogView();
    int earlyUpdates = 0, lateUpdates = 0;
    double early = MicrosecondsPerLine(200, &earlyUpdates);
    int earlyLength = InstallLog.length;
    while (InstallLog.length < InstallLogCapacity - 20000)
        AppendLog("%s", "filler line of the install log, as long as a typical one is\r\n");
    RefreshLogView();
    double late = MicrosecondsPerLine(200, &lateUpdates);
    printf("log line with refresh: %.1f us at %d bytes, %.1f us at %d bytes (ratio %.2f); "
           "view updates for 200 lines: %d and %d\n",
           early, earlyLength, late, InstallLog.length, late / early, earlyUpdates, lateUpdates);
    DestroyWindow(InstallerWindow);
    return 0;
}
