// The FSX and Prepar3D version rules, the later-than-known warning and the interface generation.
#include "discovery/version_rules.h"

#include "slots/catalogue.h"

// Each limit is compared on its own part: the known latest versions are 1.4.4747.x, 2.5.12946.x and
// 3.2.10.16769, and anything beyond one part of them is later than known.
static void JudgePrepar3D(const ProductVersion& v, VersionJudgement& j)
{
    switch (v.major) {
    case 3: {
        bool later = v.minor > 2 || v.build > 10 || v.revision > 16769;
        j.laterThanKnownWarning = later;
        j.verdict = later ? VersionVerdict::LaterThanKnown : VersionVerdict::Acceptable;
        return;
    }
    case 2: {
        bool later = v.minor > 5 || v.build > 12946;
        j.laterThanKnownWarning = later;
        j.verdict = later ? VersionVerdict::LaterThanKnown : VersionVerdict::Acceptable;
        return;
    }
    case 1:
    case 0:
        // Version 0 is judged like version 1 but never warned about.
        j.laterThanKnownWarning = v.major == 1 && (v.minor > 4 || v.build > 4747);
        if (v.minor > 4)
            j.verdict = VersionVerdict::LaterThanKnown;
        else if (v.build < 677)
            j.verdict = VersionVerdict::Unsuitable;
        else if (v.build > 4747)
            j.verdict = VersionVerdict::LaterThanKnown;
        else
            j.verdict = VersionVerdict::Acceptable;
        return;
    default:
        j.laterThanKnownWarning = false;
        j.verdict = VersionVerdict::LaterThanKnown;
        return;
    }
}

static int InterfaceGenerationOf(const ProductVersion& v)
{
    if (v.major > 2)
        return 3;
    if (v.major == 2)
        return 2;
    if (v.build >= 3253)
        return 1;
    return 0;
}

VersionJudgement JudgeVersion(int slot, const ProductVersion& version)
{
    const SimulatorRow& row = SimulatorCatalogue[slot];
    VersionJudgement j = {VersionVerdict::Acceptable, false, 0};
    if (row.VersionRule == VersionRuleKind::Fsx) {
        bool tenZero = version.major == 10 && version.minor == 0;
        // Builds past the last known Steam build are only warned about; the minimum decides.
        j.laterThanKnownWarning = !(tenZero && version.build <= 62615);
        j.verdict = tenZero && version.build >= row.MinimumBuild ? VersionVerdict::Acceptable : VersionVerdict::Unsuitable;
    } else {
        JudgePrepar3D(version, j);
    }
    if (row.GetsInterfaceDll)
        j.interfaceGeneration = InterfaceGenerationOf(version);
    return j;
}
