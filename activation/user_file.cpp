// File steps shared by the DLL.XML and SimConnect.XML editors.
#include "activation/user_file.h"

#include <stdint.h>
#include <stdlib.h>

#include "shell/file_ops.h"
#include "shell/install_log.h"
#include "shell/log_files.h"

bool MoveTo(HANDLE file, DWORD offset)
{
    LONG high = 0;  // with a high part the low part counts as unsigned
    SetLastError(NO_ERROR);
    return SetFilePointer(file, (LONG)offset, &high, FILE_BEGIN) != INVALID_SET_FILE_POINTER ||
           GetLastError() == NO_ERROR;
}

bool CutFileAt(HANDLE file, DWORD length)
{
    return MoveTo(file, length) && SetEndOfFile(file) != 0;
}

bool ReplaceFileText(HANDLE file, const char* text, DWORD length)
{
    return MoveTo(file, 0) && WriteWhole(file, text, length) && CutFileAt(file, length);
}

void PutOriginalBack(HANDLE file, const char* original, DWORD length, const char* fileName)
{
    // Over the bytes already there, so that putting back needs no new room on a full disk.
    if (ReplaceFileText(file, original, length)) {
        AppendLog("... The original %s was put back unchanged.\r\n", fileName);
        RefreshLogView();
        return;
    }
    DWORD error = GetLastError();
    char reason[WindowsTextSize];
    WindowsErrorText(error, reason);
    AppendLog("... The original %s could not be put back: error %lu %s\r\n", fileName, (unsigned long)error, reason);
    RefreshLogView();
}

char* ZeroedBuffer(unsigned long long size)
{
    if (size > SIZE_MAX)
        return nullptr;
    return (char*)calloc((size_t)size, 1);
}
