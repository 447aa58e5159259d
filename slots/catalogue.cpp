// The simulator catalogue table (no Windows header: also built natively).
#include "slots/catalogue.h"

// The spellings are irregular on purpose: they are what the simulators themselves use.
const SimulatorRow SimulatorCatalogue[SlotCount] = {
    {"FSX", "FSX", "FSX", "Microsoft",
     "SOFTWARE\\Microsoft\\Microsoft Games\\Flight Simulator\\10.0", "SetupPath",
     "\\FSX.EXE", "FSX", "FSX", {10, 0, 60905, 0}, VersionRuleKind::Fsx, 60905, true, false,
     {"FSX.", "fsx.", "Fsx."}},
    {"FSX-SE", "FSX-SE", "FSX_SE", "Microsoft",
     "SOFTWARE\\DovetailGames\\FSX", "Install_Path",
     "\\FSX.EXE", "FSX SE", "FSX-SE", {10, 0, 62607, 0}, VersionRuleKind::Fsx, 62607, true, false,
     {"ESP.", "esp.", "Esp."}},
    {"Prepar3D v1", "Prepar3D", "Prepar3D", "Lockheed Martin",
     "SOFTWARE\\LockheedMartin\\Prepar3D", "SetupPath",
     "\\Prepar3D.EXE", "Prepar3D", "Prepar3D", {1, 0, 677, 0}, VersionRuleKind::Prepar3D, 0, true, true,
     {"3D.", "3d.", nullptr}},
    {"Prepar3D v2", "Prepar3D v2", "Prepar3D", "Lockheed Martin",
     "SOFTWARE\\Lockheed Martin\\Prepar3D v2", "SetupPath",
     "\\Prepar3D.EXE", "Prepar3D v2", "Prepar3D", {1, 0, 677, 0}, VersionRuleKind::Prepar3D, 0, false, true,
     {nullptr, nullptr, nullptr}},
    {"Prepar3D v3", "Prepar3D v3", "Prepar3D", "Lockheed Martin",
     "SOFTWARE\\Lockheed Martin\\Prepar3D v3", "SetupPath",
     "\\Prepar3D.EXE", "Prepar3D v3", "Prepar3D", {1, 0, 677, 0}, VersionRuleKind::Prepar3D, 0, false, true,
     {nullptr, nullptr, nullptr}},
};

// Differs from slot 0's MachineKey only by " - Steam Edition" before "\\10.0", so shortening it
// would name the FSX row's key. Like the rows' keys it starts at SOFTWARE and names no root. The
// extern declaration in catalogue.h gives these three constants external linkage; a
// namespace-scope const is otherwise local to its file.
const char SteamEditionFallbackKey[] = "SOFTWARE\\Microsoft\\Microsoft Games\\Flight Simulator - Steam Edition\\10.0";
// Kept apart from the row because slot 1's own MachineValue is "Install_Path": the fallback key
// goes with this value name, which the other four rows use too.
const char SteamEditionFallbackValue[] = "SetupPath";
// One name serves all five slots, so SimulatorRow has no column for it; it matches none of the
// MachineValue spellings.
const char UserPathValue[] = "AppPath";
