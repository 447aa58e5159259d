// Test support for the uninstall run: module fixtures, payload names, folder listings.
#include "uninstall_bench.h"

#include <windows.h>

#include <algorithm>

#include "activation_bench.h"
#include "pe_fixture.h"
#include "placement_bench.h"
#include "placement/payload_table.h"

// Makes the files an uninstall test starts from and the exact texts it compares with afterwards.
// The box and log texts take the simulator's name from ShownNames by slot and the system's wording
// from ErrorText, so they follow the error number passed in. Boxes break lines with a bare \r, log
// lines end in \r\n, and comparisons depend on that difference.
bool WriteModuleFixture(const std::string& path, const std::string& originalFilename,
                        const std::string& productVersion)
{
    VersionFixture version = {{4, 9, 5, 0}, {4, 9, 5, 0}, {{0x0809, 0x04e4}},
                              {{0x0809, 0x04e4, {{"OriginalFilename", originalFilename},
                                                 {"ProductVersion", productVersion}}}}};
    return WriteVersionedPe(path, version);
}

std::vector<std::string> PayloadNames()
{
    std::vector<std::string> names;
    // A row with id 0 ends the table and is not itself listed.
    for (int row = 0; PayloadTable[row].id != 0; row++)
        names.push_back(PayloadTable[row].target);
    return names;
}

std::vector<std::string> FolderListing(const std::string& folder)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE listing = FindFirstFileA((folder + "\\*").c_str(), &found);
    // A folder that cannot be searched gives an empty list, just as an empty folder does.
    if (listing == INVALID_HANDLE_VALUE)
        return names;
    do {
        std::string name = found.cFileName;
        // In a do-while, continue still runs the condition, so the search moves on to the next
        // name.
        if (name == "." || name == "..")
            continue;
        names.push_back((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? name + "\\" : name);
    } while (FindNextFileA(listing, &found));
    FindClose(listing);
    // Sorting is by byte value, after the backslash is added, so capitals come before small
    // letters in expected lists.
    std::sort(names.begin(), names.end());
    return names;
}

std::string UninstallLogBesideTests()
{
    std::string beside = LogBesideTests();
    // The +1 keeps the last backslash, so only the file name is replaced.
    return beside.substr(0, beside.rfind('\\') + 1) + "QORVEL4 Uninstall.log";
}

std::string UninstallSummary(int slot)
{
    std::string name = ShownNames[slot];
    return "QORVEL4 is no longer installed in " + name + ".\r\rYour own QORVEL4 settings and log files are still\r"
           "in the " + name + "\\Modules folder.";
}

std::string RemovalBox(int slot, const std::string& path, DWORD error)
{
    std::string name = ShownNames[slot];
    return "Problem! Cannot remove this QORVEL4 file from " + name + ":\r\r" + path + "\r\rThe error reported by windows is:\r" +
           ErrorText(error) + "\r\rPlease close " + name + " (and any program that may use the file)\rand run the uninstaller again.";
}

std::string NotRemoved(const std::string& path, DWORD error)
{
    return "... Couldn't remove \"" + path + "\": error " + std::to_string(error) + " " + ErrorText(error) + "\r\n";
}
