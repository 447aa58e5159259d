// Reading a version resource from a program's bytes: every offset is checked against the bytes there are.
#include "os/version_resource.h"

#include <string.h>

namespace {

unsigned Get16(const unsigned char* p)
{
    return (unsigned)p[0] | ((unsigned)p[1] << 8);
}

unsigned long Get32(const unsigned char* p)
{
    return (unsigned long)Get16(p) | ((unsigned long)Get16(p + 2) << 16);
}

// Whether [at, at + length) lies within size bytes, without overflow.
bool Within(size_t size, unsigned long long at, unsigned long long length)
{
    return at <= size && length <= size - at;
}

struct Sections {
    const unsigned char* file;
    size_t size;
    const unsigned char* table;
    unsigned count;
};

// The file offset of the image address rva, with the bytes its section holds from there on.
bool OffsetOf(const Sections& s, unsigned long rva, size_t* offset, size_t* available)
{
    for (unsigned i = 0; i < s.count; i++) {
        const unsigned char* section = s.table + 40 * (size_t)i;
        unsigned long address = Get32(section + 12), raw = Get32(section + 16), pointer = Get32(section + 20);
        if (rva < address || rva - address >= raw)
            continue;
        unsigned long long at = (unsigned long long)pointer + (rva - address);
        if (at >= s.size)
            return false;
        *offset = (size_t)at;
        unsigned long long left = raw - (rva - address);
        *available = left < s.size - at ? (size_t)left : s.size - (size_t)at;
        return true;
    }
    return false;
}

// One entry of a resource directory: its name or id, and where it leads.
struct DirectoryEntry {
    unsigned long name;
    unsigned long target;
};

// The entries of the directory at offset in the resource section; false when it does not fit.
bool Directory(const unsigned char* resources, size_t size, unsigned long offset, const unsigned char** entries,
               unsigned* count)
{
    if (!Within(size, offset, 16))
        return false;
    unsigned n = Get16(resources + offset + 12) + Get16(resources + offset + 14);
    if (!Within(size, (unsigned long long)offset + 16, 8ull * n))
        return false;
    *entries = resources + offset + 16;
    *count = n;
    return true;
}

DirectoryEntry EntryAt(const unsigned char* entries, unsigned i)
{
    return {Get32(entries + 8 * (size_t)i), Get32(entries + 8 * (size_t)i + 4)};
}

const unsigned long HighBit = 0x80000000ul;

// The subdirectory the entry with id leads to (any entry when id is 0, the first preferred
// otherwise); false when there is none.
bool Descend(const unsigned char* resources, size_t size, unsigned long offset, unsigned long id, bool wantDirectory,
             unsigned long* target)
{
    const unsigned char* entries = nullptr;
    unsigned count = 0;
    if (!Directory(resources, size, offset, &entries, &count))
        return false;
    for (int pass = 0; pass < 2; pass++) {
        for (unsigned i = 0; i < count; i++) {
            DirectoryEntry e = EntryAt(entries, i);
            if (((e.target & HighBit) != 0) != wantDirectory)
                continue;
            if (pass == 0 && id != 0 && e.name != id)
                continue;
            *target = e.target & ~HighBit;
            return true;
        }
        if (id == 0 || id == 16)
            break;  // the type must match; a name other than 1 may stand in
    }
    return false;
}

// One block of the version resource: its length, value and children, all within its parent.
struct Block {
    const unsigned char* at;
    size_t length;
    size_t valueLength;
    unsigned type;
    const unsigned char* key;  // UTF-16, terminated within the block
    size_t keyChars;
    const unsigned char* value;
    size_t valueBytes;  // what of the value lies within the block
    const unsigned char* children;
    size_t childrenBytes;
};

bool ReadBlock(const unsigned char* at, size_t room, Block* b)
{
    if (room < 6)
        return false;
    size_t length = Get16(at);
    if (length < 6 || length > room)
        return false;
    b->at = at;
    b->length = length;
    b->valueLength = Get16(at + 2);
    b->type = Get16(at + 4);
    b->key = at + 6;
    size_t i = 6;
    while (i + 1 < length && Get16(at + i) != 0)
        i += 2;
    if (i + 1 >= length)
        return false;  // the key runs past the block
    b->keyChars = (i - 6) / 2;
    size_t valueAt = (i + 2 + 3) & ~(size_t)3;
    if (valueAt > length)
        valueAt = length;
    size_t valueBytes = b->type == 1 ? 2 * b->valueLength : b->valueLength;
    if (valueBytes > length - valueAt)
        valueBytes = length - valueAt;
    b->value = at + valueAt;
    b->valueBytes = valueBytes;
    size_t childrenAt = (valueAt + valueBytes + 3) & ~(size_t)3;
    if (childrenAt > length)
        childrenAt = length;
    b->children = at + childrenAt;
    b->childrenBytes = length - childrenAt;
    return true;
}

// Whether the block's key is name (ASCII, letters in any case).
bool KeyIs(const Block& b, const char* name)
{
    size_t n = strlen(name);
    if (b.keyChars != n)
        return false;
    for (size_t i = 0; i < n; i++) {
        unsigned c = Get16(b.key + 2 * i);
        unsigned want = (unsigned char)name[i];
        if (c >= 'a' && c <= 'z')
            c -= 'a' - 'A';
        if (want >= 'a' && want <= 'z')
            want -= 'a' - 'A';
        if (c != want)
            return false;
    }
    return true;
}

// The child of parent whose key is name; false when there is none.
bool Child(const Block& parent, const char* name, Block* child)
{
    size_t at = 0;
    while (at < parent.childrenBytes) {
        if (!ReadBlock(parent.children + at, parent.childrenBytes - at, child))
            return false;
        if (KeyIs(*child, name))
            return true;
        at = (at + child->length + 3) & ~(size_t)3;
    }
    return false;
}

bool Root(const VersionBlock& block, Block* root)
{
    return block.data != nullptr && ReadBlock(block.data, block.size, root);
}

}  // namespace

bool FindVersionBlock(const void* file, size_t size, VersionBlock* block)
{
    block->data = nullptr;
    block->size = 0;
    const unsigned char* p = (const unsigned char*)file;
    if (p == nullptr || size < 0x40 || p[0] != 'M' || p[1] != 'Z')
        return false;
    unsigned long pe = Get32(p + 0x3C);
    if (!Within(size, pe, 24) || memcmp(p + pe, "PE\0\0", 4) != 0)
        return false;
    unsigned sectionCount = Get16(p + pe + 6), optionalSize = Get16(p + pe + 20);
    unsigned long long optional = (unsigned long long)pe + 24;
    if (!Within(size, optional, optionalSize) || optionalSize < 2)
        return false;
    unsigned magic = Get16(p + optional);
    size_t countAt = magic == 0x10b ? 92 : magic == 0x20b ? 108 : 0;
    if (countAt == 0 || optionalSize < countAt + 4)
        return false;
    unsigned long directories = Get32(p + optional + countAt);
    // The resource table is the third data directory.
    if (directories < 3 || optionalSize < countAt + 4 + 3 * 8)
        return false;
    const unsigned char* resourceEntry = p + optional + countAt + 4 + 2 * 8;
    unsigned long resourceRva = Get32(resourceEntry), resourceSize = Get32(resourceEntry + 4);
    if (resourceRva == 0 || resourceSize == 0)
        return false;
    Sections sections = {p, size, p + optional + optionalSize, sectionCount};
    if (!Within(size, optional + optionalSize, 40ull * sectionCount))
        return false;
    size_t base = 0, available = 0;
    if (!OffsetOf(sections, resourceRva, &base, &available))
        return false;
    const unsigned char* resources = p + base;
    unsigned long names = 0, languages = 0, data = 0;
    if (!Descend(resources, available, 0, 16, true, &names) || !Descend(resources, available, names, 1, true, &languages) ||
        !Descend(resources, available, languages, 0, false, &data) || !Within(available, data, 16))
        return false;
    unsigned long dataRva = Get32(resources + data), dataSize = Get32(resources + data + 4);
    size_t at = 0, room = 0;
    if (dataSize == 0 || !OffsetOf(sections, dataRva, &at, &room) || dataSize > room)
        return false;
    block->data = p + at;
    block->size = dataSize;
    return true;
}

bool ReadFixedProductVersion(const VersionBlock& block, unsigned short version[4])
{
    Block root;
    if (!Root(block, &root) || root.valueBytes < 52)
        return false;
    unsigned long most = Get32(root.value + 16), least = Get32(root.value + 20);
    version[0] = (unsigned short)(most >> 16);
    version[1] = (unsigned short)(most & 0xFFFF);
    version[2] = (unsigned short)(least >> 16);
    version[3] = (unsigned short)(least & 0xFFFF);
    return true;
}

bool ReadVersionTranslation(const VersionBlock& block, size_t index, unsigned short* language,
                            unsigned short* codePage)
{
    Block root, info, translation;
    if (!Root(block, &root) || !Child(root, "VarFileInfo", &info) || !Child(info, "Translation", &translation))
        return false;
    if (index >= translation.valueBytes / 4)
        return false;
    *language = (unsigned short)Get16(translation.value + 4 * index);
    *codePage = (unsigned short)Get16(translation.value + 4 * index + 2);
    return true;
}

bool ReadVersionString(const VersionBlock& block, unsigned short language, unsigned short codePage,
                       const char* key, char* value, size_t size)
{
    if (size == 0)
        return false;
    value[0] = '\0';
    static const char Hex[] = "0123456789abcdef";
    char tableKey[9];
    unsigned long both = ((unsigned long)language << 16) | codePage;
    for (int i = 0; i < 8; i++)
        tableKey[i] = Hex[(both >> (28 - 4 * i)) & 0xF];
    tableKey[8] = '\0';
    Block root, info, table, entry;
    if (!Root(block, &root) || !Child(root, "StringFileInfo", &info) || !Child(info, tableKey, &table) ||
        !Child(table, key, &entry))
        return false;
    // The text runs to its terminator or to the end of its block, whatever its length field says.
    const unsigned char* text = entry.value;
    size_t room = (size_t)(entry.at + entry.length - text) / 2;
    size_t n = 0;
    while (n < room && Get16(text + 2 * n) != 0)
        n++;
    if (n + 1 > size)
        return false;
    for (size_t i = 0; i < n; i++) {
        unsigned c = Get16(text + 2 * i);
        value[i] = c < 0x80 ? (char)c : '?';
    }
    value[n] = '\0';
    return true;
}
