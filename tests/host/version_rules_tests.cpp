// The version rules of both families as one table: verdict, warning and interface generation.
#include <gtest/gtest.h>

#include "discovery/version_rules.h"

namespace {

const char* VerdictName(VersionVerdict v)
{
    switch (v) {
    case VersionVerdict::Acceptable:
        return "Acceptable";
    case VersionVerdict::Unsuitable:
        return "Unsuitable";
    default:
        return "LaterThanKnown";
    }
}

struct Case {
    int slot;
    ProductVersion version;
    VersionVerdict verdict;
    bool warning;
    int generation;
};

const VersionVerdict A = VersionVerdict::Acceptable;
const VersionVerdict U = VersionVerdict::Unsuitable;
const VersionVerdict L = VersionVerdict::LaterThanKnown;

const Case Cases[] = {
    // FSX: 10.0 with a build from the slot's minimum on; warned above the last Steam build.
    {0, {10, 0, 61500, 0}, A, false, 0},
    {1, {10, 0, 61500, 0}, U, false, 0},
    {0, {10, 0, 60905, 0}, A, false, 0},
    {0, {10, 0, 60904, 65535}, U, false, 0},
    {1, {10, 0, 62607, 0}, A, false, 0},
    {1, {10, 0, 62606, 9}, U, false, 0},
    {1, {10, 0, 62615, 0}, A, false, 0},
    {1, {10, 0, 62616, 0}, A, true, 0},
    {0, {10, 0, 65535, 0}, A, true, 0},
    {0, {10, 1, 61500, 0}, U, true, 0},
    {0, {11, 0, 61500, 0}, U, true, 0},
    {0, {9, 0, 61500, 0}, U, true, 0},
    {1, {10, 0, 62615, 65535}, A, false, 0},  // the revision plays no part
    // Prepar3D 3: 3.2.10.16769 is the latest known, each part on its own.
    {4, {3, 2, 10, 16769}, A, false, 3},
    {4, {3, 2, 11, 0}, L, true, 3},
    {4, {3, 3, 0, 0}, L, true, 3},
    {4, {3, 2, 0, 16770}, L, true, 3},
    {4, {3, 0, 0, 0}, A, false, 3},
    {3, {3, 1, 0, 16000}, A, false, 3},
    {2, {3, 1, 0, 16000}, A, false, 3},
    // Prepar3D 2: 2.5.12946 with any revision.
    {3, {2, 5, 12946, 65535}, A, false, 2},
    {3, {2, 6, 0, 0}, L, true, 2},
    {3, {2, 5, 12947, 0}, L, true, 2},
    {4, {2, 0, 0, 0}, A, false, 2},
    // Prepar3D 1: from build 677 to 1.4.4747; the generation is 1 from build 3253.
    {2, {1, 0, 600, 0}, U, false, 0},
    {3, {1, 0, 600, 0}, U, false, 0},
    {2, {1, 0, 677, 0}, A, false, 0},
    {2, {1, 0, 676, 0}, U, false, 0},
    {2, {1, 2, 3252, 0}, A, false, 0},
    {2, {1, 2, 3253, 0}, A, false, 1},
    {2, {1, 4, 4747, 65535}, A, false, 1},
    {2, {1, 4, 4748, 0}, L, true, 1},
    {2, {1, 5, 0, 0}, L, true, 0},  // minor above 4 is later than known before the build is looked at
    {2, {1, 5, 3253, 0}, L, true, 1},
    // Prepar3D 0: judged as 1 but never warned about.
    {2, {0, 9, 100, 0}, L, false, 0},
    {2, {0, 0, 100, 0}, U, false, 0},
    {2, {0, 0, 5000, 0}, L, false, 1},
    {2, {0, 1, 700, 0}, A, false, 0},
    // Prepar3D 4 and later: never warned, always later than known.
    {4, {4, 0, 0, 0}, L, false, 3},
    {2, {4, 0, 0, 0}, L, false, 3},
    {3, {65535, 0, 0, 0}, L, false, 3},
    // FSX slots get no interface generation, whatever the version reads like.
    {0, {3, 2, 10, 16769}, U, true, 0},
    {1, {10, 0, 62615, 3253}, A, false, 0},
};

}  // namespace

TEST(VersionRules, EachSlotJudgesItsVersionByItsFamilysRule)
{
    for (const Case& c : Cases) {
        const ProductVersion& v = c.version;
        SCOPED_TRACE(testing::Message() << "slot " << c.slot << " version " << v.major << "." << v.minor << "."
                                        << v.build << "." << v.revision);
        VersionJudgement j = JudgeVersion(c.slot, v);
        EXPECT_STREQ(VerdictName(c.verdict), VerdictName(j.verdict));
        EXPECT_EQ(c.warning, j.laterThanKnownWarning);
        EXPECT_EQ(c.generation, j.interfaceGeneration);
    }
}
