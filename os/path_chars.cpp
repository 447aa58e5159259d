// Characters of the ANSI code page in paths and names (no Windows header: also built natively).
#include "os/path_chars.h"

#include <string.h>

namespace {

// Reads ANSI text one whole character at a time, so that the second byte of a two-byte character
// is not taken for a backslash or a letter. UseCodePage picks the lead-byte ranges, CharacterBytes
// measures each step by them, and the searches, cuts and comparisons advance by that measure. The
// chosen page is shared state without a lock, so it is to be set before other threads read text.
// Questions about a path's end are answered by reading from its front, since a byte alone does not
// tell whether it starts a character.
struct LeadRange {
    unsigned char first;
    unsigned char last;
};

// The lead bytes of each double-byte ANSI code page (its CPINFO LeadByte ranges).
struct DoubleBytePage {
    unsigned codePage;
    LeadRange ranges[2];
};

const DoubleBytePage DoubleBytePages[] = {
    {932, {{0x81, 0x9F}, {0xE0, 0xFC}}},  // Japanese (Shift JIS)
    {936, {{0x81, 0xFE}, {0, 0}}},        // Simplified Chinese (GBK)
    {949, {{0x81, 0xFE}, {0, 0}}},        // Korean (Unified Hangul)
    {950, {{0x81, 0xFE}, {0, 0}}},        // Traditional Chinese (Big5)
};

unsigned PageInUse;
// Null before UseCodePage and for a page outside the table; InRanges then finds no lead bytes.
const DoubleBytePage* RangesInUse;

const DoubleBytePage* RangesOf(unsigned codePage)
{
    for (const DoubleBytePage& page : DoubleBytePages) {
        if (page.codePage == codePage)
            return &page;
    }
    return nullptr;
}

bool InRanges(const DoubleBytePage* page, unsigned char byte)
{
    if (page == nullptr)
        return false;
    for (const LeadRange& range : page->ranges) {
        // A first of 0 marks an unused slot: without this test, byte 0 would match {0, 0}.
        if (range.first != 0 && byte >= range.first && byte <= range.last)
            return true;
    }
    return false;
}

char Folded(char c)
{
    return c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c;
}

}  // namespace

void UseCodePage(unsigned codePage)
{
    PageInUse = codePage;
    RangesInUse = RangesOf(codePage);
}

unsigned CodePageInUse()
{
    return PageInUse;
}

bool IsLeadByteOf(unsigned codePage, unsigned char byte)
{
    return InRanges(RangesOf(codePage), byte);
}

size_t CharacterBytes(const char* text)
{
    if (text[0] == '\0')
        return 0;
    // On page 932 the bytes 0x83 0x5C are one character, though 0x5C alone is a backslash. A lone
    // lead byte counts as 1, so that no step passes the terminator.
    return InRanges(RangesInUse, (unsigned char)text[0]) && text[1] != '\0' ? 2 : 1;
}

size_t NextBackslash(const char* path, size_t from)
{
    size_t at = from;
    for (size_t n; (n = CharacterBytes(path + at)) != 0; at += n) {
        if (n == 1 && path[at] == '\\')
            return at;
    }
    return at;
}

long LastBackslashBefore(const char* path, size_t end)
{
    long last = -1;
    for (size_t at = 0, n; at < end && (n = CharacterBytes(path + at)) != 0; at += n) {
        if (n == 1 && path[at] == '\\')
            last = (long)at;
    }
    return last;
}

// Where the character holding byte at - 1 starts, reading from the start.
static size_t LastCharacterAt(const char* path, size_t end)
{
    size_t last = 0;
    for (size_t i = 0, n; i < end && (n = CharacterBytes(path + i)) != 0; i += n)
        last = i;
    return last;
}

bool BackslashAt(const char* path, size_t at)
{
    size_t i = 0;
    for (size_t n; i < at && (n = CharacterBytes(path + i)) != 0; i += n) {
    }
    // For 0x83 0x5C on page 932 and at 1, the walk steps from 0 to 2, so i != at and the 0x5C is
    // no backslash. In a shorter text i stops before at, and path[at] is not read.
    return i == at && path[at] == '\\';
}

bool EndsWithBackslash(const char* path)
{
    size_t n = strlen(path);
    return n > 0 && BackslashAt(path, n - 1);
}

bool AddTrailingBackslash(char* path, size_t size)
{
    if (EndsWithBackslash(path))
        return true;
    size_t n = strlen(path);
    // Room is needed for the backslash and the terminator. The last byte's value alone proves
    // nothing, as it may end a two-byte character; only a last character of one byte can be a lone
    // lead byte.
    if (n + 2 > size || (n > 0 && CharacterBytes(path + LastCharacterAt(path, n)) == 1 &&
                         InRanges(RangesInUse, (unsigned char)path[n - 1])))
        return false;
    path[n] = '\\';
    path[n + 1] = '\0';
    return true;
}

void RemoveTrailingBackslash(char* path)
{
    if (EndsWithBackslash(path))
        path[strlen(path) - 1] = '\0';
}

void CutAtLastBackslash(char* path)
{
    long last = LastBackslashBefore(path, strlen(path));
    if (last >= 0)
        path[last] = '\0';
}

const char* LastPart(const char* path)
{
    return path + (LastBackslashBefore(path, strlen(path)) + 1);
}

size_t WholeCharactersWithin(const char* text, size_t bytes)
{
    size_t at = 0;
    // With bytes 2, a letter followed by a two-byte character gives 1, since 1 + 2 exceeds 2.
    for (size_t n; (n = CharacterBytes(text + at)) != 0 && at + n <= bytes; at += n) {
    }
    return at;
}

const char* FindCharacters(const char* text, const char* word)
{
    size_t wordLength = strlen(word);
    // Starting n at 1 lets the terminator's position be tried too, so an empty word is found even
    // in an empty text.
    for (size_t at = 0, n = 1; n != 0; at += n) {
        if (strncmp(text + at, word, wordLength) == 0)
            return text + at;
        n = CharacterBytes(text + at);
    }
    return nullptr;
}

bool SameIgnoringCase(const char* a, const char* b, size_t length)
{
    for (size_t i = 0; i < length;) {
        if (a[i] == '\0' || b[i] == '\0')
            return a[i] == b[i];
        size_t n = CharacterBytes(a + i);
        if (n == 2) {
            // When length cuts a character in two, only its first byte is compared.
            if (a[i] != b[i] || (i + 1 < length && a[i + 1] != b[i + 1]))
                return false;
        } else if (Folded(a[i]) != Folded(b[i])) {
            return false;
        }
        i += n;
    }
    return true;
}

bool SameFolder(const char* a, const char* b)
{
    size_t n = strlen(a);
    return strlen(b) == n && SameIgnoringCase(a, b, n);
}
