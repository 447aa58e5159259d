// Test support for the uninstall run: the module and payload files as an install leaves them.
#pragma once
#include <string>
#include <vector>

#include "run_fixture.h"

// A QORVEL4.DLL whose version block names this product (or, with another name, some other product).
bool WriteModuleFixture(const std::string& path, const std::string& originalFilename = "QORVEL4",
                        const std::string& productVersion = "4.95");

// The eighteen payload target names, in table order.
std::vector<std::string> PayloadNames();

// Every file name in folder (no "." or ".."), sorted; folders end with a backslash.
std::vector<std::string> FolderListing(const std::string& folder);

// "QORVEL4 Uninstall.log" beside the test program, where a run inside it leaves its log.
std::string UninstallLogBesideTests();

// What the uninstall run shows and logs for a slot: its summary, the box for a file it could not
// remove, and the log line for that file.
std::string UninstallSummary(int slot);
std::string RemovalBox(int slot, const std::string& path, DWORD error);
std::string NotRemoved(const std::string& path, DWORD error);

// The uninstall run, with the mode it needs set and reset around it.
class UninstallTest : public RunTest {
protected:
    void SetUp() override
    {
        RunTest::SetUp();
        UninstallMode = 1;
        DeleteFileA(UninstallLogBesideTests().c_str());
    }
    void TearDown() override
    {
        UninstallMode = 0;
        RunTest::TearDown();
    }
};
