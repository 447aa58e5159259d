// Read access to the payload resources of the installer's own executable.
#include "placement/placement.h"

#include <string.h>

#include "run/run_state.h"
#include "shell/file_ops.h"
#include "shell/install_log.h"
#include "shell/link_rule.h"
#include "shell/log_files.h"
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

bool WritePlacedFile(const char* path, size_t rootLength, const void* data, DWORD size, PlacedKind kind)
{
    if (!NoLinkBelow(path, rootLength))
        return false;
    RemovePlantedLink(path);
    bool code = kind == PlacedKind::Code;
    // DELETE: a code file written short goes again through this same handle. Where changing the
    // access list is not allowed but writing is, the code is placed all the same, without its list;
    // where deleting is not allowed either, a short file stays, as it always did.
    const DWORD codeTries[3] = {GENERIC_WRITE | WRITE_DAC | DELETE, GENERIC_WRITE | DELETE, GENERIC_WRITE};
    HANDLE file = INVALID_HANDLE_VALUE;
    int tried = 0;
    for (; tried < (code ? 3 : 1); tried++) {
        // Not CREATE_ALWAYS: the file is cut only once its handle passed the link rule.
        file = CreateFileA(path, code ? codeTries[tried] : GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_ACCESS_DENIED)
            break;
    }
    bool protectable = tried == 0;
    if (file == INVALID_HANDLE_VALUE)
        return false;
    if (!TruncateAfterCheck(file, path, rootLength)) {
        DWORD error = GetLastError();
        CloseHandle(file);
        SetLastError(error);
        return false;
    }
    if (!WriteWhole(file, data, size)) {
        DWORD error = GetLastError();
        // A partial DLL that a simulator would load is corrupt: it goes.
        if (code)
            DeleteOpenFile(file, path, rootLength);
        else
            CloseHandle(file);
        SetLastError(error);
        return false;
    }
    SetFileTime(file, &FixedFileTime, &FixedFileTime, &FixedFileTime);
    if (code && protectable)
        ProtectCodeFile(file);  // silent: a file system without access lists keeps none
    CloseHandle(file);
    if (code && !protectable) {
        AppendLog("... The access list of \"%s\" could not be changed (access denied): it is written without its protection\r\n",
                  path);
        RefreshLogView();
    }
    return true;
}
