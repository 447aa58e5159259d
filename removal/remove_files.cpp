// Removal of the files the installer placed into a simulator's Modules folder.
#include <windows.h>
#include <string.h>

#include "os/door.h"
#include "os/file_ops.h"
#include "os/text.h"
#include "placement/payload_table.h"
#include "placement/placement.h"
#include "removal/removal.h"
#include "shell/door_lines.h"
#include "shell/install_log.h"
#include "shell/log_files.h"
#include "shell/notice.h"
#include "slots/catalogue.h"
#include "slots/run_state.h"

static const char ModuleName[] = "QORVEL4.DLL";

enum class Removal { Absent, Removed, Kept, Failed };

// Tells the user about a file that is still there; the run goes on with the next one.
static void ReportNotRemoved(int slot, const char* path, DWORD error)
{
    char text[WindowsTextSize];
    WindowsErrorText(error, text);
    AppendLog("... Couldn't remove \"%s\": error %lu %s\r\n", path, (unsigned long)error, text);
    RefreshLogView();
    const char* name = SimulatorCatalogue[slot].DisplayName;
    RaiseNotice(NoticeFileNotRemoved, name, path, text, name);
}

// A file the removal opened to judge, to be deleted through the same handle.
enum class Opened { Absent, Folder, Refused, Failed, Ready };

static Opened OpenToJudge(int slot, const char* path, HANDLE* file)
{
    DoorResult opened = OpenFileToReadBelow(WorkRoot, path, ReadWay{.deletable = true});
    LogDoorResult(opened, path);
    *file = opened.handle;
    DWORD error = opened.error;
    if (error == ERROR_SUCCESS)
        return Opened::Ready;
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
        return Opened::Absent;
    if (error == ERROR_DIRECTORY) {
        AppendLog("... \"%s\" is a folder, not a file of QORVEL4: left in place\r\n", path);
        RefreshLogView();
        return Opened::Folder;
    }
    // A file that cannot even be read (a program holds it without sharing) cannot be removed
    // either; nor can a link, which the door refuses with its line.
    ReportNotRemoved(slot, path, error);
    return WasRefused(opened) ? Opened::Refused : Opened::Failed;
}

// Deletes the judged file through its handle.
static Removal RemoveJudged(int slot, const char* path, HANDLE file)
{
    DoorResult deleted = DeleteReadFile(file);
    LogDoorResult(deleted, path);
    DWORD error = deleted.error;
    if (error != ERROR_SUCCESS) {
        ReportNotRemoved(slot, path, error);
        return Removal::Failed;
    }
    AppendLog("Removed \"%s\"\r\n", path);
    RefreshLogView();
    return Removal::Removed;
}

// Whether the file open as file holds exactly the bytes of the payload row: only then did this
// installer place it.
static bool HoldsPayload(HANDLE file, int row)
{
    const void* payload = nullptr;
    DWORD payloadSize = 0;
    if (!OpenPayload(PayloadTable[row].id, PayloadTable[row].type, &payload, &payloadSize))
        return false;
    const void* view = nullptr;
    size_t size = 0;
    bool same = MapFileBytes(file, &view, &size) && size == payloadSize && memcmp(view, payload, size) == 0;
    UnmapFileBytes(view);
    return same;
}

// Removes one payload file where it is the installer's own. A name that is not there says nothing.
static Removal RemovePlacedFile(int slot, const char* path, int row)
{
    HANDLE file = INVALID_HANDLE_VALUE;
    switch (OpenToJudge(slot, path, &file)) {
    case Opened::Absent:
        return Removal::Absent;
    case Opened::Folder:
        return Removal::Kept;
    case Opened::Refused:
    case Opened::Failed:
        return Removal::Failed;
    case Opened::Ready:
        break;
    }
    if (!HoldsPayload(file, row)) {
        CloseHandle(file);
        AppendLog("... \"%s\" is not a file this installer placed (its bytes are not QORVEL4's %s): left in place\r\n",
                  path, PayloadTable[row].target);
        RefreshLogView();
        return Removal::Kept;
    }
    return RemoveJudged(slot, path, file);
}

// The path of name in the simulator's Modules folder (or a folder below it); false, with a log
// line, when it would not fit.
static bool ModulesPath(char (&path)[MAX_PATH], const char* below, const char* name)
{
    if (ComposeText(path, sizeof path, "%s\\Modules%s%s\\%s", WorkPath, below[0] ? "\\" : "", below, name))
        return true;
    AppendLog("... The path of \"%s\" in \"%s\\Modules\" is too long: left alone\r\n", name, WorkPath);
    RefreshLogView();
    return false;
}

// The module goes only when its version block names this product: a file of that name from
// someone else is theirs. It is judged and deleted through one handle.
static bool RemoveModule(int slot)
{
    char path[MAX_PATH];
    if (!ModulesPath(path, "", ModuleName))
        return true;
    HANDLE file = INVALID_HANDLE_VALUE;
    switch (OpenToJudge(slot, path, &file)) {
    case Opened::Absent:
        AppendLog("There is no %s in \"%s\\Modules\"\r\n", ModuleName, WorkPath);
        RefreshLogView();
        return true;
    case Opened::Folder:
        return true;
    case Opened::Refused:
    case Opened::Failed:
        return false;
    case Opened::Ready:
        break;
    }
    if (ReadModuleVersionCodeOf(file, path) == 0) {
        CloseHandle(file);
        AppendLog("... This %s is not QORVEL4's own module, so it is left in place\r\n", ModuleName);
        RefreshLogView();
        return true;
    }
    return RemoveJudged(slot, path, file) != Removal::Failed;
}

// Holds a folder the removal works in, so that it cannot be swapped for a link once checked. False,
// with its line and box, when it is a link: nothing in it is touched.
static bool HoldRemovalFolder(int slot, const char* folder, HANDLE* held)
{
    DoorResult hold = HoldFolderBelow(WorkRoot, folder, HoldWay{.create = false, .clearMarks = false});
    LogDoorResult(hold, folder);
    *held = hold.handle;
    if (hold.outcome != DoorOutcome::Refused)
        return true;
    ReportNotRemoved(slot, folder, ERROR_ACCESS_DENIED);
    return false;
}

bool RemoveModuleFiles(int slot)
{
    // Below the folder pinned at the pass's start (anew where the user picked it).
    char modules[MAX_PATH];
    HANDLE modulesHeld = INVALID_HANDLE_VALUE;
    if (ComposeText(modules, sizeof modules, "%s\\Modules", WorkPath) && !HoldRemovalFolder(slot, modules, &modulesHeld))
        return false;
    bool clean = RemoveModule(slot);
    for (int row = 0; row < PayloadRowCount; row++) {
        char path[MAX_PATH];
        if (ModulesPath(path, "", PayloadTable[row].target) && RemovePlacedFile(slot, path, row) == Removal::Failed)
            clean = false;
    }

    char folder[MAX_PATH];
    HANDLE documentsHeld = INVALID_HANDLE_VALUE;
    bool documents = ModulesPath(folder, "", DocumentsFolderName);
    if (documents && !HoldRemovalFolder(slot, folder, &documentsHeld)) {
        clean = false;
        documents = false;
    }
    for (int row = 0; documents && row < PayloadRowCount; row++) {
        char path[MAX_PATH];
        if (ModulesPath(path, DocumentsFolderName, PayloadTable[row].target) &&
            RemovePlacedFile(slot, path, row) == Removal::Failed)
            clean = false;
    }
    // The folder itself goes through its own handle, opened afresh under the held Modules once its
    // hold is let go, and only when it is empty: whatever else is in it is the user's.
    ReleaseFolder(&documentsHeld);
    bool folderThere = false;
    if (documents) {
        DoorResult looked = LookBelow(WorkRoot, folder);
        folderThere = looked.error == ERROR_SUCCESS && (looked.attributes & FILE_ATTRIBUTE_DIRECTORY);
    }
    if (!folderThere) {
        ReleaseFolder(&modulesHeld);
        return clean;
    }
    DoorResult removed = RemoveEmptyFolderBelow(WorkRoot, folder);
    LogDoorResult(removed, folder);
    ReleaseFolder(&modulesHeld);
    DWORD error = removed.error;
    if (error == ERROR_SUCCESS) {
        AppendLog("Removed the folder \"%s\"\r\n", folder);
    } else {
        if (error == ERROR_DIR_NOT_EMPTY) {
            AppendLog("The folder \"%s\" holds other files, so it is left in place\r\n", folder);
        } else {
            char text[WindowsTextSize];
            WindowsErrorText(error, text);
            AppendLog("... Couldn't remove the folder \"%s\": error %lu %s\r\n", folder, (unsigned long)error, text);
        }
    }
    RefreshLogView();
    return clean;
}
