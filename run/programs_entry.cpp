// The entry in Windows' installed programs and where its uninstaller is kept, written and taken away.
#include "run/programs_entry.h"

#include <windows.h>
#include <shlobj.h>
#include <string.h>

#include "discovery/path_text.h"
#include "discovery/registry_path.h"
#include "os/file_ops.h"
#include "os/restart_marks.h"
#include "os/text.h"
#include "placement/payload_table.h"
#include "placement/version_code.h"
#include "resources/version.h"
#include "run/kept_copy.h"
#include "shell/install_log.h"
#include "shell/log_files.h"
#include "slots/run_state.h"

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

// The copy's paths in the folder of that name below the Program Files folder root.
static bool ComposeKeptPaths(const char* root, size_t rootLength, const char* folderName, KeptPaths* kept)
{
    if (!ComposeText(kept->folder, sizeof kept->folder, "%.*s\\%s", (int)rootLength, root, folderName) ||
        !ComposeText(kept->file, sizeof kept->file, "%s\\%s", kept->folder, CopyFileName))
        return false;
    kept->rootLength = rootLength;
    return true;
}

// The folders the copy may be kept in when its own is marked for deletion at the next start.
const int SpareFolderCount = 8;
static bool ComposeSpareKeptPaths(const KeptPaths& usual, int spare, KeptPaths* kept)
{
    char name[16];
    return ComposeText(name, sizeof name, "%s-%d", CopyFolderName, spare + 2) &&
           ComposeKeptPaths(usual.folder, usual.rootLength, name, kept);
}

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
    size_t length = strlen(root);
    // Room for a spare folder's name too, so that every place of the copy can be spelt.
    KeptPaths spare;
    if (!ComposeKeptPaths(root, length, CopyFolderName, kept) || !ComposeSpareKeptPaths(*kept, SpareFolderCount - 1, &spare)) {
        AppendLog("... The Program Files folder's name is too long for the uninstaller's: \"%s\"\r\n", root);
        RefreshLogView();
        return false;
    }
    return true;
}

// What an uninstall started from the copy marks for deletion at the next start: the copy, the logs
// that runs of it leave beside it, and its folder.
struct MarkedNames {
    char logs[2][MAX_PATH];
    const char* names[4];
};

static bool ComposeMarkedNames(const KeptPaths& kept, MarkedNames* marked)
{
    if (!ComposeText(marked->logs[0], sizeof marked->logs[0], "%s\\%s", kept.folder, LogFileName) ||
        !ComposeText(marked->logs[1], sizeof marked->logs[1], "%s\\%s", kept.folder, UninstallLogFileName))
        return false;
    marked->names[0] = kept.file;
    marked->names[1] = marked->logs[0];
    marked->names[2] = marked->logs[1];
    marked->names[3] = kept.folder;
    return true;
}

// Where the entry says the copy is: the usual folder or a spare one, never any other path.
static bool FindListedKeptPaths(KeptPaths* kept)
{
    if (!FindKeptPaths(kept))
        return false;
    char listed[MAX_PATH], asRead[MAX_PATH];
    if (ReadRegistryPath(HKEY_LOCAL_MACHINE, ProgramsEntryKey, "InstallLocation", KEY_WOW64_32KEY, listed, sizeof listed,
                         asRead, sizeof asRead) != RegistryPath::Found)
        return true;
    for (int spare = 0; spare < SpareFolderCount; spare++) {
        KeptPaths other;
        if (ComposeSpareKeptPaths(*kept, spare, &other) && SameFolder(listed, other.folder)) {
            *kept = other;
            return true;
        }
    }
    return true;
}

static void LogMarksError(const char* folder, DWORD error)
{
    if (error == ERROR_SUCCESS) {
        AppendLog("... Windows is to delete \"%s\" or a file in it when it next starts, by a mark that is not this\r\n"
                  "    installer's to take back",
                  folder);
        return;
    }
    char text[WindowsTextSize];
    WindowsErrorText(error, text);
    AppendLog("... Windows is to delete \"%s\" when it next starts, and that mark could not be taken back:\r\n"
              "    error %lu %s",
              folder, (unsigned long)error, text);
}

// The entry must never name a file that the next start of Windows deletes: the marks that an
// uninstall started from the copy left for it, its logs and its folder are taken back (no other
// mark is touched); where they cannot be, the copy goes into a spare folder that no mark names.
// Logs what was done; false when no place for the copy is free of marks.
static bool PlaceFreeOfMarks(KeptPaths* kept)
{
    MarkedNames marked;
    if (!ComposeMarkedNames(*kept, &marked))
        return false;
    DWORD error = ERROR_SUCCESS;
    RestartMarks marks = ClearRestartDeletes(marked.names, 4, &error);
    if (marks == RestartMarks::None)
        return true;
    if (marks == RestartMarks::Cleared) {
        AppendLog("An earlier uninstall had marked \"%s\" for deletion when Windows next starts: those marks are taken back\r\n",
                  kept->folder);
        RefreshLogView();
        return true;
    }
    if (marks == RestartMarks::Unknown) {
        // Nothing is known against the usual place, so it is kept as ever.
        char text[WindowsTextSize];
        WindowsErrorText(error, text);
        AppendLog("... The list of what Windows deletes when it next starts could not be read: error %lu %s\r\n",
                  (unsigned long)error, text);
        RefreshLogView();
        return true;
    }
    LogMarksError(kept->folder, error);
    for (int spare = 0; marks == RestartMarks::Kept && spare < SpareFolderCount; spare++) {
        KeptPaths other;
        MarkedNames its;
        if (!ComposeSpareKeptPaths(*kept, spare, &other) || !ComposeMarkedNames(other, &its))
            break;
        DWORD unused = ERROR_SUCCESS;
        RestartMarks found = FindRestartMarksOf(its.names, 4, &unused);
        if (found == RestartMarks::None) {
            AppendLog(", so the uninstaller is kept in \"%s\" instead.\r\n", other.folder);
            RefreshLogView();
            *kept = other;
            return true;
        }
        if (found == RestartMarks::Unknown)
            break;
    }
    AppendLog(", and no other folder for the uninstaller is free of such marks.\r\n");
    RefreshLogView();
    return false;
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

// The DisplayVersion of the entry there now; false when it names none.
static bool ReadListedVersion(char (&version)[64])
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, ProgramsEntryKey, 0, KEY_QUERY_VALUE | KEY_WOW64_32KEY, &key) != ERROR_SUCCESS)
        return false;
    DWORD type = 0, size = sizeof version - 1;
    LONG result = RegQueryValueExA(key, "DisplayVersion", nullptr, &type, (BYTE*)version, &size);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS || type != REG_SZ)
        return false;
    version[size < sizeof version ? size : sizeof version - 1] = '\0';
    return version[0] != '\0';
}

// The entry belongs to the newest release that placed a module: where this run kept a later one,
// that release's entry and uninstaller stand (its uninstaller takes out this one's module too), and
// with no entry there this older installer lists none. Logs why; true when the entry is left so.
static bool LeftToLaterRelease()
{
    if (!LaterModuleKept)
        return false;
    if (!EntryExists()) {
        AppendLog("A later QORVEL4 is installed, so this installer does not list itself in Windows' installed programs:\r\n"
                  "    the later version's own installer lists it.\r\n");
        RefreshLogView();
        return true;
    }
    char listed[64];
    char shown[ModuleVersionShownSize];
    if (!ReadListedVersion(listed) || ModuleVersionCodeOf(listed, shown) <= OwnModuleVersionCode())
        return false;
    AppendLog("Windows' installed programs list QORVEL4 %s, later than this installer's %s, so that entry and its\r\n"
              "    uninstaller stay as they are.\r\n",
              listed, ModuleVersionText);
    RefreshLogView();
    return true;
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
    if (LeftToLaterRelease())
        return;
    KeptPaths kept, listed;
    void* bytes = nullptr;
    DWORD size = 0;
    bool copied = FindListedKeptPaths(&listed) && FindKeptPaths(&kept) && PlaceFreeOfMarks(&kept) &&
                  ReadRunningProgram(&bytes, &size) &&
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
    // A copy the entry named in a spare folder is no longer listed: it goes.
    if (strcmp(listed.folder, kept.folder) != 0 && GetFileAttributesA(listed.folder) != INVALID_FILE_ATTRIBUTES) {
        KeptPaths usual;
        if (FindKeptPaths(&usual) && strcmp(listed.folder, usual.folder) != 0)
            ForgetUninstallerCopy(listed.folder, listed.rootLength, listed.file);
    }
}

// After a partial uninstall the entry stays: the size Windows shows for it becomes what is still
// installed, with the copy.
static void UpdateEstimatedSize(const KeptPaths& kept)
{
    unsigned long long copy = 0;
    AddFileSize(kept.file, &copy);
    HKEY key;
    LONG result = RegOpenKeyExA(HKEY_LOCAL_MACHINE, ProgramsEntryKey, 0, KEY_SET_VALUE | KEY_WOW64_32KEY, &key);
    if (result == ERROR_SUCCESS) {
        result = SetNumber(key, "EstimatedSize", PlacedKilobytes((DWORD)copy));
        RegCloseKey(key);
    }
    if (result != ERROR_SUCCESS)
        LogRegistryFailure("update the size in", result);
}

void UnlistFromInstalledPrograms(bool moduleLeft)
{
    KeptPaths kept;
    if (!FindListedKeptPaths(&kept))
        return;
    bool listed = EntryExists();
    if (!listed && GetFileAttributesA(kept.folder) == INVALID_FILE_ATTRIBUTES)
        return;
    if (moduleLeft) {
        if (listed)
            UpdateEstimatedSize(kept);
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
