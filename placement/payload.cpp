// Read access to the payload resources of the installer's own executable.
#include "placement/placement.h"

#include <string.h>

#include "os/door.h"
#include "os/text.h"
#include "shell/door_lines.h"
#include "shell/install_log.h"
#include "shell/log_files.h"
#include "slots/run_state.h"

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

bool WritePlacedFile(const PinnedRoot& root, const char* path, const void* data, DWORD size, PlacedKind kind,
                     DWORD* oldAttributes)
{
    bool code = kind == PlacedKind::Code;
    PACL list = nullptr;
    if (code && CodeFileAcl(&list) != ERROR_SUCCESS)
        list = nullptr;
    // A document the user made read-only keeps it, and is reported as not installed.
    ReplaceWay way = {.time = &FixedFileTime, .protectedList = list, .clearMarks = code, .accept = nullptr};
    DoorResult written = ReplaceFileBelow(root, path, data, size, way);
    LogDoorResult(written, path);
    if (oldAttributes != nullptr)
        *oldAttributes = written.attributes;
    if (list != nullptr)
        LocalFree(list);
    SetLastError(written.error);
    return written.error == ERROR_SUCCESS;
}
