// Fuzzes the path helpers in each double-byte code page: every backslash they find starts a
// character, and the splits, cuts and folds keep whole characters.
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "os/path_chars.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// Checks the path helpers against a slow second reading of the same path. The first input byte
// picks the code page and the rest, up to a NUL, is the path. Starts lists where its characters
// begin, and from that list come the backslash positions and the upper-case copy that the helpers'
// answers are compared with. UseCodePage has to come before the first helper call, since the
// helpers are given no page of their own, and the page is put back to 0 at the end.
const unsigned Pages[] = {0, 932, 936, 949, 950};

// Where each character of text starts, read independently of the helpers: a lead byte of the
// code page takes the byte after it, unless that is the terminator.
std::vector<size_t> Starts(const std::string& text, unsigned page)
{
    std::vector<size_t> starts;
    for (size_t at = 0; at < text.size();) {
        starts.push_back(at);
        // A lead byte that is the last byte of the path has nothing to take, so it counts as a
        // character of one byte.
        at += IsLeadByteOf(page, (unsigned char)text[at]) && at + 1 < text.size() ? 2 : 1;
    }
    return starts;
}

std::string AsciiUpperOfSingleBytes(const std::string& text, const std::vector<size_t>& starts)
{
    std::string upper = text;
    for (size_t i = 0; i < starts.size(); i++) {
        size_t at = starts[i];
        size_t end = i + 1 < starts.size() ? starts[i + 1] : text.size();
        // The second byte of a double-byte character can lie in a-z, as 0x61 in the pair 0x83 0x61
        // of page 932. Raising it would make another character, so only characters of one byte are
        // raised.
        if (end - at == 1 && upper[at] >= 'a' && upper[at] <= 'z')
            upper[at] = (char)(upper[at] - 32);
    }
    return upper;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    unsigned page = Pages[data[0] % (sizeof Pages / sizeof Pages[0])];
    std::string path((const char*)data + 1, size - 1);
    // The helpers read up to the terminator, so the path is cut there to keep path.size() equal to
    // the length they see.
    path = path.substr(0, path.find('\0'));
    UseCodePage(page);
    std::vector<size_t> starts = Starts(path, page);

    std::vector<size_t> backslashes;
    // Only character starts are looked at: in page 932 the pair 0x95 0x5C is one character, and
    // its 0x5C is no backslash.
    for (size_t at : starts) {
        if (path[at] == '\\' && (at + 1 == path.size() || !IsLeadByteOf(page, (unsigned char)path[at])))
            backslashes.push_back(at);
    }
    std::vector<size_t> found;
    for (size_t at = NextBackslash(path.c_str(), 0); at < path.size(); at = NextBackslash(path.c_str(), at + 1))
        found.push_back(at);
    Check(found == backslashes, "NextBackslash finds the backslashes that are characters, and only those");
    // With no backslash this is -1, so last + 1 below is 0 and the last part is the whole path.
    long last = backslashes.empty() ? -1 : (long)backslashes.back();
    Check(LastBackslashBefore(path.c_str(), path.size()) == last, "LastBackslashBefore finds the last one");
    for (size_t at = 0; at <= path.size(); at++) {
        bool expected = false;
        for (size_t b : backslashes)
            expected |= b == at;
        Check(BackslashAt(path.c_str(), at) == expected, "BackslashAt agrees with the characters");
    }
    bool ends = !backslashes.empty() && backslashes.back() + 1 == path.size();
    Check(EndsWithBackslash(path.c_str()) == ends, "EndsWithBackslash is the last character");
    Check(strcmp(LastPart(path.c_str()), path.c_str() + (last + 1)) == 0, "LastPart follows the last backslash");

    // Room for the path, one added backslash and the terminator.
    std::vector<char> buffer(path.size() + 2);
    memcpy(buffer.data(), path.c_str(), path.size() + 1);
    if (AddTrailingBackslash(buffer.data(), buffer.size())) {
        Check(EndsWithBackslash(buffer.data()), "an added backslash is a character");
        RemoveTrailingBackslash(buffer.data());
        // A path that already ended with a backslash loses its own one here and comes back a byte
        // shorter.
        Check(ends ? path.substr(0, path.size() - 1) == buffer.data() : path == buffer.data(),
              "adding and removing the backslash gives the folder back");
    }

    for (size_t limit = 0; limit <= path.size(); limit += 1 + limit / 4) {
        size_t cut = WholeCharactersWithin(path.c_str(), limit);
        // The end of the path is a whole cut too, but starts does not list it.
        bool atStart = cut == path.size();
        for (size_t at : starts)
            atStart |= at == cut;
        Check(cut <= limit && atStart, "a cut keeps whole characters");
    }

    std::string upper = AsciiUpperOfSingleBytes(path, starts);
    Check(SameIgnoringCase(path.c_str(), upper.c_str(), path.size()) && SameFolder(path.c_str(), upper.c_str()),
          "a path is the same folder as its single-byte letters in upper case");
    if (!path.empty()) {
        std::string other = path;
        other[starts.back()] ^= 0x20;  // another character, unless it was a letter standing alone
        bool letter = path.size() - starts.back() == 1 &&
                      ((path.back() | 0x20) >= 'a' && (path.back() | 0x20) <= 'z');
        Check(SameFolder(path.c_str(), other.c_str()) == letter, "only single-byte letters fold");
    }
    UseCodePage(0);
    return 0;
}
