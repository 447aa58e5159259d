// Test support for the placement: the built payload, module fixtures, file times, a file held open.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "pe_fixture.h"

// The built payload file of that name (Windows path of the build's payload folder).
std::string PayloadFile(const std::string& name);
std::string PayloadBytes(const std::string& name);

// The fifteen document targets in table order.
std::vector<std::string> DocumentNames();

// A module whose version block names this product with that ProductVersion (0809/04e4 table).
VersionFixture ModuleVersion(const std::string& productVersion);

// "" when all three times of the file are 2016-05-02 04:09:05 UTC; else what they are.
std::string FixedTimeProblem(const std::string& path);
// The fixed time as the run makes it, for tests that call a step on its own.
void SetFixedFileTime();

// Windows' text for an error code, as the installer quotes it.
std::string ErrorText(DWORD error);

// Another process that holds path open with share mode 0 (or sharing everything: sharing) until
// Release() or destruction.
struct HeldFile {
    explicit HeldFile(const std::string& path, bool sharing = false);
    ~HeldFile();
    bool held;
    void Release();
    PROCESS_INFORMATION process;
    HANDLE releaseEvent;
};

// The block of fifteen "Installed" lines, after the documents heading.
std::string DocumentLines();
extern const char DocumentsHeading[];
extern const char InterfaceHeading[];
