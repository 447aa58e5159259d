// Writing the log to disk: the user's Save-As and the log files at the end of the run.
#include <windows.h>
#include <commdlg.h>
#include <string.h>

#include "os/code_page_names.h"
#include "os/door.h"
#include "os/file_ops.h"
#include "os/own_file.h"
#include "os/path_chars.h"
#include "os/text.h"
#include "shell/install_log.h"
#include "shell/log_files.h"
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

// Creates (or replaces) the file and writes the whole log through the door below root; false when
// it could not be made or was written short. A refusal is as silent as any other failure here, the
// log being complete.
static bool WriteWholeLog(const PinnedRoot& root, const char* path)
{
    return WriteLogFileBelow(root, path, InstallLog.text, (DWORD)InstallLog.length);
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
    // The file the user named is written as asked, by its name: opening it is the job.
    if (WriteChosenFile(SaveFileName, InstallLog.text, (DWORD)InstallLog.length).outcome != DoorOutcome::Done)
        return;
    if (InstallerWindow != nullptr)
        ShowWindow(InstallerWindow, SW_HIDE);
}

bool WriteLogFileInFolder(const PinnedRoot& root, const char* path)
{
    return WriteWholeLog(root, path);
}

// The installer's folder as last pinned and judged to hold the installer.
static PinnedRoot JudgedFolder;

// Pins the installer's folder, the folder part of beside (its first folderLength characters), and
// keeps it only when it holds the installer's own held file under its name: a folder re-pointed
// since the start (a link at it, say) is some other folder. Each refusal has its line when report.
static bool PinInstallerFolderOf(const char* beside, size_t folderLength, bool report)
{
    HoldOwnFile();  // in a run started without the entry point
    if (OwnFile() != OwnFileState::Held) {
        if (report)
            LogOwnFileNotHeld("no log is left beside it");
        return false;
    }
    char folder[MAX_PATH];
    if (folderLength == 0 || folderLength >= sizeof folder)
        return false;
    memcpy(folder, beside, folderLength);
    folder[folderLength] = '\0';
    char self[MAX_PATH];
    const char* name = nullptr;
    if (SpellModulePath(Instance, self, sizeof self) && LastBackslashBefore(self, strlen(self)) >= 0)
        name = LastPart(self);
    PinnedRoot pinned = PinRoot(folder);
    if (!pinned.open)
        return false;
    // The pin judged once stands for the run: what the name holds later is no matter of its handle.
    if (!pinned.newly && pinned.entry == JudgedFolder.entry && pinned.serial == JudgedFolder.serial)
        return true;
    if (name != nullptr && PinnedRootHolds(pinned, name, OwnFileHandle())) {
        JudgedFolder = pinned;
        return true;
    }
    ReleaseRoot(&pinned);
    if (report) {
        AppendLog("... The folder \"%s\" no longer holds this installer (it was moved, or a link there was "
                  "re-pointed), so no log is left beside it\r\n",
                  folder);
        RefreshLogView();
    }
    return false;
}

bool WriteLogBesideInstaller(const char* name)
{
    char beside[MAX_PATH];
    size_t folderLength = 0;
    if (!BesideInstaller(name, beside, &folderLength))
        return false;
    // Pinned and judged at the run's start already; this keeps a log written alone as safe.
    if (!PinInstallerFolderOf(beside, folderLength, false))
        return false;
    return WriteWholeLog(JudgedFolder, beside);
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
    return PinInstallerFolderOf(beside, folderLength, true);
}

const char UninstallLogFileName[] = "QORVEL4 Uninstall.log";

void WriteUninstallLogFile()
{
    WriteLogBesideInstaller(UninstallLogFileName);
}

void LogOwnFileNotHeld(const char* consequence)
{
    switch (OwnFile()) {
    case OwnFileState::Held:
        return;
    case OwnFileState::NotTheImage:
        AppendLog("... The file under the installer's own name is not the program that is running (it was replaced "
                  "after the start), so %s\r\n",
                  consequence);
        break;
    case OwnFileState::NotOpened:
    case OwnFileState::Unreadable: {
        char text[WindowsTextSize];
        WindowsErrorText(OwnFileError(), text);
        AppendLog("... The installer's own file could not be opened and held (error %lu %s), so %s\r\n",
                  (unsigned long)OwnFileError(), text, consequence);
        break;
    }
    }
    RefreshLogView();
}
