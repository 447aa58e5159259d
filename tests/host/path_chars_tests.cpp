// Tests of the code page's characters in paths: lead-byte ranges, backslash searches, the case fold.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "os/path_chars.h"

namespace {

// Each test reads its texts in one code page and leaves the helpers as it found them.
class InCodePage {
public:
    explicit InCodePage(unsigned page) : before(CodePageInUse()) { UseCodePage(page); }
    ~InCodePage() { UseCodePage(before); }

private:
    unsigned before;
};

}  // namespace

TEST(PathChars, LeadByteRangesAtTheirEdges)
{
    struct Case {
        unsigned page;
        unsigned char byte;
        bool lead;
    } cases[] = {
        {932, 0x80, false}, {932, 0x81, true}, {932, 0x9F, true},  {932, 0xA0, false}, {932, 0xDF, false},
        {932, 0xE0, true},  {932, 0xFC, true}, {932, 0xFD, false}, {932, 0x5C, false}, {932, 0x41, false},
        {936, 0x80, false}, {936, 0x81, true}, {936, 0xFE, true},  {936, 0xFF, false},
        {949, 0x80, false}, {949, 0x81, true}, {949, 0xFE, true},  {949, 0xFF, false},
        {950, 0x80, false}, {950, 0x81, true}, {950, 0xFE, true},  {950, 0xFF, false},
        {1252, 0x81, false}, {1251, 0xE0, false}, {0, 0x95, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.lead, IsLeadByteOf(c.page, c.byte)) << c.page << " byte 0x" << std::hex << (int)c.byte;
}

TEST(PathChars, CharacterBytesStepsOverPairsAndALoneLeadAtTheEnd)
{
    InCodePage sjis(932);
    EXPECT_EQ(2u, CharacterBytes("\x95\x5C"));  // 表
    EXPECT_EQ(1u, CharacterBytes("\x95"));       // a lead byte right before the terminator
    EXPECT_EQ(1u, CharacterBytes("\xB1\x5C"));   // half-width katakana: one byte
    EXPECT_EQ(0u, CharacterBytes(""));
    InCodePage western(1252);
    EXPECT_EQ(1u, CharacterBytes("\x95\x5C"));
}

// Paths with a backslash or an ASCII letter as a character's second byte, in each code page.
TEST(PathChars, BackslashesOfPathsAsCharacters)
{
    struct Case {
        unsigned page;
        const char* path;
        bool endsWithBackslash;
        const char* lastPart;
        const char* folder;  // after CutAtLastBackslash
    } cases[] = {
        {932, "D:\\\x83\x56\x83\x80\\\x8B\x40\x94\x5C", false, "\x8B\x40\x94\x5C", "D:\\\x83\x56\x83\x80"},  // D:\シム\機能
        {932, "D:\\\x88\xEA\x97\x97\x95\x5C", false, "\x88\xEA\x97\x97\x95\x5C", "D:"},                       // D:\一覧表
        {932, "D:\\\x88\xEA\x97\x97\x95\x5C\\", true, "", "D:\\\x88\xEA\x97\x97\x95\x5C"},
        {932, "C:\\users\\\x83\x5C\x83\x89\\AppData", false, "AppData", "C:\\users\\\x83\x5C\x83\x89"},     // ソラ
        {950, "C:\\users\\\xB3\x5C\xA5\x5C", false, "\xB3\x5C\xA5\x5C", "C:\\users"},                          // 許功
        {936, "C:\\users\\\xE5\x5C\xDF\x5C", false, "\xE5\x5C\xDF\x5C", "C:\\users"},                          // 錦運
        {949, "D:\\\x81\x41\\FSX", false, "FSX", "D:\\\x81\x41"},                                             // 갂
        {1252, "D:\\\x95\\", true, "", "D:\\\x95"},                       // single-byte: every byte a character
        {1252, "D:\\\x95\x5C" "FSX", false, "FSX", "D:\\\x95"},
    };
    for (const Case& c : cases) {
        InCodePage page(c.page);
        SCOPED_TRACE(std::to_string(c.page) + " " + c.path);
        EXPECT_EQ(c.endsWithBackslash, EndsWithBackslash(c.path));
        EXPECT_STREQ(c.lastPart, LastPart(c.path));
        char cut[64];
        strcpy(cut, c.path);
        CutAtLastBackslash(cut);
        EXPECT_STREQ(c.folder, cut);
        char added[64];
        strcpy(added, c.path);
        ASSERT_TRUE(AddTrailingBackslash(added, sizeof added));
        EXPECT_EQ(std::string(c.path) + (c.endsWithBackslash ? "" : "\\"), added);
        RemoveTrailingBackslash(added);
        EXPECT_EQ(std::string(c.path, strlen(c.path) - (c.endsWithBackslash ? 1 : 0)), added);
    }
}

TEST(PathChars, ALoneLeadByteAtTheEndTakesNoBackslash)
{
    InCodePage sjis(932);
    // A backslash behind it would make one character with it (0x95 0x5C is 表), not a separator.
    char path[16] = "C:\\x\\\x95";
    EXPECT_FALSE(EndsWithBackslash(path));
    EXPECT_STREQ("\x95", LastPart(path));
    EXPECT_FALSE(AddTrailingBackslash(path, sizeof path));
    EXPECT_STREQ("C:\\x\\\x95", path);
    CutAtLastBackslash(path);
    EXPECT_STREQ("C:\\x", path);
}

TEST(PathChars, SplitIntoPartsAtCharactersOnly)
{
    InCodePage sjis(932);
    // Mixed ASCII and double-byte parts: C:\users\ソラ\表x\AppData
    const char path[] = "C:\\users\\\x83\x5C\x83\x89\\\x95\x5Cx\\AppData";
    std::vector<std::string> parts;
    for (size_t at = 0;;) {
        size_t end = NextBackslash(path, at);
        parts.emplace_back(path + at, end - at);
        if (path[end] == '\0')
            break;
        at = end + 1;
    }
    std::vector<std::string> expected = {"C:", "users", "\x83\x5C\x83\x89", "\x95\x5Cx", "AppData"};
    EXPECT_EQ(expected, parts);
    EXPECT_EQ(17, LastBackslashBefore(path, strlen(path)));
    EXPECT_EQ(8, LastBackslashBefore(path, 13));
    EXPECT_EQ(13, LastBackslashBefore(path, 16));  // 表's second byte at 15 is none
    EXPECT_TRUE(BackslashAt(path, 8));
    EXPECT_FALSE(BackslashAt(path, 10));  // ソ's second byte
    EXPECT_TRUE(BackslashAt(path, 13));
    EXPECT_FALSE(BackslashAt(path, 15));  // 表's second byte
    InCodePage western(1252);
    EXPECT_TRUE(BackslashAt(path, 10));
}

TEST(PathChars, CaseFoldsOnlySingleByteLetters)
{
    struct Case {
        unsigned page;
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {949, "D:\\\x81\x41", "D:\\\x81\x61", false},  // 갂 and 갵: the second bytes are no letters
        {949, "d:\\\x81\x41\\fsx", "D:\\\x81\x41\\FSX", true},
        {932, "C:\\\x83\x56" "a", "c:\\\x83\x56" "A", true},  // a letter after a pair is folded
        {932, "C:\\\x83\x56", "C:\\\x83\x76", false},
        {932, "C:\\\xB1" "a", "C:\\\xB1" "A", true},           // half-width katakana and a letter
        {1252, "D:\\\x81\x41", "D:\\\x81\x61", true},          // single-byte: A and a are letters here
        {1252, "C:\\\xC4", "C:\\\xE4", false},                 // only ASCII letters fold
        {949, "D:\\\x81\x41", "D:\\\x81\x41\\", false},
        {949, "", "", true},
    };
    for (const Case& c : cases) {
        InCodePage page(c.page);
        SCOPED_TRACE(std::to_string(c.page) + " " + c.a + " / " + c.b);
        EXPECT_EQ(c.same, SameFolder(c.a, c.b));
        EXPECT_EQ(c.same, SameFolder(c.b, c.a));
    }
    InCodePage korean(949);
    EXPECT_TRUE(SameIgnoringCase("d:\\\x81\x41xyz", "D:\\\x81\x41QQ", 5));  // the first length bytes only
    EXPECT_FALSE(SameIgnoringCase("QORV", "QORVEL", 6));                   // a shorter text ends it
    EXPECT_TRUE(SameIgnoringCase("qorvel4.dll", "QORVEL", 6));
}

TEST(PathChars, MarksAreFoundAtCharactersOnly)
{
    InCodePage sjis(932);
    // Shift JIS 0x83 0x46 is ェ, whose second byte is 'F': "ェSX." holds no FSX. mark.
    EXPECT_EQ(nullptr, FindCharacters("D:\\\x83" "FSX.EXE", "FSX."));
    const char path[] = "D:\\\x83\x46" "FSX.EXE";
    EXPECT_EQ(path + 5, FindCharacters(path, "FSX."));
    EXPECT_EQ(nullptr, FindCharacters("D:\\x", "FSX."));
    InCodePage western(1252);
    EXPECT_NE(nullptr, FindCharacters("D:\\\x83" "FSX.EXE", "FSX."));
}
