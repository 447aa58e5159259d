// File operations the steps share: Windows' error texts, whole writes and files mapped to be read.
#include "os/file_ops.h"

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

bool MapFileBytes(HANDLE file, const void** data, size_t* size)
{
    *data = nullptr;
    *size = 0;
    DWORD high = 0;
    DWORD low = GetFileSize(file, &high);
    if ((low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) || high != 0 || low == 0)
        return false;
    HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (mapping == nullptr)
        return false;
    void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    // The view keeps the mapping alive on its own.
    CloseHandle(mapping);
    if (view == nullptr)
        return false;
    *data = view;
    *size = low;
    return true;
}

void UnmapFileBytes(const void* data)
{
    if (data != nullptr)
        UnmapViewOfFile(data);
}

bool MapVersionBlock(HANDLE file, const void** view, VersionBlock* block)
{
    size_t size = 0;
    block->data = nullptr;
    block->size = 0;
    return MapFileBytes(file, view, &size) && FindVersionBlock(*view, size, block);
}
