// Fuzzes the AppData path split: root, user folder and tail give the path back, in bounded buffers.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "activation/profile_path.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// Checks SplitProfilePath against a split worked out with rfind, for both folder layouts. Split
// calls it with buffers of given sizes and checks that a refusal leaves them alone. The fuzz entry
// works out root and tail, then tries a root buffer one byte short, a tail buffer one byte short,
// an exact fit and the usual 260 bytes.
size_t Count(const std::string& text, char c)
{
    return (size_t)std::count(text.begin(), text.end(), c);
}

// Splits into buffers of exactly the sizes given, so that ASan sees a byte written past either.
bool Split(const std::string& path, bool vista, size_t rootSize, size_t tailSize, std::string* root, std::string* tail)
{
    // The filler lets a refused split be told from one that wrote part of its result.
    std::vector<char> r(rootSize, '#'), t(tailSize, '#');
    bool split = SplitProfilePath(path.c_str(), vista, r.data(), rootSize, t.data(), tailSize);
    if (!split) {
        Check(std::count(r.begin(), r.end(), '#') == (long)rootSize && std::count(t.begin(), t.end(), '#') == (long)tailSize,
              "a refused split leaves root and tail untouched");
        return false;
    }
    Check(memchr(r.data(), '\0', rootSize) && memchr(t.data(), '\0', tailSize), "root and tail are terminated");
    *root = r.data();
    *tail = t.data();
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string path((const char*)data, size);
    path = path.substr(0, path.find('\0'));
    for (bool vista : {false, true}) {
        // The tail: the last component, or the last two; the user folder is the component before it.
        size_t tailStart = path.rfind('\\');
        // The test for 0 keeps tailStart - 1 from wrapping round to the largest size, which would
        // search the whole path again.
        if (vista && tailStart != std::string::npos)
            tailStart = tailStart == 0 ? std::string::npos : path.rfind('\\', tailStart - 1);
        // In C:\Users\Fred\AppData\Roaming with vista set, tailStart is 13 and userStart is 8: the
        // root is the first 9 characters, the tail starts at 13, and Fred lies between.
        size_t userStart = tailStart == std::string::npos || tailStart == 0 ? std::string::npos : path.rfind('\\', tailStart - 1);
        std::string root, tail;
        if (userStart == std::string::npos) {
            Check(!Split(path, vista, 260, 260, &root, &tail), "no user folder in front of the tail: no split");
            continue;
        }
        std::string wantRoot = path.substr(0, userStart + 1), wantTail = path.substr(tailStart);
        // A size equal to the text's length leaves no room for the terminator.
        Check(!Split(path, vista, wantRoot.size(), wantTail.size() + 1, &root, &tail), "a root one byte short is refused");
        Check(!Split(path, vista, wantRoot.size() + 1, wantTail.size(), &root, &tail), "a tail one byte short is refused");
        Check(Split(path, vista, wantRoot.size() + 1, wantTail.size() + 1, &root, &tail), "an exact fit splits");
        std::string user = path.substr(root.size(), path.size() - root.size() - tail.size());
        Check(root == wantRoot && tail == wantTail && root + user + tail == path, "root, user folder and tail make the path");
        Check(root.back() == '\\' && tail[0] == '\\' && Count(user, '\\') == 0 && Count(tail, '\\') == (vista ? 2u : 1u),
              "the root ends at a backslash, the tail holds the last one or two components");
        // 260 bytes hold 259 characters and the terminator, hence the strict comparison.
        Check(Split(path, vista, 260, 260, &root, &tail) == (wantRoot.size() < 260 && wantTail.size() < 260),
              "the installer's buffers take what fits");
    }
    return 0;
}
