// The live log view: LogView follows InstallLog, brought up to date at most once a frame.
#include <windows.h>

#include "shell/file_ops.h"
#include "shell/install_log.h"
#include "shell/log_files.h"
#include "shell/window.h"

int LogViewUpdates;

// One update of a visible edit control costs more than a frame under Wine (the repaint, whatever the
// length appended), so the frame is counted from the end of the last update, not from its start:
// otherwise no refresh would ever be skipped.
static const LONGLONG FrameMilliseconds = 16;

static HWND ShownView;   // the view that ShownLength and ShownStarts describe
static int ShownLength;  // how much of InstallLog the view holds
static int ShownStarts;  // which start of the log that was
static LARGE_INTEGER LastUpdateEnd;

static bool ViewBehindLog()
{
    // The text length catches a new view that got the handle of an old one.
    return ShownView != LogView || ShownStarts != InstallLog.starts || ShownLength != InstallLog.length ||
           GetWindowTextLengthA(LogView) != ShownLength;
}

static bool WithinFrameOfLastUpdate()
{
    static LARGE_INTEGER frequency;
    if (frequency.QuadPart == 0 && !QueryPerformanceFrequency(&frequency))
        frequency.QuadPart = -1;
    // Without a counter every refresh updates, as if there were no frame rule.
    if (frequency.QuadPart <= 0 || LastUpdateEnd.QuadPart == 0)
        return false;
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    LONGLONG elapsed = now.QuadPart - LastUpdateEnd.QuadPart;
    return elapsed >= 0 && elapsed < frequency.QuadPart * FrameMilliseconds / 1000;
}

static void UpdateLogView()
{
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
}

void RefreshLogView()
{
    // Lines logged within a frame of the last update wait for the next refresh after it, the next
    // box or dialog, or the end of the run, whichever comes first.
    if (LogView == nullptr || !ViewBehindLog() || WithinFrameOfLastUpdate())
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
