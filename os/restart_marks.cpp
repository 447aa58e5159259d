// The system's list of pending restart operations, read and edited in the registry for given paths.
#include "os/restart_marks.h"

#include "os/restart_marks_text.h"

static const wchar_t SessionManagerKey[] = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
static const wchar_t PendingValue[] = L"PendingFileRenameOperations";

// The paths in UTF-16 as the system keeps them: the ANSI spelling the installer uses, turned as
// the ANSI calls that made the marks turned it.
struct WidePaths {
    wchar_t text[4][MAX_PATH];
    const char16_t* names[4];
    size_t count;
};

static bool Widen(const char* const* paths, size_t count, WidePaths* wide)
{
    if (count > 4)
        return false;
    for (size_t i = 0; i < count; i++) {
        if (MultiByteToWideChar(CP_ACP, 0, paths[i], -1, wide->text[i], MAX_PATH) == 0)
            return false;
        wide->names[i] = (const char16_t*)wide->text[i];
    }
    wide->count = count;
    return true;
}

// The list's value read whole (Unicode, so that every name keeps its characters); release it with
// HeapFree. ERROR_FILE_NOT_FOUND when there is none.
static DWORD ReadList(HKEY key, char16_t** list, size_t* length)
{
    *list = nullptr;
    *length = 0;
    for (int attempt = 0; attempt < 3; attempt++) {
        DWORD type = 0, size = 0;
        LONG result = RegQueryValueExW(key, PendingValue, nullptr, &type, nullptr, &size);
        if (result != ERROR_SUCCESS)
            return (DWORD)result;
        if (type != REG_MULTI_SZ)
            return ERROR_INVALID_DATA;
        char16_t* data = (char16_t*)HeapAlloc(GetProcessHeap(), 0, size + sizeof(char16_t));
        if (data == nullptr)
            return ERROR_NOT_ENOUGH_MEMORY;
        DWORD got = size;
        result = RegQueryValueExW(key, PendingValue, nullptr, &type, (BYTE*)data, &got);
        if (result == ERROR_SUCCESS && type == REG_MULTI_SZ) {
            *list = data;
            *length = got / sizeof(char16_t);
            return ERROR_SUCCESS;
        }
        HeapFree(GetProcessHeap(), 0, data);
        // The list grew between the two calls: ask its size again.
        if (result != ERROR_MORE_DATA)
            return result == ERROR_SUCCESS ? ERROR_INVALID_DATA : (DWORD)result;
    }
    return ERROR_MORE_DATA;
}

static RestartMarks Examine(const char* const* paths, size_t count, bool clear, DWORD* error)
{
    *error = ERROR_SUCCESS;
    WidePaths wide;
    if (!Widen(paths, count, &wide)) {
        *error = ERROR_NO_UNICODE_TRANSLATION;
        return RestartMarks::Unknown;
    }
    HKEY key;
    LONG opened = RegOpenKeyExW(HKEY_LOCAL_MACHINE, SessionManagerKey, 0,
                                KEY_QUERY_VALUE | (clear ? KEY_SET_VALUE : 0), &key);
    // A list this run may not change can still be read: its marks then stay, and say so.
    LONG writable = clear ? opened : ERROR_ACCESS_DENIED;
    if (opened != ERROR_SUCCESS && clear)
        opened = RegOpenKeyExW(HKEY_LOCAL_MACHINE, SessionManagerKey, 0, KEY_QUERY_VALUE, &key);
    if (opened != ERROR_SUCCESS) {
        *error = (DWORD)opened;
        return RestartMarks::Unknown;
    }
    char16_t* list = nullptr;
    size_t length = 0;
    DWORD read = ReadList(key, &list, &length);
    if (read != ERROR_SUCCESS) {
        RegCloseKey(key);
        if (read == ERROR_FILE_NOT_FOUND)
            return RestartMarks::None;
        *error = read;
        return RestartMarks::Unknown;
    }
    RestartMarksFound found = FindRestartMarks(list, length, wide.names, wide.count);
    RestartMarks verdict = found.deletes == 0 && !found.others ? RestartMarks::None : RestartMarks::Kept;
    // A mark of another kind keeps the folder's fate to the next start: the deletes stay with it.
    if (clear && found.deletes != 0 && !found.others) {
        size_t left = DropRestartDeletes(list, length, wide.names, wide.count);
        // With nothing left the value goes, as Windows leaves it once it has done the list.
        LONG written = writable != ERROR_SUCCESS ? writable
                       : RestartListEmpty(list, left)
                           ? RegDeleteValueW(key, PendingValue)
                           : RegSetValueExW(key, PendingValue, 0, REG_MULTI_SZ, (const BYTE*)list,
                                            (DWORD)(left * sizeof(char16_t)));
        if (written != ERROR_SUCCESS)
            *error = (DWORD)written;
        else
            verdict = RestartMarks::Cleared;
    }
    HeapFree(GetProcessHeap(), 0, list);
    RegCloseKey(key);
    return verdict;
}

RestartMarks ClearRestartDeletes(const char* const* paths, size_t count, DWORD* error)
{
    return Examine(paths, count, true, error);
}

RestartMarks FindRestartMarksOf(const char* const* paths, size_t count, DWORD* error)
{
    return Examine(paths, count, false, error);
}
