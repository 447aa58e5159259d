// Fuzzes the module version code against the rule worked out position by position, and its order.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "placement/version_code.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

bool Digit(char c) { return c >= '0' && c <= '9'; }

// The rule: six characters at most; a fifth that is no digit becomes "0" and ends the text; the
// low four bits of characters 1, 3, 4 and 5 from the top nibble down, a letter a-z in the sixth as 1-26.
unsigned Reference(const std::string& version, std::string* shown)
{
    std::string six = version.substr(0, 6);
    six.resize(6, '\0');
    if (!Digit(six[4])) {
        six[4] = '0';
        six[5] = '\0';
    }
    *shown = six.substr(0, six.find('\0'));
    auto at = [&](size_t i) { return (unsigned)(unsigned char)six[i]; };
    unsigned code = 0;
    const int positions[] = {0, 2, 3, 4};
    for (int i = 0; i < 4; i++)
        code |= (at((size_t)positions[i]) % 16) << (28 - 4 * i);
    if (at(5) >= 'a' && at(5) <= 'z')
        code += at(5) - 'a' + 1;
    return code;
}

// Texts of the form d.ddd with an optional lowercase letter: these the code orders as written.
bool Plain(const std::string& v)
{
    return (v.size() == 5 || (v.size() == 6 && v[5] >= 'a' && v[5] <= 'z')) && Digit(v[0]) && v[1] == '.' &&
           Digit(v[2]) && Digit(v[3]) && Digit(v[4]);
}

unsigned Code(const std::string& version)
{
    char shown[ModuleVersionShownSize];
    memset(shown, 'x', sizeof shown);
    unsigned code = ModuleVersionCodeOf(version.c_str(), shown);
    std::string expectedShown;
    Check(code == Reference(version, &expectedShown), "the code follows the rule");
    Check(memchr(shown, '\0', sizeof shown) != nullptr && shown == expectedShown, "the text shown is as read and adjusted");
    Check(strlen(shown) <= 6 && (code & 0xFFE0u) == 0 && (code & 0x1Fu) <= 26, "the code has its documented form");
    return code;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Two version texts, zero-terminated as the version resource hands them over.
    std::string input((const char*)data, size);
    std::string first, second;
    SplitTwoTexts(input, &first, &second);

    unsigned a = Code(first), b = Code(second);
    if (Plain(first) && Plain(second))
        Check((a < b) == (first < second) && (a == b) == (first == second), "plain versions order as written");
    Check(NamesThisProduct(first.c_str()) == (first.size() >= 6 && strncasecmp(first.c_str(), "QORVEL", 6) == 0),
          "the product is named by its first six letters in any case");
    return 0;
}
