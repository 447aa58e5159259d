// The SimConnect.XML step for one user folder: an existing file is made to offer a local connection.
#include <windows.h>
#include <stdlib.h>
#include <string.h>

#include "activation/activation.h"
#include "activation/simconnect_xml_text.h"
#include "activation/user_file.h"
#include "os/door.h"
#include "os/file_ops.h"
#include "os/text.h"
#include "shell/door_lines.h"
#include "shell/install_log.h"
#include "shell/log_files.h"

static unsigned AddLocalEntry(const PinnedRoot& root, UserFile& user, const char* path, DWORD size)
{
    // The original stays at the start of the buffer, the new text is made behind it: twice the size
    // and the block always hold both.
    unsigned long long capacity = 2ull * size + 280;
    char* buffer = ZeroedBuffer(capacity);
    LogLine("... There is a SimConnect.XML, checking for \"local\" section.\r\n");
    if (buffer == nullptr)
        return 0;
    DWORD got = 0;
    if (!ReadFile(user.handle, buffer, size, &got, nullptr) || got < size) {
        LogLine("... Failed to read SimConnect.XML correctly!\r\n");
        free(buffer);
        return 0;
    }
    if (HoldsNulByte(buffer, size)) {
        LogLine("... SimConnect.XML holds NUL bytes, so it is not plain text (UTF-16, perhaps): left unchanged.\r\n");
        free(buffer);
        return 0;
    }
    if (HasLocalScope(buffer, size)) {
        LogLine("... \"local\" section already exists, file not modified.\r\n");
        free(buffer);
        return SimConnectLocal;
    }

    char* added = buffer + size + 1;
    DWORD length = (DWORD)AddLocalScopeBlock(buffer, size, added, (size_t)(capacity - size - 1));
    unsigned outcome = 0;
    LogLine("No previous \"local\" entry found, so adding it now ...\r\n");
    // A new file that takes the name once whole: the old one stays byte for byte until then.
    bool written = false;
    if (length != 0) {
        DoorResult result = ReplaceUserFileBelow(root, path, &user, added, length,
                                                 user.oldAttributes & ~(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
        LogDoorResult(result, path, "SimConnect.XML");
        written = result.error == ERROR_SUCCESS;
    }
    if (written) {
        outcome = SimConnectLocal;
        LogLine("... \"local\" section of SimConnect.XML written okay\r\n");
    } else {
        LogLine("... \"local\" section of SimConnect.XML failed to write!\r\n");
    }
    free(buffer);
    return outcome;
}

static unsigned EditPinnedSimConnectXml(const PinnedRoot& root, const char* appData, const char* vendor,
                                        const char* profileFolder)
{
    LogLine("Now checking for a SimConnect.XML file ...\r\n");
    char path[MAX_PATH];
    if (!ComposeText(path, sizeof path, "%s\\%s\\%s\\SimConnect.XML", appData, vendor, profileFolder)) {
        LogLine("... No SimConnect.XML file found. This is okay.\r\n");
        return 0;
    }
    UserFile user;
    DoorResult opened = OpenUserFileBelow(root, path, UserFileWay::Edit, &user);
    LogDoorResult(opened, path, "SimConnect.XML");
    if (WasRefused(opened))
        return 0;
    if (opened.outcome != DoorOutcome::Done) {
        LogLine("... No SimConnect.XML file found. This is okay.\r\n");
        return 0;
    }
    DWORD high = 0;
    SetLastError(NO_ERROR);
    DWORD size = GetFileSize(user.handle, &high);
    unsigned outcome = 0;
    if (size != 0 && high == 0 && !(size == INVALID_FILE_SIZE && GetLastError() != NO_ERROR))
        outcome = AddLocalEntry(root, user, path, size);
    CloseUserFile(&user, false);
    return outcome;
}

unsigned EditSimConnectXml(const char* appData, const char* vendor, const char* profileFolder)
{
    // The scan pinned the user's folder before it read the CFG file; an editor started on its own
    // pins it for the time of its edit.
    ScopedPin pin(appData);
    return EditPinnedSimConnectXml(pin.root, appData, vendor, profileFolder);
}
