// Test fixtures of Windows executables: a DLL that loads, with any version resource a test asks for.
#pragma once
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

// One StringFileInfo table: its translation and its name/value pairs.
struct VersionStringTable {
    WORD language;
    WORD codePage;
    std::vector<std::pair<std::string, std::string>> values;
};

struct VersionFixture {
    WORD fileVersion[4];     // VS_FIXEDFILEINFO file version: major, minor, build, revision
    WORD productVersion[4];  // VS_FIXEDFILEINFO product version
    std::vector<std::pair<WORD, WORD>> translations;  // \VarFileInfo\Translation: language, code page
    std::vector<VersionStringTable> tables;
};

// The bytes of a VS_VERSIONINFO resource as the resource compiler lays it out.
std::vector<unsigned char> VersionResourceBytes(const VersionFixture& version);

// Writes a copy of the fixture DLL at path (folders made as needed); false on failure.
bool WriteLoadableDll(const std::string& path);

// The same, with the version resource stamped in (UpdateResource). A DLL of this kind also serves
// as a simulator's executable: only its version resource is read.
bool WriteVersionedPe(const std::string& path, const VersionFixture& version);

// A file that starts like a program but is none: LoadLibrary refuses it, and it has no version.
bool WriteBrokenDll(const std::string& path);

// Product and file version: a simulator executable whose file version differs on purpose.
VersionFixture SimulatorVersion(WORD major, WORD minor, WORD build, WORD revision);
