// The version rules of the simulator check, also built natively: verdict, warning and interface generation.
#pragma once

struct ProductVersion {
    unsigned short major;
    unsigned short minor;
    unsigned short build;
    unsigned short revision;
};

// What the rules make of a version; the check adds the SimConnect test to an acceptable one.
enum class VersionVerdict { Acceptable, Unsuitable, LaterThanKnown };

struct VersionJudgement {
    VersionVerdict verdict;
    bool laterThanKnownWarning;  // the log warns about a version later than any this installer knows
    int interfaceGeneration;     // 0 to 3; always 0 for a slot that gets no interface DLL
};

// Judges the product version of the executable read for the slot (0 to 4) by the slot's rule.
VersionJudgement JudgeVersion(int slot, const ProductVersion& version);
