// The entry in Windows' installed programs and where its uninstaller is kept, written and taken away.
#include "run/programs_entry.h"

#include <windows.h>
#include <shlobj.h>
#include <string.h>

#include "discovery/path_text.h"
#include "placement/payload_table.h"
#include "resources/version.h"
#include "run/run_state.h"
#include "shell/file_ops.h"
#include "shell/install_log.h"
#include "shell/kept_copy.h"
#include "shell/log_files.h"
#include "shell/text.h"

const char ProgramsEntryKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\QORVEL4";
static const char EntryShown[] = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\QORVEL4";
static const char EntryDisplayName[] = "QORVEL4 for FSX & P3D";
static const char CopyFolderName[] = "QORVEL4";
static const char CopyFileName[] = "Uninstall QORVEL4.exe";

// Where the copy is kept: a folder of its own in the 32-bit Program Files folder (the one a 32-bit
// program is given on 64-bit Windows), which only administrators can write. rootLength is the
// Program Files folder's length, the trusted root of every change below it.
struct KeptPaths {
    char folder[MAX_PATH];
    char file[MAX_PATH];
    size_t rootLength;
};

static bool FindKeptPaths(KeptPaths* kept)
{
    char root[MAX_PATH];
    HRESULT found = SHGetFolderPathA(nullptr, CSIDL_PROGRAM_FILES, nullptr, SHGFP_TYPE_CURRENT, root);
    if (FAILED(found) || root[0] == '\0') {
        AppendLog("... Couldn't find the Program Files folder (result 0x%08lX)\r\n", (unsigned long)found);
        RefreshLogView();
        return false;
    }
    RemoveTrailingBackslash(root);
    if (!ComposeText(kept->folder, sizeof kept->folder, "%s\\%s", root, CopyFolderName) ||
        !ComposeText(kept->file, sizeof kept->file, "%s\\%s", kept->folder, CopyFileName)) {
        AppendLog("... The Program Files folder's name is too long for the uninstaller's: \"%s\"\r\n", root);
        RefreshLogView();
        return false;
    }
    kept->rootLength = strlen(root);
    return true;
}

// The size of the file at path, added to total; nothing when it is not there.
static void AddFileSize(const char* path, unsigned long long* total)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (GetFileAttributesExA(path, GetFileExInfoStandard, &data) && !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        *total += ((unsigned long long)data.nFileSizeHigh << 32) | data.nFileSizeLow;
}

// What the module's files take in the simulators the run worked on, and the kept copy, in KB
// rounded up: the figure Windows shows as the program's size.
static DWORD PlacedKilobytes(DWORD copySize)
{
    unsigned long long total = copySize;
    char seen[SlotCount][MAX_PATH];
    int seenCount = 0;
    for (int slot = 0; slot < SlotCount; slot++) {
        if (!(FoundMask & (1u << slot)) || Slots[slot].InstallPath[0] == '\0')
            continue;
        char folder[MAX_PATH];
        CopyText(folder, sizeof folder, Slots[slot].InstallPath);
        RemoveTrailingBackslash(folder);
        bool again = false;
        for (int i = 0; i < seenCount; i++)
            again = again || SameFolder(seen[i], folder);
        if (again)
            continue;
        CopyText(seen[seenCount++], sizeof seen[0], folder);
        char path[MAX_PATH];
        if (ComposeText(path, sizeof path, "%s\\Modules\\QORVEL4.DLL", folder))
            AddFileSize(path, &total);
        for (int row = 0; row < PayloadRowCount; row++) {
            const char* name = PayloadTable[row].target;
            if (ComposeText(path, sizeof path, "%s\\Modules\\%s", folder, name))
                AddFileSize(path, &total);
            if (ComposeText(path, sizeof path, "%s\\Modules\\%s\\%s", folder, DocumentsFolderName, name))
                AddFileSize(path, &total);
        }
    }
    return (DWORD)((total + 1023) / 1024);
}

static LONG SetText(HKEY key, const char* name, const char* text)
{
    return RegSetValueExA(key, name, 0, REG_SZ, (const BYTE*)text, (DWORD)strlen(text) + 1);
}

static LONG SetNumber(HKEY key, const char* name, DWORD number)
{
    return RegSetValueExA(key, name, 0, REG_DWORD, (const BYTE*)&number, sizeof number);
}

// Deletes the entry (it has no subkeys); ERROR_SUCCESS also when there was none.
static LONG DeleteEntry()
{
    HKEY uninstall;
    LONG result = RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall", 0,
                                KEY_WOW64_32KEY | DELETE | KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE, &uninstall);
    if (result == ERROR_FILE_NOT_FOUND)
        return ERROR_SUCCESS;
    if (result != ERROR_SUCCESS)
        return result;
    result = RegDeleteKeyA(uninstall, "QORVEL4");
    RegCloseKey(uninstall);
    return result == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : result;
}

static bool EntryExists()
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, ProgramsEntryKey, 0, KEY_QUERY_VALUE | KEY_WOW64_32KEY, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// Every value of the entry, written afresh: a value an earlier version wrote and this one does not
// is gone with the old key.
static LONG WriteEntry(const KeptPaths& kept, DWORD kilobytes)
{
    char quoted[MAX_PATH + 2], uninstall[MAX_PATH + 8], quiet[MAX_PATH + 8], icon[MAX_PATH + 4];
    if (!ComposeText(quoted, sizeof quoted, "\"%s\"", kept.file) ||
        !ComposeText(uninstall, sizeof uninstall, "%s /U", quoted) ||
        !ComposeText(quiet, sizeof quiet, "%s /U/S", quoted) ||
        !ComposeText(icon, sizeof icon, "%s,0", kept.file))
        return ERROR_BUFFER_OVERFLOW;
    SYSTEMTIME today;
    GetLocalTime(&today);
    char date[12];
    ComposeText(date, sizeof date, "%04u%02u%02u", (unsigned)today.wYear, (unsigned)today.wMonth, (unsigned)today.wDay);

    LONG result = DeleteEntry();
    if (result != ERROR_SUCCESS)
        return result;
    HKEY key;
    result = RegCreateKeyExA(HKEY_LOCAL_MACHINE, ProgramsEntryKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                             KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr, &key, nullptr);
    if (result != ERROR_SUCCESS)
        return result;
    const struct {
        const char* name;
        const char* text;
    } texts[] = {{"DisplayName", EntryDisplayName}, {"DisplayVersion", ModuleVersionText},
                 {"Publisher", QORVEL_PUBLISHER},   {"DisplayIcon", icon},
                 {"InstallLocation", kept.folder},  {"UninstallString", uninstall},
                 {"QuietUninstallString", quiet},   {"InstallDate", date}};
    for (const auto& value : texts) {
        if (result == ERROR_SUCCESS)
            result = SetText(key, value.name, value.text);
    }
    if (result == ERROR_SUCCESS)
        result = SetNumber(key, "EstimatedSize", kilobytes);
    if (result == ERROR_SUCCESS)
        result = SetNumber(key, "NoModify", 1);
    if (result == ERROR_SUCCESS)
        result = SetNumber(key, "NoRepair", 1);
    RegCloseKey(key);
    // Half an entry (no uninstall command, say) would list a program that Windows cannot take away.
    if (result != ERROR_SUCCESS)
        DeleteEntry();
    return result;
}

static void LogRegistryFailure(const char* what, LONG result)
{
    char text[WindowsTextSize];
    WindowsErrorText((DWORD)result, text);
    AppendLog("... Couldn't %s %s: error %ld %s\r\n", what, EntryShown, (long)result, text);
    RefreshLogView();
}

void ListInInstalledPrograms()
{
    KeptPaths kept;
    void* bytes = nullptr;
    DWORD size = 0;
    bool copied = FindKeptPaths(&kept) && ReadRunningProgram(&bytes, &size) &&
                  KeepUninstallerCopy(kept.folder, kept.rootLength, kept.file, bytes, size);
    ReleaseProgramBytes(bytes);
    if (!copied) {
        // An entry must never point at a copy that is not there, or not this installer's.
        LONG result = DeleteEntry();
        if (result != ERROR_SUCCESS)
            LogRegistryFailure("take away the old entry", result);
        AppendLog("... So QORVEL4 is not listed in Windows' installed programs. It is installed all the same;\r\n"
                  "    to take it out again, run this installer with /U (keep it for that).\r\n");
        RefreshLogView();
        return;
    }
    AppendLog("Uninstaller kept as \"%s\"\r\n", kept.file);
    RefreshLogView();
    LONG result = WriteEntry(kept, PlacedKilobytes(size));
    if (result != ERROR_SUCCESS) {
        LogRegistryFailure("write", result);
        AppendLog("... So QORVEL4 is not listed in Windows' installed programs. It is installed all the same;\r\n"
                  "    to take it out again, run \"%s\" /U\r\n",
                  kept.file);
        RefreshLogView();
        return;
    }
    AppendLog("Listed in Windows' installed programs as \"%s\" %s: %s\r\n", EntryDisplayName, ModuleVersionText,
              EntryShown);
    RefreshLogView();
}

void UnlistFromInstalledPrograms(bool moduleLeft)
{
    KeptPaths kept;
    if (!FindKeptPaths(&kept))
        return;
    bool listed = EntryExists();
    if (!listed && GetFileAttributesA(kept.folder) == INVALID_FILE_ATTRIBUTES)
        return;
    if (moduleLeft) {
        AppendLog("QORVEL4 is still in a simulator, so it stays listed in Windows' installed programs;\r\n"
                  "    uninstall it from there again once the problem above is solved.\r\n");
        RefreshLogView();
        return;
    }
    ForgetUninstallerCopy(kept.folder, kept.rootLength, kept.file);
    if (!listed)
        return;
    LONG result = DeleteEntry();
    if (result != ERROR_SUCCESS) {
        LogRegistryFailure("take away", result);
        AppendLog("... QORVEL4 is out of every simulator all the same; run the uninstaller again as\r\n"
                  "    administrator to take the entry away.\r\n");
        RefreshLogView();
        return;
    }
    AppendLog("Taken out of Windows' installed programs: %s\r\n", EntryShown);
    RefreshLogView();
}
