// The simulator version check: reading the executable's product version, asking the user for it, judging it.
#include <windows.h>
#include <string.h>

#include "discovery/discovery.h"
#include "discovery/path_text.h"
#include "discovery/version_rules.h"
#include "os/door.h"
#include "os/file_ops.h"
#include "os/text.h"
#include "placement/simconnect_check.h"
#include "shell/install_log.h"
#include "shell/log_files.h"
#include "slots/catalogue.h"
#include "slots/run_state.h"

int CheckedFolderLength;
bool CheckedFolderLocated;

bool ReadProductVersion(const PinnedRoot& root, const char* path, ProductVersion* version)
{
    // Through the door below the pinned folder, like everything the pass decides on: a name read
    // again by the system could lead through a link re-pointed since the folder was pinned.
    DoorResult opened = OpenFileToReadBelow(root, path, ReadWay{.deletable = false});
    if (opened.error != ERROR_SUCCESS)
        return false;
    HANDLE file = opened.handle;
    const void* view = nullptr;
    VersionBlock block;
    unsigned short product[4] = {};
    bool read = MapVersionBlock(file, &view, &block) && ReadFixedProductVersion(block, product);
    UnmapFileBytes(view);
    CloseHandle(file);
    if (!read)
        return false;
    version->major = product[0];
    version->minor = product[1];
    version->build = product[2];
    version->revision = product[3];
    return true;
}

SimCheckResult CheckSimulator(int slot)
{
    const SimulatorRow& row = SimulatorCatalogue[slot];
    InterfaceGeneration = 0;
    size_t folderLength = strlen(WorkPath);
    SimCheckResult provisional = SimCheckResult::Accepted;
    CheckedFolderLocated = false;
    ProductVersion version = {};

    // Reading and asking until a version is read or the user gives up.
    for (;;) {
        // A folder with no room for the executable's name is one whose version cannot be read.
        bool fits = AppendText(WorkPath, sizeof WorkPath, row.ExeName);
        AppendLog("Checking version of the %s EXE:\r\n", row.DisplayName);
        RefreshLogView();
        if (fits && ReadProductVersion(WorkRoot, WorkPath, &version))
            break;

        AppendLog("Couldn't obtain Version Info! Asking user to find %s.EXE ...\r\n", row.LocateName);
        RefreshLogView();
        MessageBeep(MB_ICONEXCLAMATION);
        if (!LocateExeDialog(row.LocateName)) {
            AppendLog("User aborted attempt to find %s. Installation failed.\r\n", row.LocateName);
            RefreshLogView();
            return SimCheckResult::NotLocated;
        }
        RemoveTrailingBackslash(WorkPath);
        CutAtLastBackslash(WorkPath);
        AppendLog("User identified path:\r\n   \"%s\"\r\n", WorkPath);
        RefreshLogView();
        LogUnusableFolder(WorkPath);
        folderLength = strlen(WorkPath);
        // The folder picked is pinned anew, whatever was pinned under its name before: a link
        // there may lead elsewhere by now, and everything the pass does goes where it leads now.
        WorkRoot = PinRootAnew(WorkPath);
        provisional = SimCheckResult::AcceptedAfterLocating;
        CheckedFolderLocated = true;
    }

    LastExeBuild = version.build;
    const unsigned short* least = row.MinimumVersion;
    AppendLog("... Version %d.%d.%d.%d  (Need at least %d.%d.%d.%d)\r\n", version.major, version.minor, version.build,
              version.revision, least[0], least[1], least[2], least[3]);
    RefreshLogView();
    VersionJudgement judgement = JudgeVersion(slot, version);
    if (judgement.laterThanKnownWarning) {
        AppendLog("!! WARNING !! This version of %s is later than any known by this QORVEL4.\r\n"
                  "   There may be problems. Please check for a later version of QORVEL4!\r\n",
                  row.FamilyName);
        RefreshLogView();
    }
    InterfaceGeneration = judgement.interfaceGeneration;
    WorkPath[folderLength] = '\0';
    CheckedFolderLength = (int)folderLength;

    if (judgement.verdict == VersionVerdict::Unsuitable)
        return SimCheckResult::Unsuitable;
    if (judgement.verdict == VersionVerdict::LaterThanKnown)
        return SimCheckResult::LaterThanKnown;
    if (!CheckSimConnect(slot, version.build))
        return SimCheckResult::SimConnectInvalid;
    return provisional;
}
