// Removal of the files the installer placed into a simulator's Modules folder.
#include <windows.h>
#include <string.h>

#include "discovery/catalogue.h"
#include "placement/payload_table.h"
#include "placement/placement.h"
#include "removal/removal.h"
#include "run/run_state.h"
#include "shell/file_ops.h"
#include "shell/install_log.h"
#include "shell/door.h"
#include "shell/log_files.h"
#include "shell/notice.h"
#include "shell/text.h"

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

// Removes one file the installer may have placed. A name that is not there says nothing.
static Removal RemovePlacedFile(int slot, const char* path)
{
    DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return Removal::Absent;
        ReportNotRemoved(slot, path, error);
        return Removal::Failed;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        AppendLog("... \"%s\" is a folder, not a file of QORVEL4: left in place\r\n", path);
        RefreshLogView();
        return Removal::Kept;
    }
    // Through its own handle, once checked: never through a link, and read-only cleared only on the
    // file that goes (and put back when it stays).
    DWORD error = DeleteFileBelow(path, strlen(WorkPath));
    if (error != ERROR_SUCCESS) {
        ReportNotRemoved(slot, path, error);
        return Removal::Failed;
    }
    AppendLog("Removed \"%s\"\r\n", path);
    RefreshLogView();
    return Removal::Removed;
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
// someone else is theirs.
static bool RemoveModule(int slot)
{
    char path[MAX_PATH];
    if (!ModulesPath(path, "", ModuleName))
        return true;
    DWORD attributes = GetFileAttributesA(path);
    DWORD error = attributes == INVALID_FILE_ATTRIBUTES ? GetLastError() : ERROR_SUCCESS;
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
        AppendLog("There is no %s in \"%s\\Modules\"\r\n", ModuleName, WorkPath);
        RefreshLogView();
        return true;
    }
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return RemovePlacedFile(slot, path) != Removal::Failed;
    // A module that cannot even be read (a program holds it without sharing) cannot be removed
    // either; it must not pass for another product's file only because its version is unreadable.
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        ReportNotRemoved(slot, path, GetLastError());
        return false;
    }
    CloseHandle(file);
    if (ReadModuleVersionCode(path) == 0) {
        AppendLog("... This %s is not QORVEL4's own module, so it is left in place\r\n", ModuleName);
        RefreshLogView();
        return true;
    }
    return RemovePlacedFile(slot, path) != Removal::Failed;
}

// Holds a folder the removal works in, so that it cannot be swapped for a link once checked. False,
// with its line and box, when it is a link: nothing in it is touched.
static bool HoldRemovalFolder(int slot, const char* folder, HANDLE* held)
{
    DWORD error = ERROR_SUCCESS;
    if (HoldFolderBelow(folder, strlen(WorkPath), false, false, held, &error) != FolderHold::Refused)
        return true;
    ReportNotRemoved(slot, folder, ERROR_ACCESS_DENIED);
    return false;
}

bool RemoveModuleFiles(int slot)
{
    // Pinned again after the corrections, which may have moved the pass to another folder.
    PinRoot(WorkPath);
    char modules[MAX_PATH];
    HANDLE modulesHeld = INVALID_HANDLE_VALUE;
    if (ComposeText(modules, sizeof modules, "%s\\Modules", WorkPath) && !HoldRemovalFolder(slot, modules, &modulesHeld))
        return false;
    bool clean = RemoveModule(slot);
    for (int row = 0; row < PayloadRowCount; row++) {
        char path[MAX_PATH];
        if (ModulesPath(path, "", PayloadTable[row].target) && RemovePlacedFile(slot, path) == Removal::Failed)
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
        if (ModulesPath(path, DocumentsFolderName, PayloadTable[row].target) && RemovePlacedFile(slot, path) == Removal::Failed)
            clean = false;
    }
    // The folder itself goes through its own handle, opened afresh under the held Modules once its
    // hold is let go, and only when it is empty: whatever else is in it is the user's.
    ReleaseFolder(&documentsHeld);
    DWORD attributes = documents ? GetFileAttributesA(folder) : INVALID_FILE_ATTRIBUTES;
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        ReleaseFolder(&modulesHeld);
        return clean;
    }
    DWORD error = RemoveEmptyFolderBelow(folder, strlen(WorkPath));
    ReleaseFolder(&modulesHeld);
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
