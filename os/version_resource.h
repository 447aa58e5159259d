// A program's version resource read from its bytes in memory (no Windows header): the block found
// through the PE headers and resource directory, its fixed part and its string values.
#pragma once
#include <stddef.h>

// The VS_VERSIONINFO block inside a file's bytes.
struct VersionBlock {
    const unsigned char* data;
    size_t size;
};

// Finds the version resource (type 16, name 1 or the first, its first language) of the PE file
// whose size bytes are at file; false when the file is no PE file, has none, or any header, table
// or the block itself reaches past the bytes there are.
bool FindVersionBlock(const void* file, size_t size, VersionBlock* block);

// The product version from the block's fixed part: major, minor, build, revision. False when the
// fixed part is missing or shorter than its structure.
bool ReadFixedProductVersion(const VersionBlock& block, unsigned short version[4]);

// The index-th pair of \VarFileInfo\Translation; false past the last.
bool ReadVersionTranslation(const VersionBlock& block, size_t index, unsigned short* language,
                            unsigned short* codePage);

// The value of key in the string table of that translation (its key "llllcccc", hex in any case),
// as single-byte text: characters beyond ASCII read as '?'. False when there is no such value or
// it does not fit in size bytes with its terminator (value then empty).
bool ReadVersionString(const VersionBlock& block, unsigned short language, unsigned short codePage,
                       const char* key, char* value, size_t size);
