// File operations every writing step shares: Windows' error texts, whole writes, planted links.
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

typedef BOOL(WINAPI* FileInformationExCall)(HANDLE, int, LPVOID, DWORD);

// The layouts of the two classes read here (FileBasicInfo 0, FileStandardInfo 1).
struct BasicFileFacts {
    LARGE_INTEGER creation, lastAccess, lastWrite, change;
    DWORD attributes;
};
struct StandardFileFacts {
    LARGE_INTEGER allocation, endOfFile;
    DWORD links;
    BOOLEAN deletePending, directory;
};

bool HandleFileFacts(HANDLE object, DWORD* attributes, DWORD* links)
{
    FileInformationExCall call =
        (FileInformationExCall)(void*)GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetFileInformationByHandleEx");
    if (call != nullptr) {
        BasicFileFacts basic;
        StandardFileFacts standard;
        if (call(object, 0, &basic, sizeof basic) && call(object, 1, &standard, sizeof standard)) {
            *attributes = basic.attributes;
            *links = standard.links;
            return true;
        }
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(object, &info))
        return false;
    *attributes = info.dwFileAttributes;
    *links = info.nNumberOfLinks;
    return true;
}

DWORD FileLinkCount(const char* path)
{
    // No access rights asked: reading the link count must work on a file another program holds.
    HANDLE file = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    DWORD attributes = 0, links = 0;
    if (!HandleFileFacts(file, &attributes, &links))
        links = 0;
    CloseHandle(file);
    return links;
}

bool RemovePlantedLink(const char* path)
{
    DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    if (FileLinkCount(path) <= 1)
        return false;
    if (DeleteFileA(path))
        return true;
    // Attributes belong to the file, not the name: they are cleared only when the name will not go
    // otherwise, and the file behind it then keeps its other names with its attributes cleared.
    if (!(attributes & FILE_ATTRIBUTE_READONLY))
        return false;
    SetFileAttributesA(path, attributes & ~(DWORD)(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    return DeleteFileA(path) != 0;
}

DWORD ClearBlockingAttributes(const char* path)
{
    DWORD attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES)
        SetFileAttributesA(path, attributes & ~(DWORD)(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    return attributes;
}

DWORD ClearForReplacing(const char* path)
{
    RemovePlantedLink(path);
    return ClearBlockingAttributes(path);
}
