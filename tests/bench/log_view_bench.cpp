// Benchmark: log lines with their refreshes, as a run on a machine with many users logs them, early
// in the log and from 2 MB of log on: the cost of a line, how many view updates the lines took and
// what part of the time they took (at most a tenth), and what a refresh costs that leaves the view.
#include <windows.h>
#include <stdio.h>

#include "shell/install_log.h"
#include "shell/log_files.h"
#include "shell/window.h"

struct Burst {
    double perLine;          // microseconds per line, updates included
    double perQuietRefresh;  // microseconds per refresh that did not update the view
    double updateShare;      // the part of the burst's time its updates took
    int lines, updates;
};

static LONGLONG Now()
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

static double Microseconds(LONGLONG ticks)
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return (double)ticks * 1e6 / (double)frequency.QuadPart;
}

// Lines for two seconds, each after 0.4 ms of other work, as a run's lines come on a machine with
// many users (a user's ten lines in about 4 ms).
static Burst TimeBurst()
{
    Burst burst = {0, 0, 0, 0, 0};
    int before = LogViewUpdates;
    LONGLONG quiet = 0, updating = 0;
    int quietCount = 0;
    LONGLONG begin = Now();
    for (; Microseconds(Now() - begin) < 2e6; burst.lines++) {
        LONGLONG work = Now();
        while (Microseconds(Now() - work) < 400.0) {
        }
        AppendLog("     HKEY_LOCAL_MACHINE\\SOFTWARE\\Lockheed Martin\\Prepar3D v3 line %d\r\n", burst.lines);
        int updates = LogViewUpdates;
        LONGLONG a = Now();
        RefreshLogView();
        LONGLONG b = Now();
        if (LogViewUpdates == updates) {
            quiet += b - a;
            quietCount++;
        } else {
            updating += b - a;
        }
    }
    LONGLONG a = Now();
    FlushLogView();
    LONGLONG end = Now();
    updating += end - a;
    burst.updates = LogViewUpdates - before;
    burst.perLine = Microseconds(end - begin) / burst.lines;
    burst.perQuietRefresh = quietCount > 0 ? Microseconds(quiet) / quietCount : 0;
    burst.updateShare = (double)updating / (double)(end - begin);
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
    Burst early = TimeBurst();
    int earlyLength = InstallLog.length;
    while (InstallLog.length < 2 * 1024 * 1024)
        AppendLog("%s", "filler line of the install log, as long as a typical one is\r\n");
    // The filler shows before the timing starts: the lines timed are the ones it is about.
    FlushLogView();
    int lateLength = InstallLog.length;
    Burst late = TimeBurst();
    printf("log line with refresh: %.1f us from %d bytes, %.1f us from %d bytes (ratio %.2f)\n", early.perLine,
           earlyLength, late.perLine, lateLength, late.perLine / early.perLine);
    printf("view updates: %d for %d lines (%.1f%% of the time) from %d bytes, %d for %d lines (%.1f%%) from %d bytes\n",
           early.updates, early.lines, 100 * early.updateShare, earlyLength, late.updates, late.lines,
           100 * late.updateShare, lateLength);
    printf("refresh that leaves the view for later: %.2f us from %d bytes, %.2f us from %d bytes\n",
           early.perQuietRefresh, earlyLength, late.perQuietRefresh, lateLength);
    DestroyWindow(InstallerWindow);
    return 0;
}
