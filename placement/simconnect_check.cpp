// The SimConnect compatibility check: each known build looked for in WinSxS and loaded once.
#include "placement/simconnect_check.h"

#include <windows.h>
#include <shlobj.h>

#include "os/text.h"
#include "shell/install_log.h"
#include "shell/log_files.h"
#include "slots/catalogue.h"

struct SimConnectBuild {
    const char* name;
    const char* versionText;  // as it stands in the assembly's folder name in WinSxS
    unsigned short build;
};

static const SimConnectBuild SimConnectBuildTable[4] = {
    {"Original", "10.0.60905.0", 60905},
    {"Steam", "10.0.62607.0", 62607},
    {"SP1 May07", "10.0.61242.0", 61242},
    {"Acc/SP2 Oct07", "10.0.61259.0", 61259},
};
const int SteamRow = 1;
static const unsigned FirstSteamBuild = SimConnectBuildTable[SteamRow].build;

// The Steam edition installs the SimConnect of its own build; index: build minus 62607.
static const char* const SteamVersionList[9] = {
    "10.0.62607.0", "10.0.62608.0", "10.0.62609.0", "10.0.62610.0", "10.0.62611.0",
    "10.0.62612.0", "10.0.62613.0", "10.0.62614.0", "10.0.62615.0",
};
const unsigned SteamVersionCount = sizeof SteamVersionList / sizeof SteamVersionList[0];

// Loads the DLL once to prove that it can run in this process, and lets it go again.
static bool SimConnectLoads(const char* path)
{
    // A damaged image must end in a log line, not in a system error box.
    UINT previousMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE library = LoadLibraryA(path);
    SetErrorMode(previousMode);
    if (library == nullptr)
        return false;
    FreeLibrary(library);
    return true;
}

bool CheckSimConnect(int slot, unsigned short build)
{
    AppendLog("Checking compatibility with installed SimConnect:\r\n");
    RefreshLogView();
    if (!SimulatorCatalogue[slot].SimConnectChecked)
        return true;

    // Without the Windows folder no build can be looked for, and none is found.
    char winSxs[MAX_PATH] = "";
    bool haveFolder = SHGetSpecialFolderPathA(nullptr, winSxs, CSIDL_WINDOWS, FALSE) &&
                      AppendText(winSxs, sizeof winSxs, "\\WinSxS\\");

    unsigned steamOffset = build > FirstSteamBuild ? build - FirstSteamBuild : 0;
    char steamText[16] = "";
    if (steamOffset >= SteamVersionCount)
        ComposeText(steamText, sizeof steamText, "10.0.%u.0", (unsigned)build);
    else
        CopyText(steamText, sizeof steamText, SteamVersionList[steamOffset]);

    bool valid = false;
    for (int r = 0; haveFolder && r < 4; r++) {
        const SimConnectBuild& row = SimConnectBuildTable[r];
        const char* versionText = row.versionText;
        unsigned rowBuild = row.build;
        if (r == SteamRow && steamOffset != 0) {
            versionText = steamText;
            rowBuild = FirstSteamBuild + steamOffset;
        }
        char pattern[MAX_PATH];
        if (!ComposeText(pattern, sizeof pattern, "%s*SimConnect*%s*", winSxs, versionText))
            continue;
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA(pattern, &found);
        if (search == INVALID_HANDLE_VALUE)
            continue;
        char dll[MAX_PATH];
        bool named = ComposeText(dll, sizeof dll, "%s%s\\SimConnect.dll", winSxs, found.cFileName);
        FindClose(search);

        const char* suffix = ", but this is not correctly installed!";
        if (named && SimConnectLoads(dll)) {
            valid = true;
            suffix = "";
        }
        AppendLog("    Found SimConnect build %u (%s)%s\r\n", rowBuild, row.name, suffix);
        RefreshLogView();
    }
    if (!valid) {
        AppendLog("... Failed to find a valid SimConnect needed to use QORVEL4!\r\n");
        RefreshLogView();
    }
    return valid;
}
