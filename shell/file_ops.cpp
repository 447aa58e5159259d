// File operations every writing step shares: Windows' error texts and whole writes.
#include "shell/file_ops.h"

#include <string.h>

void WindowsErrorText(DWORD error, char (&text)[WindowsTextSize])
{
    text[0] = '\0';
    // 0x107F: from the system table, lines of at most 127 characters, no inserts.
    DWORD n = FormatMessageA(0x107F, nullptr, error, 0x400, text, sizeof text, nullptr);
    if (n == 0 || n >= sizeof text)
        text[0] = '\0';
}

bool WriteWhole(HANDLE file, const void* data, DWORD size)
{
    DWORD written = 0;
    SetLastError(ERROR_SUCCESS);
    BOOL ok = WriteFile(file, data, size, &written, nullptr);
    DWORD error = GetLastError();
    if (ok && written == size)
        return true;
    // A full disk may report success with fewer bytes written.
    SetLastError(!ok && error != ERROR_SUCCESS ? error : ERROR_DISK_FULL);
    return false;
}
