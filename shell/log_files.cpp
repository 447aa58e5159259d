// Writing the log to disk: the user's Save-As and the log files at the end of the run.
#include <windows.h>
#include <commdlg.h>
#include <string.h>

#include "discovery/catalogue.h"
#include "run/run_state.h"
#include "shell/file_ops.h"
#include "shell/install_log.h"
#include "shell/link_rule.h"
#include "shell/log_files.h"
#include "shell/system_libraries.h"
#include "shell/text.h"
#include "shell/ui_calls.h"
#include "shell/window.h"

const char LogFileName[] = "QORVEL4 Install.log";

static_assert(sizeof(OPENFILENAMEA) == 88, "the dialog descriptor must have its full modern layout");

static OPENFILENAMEA SaveDialog;
static char SaveFileName[MAX_PATH];  // keeps the user's last choice for the next Save-As

// The file name beside the installer: its own file name (at most 260 bytes) cut after the last
// backslash (an empty folder part when it has none), then name; *folderLength is the length of the
// folder part without its backslash. False when that does not fit.
static bool BesideInstaller(const char* name, char (&path)[MAX_PATH], size_t* folderLength)
{
    DWORD n = GetModuleFileNameA(Instance, path, sizeof path);
    if (n == 0 || n >= sizeof path)
        return false;
    char* last = strrchr(path, '\\');
    if (last != nullptr)
        last[1] = '\0';
    else
        path[0] = '\0';
    *folderLength = last != nullptr ? (size_t)(last - path) : 0;
    return AppendText(path, sizeof path, name);
}

// Creates (or truncates) the file and writes the whole log; false when it could not be created or
// was written short. A file the user names (rootLength 0) is written as asked; the installer's own
// log files are cleared for replacing first, and nothing below their folder's root (path's first
// rootLength characters) may be a link: a refusal is as silent as any other failure here, the log
// being complete.
static bool WriteWholeLog(const char* path, size_t rootLength)
{
    HANDLE file = rootLength == 0
                      ? CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)
                      : CreateFileBelow(path, rootLength, GENERIC_WRITE, 0, CREATE_ALWAYS, false);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    bool whole = WriteWhole(file, InstallLog.text, (DWORD)InstallLog.length);
    CloseHandle(file);
    return whole;
}

void SaveLogAs()
{
    InitCommonControlsLibrary();
    memset(&SaveDialog, 0, sizeof SaveDialog);
    SaveDialog.lStructSize = sizeof SaveDialog;
    SaveDialog.hwndOwner = InstallerWindow;
    SaveDialog.lpstrFilter = "Log files\0*.LOG\0Text Files\0*.TXT\0";
    SaveDialog.lpstrFile = SaveFileName;
    SaveDialog.nMaxFile = sizeof SaveFileName;
    SaveDialog.lpstrTitle = "Save this QORVEL4 Installer log";
    SaveDialog.lpstrDefExt = "LOG";
    SaveDialog.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT;
    if (!Ui.getSaveFileName(&SaveDialog))
        return;
    if (!WriteWholeLog(SaveFileName, 0))
        return;
    if (InstallerWindow != nullptr)
        ShowWindow(InstallerWindow, SW_HIDE);
}

// The log file of a slot's folder; false when the slot has no folder or the path would not fit.
static bool SlotLogFile(int slot, char* path, size_t size)
{
    const SimSlot& s = Slots[slot];
    int length = s.PathLength;
    if (length <= 0 || s.InstallPath[0] == '\0')
        return false;
    return ComposeText(path, size, "%.*s\\Modules\\%s", length, s.InstallPath, LogFileName);
}

void WriteLogFiles(int primarySlot)
{
    // The walk: the primary slot's folder first, then slots 1 to 4; the first that takes the file wins.
    const int positions[SlotCount] = {primarySlot, 1, 2, 3, 4};
    int writtenPosition = -1;
    char written[MAX_PATH] = "";
    for (int position = 0; position < SlotCount; position++) {
        int slot = positions[position];
        if (SlotLogFile(slot, written, sizeof written) && WriteWholeLog(written, (size_t)Slots[slot].PathLength)) {
            writtenPosition = position;
            break;
        }
    }

    char beside[MAX_PATH];
    size_t folderLength = 0;
    if (BesideInstaller(LogFileName, beside, &folderLength))
        WriteWholeLog(beside, folderLength);

    if (writtenPosition < 0)
        return;
    for (int k = 1; k < SlotCount; k++) {
        if (k <= writtenPosition || k == primarySlot || !(FoundMask & (1u << k)))
            continue;
        if (k == 1 && DuplicatePathState == DuplicatePath::Masquerade)
            continue;
        // The same whole log again rather than a copy of the file: a copy would follow a link.
        char copy[MAX_PATH];
        if (SlotLogFile(k, copy, sizeof copy))
            WriteWholeLog(copy, (size_t)Slots[k].PathLength);
    }
}

const char UninstallLogFileName[] = "QORVEL4 Uninstall.log";

void WriteUninstallLogFile()
{
    char beside[MAX_PATH];
    size_t folderLength = 0;
    if (BesideInstaller(UninstallLogFileName, beside, &folderLength))
        WriteWholeLog(beside, folderLength);
}
