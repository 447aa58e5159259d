// File operations every writing step shares: Windows' error texts and whole writes.
#pragma once
#include <windows.h>

const int WindowsTextSize = 128;

// Windows' own message for error, on one line; empty when the system has none or it does not fit.
void WindowsErrorText(DWORD error, char (&text)[WindowsTextSize]);

// Writes all of data with one WriteFile call. False unless every byte went out; a write that
// fell short without an error of its own leaves ERROR_DISK_FULL as the thread's last error.
bool WriteWhole(HANDLE file, const void* data, DWORD size);
