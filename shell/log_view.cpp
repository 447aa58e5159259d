// The live log view: LogView follows InstallLog by appending what it has not shown yet.
#include <windows.h>

#include "shell/install_log.h"
#include "shell/log_files.h"
#include "shell/window.h"

static int ShownLength;  // how much of InstallLog the view holds
static int ShownStarts;  // which start of the log that was

void RefreshLogView()
{
    if (LogView == nullptr)
        return;
    int length = InstallLog.length;
    bool appendable = ShownStarts == InstallLog.starts && ShownLength <= length &&
                      GetWindowTextLengthA(LogView) == ShownLength;
    if (appendable) {
        if (length > ShownLength) {
            // Appending keeps the cost of a refresh to the new text, however long the log grows.
            SendMessageA(LogView, EM_SETSEL, (WPARAM)ShownLength, (LPARAM)ShownLength);
            SendMessageA(LogView, EM_REPLACESEL, FALSE, (LPARAM)(InstallLog.text + ShownLength));
        }
    }
    if (!appendable || GetWindowTextLengthA(LogView) != length)
        SetWindowTextA(LogView, InstallLog.text);
    ShownLength = length;
    ShownStarts = InstallLog.starts;
    SendMessageA(LogView, WM_VSCROLL, SB_BOTTOM, 0);
    SendMessageA(LogView, WM_HSCROLL, SB_LEFT, 0);
    // The run pumps no messages between its boxes; painting now keeps the view live all the same.
    UpdateWindow(LogView);
}
