// The live log view: LogView follows InstallLog, its updates kept to a tenth of the run's time.
#include <windows.h>

#include "os/file_ops.h"
#include "shell/install_log.h"
#include "shell/log_files.h"
#include "shell/window.h"

int LogViewUpdates;

// One update of a visible edit control can cost more than a frame: under Wine's default theme every
// change of the text repaints the themed scroll bars, 25 to 60 ms each. So after each update the next
// waits at least a frame and at least nine times what that update took, counted from its end: the
// updates then take at most a tenth of the run on any machine, and where an update is cheap (Windows)
// the view still follows at frame rate.
static const LONGLONG FrameMilliseconds = 16;
static const LONGLONG WaitPerUpdateCost = 9;

static HWND ShownView;   // the view that ShownLength and ShownStarts describe
static int ShownLength;  // how much of InstallLog the view holds
static int ShownStarts;  // which start of the log that was
static LARGE_INTEGER LastUpdateEnd;
static LONGLONG LastUpdateCost;  // counter ticks the last update took

static bool ViewBehindLog()
{
    // The text length catches a new view that got the handle of an old one.
    return ShownView != LogView || ShownStarts != InstallLog.starts || ShownLength != InstallLog.length ||
           GetWindowTextLengthA(LogView) != ShownLength;
}

static LONGLONG CounterFrequency()
{
    static LARGE_INTEGER frequency;
    if (frequency.QuadPart == 0 && !QueryPerformanceFrequency(&frequency))
        frequency.QuadPart = -1;
    return frequency.QuadPart;
}

static bool WithinWaitAfterLastUpdate()
{
    LONGLONG frequency = CounterFrequency();
    // Without a counter every refresh updates, as if there were no wait.
    if (frequency <= 0 || LastUpdateEnd.QuadPart == 0)
        return false;
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    LONGLONG elapsed = now.QuadPart - LastUpdateEnd.QuadPart;
    LONGLONG frame = frequency * FrameMilliseconds / 1000;
    LONGLONG wait = LastUpdateCost * WaitPerUpdateCost > frame ? LastUpdateCost * WaitPerUpdateCost : frame;
    return elapsed >= 0 && elapsed < wait;
}

static void UpdateLogView()
{
    LARGE_INTEGER begin;
    QueryPerformanceCounter(&begin);
    int length = InstallLog.length;
    bool appendable = ShownView == LogView && ShownStarts == InstallLog.starts && ShownLength <= length &&
                      GetWindowTextLengthA(LogView) == ShownLength;
    if (appendable) {
        if (length > ShownLength) {
            // Appending keeps the cost of an update to the new text, however long the log grows.
            SendMessageA(LogView, EM_SETSEL, (WPARAM)ShownLength, (LPARAM)ShownLength);
            SendMessageA(LogView, EM_REPLACESEL, FALSE, (LPARAM)(InstallLog.text + ShownLength));
        }
    }
    if (!appendable || GetWindowTextLengthA(LogView) != length)
        SetWindowTextA(LogView, InstallLog.text);
    ShownView = LogView;
    ShownLength = length;
    ShownStarts = InstallLog.starts;
    SendMessageA(LogView, WM_VSCROLL, SB_BOTTOM, 0);
    SendMessageA(LogView, WM_HSCROLL, SB_LEFT, 0);
    // The run pumps no messages between its boxes; painting now keeps the view live all the same.
    UpdateWindow(LogView);
    LogViewUpdates++;
    QueryPerformanceCounter(&LastUpdateEnd);
    LastUpdateCost = LastUpdateEnd.QuadPart - begin.QuadPart;
    if (LastUpdateCost < 0)
        LastUpdateCost = 0;
}

void RefreshLogView()
{
    // Lines logged within the wait after the last update show at the first refresh after it, the next
    // box or dialog, or the end of the run, whichever comes first.
    if (LogView == nullptr || !ViewBehindLog() || WithinWaitAfterLastUpdate())
        return;
    UpdateLogView();
}

void FlushLogView()
{
    if (LogView == nullptr || !ViewBehindLog())
        return;
    UpdateLogView();
}

void LogLine(const char* line)
{
    AppendLog("%s", line);
    RefreshLogView();
}

void LogErrorLine(const char* what, unsigned long error)
{
    char reason[WindowsTextSize];
    WindowsErrorText(error, reason);
    AppendLog("... %s: error %lu %s\r\n", what, error, reason);
    RefreshLogView();
}
