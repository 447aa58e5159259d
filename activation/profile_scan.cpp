// The profile scan over every user folder, and the activation step of a pass built on it.
#include <windows.h>
#include <shlobj.h>
#include <string.h>

#include "activation/activation.h"
#include "activation/profile_path.h"
#include "discovery/catalogue.h"
#include "discovery/path_text.h"
#include "run/run_state.h"
#include "run/steps.h"
#include "shell/install_log.h"
#include "shell/link_rule.h"
#include "shell/log_files.h"
#include "shell/notice.h"
#include "shell/text.h"

struct ScanInputs {
    const char* profileFolder;
    const char* configName;  // null: every user folder, whether its user has the CFG or not
    const char* vendor;
    bool loaderVariant;
    UserFolderStep step;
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
static unsigned ExamineFolder(const ScanInputs& in, const char* appData)
{
    AppendLog("Looking in \"%s\"\r\n", appData);
    RefreshLogView();
    if (in.configName == nullptr)
        return in.step(appData, in.vendor, in.profileFolder, in.loaderVariant);
    char path[MAX_PATH];
    if (!ComposeText(path, sizeof path, "%s\\%s\\%s\\%s.CFG", appData, in.vendor, in.profileFolder, in.configName))
        return 0;  // cannot happen: the caller made sure every path of the folder fits
    HANDLE cfg = CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (cfg == INVALID_HANDLE_VALUE) {
        AppendLog(" ... No %s.CFG there\r\n", in.configName);
        RefreshLogView();
        return 0;
    }
    CloseHandle(cfg);
    AppendLog("Found %s.CFG in \"%s\"\r\nNow checking DLL.XML ...\r\n", in.configName, path);
    RefreshLogView();
    return in.step(appData, in.vendor, in.profileFolder, in.loaderVariant);
}

// A candidate folder whose file paths would not all fit is passed over with one line.
static unsigned ExamineCandidate(const ScanInputs& in, const char* root, const char* name, const char* tail)
{
    char appData[MAX_PATH];
    if (!ComposeText(appData, sizeof appData, "%s%s%s", root, name, tail) ||
        strlen(appData) + in.longestTail >= MAX_PATH) {
        AppendLog("Passing over \"%s%s%s\": its paths would be too long\r\n", root, name, tail);
        RefreshLogView();
        return 0;
    }
    return ExamineFolder(in, appData);
}

static unsigned ActivateUserFolder(const char* appData, const char* vendor, const char* profileFolder,
                                   bool loaderVariant)
{
    // The user owns the folder: a link at the vendor or profile folder is refused here with one line
    // for both files (each file's own check then looks at its whole path again).
    char folder[MAX_PATH];
    if (!ComposeText(folder, sizeof folder, "%s\\%s\\%s", appData, vendor, profileFolder) ||
        !NoLinkBelow(folder, strlen(appData)))
        return 0;
    unsigned result = EditDllXml(appData, vendor, profileFolder, loaderVariant);
    result |= EditSimConnectXml(appData, vendor, profileFolder);
    return result;
}

unsigned UserProfileScan(const char* profileFolder, const char* configName, const char* vendor, bool loaderVariant)
{
    return ScanUserFolders(profileFolder, configName, vendor, loaderVariant, ActivateUserFolder) &
           (DllXmlCreated | DllXmlRewritten);
}

unsigned ScanUserFolders(const char* profileFolder, const char* configName, const char* vendor, bool loaderVariant,
                         UserFolderStep step)
{
    ScanInputs in{profileFolder, configName, vendor, loaderVariant, step, 0};
    in.longestTail = LongestTail(in);

    AppendLog("Looking for the current user's Application Data path: \r\n");
    RefreshLogView();
    char appData[MAX_PATH] = "";
    // S_FALSE from the ANSI call means the folder does not exist: no path to go by.
    if (SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, 0, appData) == S_OK) {
        RemoveTrailingBackslash(appData);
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
    if (!SplitProfilePath(appData, VistaOrLater, root, sizeof root, tail, sizeof tail) ||
        !ComposeText(pattern, sizeof pattern, "%s*", root))
        return ExamineCandidate(in, appData, "", "");

    WIN32_FIND_DATAA found;
    HANDLE listing = FindFirstFileA(pattern, &found);
    if (listing == INVALID_HANDLE_VALUE)
        return ExamineCandidate(in, appData, "", "");
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || strcmp(found.cFileName, ".") == 0 ||
            strcmp(found.cFileName, "..") == 0)
            continue;
        result |= ExamineCandidate(in, root, found.cFileName, tail);
    } while (FindNextFileA(listing, &found));
    FindClose(listing);
    return result;
}

void ActivateModule()
{
    const SimulatorRow& row = SimulatorCatalogue[Pass.slot];
    unsigned first = UserProfileScan(row.ProfileFolder, row.ConfigName, row.Vendor, Pass.loaderVariant);
    bool activated = first != 0;
    if (Pass.slot == 1 && DuplicatePathState != DuplicatePath::None) {
        // The Steam edition shares its folder with the boxed one: its users may have run either.
        if (first == 0)
            activated |= UserProfileScan("FSX-SE", "FSX", "Microsoft", Pass.loaderVariant) != 0;
        unsigned boxed = UserProfileScan("FSX", "FSX", "Microsoft", Pass.loaderVariant);
        activated |= boxed != 0;
        if (boxed == 0)
            activated |= UserProfileScan("FSX", "FSX_SE", "Microsoft", Pass.loaderVariant) != 0;
    }
    if (activated)
        return;
    AppendLog("Cannot edit the DLL.XML file to activate QORVEL.\r\n");
    RefreshLogView();
    RaiseNotice(NoticeDllXmlFailed, row.DisplayName, row.DisplayName);
    Pass.outcome = SlotOutcomeKind::ActivationFailed;
}
