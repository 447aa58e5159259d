// Fuzzes the version reader with whole files: whatever it finds lies within the input, and every
// text it gives is terminated within its buffer.
#include <stdint.h>
#include <string.h>

#include "os/version_resource.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VersionBlock block;
    if (!FindVersionBlock(data, size, &block))
        return 0;
    Check(block.data >= data && block.size <= size && (size_t)(block.data - data) <= size - block.size,
          "the block lies within the file");
    unsigned short version[4];
    ReadFixedProductVersion(block, version);
    unsigned short language = 0, codePage = 0;
    for (size_t i = 0; i < 8 && ReadVersionTranslation(block, i, &language, &codePage); i++) {
        for (const char* key : {"OriginalFilename", "ProductVersion"}) {
            char value[16];
            memset(value, 'x', sizeof value);
            if (ReadVersionString(block, language, codePage, key, value, sizeof value))
                Check(memchr(value, '\0', sizeof value) != nullptr, "a value read is terminated in its buffer");
            else
                Check(value[0] == '\0', "a value not read is empty");
        }
    }
    return 0;
}
