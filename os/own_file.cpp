// The installer's own file, held from the first instruction of the run and proven to be the running image.
#include "os/own_file.h"

#include <initializer_list>

#include "os/file_ops.h"
#include "os/system_calls.h"

static OwnFileState State = OwnFileState::NotOpened;
static HANDLE Held = INVALID_HANDLE_VALUE;
static DWORD Error = ERROR_SUCCESS;

// Whether file is the one the running image was mapped from. The system's own answer, asked of a
// second image view of the held file: two views of one file share the file's section, whatever name
// either was opened by and whether the file was renamed since. The call is in ntdll from Windows XP
// to 10 (and in Wine); a relocated image, imports bound or not, changes nothing in it, where a
// comparison of bytes would have to undo all that. False (with *error) when it cannot be asked.
static bool IsRunningImage(HANDLE file, DWORD* error)
{
    *error = ERROR_SUCCESS;
    AreMappedFilesTheSameCall same = (AreMappedFilesTheSameCall)(void*)SystemCallAddress(CallNtAreMappedFilesTheSame);
    if (same == nullptr) {
        *error = ERROR_PROC_NOT_FOUND;
        return false;
    }
    HANDLE section = CreateFileMappingW(file, nullptr, PAGE_READONLY | SEC_IMAGE, 0, 0, nullptr);
    if (section == nullptr) {
        *error = GetLastError();
        return false;
    }
    void* view = MapViewOfFile(section, FILE_MAP_READ, 0, 0, 0);
    if (view == nullptr) {
        *error = GetLastError();
        CloseHandle(section);
        return false;
    }
    bool mine = same(GetModuleHandleW(nullptr), view) >= 0;
    UnmapViewOfFile(view);
    CloseHandle(section);
    return mine;
}

void HoldOwnFile()
{
    if (State != OwnFileState::NotOpened)
        return;
    State = OwnFileState::Unreadable;
    wchar_t name[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, name, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) {
        Error = n == 0 ? GetLastError() : ERROR_FILENAME_EXCED_RANGE;
        return;
    }
    // Execute access for the image view; identification only, so that a pipe planted under the
    // name cannot act as the administrator. Read sharing only: no one may write, rename or delete it.
    HANDLE file = INVALID_HANDLE_VALUE;
    for (DWORD access : {(DWORD)(GENERIC_READ | FILE_EXECUTE), (DWORD)GENERIC_READ}) {
        file = CreateFileW(name, access, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
        Error = file == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
        if (file != INVALID_HANDLE_VALUE || Error != ERROR_ACCESS_DENIED)
            break;
    }
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD error = ERROR_SUCCESS;
    if (!IsRunningImage(file, &error)) {
        CloseHandle(file);
        Error = error;
        State = error == ERROR_SUCCESS ? OwnFileState::NotTheImage : OwnFileState::Unreadable;
        return;
    }
    Held = file;
    State = OwnFileState::Held;
}

OwnFileState OwnFile()
{
    return State;
}

HANDLE OwnFileHandle()
{
    return Held;
}

DWORD OwnFileError()
{
    return Error;
}
