// Benchmark: the cost of one log line with its refresh, early in the log and with 2 MB of log (a
// machine with a few thousand users), and how many view updates the lines of each burst took; and
// what a refresh costs that finds the view within its wait, so does not update it.
#include <windows.h>
#include <stdio.h>

#include "shell/install_log.h"
#include "shell/log_files.h"
#include "shell/window.h"

struct Burst {
    double perLine;           // microseconds per line, updates included
    double perQuietRefresh;   // microseconds per refresh that did not update the view
    int updates;
};

static double Microseconds(LONGLONG ticks)
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return (double)ticks * 1e6 / (double)frequency.QuadPart;
}

static Burst TimeBurst(int lines)
{
    Burst burst = {0, 0, 0};
    int before = LogViewUpdates;
    LONGLONG quiet = 0;
    int quietCount = 0;
    LARGE_INTEGER begin, end, a, b;
    QueryPerformanceCounter(&begin);
    for (int i = 0; i < lines; i++) {
        AppendLog("     HKEY_LOCAL_MACHINE\\SOFTWARE\\Lockheed Martin\\Prepar3D v3 line %d\r\n", i);
        int updates = LogViewUpdates;
        QueryPerformanceCounter(&a);
        RefreshLogView();
        QueryPerformanceCounter(&b);
        if (LogViewUpdates == updates) {
            quiet += b.QuadPart - a.QuadPart;
            quietCount++;
        }
    }
    FlushLogView();
    QueryPerformanceCounter(&end);
    burst.updates = LogViewUpdates - before;
    burst.perLine = Microseconds(end.QuadPart - begin.QuadPart) / lines;
    burst.perQuietRefresh = quietCount > 0 ? Microseconds(quiet) / quietCount : 0;
    return burst;
}

int main()
{
    if (!OpenInstallerWindow(GetModuleHandleA(nullptr), SW_SHOW)) {
        fprintf(stderr, "no window\n");
        return 1;
    }
    StartInstallLog("Installer for QORVEL4.DLL version %s\r\n\r\n", "4.95");
    FlushLogView();
    const int lines = 2000;
    Burst early = TimeBurst(lines);
    int earlyLength = InstallLog.length;
    while (InstallLog.length < 2 * 1024 * 1024)
        AppendLog("%s", "filler line of the install log, as long as a typical one is\r\n");
    // The filler shows before the timing starts: the lines timed are the ones it is about.
    FlushLogView();
    Burst late = TimeBurst(lines);
    printf("log line with refresh: %.1f us at %d bytes, %.1f us at %d bytes (ratio %.2f); "
           "view updates for %d lines: %d and %d\n",
           early.perLine, earlyLength, late.perLine, InstallLog.length, late.perLine / early.perLine, lines,
           early.updates, late.updates);
    printf("refresh that leaves the view for later: %.2f us at %d bytes, %.2f us at %d bytes\n",
           early.perQuietRefresh, earlyLength, late.perQuietRefresh, InstallLog.length);
    DestroyWindow(InstallerWindow);
    return 0;
}
