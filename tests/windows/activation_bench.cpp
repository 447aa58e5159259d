// Users of the prefix for the activation tests, made and removed through the real file system.
#include "activation_bench.h"

#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include "bench.h"
#include "discovery/catalogue.h"

const char UsersRoot[] = "C:\\users\\";
const char XpUsersRoot[] = "C:\\Documents and Settings\\";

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
    for (const char* root : {UsersRoot, XpUsersRoot}) {
        WIN32_FIND_DATAA found;
        HANDLE listing = FindFirstFileA((std::string(root) + "qv-*").c_str(), &found);
        if (listing == INVALID_HANDLE_VALUE)
            continue;
        do
            RemoveTree(root + std::string(found.cFileName));
        while (FindNextFileA(listing, &found));
        FindClose(listing);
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


const char CreatedNoSimConnectLines[] =
    "... No previous DLL.XML found, creating new one (for QORVEL4 only).\r\n"
    "Now checking for a SimConnect.XML file ...\r\n"
    "... No SimConnect.XML file found. This is okay.\r\n";
const char RewrittenAddedLocalLines[] =
    "... There is a previous DLL.XML, checking for QORVEL4 section.\r\n"
    "No previous QORVEL4 entry found, so adding it now ...\r\n"
    "... QORVEL4 section of DLL.XML written okay\r\n"
    "Now checking for a SimConnect.XML file ...\r\n"
    "... There is a SimConnect.XML, checking for \"local\" section.\r\n"
    "No previous \"local\" entry found, so adding it now ...\r\n"
    "... \"local\" section of SimConnect.XML written okay\r\n";

std::string ScanLines(int slot, const std::map<std::string, std::string>& edits)
{
    const SimulatorRow& row = SimulatorCatalogue[slot];
    std::string lines = "Looking for the current user's Application Data path: \r\n... found as \"" + CurrentAppData() +
                        "\"\r\nNow finding \\" + row.Vendor + "\\" + row.ProfileFolder + "\\" + row.ConfigName +
                        ".CFG for all users, including this one\r\n";
    for (const std::string& name : UserFolders()) {
        std::string appData = std::string(UsersRoot) + name + "\\AppData\\Roaming";
        lines += "Looking in \"" + appData + "\"\r\n";
        auto edit = edits.find(name);
        if (edit == edits.end())
            lines += std::string(" ... No ") + row.ConfigName + ".CFG there\r\n";
        else
            lines += std::string("Found ") + row.ConfigName + ".CFG in \"" + SimulatorUserFolder(appData, slot) + "\\" +
                     row.ConfigName + ".CFG\"\r\nNow checking DLL.XML ...\r\n" + edit->second;
    }
    return lines;
}

std::string UnactivatedLines(int slot)
{
    return ScanLines(slot, {}) + "Cannot edit the DLL.XML file to activate QORVEL.\r\n";
}
