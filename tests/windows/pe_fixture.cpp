// Test fixtures of Windows executables: a copy of a DLL built with the tests, version stamped in.
#include "pe_fixture.h"

#include <string.h>

#include "bench.h"
#include "uidrive.h"

namespace {

// Builds executables for tests by copying a prebuilt DLL and stamping a version resource into the
// copy. VersionResourceBytes lays the resource out in one growing vector: BeginBlock writes a
// header with length 0, the contents follow, and EndBlock goes back to fill the length in, so the
// two calls must nest as the blocks do. WriteVersionedPe hands these bytes to the resource update
// calls.
void Put16(std::vector<unsigned char>& out, size_t at, WORD value)
{
    out[at] = (unsigned char)(value & 0xFF);
    out[at + 1] = (unsigned char)(value >> 8);
}

void Append16(std::vector<unsigned char>& out, WORD value)
{
    out.push_back((unsigned char)(value & 0xFF));
    out.push_back((unsigned char)(value >> 8));
}

void Append32(std::vector<unsigned char>& out, DWORD value)
{
    Append16(out, (WORD)(value & 0xFFFF));
    Append16(out, (WORD)(value >> 16));
}

// Offsets count from the start of the vector, which is also the start of the root block, so the
// padding is aligned relative to the resource.
void Align4(std::vector<unsigned char>& out)
{
    while (out.size() % 4 != 0)
        out.push_back(0);
}

// Each byte becomes one 16-bit unit without any code page conversion, so plain ASCII text is what
// comes through unchanged.
void AppendWide(std::vector<unsigned char>& out, const std::string& text)
{
    for (unsigned char c : text)
        Append16(out, c);
    Append16(out, 0);
}

// Starts a block: length (filled by EndBlock), value length, type, key; returns where it starts.
size_t BeginBlock(std::vector<unsigned char>& out, WORD valueLength, WORD type, const std::string& key)
{
    // Padding goes in before the start is taken: it counts towards the parent's length but not
    // this block's.
    Align4(out);
    size_t start = out.size();
    Append16(out, 0);
    Append16(out, valueLength);
    Append16(out, type);
    AppendWide(out, key);
    Align4(out);
    return start;
}

// The length field is a WORD, so a block has to stay below 65,536 bytes, its nested blocks
// included.
void EndBlock(std::vector<unsigned char>& out, size_t start) { Put16(out, start, (WORD)(out.size() - start)); }

// 0x0809 and 0x04e4 give "080904e4", the form in which a string table is keyed.
std::string TranslationKey(WORD language, WORD codePage)
{
    char key[16];
    snprintf(key, sizeof key, "%04x%04x", language, codePage);
    return key;
}

}  // namespace

std::vector<unsigned char> VersionResourceBytes(const VersionFixture& version)
{
    std::vector<unsigned char> out;
    size_t root = BeginBlock(out, sizeof(VS_FIXEDFILEINFO), 0, "VS_VERSION_INFO");
    const WORD* f = version.fileVersion;
    const WORD* p = version.productVersion;
    Append32(out, 0xFEEF04BD);
    Append32(out, 0x00010000);
    // MAKELONG takes the low word first, so the pairs are passed swapped: 4, 9, 5, 0 becomes
    // 0x00040009 and 0x00050000.
    Append32(out, MAKELONG(f[1], f[0]));
    Append32(out, MAKELONG(f[3], f[2]));
    Append32(out, MAKELONG(p[1], p[0]));
    Append32(out, MAKELONG(p[3], p[2]));
    Append32(out, 0x3F);        // flags mask
    Append32(out, 0);           // flags
    Append32(out, 0x00040004);  // VOS_NT_WINDOWS32
    Append32(out, 2);           // VFT_DLL
    Append32(out, 0);
    Append32(out, 0);
    Append32(out, 0);

    if (!version.tables.empty()) {
        size_t info = BeginBlock(out, 0, 1, "StringFileInfo");
        for (const VersionStringTable& table : version.tables) {
            size_t block = BeginBlock(out, 0, 1, TranslationKey(table.language, table.codePage));
            for (const auto& value : table.values) {
                // A string's value length counts characters with the terminator, so "4.95" gives
                // 5; the Translation value below counts bytes, 8 for two pairs.
                size_t entry = BeginBlock(out, (WORD)(value.second.size() + 1), 1, value.first);
                AppendWide(out, value.second);
                EndBlock(out, entry);
            }
            EndBlock(out, block);
        }
        EndBlock(out, info);
    }
    if (!version.translations.empty()) {
        size_t info = BeginBlock(out, 0, 1, "VarFileInfo");
        size_t var = BeginBlock(out, (WORD)(4 * version.translations.size()), 0, "Translation");
        for (const auto& t : version.translations)
            Append32(out, MAKELONG(t.first, t.second));
        EndBlock(out, var);
        EndBlock(out, info);
    }
    EndBlock(out, root);
    return out;
}

static void MakeParentFolder(const std::string& path)
{
    std::string folder = FolderOf(path);
    if (folder.size() > 2)
        MakeFolder(folder);
}

bool WriteLoadableDll(const std::string& path)
{
    MakeParentFolder(path);
    // FALSE lets the copy replace a file already at path.
    return CopyFileA(WindowsPathOf(QORVEL_FIXTURE_DLL_PATH).c_str(), path.c_str(), FALSE) != 0;
}

bool WriteVersionedPe(const std::string& path, const VersionFixture& version)
{
    if (!WriteLoadableDll(path))
        return false;
    std::vector<unsigned char> bytes = VersionResourceBytes(version);
    HANDLE update = BeginUpdateResourceA(path.c_str(), FALSE);
    if (update == nullptr)
        return false;
    if (!UpdateResourceA(update, RT_VERSION, MAKEINTRESOURCEA(VS_VERSION_INFO),
                         MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL), bytes.data(), (DWORD)bytes.size())) {
        // TRUE drops the pending change and still closes the handle; the unstamped copy stays at
        // path.
        EndUpdateResourceA(update, TRUE);
        return false;
    }
    return EndUpdateResourceA(update, FALSE) != 0;
}

bool WriteBrokenDll(const std::string& path)
{
    MakeParentFolder(path);
    // The header offset at 0x3C reads as 0x90909090, far beyond these 512 bytes, so no PE header
    // can be found.
    WriteFileText(path, std::string("MZ") + std::string(510, '\x90'));
    return FileExists(path);
}

VersionFixture SimulatorVersion(WORD major, WORD minor, WORD build, WORD revision)
{
    VersionFixture v = {};
    // The file version is deliberately another number: a check that reads it fails its test.
    WORD file[4] = {9, 9, 9999, 9};
    WORD product[4] = {major, minor, build, revision};
    memcpy(v.fileVersion, file, sizeof file);
    memcpy(v.productVersion, product, sizeof product);
    v.translations.push_back({0x0409, 0x04b0});
    v.tables.push_back({0x0409, 0x04b0, {{"ProductVersion", std::to_string(major) + "." + std::to_string(minor)}}});
    return v;
}
