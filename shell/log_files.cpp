// Writing the log to disk: the user's Save-As and the log files at the end of the run.
#include <windows.h>
#include <commdlg.h>
#include <string.h>

#include "shell/code_page_names.h"
#include "shell/file_ops.h"
#include "shell/install_log.h"
#include "shell/door.h"
#include "shell/log_files.h"
#include "shell/path_chars.h"
#include "shell/system_libraries.h"
#include "shell/text.h"
#include "shell/ui_calls.h"
#include "shell/window.h"

const char LogFileName[] = "QORVEL4 Install.log";

static_assert(sizeof(OPENFILENAMEA) == 88, "the dialog descriptor must have its full modern layout");

static OPENFILENAMEA SaveDialog;
static char SaveFileName[MAX_PATH];  // keeps the user's last choice for the next Save-As

// The file name beside the installer: its own file name (at most 260 bytes, a folder the code page
// cannot write taken by its short name) cut after the last backslash (an empty folder part when it
// has none), then name; *folderLength is the length of the folder part without its backslash. False
// when that does not fit or cannot be spelt (path then holds the spelling with '?', or nothing).
static bool BesideInstaller(const char* name, char (&path)[MAX_PATH], size_t* folderLength)
{
    *folderLength = 0;
    if (!SpellModulePath(Instance, path, sizeof path))
        return false;
    long last = LastBackslashBefore(path, strlen(path));
    path[last + 1] = '\0';
    *folderLength = last >= 0 ? (size_t)last : 0;
    return AppendText(path, sizeof path, name);
}

// Creates (or replaces) the file and writes the whole log; false when it could not be made or was
// written short. The file the user named in the Save-As dialog (rootLength 0) is written as asked,
// by its name: opening it is the job. The installer's own log files go through the door below a
// pinned root (path's first rootLength characters): a refusal is as silent as any other failure
// here, the log being complete.
static bool WriteWholeLog(const char* path, size_t rootLength)
{
    if (rootLength != 0)
        return WriteLogFileBelow(path, rootLength, InstallLog.text, (DWORD)InstallLog.length);
    HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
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

bool WriteLogFileInFolder(const char* path, size_t rootLength)
{
    return WriteWholeLog(path, rootLength);
}

// Pins the folder part of path, its first folderLength characters.
static bool PinFolderPart(const char* path, size_t folderLength)
{
    char folder[MAX_PATH];
    if (folderLength == 0 || folderLength >= sizeof folder)
        return false;
    memcpy(folder, path, folderLength);
    folder[folderLength] = '\0';
    return PinRoot(folder);
}

bool WriteLogBesideInstaller(const char* name)
{
    char beside[MAX_PATH];
    size_t folderLength = 0;
    if (!BesideInstaller(name, beside, &folderLength))
        return false;
    PinFolderPart(beside, folderLength);  // pinned at the run's start already; this keeps a log written alone possible
    return WriteWholeLog(beside, folderLength);
}

bool PinInstallerFolder()
{
    char beside[MAX_PATH];
    size_t folderLength = 0;
    if (!BesideInstaller("", beside, &folderLength)) {
        if (strchr(beside, '?') != nullptr) {
            AppendLog("... The installer's own path \"%s\" cannot be written in this system's code page, and a "
                      "folder in it has no short name: no log is left beside it\r\n",
                      beside);
            RefreshLogView();
        }
        return false;
    }
    return PinFolderPart(beside, folderLength);
}

const char UninstallLogFileName[] = "QORVEL4 Uninstall.log";

void WriteUninstallLogFile()
{
    WriteLogBesideInstaller(UninstallLogFileName);
}
