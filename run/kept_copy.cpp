// The kept uninstaller on disk: its folder made and judged, its bytes written, and all of it deleted again.
#include "run/kept_copy.h"

#include <initializer_list>
#include <string.h>

#include "os/access_lists.h"
#include "os/code_page_names.h"
#include "os/door.h"
#include "os/file_ops.h"
#include "os/own_file.h"
#include "os/text.h"
#include "shell/door_lines.h"
#include "shell/install_log.h"
#include "shell/log_files.h"

static void LogFailure(const char* what, const char* path, DWORD error)
{
    char text[WindowsTextSize];
    WindowsErrorText(error, text);
    AppendLog("... Couldn't %s \"%s\": error %lu %s\r\n", what, path, (unsigned long)error, text);
    RefreshLogView();
}

bool ReadRunningProgram(void** bytes, DWORD* size)
{
    *bytes = nullptr;
    *size = 0;
    // Read through the handle held since the start, never by name: whatever stands under the
    // name now, the bytes are those of the program that runs.
    HoldOwnFile();
    HANDLE file = OwnFileHandle();
    if (OwnFile() != OwnFileState::Held) {
        LogOwnFileNotHeld("no uninstaller is kept from it");
        return false;
    }
    DWORD high = 0;
    DWORD length = GetFileSize(file, &high);
    DWORD error = length == INVALID_FILE_SIZE ? GetLastError() : ERROR_SUCCESS;
    if (error == ERROR_SUCCESS && (high != 0 || length == 0))
        error = ERROR_BAD_FORMAT;
    void* data = error == ERROR_SUCCESS ? HeapAlloc(GetProcessHeap(), 0, length) : nullptr;
    if (error == ERROR_SUCCESS && data == nullptr)
        error = ERROR_NOT_ENOUGH_MEMORY;
    if (error == ERROR_SUCCESS && SetFilePointer(file, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER)
        error = GetLastError();
    DWORD read = 0;
    if (error == ERROR_SUCCESS && (!ReadFile(file, data, length, &read, nullptr) || read != length)) {
        error = GetLastError();
        if (error == ERROR_SUCCESS)
            error = ERROR_READ_FAULT;
    }
    if (error != ERROR_SUCCESS) {
        if (data != nullptr)
            HeapFree(GetProcessHeap(), 0, data);
        char self[MAX_PATH];
        if (!SpellModulePath(nullptr, self, sizeof self))
            CopyText(self, sizeof self, "(its own file)");
        LogFailure("read the installer's own file", self, error);
        return false;
    }
    *bytes = data;
    *size = length;
    return true;
}

void ReleaseProgramBytes(void* bytes)
{
    if (bytes != nullptr)
        HeapFree(GetProcessHeap(), 0, bytes);
}

bool IsRunningProgram(const char* path)
{
    // The running program is the held file, whatever its name is now.
    HoldOwnFile();
    BY_HANDLE_FILE_INFORMATION mine, other;
    if (OwnFile() != OwnFileState::Held || !GetFileInformationByHandle(OwnFileHandle(), &mine))
        return false;
    // Identification only: a pipe planted under the name cannot act as the administrator.
    HANDLE file = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    bool got = GetFileInformationByHandle(file, &other) != 0;
    CloseHandle(file);
    return got && mine.dwVolumeSerialNumber == other.dwVolumeSerialNumber &&
           mine.nFileIndexHigh == other.nFileIndexHigh && mine.nFileIndexLow == other.nFileIndexLow;
}

// The Program Files folder, the copy's trusted root: folder's first rootLength characters.
static bool CopyRootOf(const char* folder, size_t rootLength, char (&root)[MAX_PATH])
{
    root[0] = '\0';
    if (rootLength == 0 || rootLength >= sizeof root)
        return false;
    memcpy(root, folder, rootLength);
    root[rootLength] = '\0';
    return true;
}

// Whether the copy's root, pinned for the time of one call (unless it was pinned already), could be
// opened; the line says why not.
static bool CopyRootOpen(const PinnedRoot& pinned, const char* root)
{
    if (pinned.open)
        return true;
    LogFailure("open the folder", root, pinned.error);
    return false;
}

static void RefuseWritable(const char* path)
{
    AppendLog("... Users can write in \"%s\", so the installer keeps no uninstaller there: an administrator's "
              "uninstall could start a program that anyone put in its place.\r\n",
              path);
    RefreshLogView();
}

static bool KeepPinnedCopy(const PinnedRoot& root, const char* folder, const char* file, const void* bytes,
                           DWORD size)
{
    DoorResult hold = HoldFolderBelow(root, folder, HoldWay{.create = true, .clearMarks = false});
    LogDoorResult(hold, folder);
    HANDLE held = hold.handle;
    DWORD error = hold.error;
    if (hold.outcome == DoorOutcome::Refused)
        return false;
    if (hold.outcome != DoorOutcome::Done) {
        LogFailure("make the folder", folder, error);
        return false;
    }
    error = ListKeepsUsersOut(held);
    if (error != ERROR_SUCCESS) {
        ReleaseFolder(&held);
        if (error == ERROR_ACCESS_DENIED)
            RefuseWritable(folder);
        else
            LogFailure("read the access list of", folder, error);
        return false;
    }
    // Started from the kept copy itself: it is the copy, and a running program cannot be replaced.
    if (IsRunningProgram(file)) {
        ReleaseFolder(&held);
        AppendLog("The uninstaller \"%s\" is this program itself, so it is kept as it is\r\n", file);
        RefreshLogView();
        return true;
    }
    // The old copy goes first, so that the new one is a fresh file with the folder's own access list.
    if (GetFileAttributesA(file) != INVALID_FILE_ATTRIBUTES) {
        DoorResult deleted = DeleteFileBelow(root, file);
        LogDoorResult(deleted, file);
        if (deleted.error != ERROR_SUCCESS) {
            ReleaseFolder(&held);
            if (!WasRefused(deleted))
                LogFailure("replace", file, deleted.error);
            return false;
        }
    }
    // Half a program, or one that users could change, is worse than none: the door deletes it. The
    // door asks the new copy's list before its bytes go in; an unreadable one lets users write.
    ReplaceWay way = {.time = nullptr, .protectedList = nullptr, .clearMarks = false, .accept = ListKeepsUsersOut};
    DoorResult written = ReplaceFileBelow(root, file, bytes, size, way);
    LogDoorResult(written, file);
    ReleaseFolder(&held);
    error = written.error;
    if (error == ERROR_SUCCESS)
        return true;
    if (WasRefused(written))
        return false;
    if (error == ERROR_ACCESS_DENIED)
        RefuseWritable(file);
    else
        LogFailure("write", file, error);
    return false;
}

bool KeepUninstallerCopy(const char* folder, size_t rootLength, const char* file, const void* bytes, DWORD size)
{
    char root[MAX_PATH];
    if (!CopyRootOf(folder, rootLength, root))
        return false;
    ScopedPin pin(root);
    if (!CopyRootOpen(pin.root, root))
        return false;
    return KeepPinnedCopy(pin.root, folder, file, bytes, size);
}

// The log files that runs of the kept copy leave beside it, in folder.
static bool BesideCopy(char (&path)[MAX_PATH], const char* folder, const char* name)
{
    return ComposeText(path, sizeof path, "%s\\%s", folder, name);
}

static bool MarkForRestart(const PinnedRoot& root, const char* path)
{
    DoorResult marked = MarkForDeletionAtRestartBelow(root, path);
    LogDoorResult(marked, path);
    if (marked.error == ERROR_SUCCESS)
        return true;
    if (!WasRefused(marked))
        LogFailure("mark for deletion at the next restart", path, marked.error);
    return false;
}

static bool ForgetPinnedCopy(const PinnedRoot& root, const char* folder, const char* file)
{
    char installLog[MAX_PATH], uninstallLog[MAX_PATH];
    if (!BesideCopy(installLog, folder, LogFileName) || !BesideCopy(uninstallLog, folder, UninstallLogFileName))
        return false;
    if (IsRunningProgram(file)) {
        // Windows deletes them in this order as it starts, the folder once it is empty. The uninstall
        // log is marked before it is written (the run's last act): until the restart it is there to
        // read. Each mark is tried, so that one failure leaves no more than it must.
        bool marked = MarkForRestart(root, file);
        if (GetFileAttributesA(installLog) != INVALID_FILE_ATTRIBUTES && !MarkForRestart(root, installLog))
            marked = false;
        if (!MarkForRestart(root, uninstallLog))
            marked = false;
        if (!MarkForRestart(root, folder))
            marked = false;
        if (marked)
            AppendLog("The uninstaller \"%s\" is running, so it, its log and its folder \"%s\" will be deleted "
                      "when Windows next starts\r\n",
                      file, folder);
        else
            AppendLog("... So the folder \"%s\" stays when Windows next starts: delete it once this uninstaller "
                      "has closed.\r\n",
                      folder);
        RefreshLogView();
        return marked;
    }
    bool gone = true;
    for (const char* path : {file, (const char*)installLog, (const char*)uninstallLog}) {
        if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES)
            continue;
        DoorResult deleted = DeleteFileBelow(root, path);
        LogDoorResult(deleted, path);
        DWORD error = deleted.error;
        if (error == ERROR_SUCCESS) {
            AppendLog("Removed \"%s\"\r\n", path);
            RefreshLogView();
        } else {
            LogFailure("remove", path, error);
            gone = false;
        }
    }
    if (!gone)
        return false;
    DoorResult removed = RemoveEmptyFolderBelow(root, folder);
    LogDoorResult(removed, folder);
    DWORD error = removed.error;
    if (error != ERROR_SUCCESS) {
        if (error == ERROR_DIR_NOT_EMPTY)
            AppendLog("The folder \"%s\" holds other files, so it is left in place\r\n", folder);
        else if (!WasRefused(removed))
            LogFailure("remove the folder", folder, error);
        RefreshLogView();
        return false;
    }
    AppendLog("Removed the folder \"%s\"\r\n", folder);
    RefreshLogView();
    return true;
}

bool ForgetUninstallerCopy(const char* folder, size_t rootLength, const char* file)
{
    if (GetFileAttributesA(folder) == INVALID_FILE_ATTRIBUTES)
        return true;
    char root[MAX_PATH];
    if (!CopyRootOf(folder, rootLength, root))
        return false;
    ScopedPin pin(root);
    if (!CopyRootOpen(pin.root, root))
        return false;
    return ForgetPinnedCopy(pin.root, folder, file);
}
