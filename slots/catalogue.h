// The five simulator variants the installer knows, one static read-only row per slot.
#pragma once

const int SlotCount = 5;

enum class VersionRuleKind { Fsx, Prepar3D };

struct SimulatorRow {
    const char* DisplayName;
    const char* ProfileFolder;
    const char* ConfigName;
    const char* Vendor;
    const char* MachineKey;
    const char* MachineValue;
    const char* ExeName;
    const char* LocateName;
    const char* FamilyName;
    unsigned short MinimumVersion[4];
    VersionRuleKind VersionRule;
    unsigned MinimumBuild;  // the FSX rule's lowest build; 0 for the Prepar3D rule
    bool SimConnectChecked;
    bool GetsInterfaceDll;
    const char* NameMarks[3];  // unused entries are null
};

extern const SimulatorRow SimulatorCatalogue[SlotCount];

// Slot 1's second registry location, tried after both lookups of its own key failed.
extern const char SteamEditionFallbackKey[];
extern const char SteamEditionFallbackValue[];
// Below HKEY_CURRENT_USER every slot's folder is in this value.
extern const char UserPathValue[];
