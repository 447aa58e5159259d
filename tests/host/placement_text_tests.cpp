// Native tests of the placement's text logic: version codes, the payload row walk, ".doc" twins.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "placement/payload_table.h"
#include "placement/version_code.h"

// Checks how a product version becomes a comparable code and a text for the log, which names count
// as this product's, which payload rows a simulator generation gets, and how a path is turned into
// its ".doc" twin. The version code is what decides whether an installed module is kept, so its
// cases include the neighbours of the installer's own version. The payload tests follow the
// table's row walk from a start row to the end row and compare the targets in order.
TEST(ModuleVersionCode, WorkedValuesAndWhatTheLogShows)
{
    // The top four hex digits are the major digit and three decimals, and the low bits hold the
    // letter's place in the alphabet: "4.949n" gives 4949 and n = 14 = 0x0E. A letter counts only
    // right behind the third decimal, so "4.95a" and "4.9512b" have none in their codes. In
    // "4.9.5" the second dot fills a digit's place: '.' minus '0' is -2, whose low four bits are
    // E.
    struct Case {
        const char* productVersion;
        unsigned code;
        const char* shown;
        bool keptInPlace;
    } cases[] = {
        {"4.95", 0x49500000u, "4.950", false},   {"4.95a", 0x49500000u, "4.950", false},
        {"4.949n", 0x4949000Eu, "4.949n", false}, {"4.951", 0x49510000u, "4.951", true},
        {"4.953a", 0x49530001u, "4.953a", true},  {"4.96", 0x49600000u, "4.960", true},
        {"5.0", 0x50000000u, "5.0", true},        {"4.9512b", 0x49510000u, "4.9512", true},
        {"4.9.5", 0x49E50000u, "4.9.5", true},    {"4.950z", 0x4950001Au, "4.950z", true},
        {"4.94", 0x49400000u, "4.940", false},    {"", 0u, "", false},
    };
    for (const Case& c : cases) {
        char shown[ModuleVersionShownSize];
        // Filling the buffer first makes a text that was not written, or not terminated, show up
        // in the comparison, the empty version included.
        memset(shown, 'x', sizeof shown);
        unsigned code = ModuleVersionCodeOf(c.productVersion, shown);
        EXPECT_EQ(c.code, code) << c.productVersion << " gave 0x" << std::hex << code;
        EXPECT_STREQ(c.shown, shown) << c.productVersion;
        // Only a strictly higher code is kept: 4.95 equals the installer's own code and is
        // replaced, while "4.950z" is higher by its letter alone.
        EXPECT_EQ(c.keptInPlace, code > OwnModuleVersionCode()) << c.productVersion;
    }
    EXPECT_EQ(0x49500000u, OwnModuleVersionCode());
}

TEST(ModuleVersionCode, OnlyNamesBeginningWithTheProductCount)
{
    // The product's name must stand at the very start, in either case. What follows it is free,
    // but a leading blank or a name that is cut short fails.
    struct Case {
        const char* name;
        bool ours;
    } cases[] = {{"QORVEL4", true},   {"qorvel4.dll", true}, {"QoRvEl", true},  {"QORVEL4_Loader", true},
                 {"QORVE", false},    {"Other.dll", false},  {"", false},       {" QORVEL4", false},
                 {"QORVEX4", false}};
    for (const Case& c : cases)
        EXPECT_EQ(c.ours, NamesThisProduct(c.name)) << '"' << c.name << '"';
}

static std::vector<std::string> RowsFor(int generation)
{
    std::vector<std::string> targets;
    // The walk has to stop at id 0 before it reads the target: the end row's target is null, and a
    // std::string cannot be made from that.
    for (int row = PayloadStartRow(generation); PayloadTable[row].id != 0; row = NextPayloadRow(row))
        targets.push_back(PayloadTable[row].target);
    return targets;
}

TEST(PayloadTable, EachGenerationGetsItsOwnInterfaceThenTheFifteenDocuments)
{
    std::vector<std::string> documents;
    for (int row = FirstDocumentRow; row < PayloadRowCount; row++)
        documents.push_back(PayloadTable[row].target);
    // This must hold before front() and back() are called, which are undefined on an empty vector.
    ASSERT_EQ(15u, documents.size());
    EXPECT_EQ("QORVEL4 User Guide.pdf", documents.front());
    EXPECT_STREQ("QORVEL4 User Guide.pdf", PayloadTable[UserGuideRow].target);
    EXPECT_EQ("Profiles in Separate Files.pdf", documents.back());

    // Indexed by generation; generation 0 has no interface library and gets the documents alone.
    const char* interfaces[4] = {nullptr, "SimConnectP3D.dll", "SimConnectP3D2.dll", "SimConnectP3D3.dll"};
    for (int generation = 0; generation <= 3; generation++) {
        std::vector<std::string> expected;
        if (interfaces[generation])
            expected.push_back(interfaces[generation]);
        expected.insert(expected.end(), documents.begin(), documents.end());
        EXPECT_EQ(expected, RowsFor(generation)) << "generation " << generation;
    }
    EXPECT_EQ(documents, RowsFor(4)) << "an unknown generation gets no interface";
    EXPECT_EQ(documents, RowsFor(-1));
    EXPECT_EQ(0u, PayloadTable[PayloadRowCount].id);
    EXPECT_EQ(nullptr, PayloadTable[PayloadRowCount].target);
}

TEST(PayloadTable, DocTwinReplacesOnlyTheFileNamesExtension)
{
    // The size counts the terminator: "D:\a\b.doc" has 10 characters, so 11 bytes suffice and 10
    // do not. A dot in a folder's name is no extension, so README below "Sims.old" is refused. A
    // refused path stays unchanged.
    struct Case {
        const char* path;
        size_t size;
        bool made;
        const char* result;
    } cases[] = {
        {"D:\\FSX\\Modules\\QORVEL Documents\\QORVEL4 History.pdf", 260, true,
         "D:\\FSX\\Modules\\QORVEL Documents\\QORVEL4 History.doc"},
        {"D:\\FSX\\Modules\\SimConnectP3D.dll", 260, true, "D:\\FSX\\Modules\\SimConnectP3D.doc"},
        {"D:\\Sims.old\\Modules\\README", 260, false, "D:\\Sims.old\\Modules\\README"},
        {"D:\\a\\b.c", 11, true, "D:\\a\\b.doc"},
        {"D:\\a\\b.c", 10, false, "D:\\a\\b.c"},
        {"D:\\a\\b.pdf", 11, true, "D:\\a\\b.doc"},
    };
    for (const Case& c : cases) {
        // The array is large enough for each case; c.size is only the limit the function is told.
        char path[260];
        strcpy(path, c.path);
        EXPECT_EQ(c.made, MakeDocTwinPath(path, c.size)) << c.path;
        EXPECT_STREQ(c.result, path);
    }
}
