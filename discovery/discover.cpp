// Install path discovery: each slot's registry locations, its found line and the duplicate rule.
#include <windows.h>
#include <string.h>

#include "discovery/discovery.h"
#include "discovery/path_text.h"
#include "discovery/registry_path.h"
#include "os/text.h"
#include "shell/install_log.h"
#include "shell/log_files.h"
#include "slots/catalogue.h"
#include "slots/run_state.h"

bool LogUnusableFolder(const char* path)
{
    if (strchr(path, '?') == nullptr)
        return false;
    AppendLog("... \"%s\" cannot be used: a folder in it has a name that this system's code page cannot write, "
              "and no short name\r\n",
              path);
    RefreshLogView();
    return true;
}

static bool OnlyBackslashes(const char* path)
{
    size_t at = 0;
    while (BackslashAt(path, at))
        at++;
    return path[at] == '\0';
}

// Reads a folder from the registry, whatever the value's type, as Windows would use it (see
// ReadRegistryPath). It counts only when it is a full path that names more than backslashes (a
// lone "\" would leave the pass the root of whatever drive is current) and fits the folder buffer
// together with the backslash that the folder may still need. A value that is there but cannot be
// used gets one line saying why; asRead keeps the text as the registry gave it.
static bool ReadFolderValue(HKEY root, const char* keyName, const char* valueName, char* folder, char* asRead)
{
    char data[MAX_PATH];
    switch (ReadRegistryPath(root, keyName, valueName, 0, data, sizeof data, asRead, MAX_PATH)) {
    case RegistryPath::Absent:
    case RegistryPath::Overlong:  // its line is written
        return false;
    case RegistryPath::TooLong:
        AppendLog("... \"%s\" does not fit into a path once expanded: taken as not there\r\n", asRead);
        RefreshLogView();
        return false;
    case RegistryPath::NotAbsolute:
        // Relative to nothing the installer knows: the pass would work in whatever folder is current.
        if (OnlyBackslashes(data))
            return false;
        AppendLog("... \"%s\" is not a full path (X:\\... or \\\\server\\share\\...): taken as not there\r\n", asRead);
        RefreshLogView();
        return false;
    case RegistryPath::Unspellable:
        LogUnusableFolder(data);
        return false;
    case RegistryPath::Found:
        break;
    }
    size_t length = strlen(data);
    if (length == MAX_PATH - 1 && !EndsWithBackslash(data)) {
        // No room for the backslash that the folder is kept with.
        LogOverlongFolder(data, length, MAX_PATH - 2);
        return false;
    }
    memcpy(folder, data, length + 1);
    return true;
}

static void LogLookup(const char* root, const char* key, const char* value)
{
    AppendLog("Not there, so looking in:\r\n     %s\\%s\r\n     Parameter\"%s\"\r\n", root, key, value);
    RefreshLogView();
}

bool DiscoverSlot(int slot)
{
    const SimulatorRow& row = SimulatorCatalogue[slot];
    SimSlot& s = Slots[slot];
    char folder[MAX_PATH] = "";
    char asRead[MAX_PATH] = "";
    PathSourceKind source = PathSourceKind::None;

    AppendLog("\r\nLooking in registry for %s install path:\r\n     HKEY_LOCAL_MACHINE\\%s\r\n     Parameter\"%s\"\r\n",
              row.DisplayName, row.MachineKey, row.MachineValue);
    RefreshLogView();
    if (ReadFolderValue(HKEY_LOCAL_MACHINE, row.MachineKey, row.MachineValue, folder, asRead)) {
        source = PathSourceKind::MachineRegistry;
    } else {
        LogLookup("HKEY_CURRENT_USER", row.MachineKey, UserPathValue);
        if (ReadFolderValue(HKEY_CURRENT_USER, row.MachineKey, UserPathValue, folder, asRead)) {
            source = PathSourceKind::UserRegistry;
        } else if (slot == 1) {
            // The Steam edition also registers itself under the boxed edition's family of keys.
            LogLookup("HKEY_LOCAL_MACHINE", SteamEditionFallbackKey, SteamEditionFallbackValue);
            if (ReadFolderValue(HKEY_LOCAL_MACHINE, SteamEditionFallbackKey, SteamEditionFallbackValue, folder, asRead)) {
                source = PathSourceKind::MachineRegistry;
            } else {
                LogLookup("HKEY_CURRENT_USER", SteamEditionFallbackKey, UserPathValue);
                if (ReadFolderValue(HKEY_CURRENT_USER, SteamEditionFallbackKey, UserPathValue, folder, asRead))
                    source = PathSourceKind::UserRegistry;
            }
        }
    }
    if (source == PathSourceKind::None) {
        AppendLog("... NOT found! ...\r\n");
        RefreshLogView();
        return false;
    }

    AppendLog("... >>>  OK! FOUND %s!  <<< ...\r\n", row.DisplayName);
    AppendLog("     %s=%s\r\n", source == PathSourceKind::UserRegistry ? "AppPath" : "SetupPath", asRead);
    if (strcmp(asRead, folder) != 0)
        AppendLog("     which is the folder \"%s\"\r\n", folder);
    RefreshLogView();
    AddTrailingBackslash(folder, sizeof folder);
    memcpy(s.InstallPath, folder, sizeof folder);
    s.PathSource = source;

    if (slot > 0 && SameFolder(s.InstallPath, Slots[slot - 1].InstallPath)) {
        // Two editions registered at one folder: the later slot is the one that stays.
        AppendLog("\r\n************ BUT this is the same path as for %s! Will only install for %s ************\r\n\r\n",
                  SimulatorCatalogue[slot - 1].DisplayName, row.DisplayName);
        RefreshLogView();
        SimSlot& earlier = Slots[slot - 1];
        earlier.InstallPath[0] = '\0';
        earlier.PathLength = 0;
        FoundMask &= ~(1u << (slot - 1));
        DuplicatePathState = DuplicatePath::Duplicate;
    }
    s.PathLength = (int)strlen(s.InstallPath);
    FoundMask |= 1u << slot;
    return true;
}

void DiscoverSimulators(void (*afterFirstFound)())
{
    bool found = false;
    for (int slot = 0; slot < SlotCount; slot++) {
        if (DiscoverSlot(slot) && !found) {
            found = true;
            if (afterFirstFound != nullptr)
                afterFirstFound();
        }
    }
}
