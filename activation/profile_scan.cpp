// The profile scan over every user folder, and the activation step of a pass built on it.
#include <windows.h>
#include <shlobj.h>
#include <string.h>
#include <wchar.h>

#include "activation/activation.h"
#include "activation/profile_path.h"
#include "discovery/path_text.h"
#include "discovery/registry_path.h"
#include "os/code_page_names.h"
#include "os/door.h"
#include "os/system_calls.h"
#include "os/text.h"
#include "shell/door_lines.h"
#include "shell/install_log.h"
#include "shell/log_files.h"
#include "shell/notice.h"
#include "slots/catalogue.h"
#include "slots/run_state.h"

struct ScanInputs {
    const char* profileFolder;
    const char* configName;  // null: every user folder, whether its user has the CFG or not
    const char* vendor;
    bool loaderVariant;
    UserFolderStep step;
    PassedOverStep passedOver;  // may be null
    const char* currentAppData;  // as the shell gives it; "" when it does not
    size_t longestTail;  // the longest file path any step appends to a user's AppData folder
};

static size_t LongestTail(const ScanInputs& in)
{
    // "\vendor\folder\" and then the longest of the CFG file, "DLL.XML" and "SimConnect.XML".
    size_t file = in.configName == nullptr ? 0 : strlen(in.configName) + strlen(".CFG");
    if (file < strlen("SimConnect.XML"))
        file = strlen("SimConnect.XML");
    return strlen(in.vendor) + strlen(in.profileFolder) + 3 + file;
}

// One user's AppData folder: the CFG test, then both editors when the user has run the simulator.
static unsigned ExamineUserFiles(const ScanInputs& in, const PinnedRoot& pinned, const char* appData)
{
    if (in.configName == nullptr)
        return in.step(appData, in.vendor, in.profileFolder, in.loaderVariant);
    char path[MAX_PATH];
    if (!ComposeText(path, sizeof path, "%s\\%s\\%s\\%s.CFG", appData, in.vendor, in.profileFolder, in.configName))
        return 0;  // cannot happen: the caller made sure every path of the folder fits
    // Only whether the file is there counts, asked through the pinned AppData: a running simulator
    // holds it open without sharing, and its user has run it all the same; so has the user whose
    // CFG is a link (the door looks at nothing behind one, and the editors judge their own files).
    DoorResult look = LookBelow(pinned, path);
    DWORD looked = look.error;
    bool there = (looked == ERROR_SUCCESS && !(look.attributes & FILE_ATTRIBUTE_DIRECTORY)) ||
                 looked == ERROR_SHARING_VIOLATION || (looked == ERROR_ACCESS_DENIED && WasRefused(look));
    if (!there) {
        DWORD error = looked == ERROR_SUCCESS ? ERROR_FILE_NOT_FOUND : looked;
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            AppendLog(" ... No %s.CFG there\r\n", in.configName);
            RefreshLogView();
            return 0;
        }
        char what[MAX_PATH + 64];
        ComposeText(what, sizeof what, "%s.CFG may be there but could not be read", in.configName);
        LogErrorLine(what, error);
        return CfgUnreadable;
    }
    AppendLog("Found %s.CFG in \"%s\"\r\nNow checking DLL.XML ...\r\n", in.configName, path);
    RefreshLogView();
    return UserCfgFound | in.step(appData, in.vendor, in.profileFolder, in.loaderVariant);
}

// A user folder the scan cannot look at; its user may still have files of the simulator's.
static unsigned PassOver(const ScanInputs& in, const char* root, const char* name, const char* tail)
{
    char appData[3 * MAX_PATH];
    ComposeText(appData, sizeof appData, "%s%s%s", root, name, tail);
    return UserPassedOver | (in.passedOver == nullptr ? 0 : in.passedOver(appData, in.vendor, in.profileFolder));
}

// Whether the pinned AppData folder of the candidate root+name+tail is that user's own: the folder
// tail below the user's profile folder (which may itself be reached through a link, as the machine's
// profiles are), or the current user's as the shell reports it. A user may point their own AppData
// anywhere, into another user's or a protected folder among others.
static bool UsersOwnFolder(const ScanInputs& in, const PinnedRoot& appData, const char* root, const char* name,
                           const char* tail)
{
    char profile[MAX_PATH];
    if (tail[0] != '\0' && ComposeText(profile, sizeof profile, "%s%s", root, name) &&
        PinnedRootIsBelow(appData, profile, tail))
        return true;
    return in.currentAppData[0] != '\0' && PinnedRootIsBelow(appData, in.currentAppData, "");
}

static unsigned ExamineFolder(const ScanInputs& in, const char* appData, const char* root, const char* name,
                              const char* tail)
{
    AppendLog("Looking in \"%s\"\r\n", appData);
    RefreshLogView();
    // The user's folder is pinned before anything in it is read, and held while the user's files are.
    // A folder that is not there has nothing in it to judge.
    ScopedPin pin(appData);
    if (pin.root.open && !UsersOwnFolder(in, pin.root, root, name, tail)) {
        ReleaseRoot(&pin.root);
        AppendLog("Passing over \"%s\": it leads to another folder than that user's own (a junction or symbolic "
                  "link)\r\n",
                  appData);
        RefreshLogView();
        return PassOver(in, root, name, tail);
    }
    return ExamineUserFiles(in, pin.root, appData);
}

// A candidate folder whose file paths would not all fit is passed over with one line; so is one
// whose name is spelt with '?' for letters this code page lacks (no Windows name holds a '?'):
// an ANSI call cannot open it, and a wildcard would open another user's.
static unsigned ExamineCandidate(const ScanInputs& in, const char* root, const char* name, const char* tail)
{
    char appData[MAX_PATH];
    bool composed = ComposeText(appData, sizeof appData, "%s%s%s", root, name, tail);
    if (strchr(root, '?') != nullptr || strchr(name, '?') != nullptr) {
        AppendLog("Passing over \"%s%s\": its name cannot be written in this system's code page, and it has no "
                  "short name\r\n",
                  root, name);
        RefreshLogView();
        return PassOver(in, root, name, tail);
    }
    if (!composed || strlen(appData) + in.longestTail >= MAX_PATH) {
        AppendLog("Passing over \"%s%s%s\": its paths would be too long\r\n", root, name, tail);
        RefreshLogView();
        return PassOver(in, root, name, tail);
    }
    return ExamineFolder(in, appData, root, name, tail);
}

static unsigned ActivateUserFolder(const char* appData, const char* vendor, const char* profileFolder,
                                   bool loaderVariant)
{
    // The user owns the folder: a link at the vendor or profile folder is refused here with one line
    // for both files (each file's own check then looks at its whole path again).
    char folder[MAX_PATH];
    if (!ComposeText(folder, sizeof folder, "%s\\%s\\%s", appData, vendor, profileFolder))
        return 0;
    // Pinned by the scan already, which lets it go.
    ScopedPin pin(appData);
    DoorResult hold = HoldFolderBelow(pin.root, folder, HoldWay{.create = false, .clearMarks = false});
    LogDoorResult(hold, folder);
    HANDLE held = hold.handle;
    if (hold.outcome == DoorOutcome::Refused)
        return 0;
    unsigned result = EditDllXml(appData, vendor, profileFolder, loaderVariant);
    result |= EditSimConnectXml(appData, vendor, profileFolder);
    ReleaseFolder(&held);
    return result;
}

unsigned UserProfileScan(const char* profileFolder, const char* configName, const char* vendor, bool loaderVariant)
{
    return ScanUserFolders(profileFolder, configName, vendor, loaderVariant, ActivateUserFolder) &
           (DllXmlCreated | DllXmlRewritten | CfgUnreadable | UserCfgFound | UserPassedOver);
}

static const char ProfileListKey[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";

// The view in which ProfileList holds every profile: the 64-bit one on 64-bit Windows.
static REGSAM ProfileListView()
{
    IsWow64ProcessCall isWow64 = (IsWow64ProcessCall)(void*)SystemCallAddress(CallIsWow64Process);
    BOOL wow64 = FALSE;
    if (isWow64 != nullptr && isWow64(GetCurrentProcess(), &wow64) && wow64)
        return KEY_WOW64_64KEY;
    return 0;
}

// A shell folder of the current user as ANSI calls can open it: each part this code page cannot
// write by its short name. Failing that, the shell's own ANSI spelling, which is the best the log
// can show. False when the shell has no such folder (S_FALSE from the ANSI call: it does not exist).
static bool CurrentUserFolder(int folder, DWORD type, char (&path)[MAX_PATH])
{
    wchar_t wide[MAX_PATH];
    if (SHGetFolderPathW(nullptr, folder, nullptr, type, wide) == S_OK && SpellPath(wide, path, sizeof path)) {
        RemoveTrailingBackslash(path);
        return true;
    }
    if (SHGetFolderPathA(nullptr, folder, nullptr, type, path) != S_OK)
        return false;
    RemoveTrailingBackslash(path);
    return true;
}

// When the current user's AppData is not inside that user's own profile folder (a redirected
// folder), it tells nothing of where the others keep theirs: the root is then the machine's profiles
// folder (or the one that holds the current user's profile) and the tail that of the shell's default
// AppData. Not so when the AppData's own user folder has the profile's name: every user's folders
// are then redirected alike, and its root holds the others'. False when not redirected.
static bool RedirectedProfileRoot(const char* appData, const char* profile, char (&root)[MAX_PATH],
                                  char (&tail)[MAX_PATH])
{
    if (profile[0] == '\0' || PathInsideFolder(appData, profile) || AppDataOfProfileName(appData, VistaOrLater, profile))
        return false;
    char asRead[MAX_PATH];
    if (ReadRegistryPath(HKEY_LOCAL_MACHINE, ProfileListKey, "ProfilesDirectory", ProfileListView(), root, sizeof root,
                         asRead, sizeof asRead) != RegistryPath::Found ||
        !AddTrailingBackslash(root, sizeof root)) {
        char withTail[MAX_PATH];
        char unusedTail[MAX_PATH];
        if (!ComposeText(withTail, sizeof withTail, "%s\\x", profile) ||
            !SplitProfilePath(withTail, false, root, sizeof root, unusedTail, sizeof unusedTail))
            return false;
    }
    char standard[MAX_PATH];
    size_t n = strlen(profile);
    if (CurrentUserFolder(CSIDL_APPDATA, SHGFP_TYPE_DEFAULT, standard) && PathInsideFolder(standard, profile) &&
        BackslashAt(standard, n))
        return CopyText(tail, sizeof tail, standard + n);
    return CopyText(tail, sizeof tail, VistaOrLater ? "\\AppData\\Roaming" : "\\Application Data");
}

// Profiles that ProfileList names outside the root (another drive, a roaming profile's local copy)
// are not in the root's listing: each is examined with the same tail, after the walk. The current
// user's own profile is not: that user's AppData is known for certain and examined already.
static unsigned ExamineListedProfiles(const ScanInputs& in, const char* root, const char* tail,
                                      const char* currentProfile)
{
    REGSAM view = ProfileListView();
    HKEY list = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, ProfileListKey, 0, KEY_ENUMERATE_SUB_KEYS | view, &list) != ERROR_SUCCESS)
        return 0;
    unsigned result = 0;
    for (DWORD index = 0;; index++) {
        char sid[256];
        DWORD length = sizeof sid;
        LONG listed = RegEnumKeyExA(list, index, sid, &length, nullptr, nullptr, nullptr, nullptr);
        if (listed == ERROR_NO_MORE_ITEMS)
            break;
        // The system's own service accounts run no simulator.
        if (listed == ERROR_SUCCESS && (strcmp(sid, "S-1-5-18") == 0 || strcmp(sid, "S-1-5-19") == 0 ||
                                        strcmp(sid, "S-1-5-20") == 0))
            continue;
        char key[sizeof ProfileListKey + sizeof sid + 1];
        if (listed != ERROR_SUCCESS || !ComposeText(key, sizeof key, "%s\\%s", ProfileListKey, sid))
            continue;
        char profile[MAX_PATH];
        char asRead[MAX_PATH];
        RegistryPath read =
            ReadRegistryPath(HKEY_LOCAL_MACHINE, key, "ProfileImagePath", view, profile, sizeof profile, asRead, sizeof asRead);
        if (read == RegistryPath::Absent)
            continue;
        if (read != RegistryPath::Found) {
            const char* why = read == RegistryPath::Unspellable ? "its name cannot be written in this system's code page"
                              : read == RegistryPath::TooLong   ? "it does not fit into a path once expanded"
                              : read == RegistryPath::Overlong  ? "it is longer than a path can be"
                                                                : "it is not a full path";
            const char* named = read == RegistryPath::Unspellable ? profile : asRead;
            AppendLog("Passing over the profile \"%s\" of %s: %s\r\n", named, sid, why);
            RefreshLogView();
            result |= PassOver(in, named, "", tail);
            continue;
        }
        RemoveTrailingBackslash(profile);
        if (!ProfileInRoot(profile, root) &&
            !(currentProfile[0] != '\0' && PathInsideFolder(profile, currentProfile) &&
              PathInsideFolder(currentProfile, profile)))
            result |= ExamineCandidate(in, profile, "", tail);
    }
    RegCloseKey(list);
    return result;
}

unsigned ScanUserFolders(const char* profileFolder, const char* configName, const char* vendor, bool loaderVariant,
                         UserFolderStep step, PassedOverStep passedOver)
{
    ScanInputs in{profileFolder, configName, vendor, loaderVariant, step, passedOver, "", 0};
    in.longestTail = LongestTail(in);

    AppendLog("Looking for the current user's Application Data path: \r\n");
    RefreshLogView();
    char appData[MAX_PATH] = "";
    bool known = CurrentUserFolder(CSIDL_APPDATA, 0, appData);
    if (known) {
        in.currentAppData = appData;
        AppendLog("... found as \"%s\"\r\n", appData);
        if (configName == nullptr)
            AppendLog("Now looking in \\%s\\%s for all users, including this one\r\n", vendor, profileFolder);
        else
            AppendLog("Now finding \\%s\\%s\\%s.CFG for all users, including this one\r\n", vendor, profileFolder,
                      configName);
        RefreshLogView();
    } else {
        AppendLog("... but it isn't found!\r\n");
        RefreshLogView();
        char windows[MAX_PATH];
        UINT length = GetWindowsDirectoryA(windows, sizeof windows);
        if (length == 0 || length >= sizeof windows ||
            !BuildFallbackAppData(windows, VistaOrLater, appData, sizeof appData))
            return 0;
        if (configName == nullptr)
            AppendLog("Now looking in %s\\%s\\%s for all users\r\n", appData, vendor, profileFolder);
        else
            AppendLog("Now finding %s\\%s\\%s\\%s.CFG for all users\r\n", appData, vendor, profileFolder, configName);
        RefreshLogView();
    }

    unsigned result = 0;
    char root[MAX_PATH];
    char tail[MAX_PATH];
    char pattern[MAX_PATH];
    char profile[MAX_PATH] = "";
    if (!CurrentUserFolder(CSIDL_PROFILE, 0, profile))
        profile[0] = '\0';
    bool redirected = known && RedirectedProfileRoot(appData, profile, root, tail);
    if (!redirected && !SplitProfilePath(appData, VistaOrLater, root, sizeof root, tail, sizeof tail))
        return ExamineCandidate(in, appData, "", "");
    if (!ComposeText(pattern, sizeof pattern, "%s*", root))
        return ExamineCandidate(in, appData, "", "");

    wchar_t widePattern[MAX_PATH];
    WIN32_FIND_DATAW found;
    HANDLE listing = INVALID_HANDLE_VALUE;
    if (MultiByteToWideChar(CP_ACP, 0, pattern, -1, widePattern, MAX_PATH) > 0)
        listing = FindFirstFileW(widePattern, &found);
    if (listing == INVALID_HANDLE_VALUE) {
        char what[MAX_PATH + 64];
        ComposeText(what, sizeof what, "The user folders in \"%s\" cannot be listed", root);
        LogErrorLine(what, GetLastError());
        // Every user of the root but the current one and those ProfileList names is passed over.
        result |= PassOver(in, root, "*", tail);
        result |= ExamineCandidate(in, appData, "", "");
        return result | ExamineListedProfiles(in, root, tail, profile);
    }
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || wcscmp(found.cFileName, L".") == 0 ||
            wcscmp(found.cFileName, L"..") == 0)
            continue;
        // A name the code page cannot write comes out of an ANSI call with '?' or a best-fit letter,
        // which opens nothing or another user's folder: the short name stands in for it.
        char name[MAX_PATH];
        SpellListedName(found.cFileName, found.cAlternateFileName, name, sizeof name);
        result |= ExamineCandidate(in, root, name, tail);
    } while (FindNextFileW(listing, &found));
    FindClose(listing);
    result |= ExamineListedProfiles(in, root, tail, profile);
    // The current user's own folder when it lies elsewhere.
    if (redirected)
        result |= ExamineCandidate(in, appData, "", "");
    return result;
}

void ActivateModule()
{
    const SimulatorRow& row = SimulatorCatalogue[Pass.slot];
    const unsigned listed = DllXmlCreated | DllXmlRewritten;
    unsigned first = UserProfileScan(row.ProfileFolder, row.ConfigName, row.Vendor, Pass.loaderVariant);
    unsigned all = first;
    if (Pass.slot == 1 && DuplicatePathState != DuplicatePath::None) {
        // The Steam edition shares its folder with the boxed one: its users may have run either.
        if ((first & listed) == 0)
            all |= UserProfileScan("FSX-SE", "FSX", "Microsoft", Pass.loaderVariant);
        unsigned boxed = UserProfileScan("FSX", "FSX", "Microsoft", Pass.loaderVariant);
        all |= boxed;
        if ((boxed & listed) == 0)
            all |= UserProfileScan("FSX", "FSX_SE", "Microsoft", Pass.loaderVariant);
    }
    if (all & listed)
        return;
    AppendLog("Cannot edit the DLL.XML file to activate QORVEL.\r\n");
    RefreshLogView();
    // Only where every user folder was looked at and none had the CFG file has nobody run the
    // simulator; otherwise another run of it would change nothing, and the log says what stood in
    // the way for each user.
    if (all & CfgUnreadable)
        RaiseNotice(NoticeCfgUnreadable, row.DisplayName, row.ConfigName);
    else if (all & (UserCfgFound | UserPassedOver))
        RaiseNotice(NoticeUsersNotActivated, row.DisplayName, row.DisplayName);
    else
        RaiseNotice(NoticeDllXmlFailed, row.DisplayName, row.DisplayName);
    Pass.outcome = SlotOutcomeKind::ActivationFailed;
}
