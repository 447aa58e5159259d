// The version reader as data: real PE files made by the resource compiler, every truncation of
// them, and hostile headers, tables and blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "os/version_resource.h"
#include "resources/version.h"

namespace {

std::vector<unsigned char> Fixture(const char* name)
{
    std::ifstream in(std::string(QORVEL_VERSION_FIXTURES) + "/" + name, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string StringOf(const VersionBlock& block, unsigned short language, unsigned short codePage, const char* key,
                     size_t size = 256)
{
    std::vector<char> value(size, 'x');
    if (!ReadVersionString(block, language, codePage, key, value.data(), value.size()))
        return "<none>";
    return value.data();
}

// Everything the reader gives for the bytes, as one text: any byte it read past them is ASan's.
std::string Reading(const unsigned char* data, size_t size)
{
    VersionBlock block;
    if (!FindVersionBlock(data, size, &block))
        return "<no block>";
    EXPECT_TRUE(block.data >= data && block.data + block.size <= data + size) << "the block lies outside the file";
    std::string out;
    unsigned short v[4];
    if (ReadFixedProductVersion(block, v))
        out += std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]) + "." + std::to_string(v[3]);
    unsigned short language = 0, codePage = 0;
    for (size_t i = 0; i < 4 && ReadVersionTranslation(block, i, &language, &codePage); i++)
        out += " " + std::to_string(language) + "/" + std::to_string(codePage) + "=" +
               StringOf(block, language, codePage, "OriginalFilename") + "," +
               StringOf(block, language, codePage, "ProductVersion");
    return out;
}

void Put32(std::vector<unsigned char>& bytes, size_t at, unsigned long value)
{
    for (int i = 0; i < 4; i++)
        bytes[at + i] = (unsigned char)(value >> (8 * i));
}

unsigned long Get32(const std::vector<unsigned char>& bytes, size_t at)
{
    return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | ((unsigned long)bytes[at + 3] << 24);
}

}  // namespace

TEST(VersionResource, TheModuleAsCarriedNamesItselfWithItsVersion)
{
    std::vector<unsigned char> module = Fixture("QORVEL4.DLL");
    ASSERT_GT(module.size(), 512u) << "the fixture was not built";
    VersionBlock block;
    ASSERT_TRUE(FindVersionBlock(module.data(), module.size(), &block));
    unsigned short v[4] = {};
    ASSERT_TRUE(ReadFixedProductVersion(block, v));
    EXPECT_EQ(QORVEL_VERSION_MAJOR, v[0]);
    EXPECT_EQ(QORVEL_VERSION_MINOR, v[1]);
    EXPECT_EQ(QORVEL_VERSION_PATCH, v[2]);
    EXPECT_EQ(QORVEL_VERSION_BUILD, v[3]);
    unsigned short language = 0, codePage = 0;
    ASSERT_TRUE(ReadVersionTranslation(block, 0, &language, &codePage));
    EXPECT_EQ(0x0809, language);
    EXPECT_EQ(0x04e4, codePage);
    EXPECT_FALSE(ReadVersionTranslation(block, 1, &language, &codePage));
    EXPECT_EQ("QORVEL4", StringOf(block, 0x0809, 0x04e4, "OriginalFilename"));
    EXPECT_EQ("QORVEL4", StringOf(block, 0x0809, 0x04e4, "originalfilename")) << "keys match in any case";
    EXPECT_EQ(QORVEL_MODULE_VERSION_TEXT, StringOf(block, 0x0809, 0x04e4, "ProductVersion"));
    EXPECT_EQ("<none>", StringOf(block, 0x0409, 0x04b0, "ProductVersion")) << "an unlisted table";
    EXPECT_EQ("<none>", StringOf(block, 0x0809, 0x04e4, "NoSuchValue"));
    EXPECT_EQ("<none>", StringOf(block, 0x0809, 0x04e4, "ProductVersion", 4)) << "a value longer than the buffer";
    EXPECT_EQ("4.95", StringOf(block, 0x0809, 0x04e4, "ProductVersion", 5)) << "one that just fits";
}

TEST(VersionResource, ASimulatorsProductVersionIsTheFixedPartsNotTheFileVersion)
{
    std::vector<unsigned char> simulator = Fixture("simulator.exe");
    EXPECT_EQ("10.0.61637.0 1033/1200=fsx.exe,10.0.61637.0 (FSX-Xpack.20070926-1421)",
              Reading(simulator.data(), simulator.size()));
}

// Cut anywhere before the end of its version block, a file has none; cut after it, the same one.
TEST(VersionResource, EveryTruncationEitherHasTheWholeBlockOrNone)
{
    for (const char* name : {"QORVEL4.DLL", "simulator.exe"}) {
        SCOPED_TRACE(name);
        std::vector<unsigned char> file = Fixture(name);
        ASSERT_FALSE(file.empty());
        VersionBlock whole;
        ASSERT_TRUE(FindVersionBlock(file.data(), file.size(), &whole));
        size_t end = (size_t)(whole.data - file.data()) + whole.size;
        std::string expected = Reading(file.data(), file.size());
        for (size_t n = 0; n <= file.size(); n++) {
            // A copy of exactly n bytes, so that ASan sees a read past them.
            std::vector<unsigned char> cut(file.begin(), file.begin() + (long)n);
            std::string got = Reading(cut.data(), cut.size());
            if (n < end)
                ASSERT_EQ("<no block>", got) << "cut at " << n << " of " << file.size();
            else
                ASSERT_EQ(expected, got) << "cut at " << n;
        }
    }
}

TEST(VersionResource, HostileHeadersAndTablesFindNoBlockAndReadNothingOutside)
{
    std::vector<unsigned char> module = Fixture("QORVEL4.DLL");
    ASSERT_GT(module.size(), 0x40u);
    size_t pe = Get32(module, 0x3C);
    size_t optional = pe + 24;
    size_t resourceEntry = optional + 92 + 4 + 16;  // a PE32 file
    size_t sections = optional + (module[pe + 20] | (module[pe + 21] << 8));
    size_t resources = sections;  // the section header of .rsrc
    while (resources + 40 <= module.size() && memcmp(&module[resources], ".rsrc", 5) != 0)
        resources += 40;
    ASSERT_LT(resources + 40, module.size());
    struct Case {
        const char* what;
        size_t at;
        unsigned long value;
    } cases[] = {
        {"no MZ", 0, 0x00005A4Eul},
        {"PE header past the end", 0x3C, 0xFFFFFFF0ul},
        {"no PE signature", pe, 0x00004550ul + 1},
        {"sixty thousand sections", pe + 4, 0xFFFF014Cul},
        {"an optional header larger than the file", pe + 20, 0x2102FFFFul},
        {"an unknown optional header", optional, 0x00000000ul},
        {"two data directories", optional + 92, 2},
        {"no resource table", resourceEntry, 0},
        {"resource table in no section", resourceEntry, 0x7FFFF000ul},
        {"the resource section's bytes past the end of the file", resources + 20, 0x7FFFFFF0ul},
        {"the resource section's bytes at its own end", resources + 16, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<unsigned char> bad = module;
        ASSERT_LT(c.at + 4, bad.size());
        Put32(bad, c.at, c.value);
        EXPECT_EQ("<no block>", Reading(bad.data(), bad.size()));
    }
    EXPECT_EQ("<no block>", Reading(nullptr, 0));
}

// Every byte of the file set to each hostile value in turn: whatever the reader finds lies inside
// the bytes (ASan and the checks of Reading), and the block found is whole.
TEST(VersionResource, EveryByteChangedReadsOnlyWithinTheFile)
{
    std::vector<unsigned char> module = Fixture("QORVEL4.DLL");
    ASSERT_FALSE(module.empty());
    for (size_t at = 0; at < module.size(); at++) {
        for (unsigned char value : {0x00, 0x7F, 0xFF}) {
            std::vector<unsigned char> bad = module;
            bad[at] = value;
            Reading(bad.data(), bad.size());
        }
    }
}

// Version blocks that lie about their lengths or leave their texts unterminated.
TEST(VersionResource, HostileBlocksAreReadOnlyWithinThemselves)
{
    std::vector<unsigned char> module = Fixture("QORVEL4.DLL");
    VersionBlock found;
    ASSERT_TRUE(FindVersionBlock(module.data(), module.size(), &found));
    std::vector<unsigned char> block(found.data, found.data + found.size);

    // The root claims more than there is: nothing at all.
    std::vector<unsigned char> longer = block;
    longer[0] = 0xFF;
    longer[1] = 0xFF;
    VersionBlock b = {longer.data(), longer.size()};
    unsigned short v[4];
    EXPECT_FALSE(ReadFixedProductVersion(b, v));
    unsigned short language, codePage;
    EXPECT_FALSE(ReadVersionTranslation(b, 0, &language, &codePage));

    // Lengths under a block's own header, and a block of a few bytes.
    for (size_t size : {0u, 1u, 5u, 6u, 40u, 57u}) {
        VersionBlock small = {block.data(), size};
        EXPECT_FALSE(ReadFixedProductVersion(small, v)) << size;
        EXPECT_EQ("<none>", StringOf(small, 0x0809, 0x04e4, "ProductVersion")) << size;
    }

    // The ProductVersion text's terminator overwritten, and the block cut right after its text: the
    // text ends with the block.
    std::string key = "ProductVersion";
    std::vector<unsigned char> wide;
    for (char c : key) {
        wide.push_back((unsigned char)c);
        wide.push_back(0);
    }
    auto keyAt = std::search(block.begin(), block.end(), wide.begin(), wide.end());
    ASSERT_NE(block.end(), keyAt);
    size_t text = ((size_t)(keyAt - block.begin()) + wide.size() + 2 + 3) & ~(size_t)3;
    size_t length = strlen(QORVEL_MODULE_VERSION_TEXT);
    std::vector<unsigned char> open = block;
    open[text + 2 * length] = 'x';
    open[text + 2 * length + 1] = 0;
    VersionBlock o = {open.data(), open.size()};
    std::string read = StringOf(o, 0x0809, 0x04e4, "ProductVersion");
    EXPECT_EQ(0u, read.find(std::string(QORVEL_MODULE_VERSION_TEXT) + "x")) << read;

    // A text of characters beyond ASCII reads as question marks, never as other letters.
    std::vector<unsigned char> foreign = block;
    foreign[text + 1] = 0x04;  // U+0434 in place of the first digit
    VersionBlock f = {foreign.data(), foreign.size()};
    EXPECT_EQ("?" + std::string(QORVEL_MODULE_VERSION_TEXT).substr(1), StringOf(f, 0x0809, 0x04e4, "ProductVersion"));
}
