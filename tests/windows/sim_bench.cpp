// Simulator executables and SimConnect assemblies for the tests, made in the prefix at test time.
#include "sim_bench.h"

#include <gtest/gtest.h>

#include "bench.h"
#include "pe_fixture.h"
#include "slots/catalogue.h"

bool WriteSimulatorExe(const std::string& folder, int slot, WORD major, WORD minor, WORD build, WORD revision)
{
    // The catalogue's ExeName has to bring its own leading backslash, since none is added here;
    // "D:\FSX\" and "D:\FSX" therefore give the same path.
    std::string base = EndsWithSeparator(folder) ? folder.substr(0, folder.size() - 1) : folder;
    return WriteVersionedPe(base + SimulatorCatalogue[slot].ExeName, SimulatorVersion(major, minor, build, revision));
}

static std::string WinSxsFolder()
{
    char windows[MAX_PATH] = "";
    GetWindowsDirectoryA(windows, sizeof windows);
    return std::string(windows) + "\\winsxs";
}

std::string WriteSimConnectAssembly(const std::string& versionText, SimConnectDll dll)
{
    std::string folder = WinSxsFolder() + "\\x86_microsoft.flightsimulator.simconnect_67c7c14424d61b5b_" + versionText +
                         "_none_9e6c3a5e1f0b7d24";
    MakeFolder(folder);
    std::string path = folder + "\\SimConnect.dll";
    // Missing matches neither branch, so the assembly folder is made but no DLL is written into
    // it.
    if (dll == SimConnectDll::Loads)
        EXPECT_TRUE(WriteLoadableDll(path)) << path;
    else if (dll == SimConnectDll::Broken)
        EXPECT_TRUE(WriteBrokenDll(path)) << path;
    return folder;
}

void RemoveSimConnectAssemblies()
{
    std::string winSxs = WinSxsFolder();
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((winSxs + "\\*simconnect*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    // The first match is already in found, so it is removed before FindNextFileA overwrites the
    // name.
    do
        RemoveTree(winSxs + "\\" + found.cFileName);
    while (FindNextFileA(search, &found));
    FindClose(search);
}

// Known good versions: FSX SP2, the last FSX-SE, Prepar3D 1.4, 2.5 and 3.2 as last released.
static const WORD WorkingVersions[SlotCount][4] = {
    {10, 0, 61637, 0}, {10, 0, 62615, 0}, {1, 4, 4747, 0}, {2, 5, 12946, 0}, {3, 2, 10, 16769},
};

void MakeWorkingSimulator(const std::string& folder, int slot)
{
    const WORD* v = WorkingVersions[slot];
    EXPECT_TRUE(WriteSimulatorExe(folder, slot, v[0], v[1], v[2], v[3])) << folder;
    // The build 61259 in this version is the one WorkingCheckLines expects in its "Found
    // SimConnect" line.
    if (SimulatorCatalogue[slot].SimConnectChecked)
        WriteSimConnectAssembly("10.0.61259.0");
}

// Written out in full, not built from the catalogue, so the tests see what a reader of the log sees.
std::string WorkingCheckLines(int slot)
{
    const char sp2[] = "Checking compatibility with installed SimConnect:\r\n"
                       "    Found SimConnect build 61259 (Acc/SP2 Oct07)\r\n";
    switch (slot) {
    case 0:
        return std::string("Checking version of the FSX EXE:\r\n"
                           "... Version 10.0.61637.0  (Need at least 10.0.60905.0)\r\n") + sp2;
    case 1:
        return std::string("Checking version of the FSX-SE EXE:\r\n"
                           "... Version 10.0.62615.0  (Need at least 10.0.62607.0)\r\n") + sp2;
    case 2:
        return std::string("Checking version of the Prepar3D v1 EXE:\r\n"
                           "... Version 1.4.4747.0  (Need at least 1.0.677.0)\r\n") + sp2;
    case 3:
        return "Checking version of the Prepar3D v2 EXE:\r\n"
               "... Version 2.5.12946.0  (Need at least 1.0.677.0)\r\n"
               "Checking compatibility with installed SimConnect:\r\n";
    // Slot 4 lands here. Its build 10 is below the minimum's 677, so 3.2.10 passes 1.0.677 only
    // when the major number is compared first.
    default:
        return "Checking version of the Prepar3D v3 EXE:\r\n"
               "... Version 3.2.10.16769  (Need at least 1.0.677.0)\r\n"
               "Checking compatibility with installed SimConnect:\r\n";
    }
}
