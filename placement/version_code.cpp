// Module version texts to version codes (no Windows header: also built natively).
#include "placement/version_code.h"

#include <string.h>

#include "resources/version.h"

#include "os/path_chars.h"

bool NamesThisProduct(const char* originalFilename)
{
    // A shorter text ends the comparison at its terminator.
    return SameIgnoringCase(originalFilename, "QORVEL", 6);
}

unsigned ModuleVersionCodeOf(const char* productVersion, char (&shown)[ModuleVersionShownSize])
{
    memset(shown, 0, sizeof shown);
    size_t length = strnlen(productVersion, 6);
    memcpy(shown, productVersion, length);
    if (shown[4] < '0' || shown[4] > '9') {
        shown[4] = '0';
        shown[5] = '\0';
    }
    // Each position gives the low four bits of its character; the separator at position 1 is skipped.
    unsigned code = ((unsigned)(shown[0] & 0xF) << 28) | ((unsigned)(shown[2] & 0xF) << 24) |
                    ((unsigned)(shown[3] & 0xF) << 20) | ((unsigned)(shown[4] & 0xF) << 16);
    if (shown[5] >= 'a' && shown[5] <= 'z')
        code += (unsigned)(shown[5] - 'a' + 1);
    return code;
}

unsigned OwnModuleVersionCode()
{
    char shown[ModuleVersionShownSize];
    return ModuleVersionCodeOf(QORVEL_MODULE_VERSION_TEXT, shown);
}
