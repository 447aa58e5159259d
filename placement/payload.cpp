// Read access to the payload resources of the installer's own executable.
#include "placement/placement.h"

#include <string.h>

#include "run/run_state.h"
#include "shell/file_ops.h"
#include "shell/text.h"

bool OpenPayload(unsigned id, const char* type, const void** data, DWORD* size)
{
    *data = nullptr;
    *size = 0;
    // The exe that started the process: a DLL loaded into it must not be able to supply the payload.
    HMODULE self = GetModuleHandleA(nullptr);
    HRSRC found = FindResourceA(self, MAKEINTRESOURCEA(id), type);
    if (found == nullptr)
        return false;
    HGLOBAL loaded = LoadResource(self, found);
    if (loaded == nullptr)
        return false;
    const void* bytes = LockResource(loaded);
    if (bytes == nullptr) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return false;
    }
    *data = bytes;
    *size = SizeofResource(self, found);
    return true;
}

bool WorkPathWith(size_t folderLength, const char* tail, const char* name)
{
    WorkPath[folderLength] = '\0';
    if (AppendText(WorkPath, sizeof WorkPath, tail) && AppendText(WorkPath, sizeof WorkPath, name))
        return true;
    WorkPath[folderLength] = '\0';
    return false;
}

bool WritePlacedFile(const char* path, const void* data, DWORD size, PlacedKind kind)
{
    RemovePlantedLink(path);
    DWORD access = kind == PlacedKind::Code ? GENERIC_WRITE | WRITE_DAC : GENERIC_WRITE;
    HANDLE file = CreateFileA(path, access, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    if (!WriteWhole(file, data, size)) {
        DWORD error = GetLastError();
        CloseHandle(file);
        // A partial DLL that a simulator would load is corrupt: it goes.
        if (kind == PlacedKind::Code)
            DeleteFileA(path);
        SetLastError(error);
        return false;
    }
    SetFileTime(file, &FixedFileTime, &FixedFileTime, &FixedFileTime);
    if (kind == PlacedKind::Code)
        ProtectCodeFile(file);  // silent: a file system without access lists keeps none
    CloseHandle(file);
    return true;
}
