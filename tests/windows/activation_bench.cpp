// Users of the prefix for the activation tests, made and removed through the real file system.
#include "activation_bench.h"

#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include "bench.h"
#include "discovery/catalogue.h"

const char UsersRoot[] = "C:\\users\\";

std::string CurrentAppData()
{
    char path[MAX_PATH] = "";
    HRESULT hr = SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, 0, path);
    EXPECT_EQ(S_OK, hr) << "the shell gives no AppData path";
    return path;
}

std::vector<std::string> UserFolders()
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE listing = FindFirstFileA((std::string(UsersRoot) + "*").c_str(), &found);
    if (listing == INVALID_HANDLE_VALUE)
        return names;
    do {
        std::string name = found.cFileName;
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name != "." && name != "..")
            names.push_back(name);
    } while (FindNextFileA(listing, &found));
    FindClose(listing);
    return names;
}

std::string MakeUser(const std::string& name)
{
    std::string appData = UsersRoot + name + "\\AppData\\Roaming";
    MakeFolder(appData);
    return appData;
}

std::string SimulatorUserFolder(const std::string& appData, int slot)
{
    return appData + "\\" + SimulatorCatalogue[slot].Vendor + "\\" + SimulatorCatalogue[slot].ProfileFolder;
}

void RanSimulator(const std::string& appData, int slot)
{
    std::string folder = SimulatorUserFolder(appData, slot);
    MakeFolder(folder);
    WriteFileText(folder + "\\" + SimulatorCatalogue[slot].ConfigName + ".CFG", "[Main]\r\nUser Objects=Airplane\r\n");
}

void ForgetSimulatorUsers()
{
    for (const std::string& name : UserFolders()) {
        if (name.compare(0, 3, "qv-") == 0)
            RemoveTree(UsersRoot + name);
    }
    std::string appData = CurrentAppData();
    for (const char* folder : {"\\Microsoft\\FSX", "\\Microsoft\\FSX-SE", "\\Lockheed Martin"})
        RemoveTree(appData + folder);
}

void MakeRunnableSimulator(int slot, const std::string& folder)
{
    SetRegString(HKEY_LOCAL_MACHINE, SimulatorCatalogue[slot].MachineKey, SimulatorCatalogue[slot].MachineValue, folder);
    MakeFolder(folder + "\\Modules");
}

std::string UnactivatedLines(int slot)
{
    const SimulatorRow& row = SimulatorCatalogue[slot];
    std::string lines = "Looking for the current user's Application Data path: \r\n... found as \"" + CurrentAppData() +
                        "\"\r\nNow finding \\" + row.Vendor + "\\" + row.ProfileFolder + "\\" + row.ConfigName +
                        ".CFG for all users, including this one\r\n";
    for (const std::string& name : UserFolders())
        lines += "Looking in \"" + std::string(UsersRoot) + name + "\\AppData\\Roaming\"\r\n ... No " + row.ConfigName +
                 ".CFG there\r\n";
    return lines + "Cannot edit the DLL.XML file to activate QORVEL.\r\n";
}
