// Users of the prefix for the activation tests, made and removed through the real file system.
#include "activation_bench.h"

#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include "bench.h"
#include "placement_bench.h"
#include "shell/notice.h"
#include "sim_bench.h"
#include "slots/catalogue.h"

// Sets up and clears the state the activation tests need in the Windows prefix, and builds the log
// and box texts to compare with. MakeUser returns an AppData path, from which RanSimulator and the
// disk helpers reach a simulator's folder through SimulatorUserFolder. ScanLines reads the user
// folders from disk when called, so users must be made before the expected text is built. A slot
// indexes SimulatorCatalogue, ShownNames and Interfaces alike, so the three must keep the same
// order.
const char UsersRoot[] = "C:\\users\\";
const char XpUsersRoot[] = "C:\\Documents and Settings\\";

std::string CurrentAppData()
{
    char path[MAX_PATH] = "";
    HRESULT hr = SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, 0, path);
    EXPECT_EQ(S_OK, hr) << "the shell gives no AppData path";
    return path;
}

// The names come in the order the file system lists them, and ScanLines writes its blocks in that
// order; sorting here would change the expected text.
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
    // The .CFG file is what marks a user as having run the simulator: the texts in ScanLines have
    // the installer look for it by this name.
    WriteFileText(folder + "\\" + SimulatorCatalogue[slot].ConfigName + ".CFG", "[Main]\r\nUser Objects=Airplane\r\n");
}

void ForgetSimulatorUsers()
{
    for (const char* root : {UsersRoot, XpUsersRoot}) {
        WIN32_FIND_DATAA found;
        // Only folders named qv-* are removed here, so a test user must carry that prefix to be
        // cleaned up; MakeUser does not add it.
        HANDLE listing = FindFirstFileA((std::string(root) + "qv-*").c_str(), &found);
        if (listing == INVALID_HANDLE_VALUE)
            continue;
        do
            RemoveTree(root + std::string(found.cFileName));
        while (FindNextFileA(listing, &found));
        FindClose(listing);
    }
    std::string appData = CurrentAppData();
    // The current user's profile has to stay, so only the simulator folders in it go.
    for (const char* folder : {"\\Microsoft\\FSX", "\\Microsoft\\FSX-SE", "\\Lockheed Martin"})
        RemoveTree(appData + folder);
}

void MakeRunnableSimulator(int slot, const std::string& folder)
{
    SetRegString(HKEY_LOCAL_MACHINE, SimulatorCatalogue[slot].MachineKey, SimulatorCatalogue[slot].MachineValue, folder);
    // CheckedAndPlacedLines expects "Modules folder already exists", which holds because the
    // folder is made here.
    MakeFolder(folder + "\\Modules");
    MakeWorkingSimulator(folder, slot);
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
        // A user without an entry in edits is expected to have no .CFG. The disk is not asked, so
        // edits must name exactly the users who have one.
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

// The simulators' names as the boxes show them, written out so a slip in the catalogue shows up.
const char* const ShownNames[] = {"FSX", "FSX-SE", "Prepar3D v1", "Prepar3D v2", "Prepar3D v3"};

std::string CheckedAndPlacedLines(int slot, const std::string& folder)
{
    // The interface DLL that the executable of MakeWorkingSimulator earns (Prepar3D 1.4, 2.5, 3.2).
    static const char* const Interfaces[] = {nullptr, nullptr, "SimConnectP3D.dll", "SimConnectP3D2.dll",
                                             "SimConnectP3D3.dll"};
    std::string module = folder + "\\Modules\\QORVEL4.DLL";
    std::string lines = WorkingCheckLines(slot) + "Checking if there's already a version of QORVEL4 installed in:\r\n       " +
                        module + "\r\n... No previous valid version found.\r\n" + ShownNames[slot] +
                        " Modules folder already exists.\r\nOkay -- installed QORVEL4 into \"" + module + "\"\r\n";
    // Slots 0 and 1 have no interface DLL and get no line; slot 3 gives SimConnectP3D2.dll.
    if (Interfaces[slot] != nullptr)
        lines += std::string(InterfaceHeading) + "   Installed \"" + Interfaces[slot] + "\" okay\r\n";
    return lines;
}

std::string FirstPayloadLines(int)
{
    return "\"Modules\\QORVEL Documents\" folder created okay!\r\n" + DocumentLines();
}

// Lines end in a bare \r here, unlike the log lines with \r\n. For slot 0, activated and without
// the guide, the result is "QORVEL4.DLL version 4.95:\rInstalled into FSX okay!".
std::string SummaryText(int slot, bool activated, bool guide)
{
    const std::string name = ShownNames[slot];
    std::string text = "QORVEL4.DLL version 4.95:\rInstalled into " + name + (activated ? " okay" : "") + "!";
    if (guide)
        text += "\r\rPlease see the \"QORVEL4 User Guide\" file.\rIt is in the " + name + "\\Modules folder.";
    if (!activated)
        text += "\r\rBUT it may not run because it is not included\rin the DLL.XML file. Please re-run this installer\r"
                "after running " +
                name + ".";
    return text;
}

std::string SmallDiskAppData()
{
    char path[MAX_PATH] = "";
    // An unset variable gives 0, and the empty result then says there is no small disk.
    if (GetEnvironmentVariableA("QORVEL_SMALL_DISK", path, sizeof path) == 0)
        return "";
    return path;
}

void EmptyUserDisk(const std::string& appData)
{
    for (const char* name : {"DLL.XML", "SimConnect.XML", "filler", "FSX.CFG"}) {
        std::string path = SimulatorUserFolder(appData, 0) + "\\" + name;
        // DeleteFileA refuses a read-only file, so the attributes are reset first. For a file that
        // is not there both calls fail quietly.
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(path.c_str());
    }
}

void FillUserDisk(const std::string& appData, unsigned long long keep)
{
    std::string folder = SimulatorUserFolder(appData, 0) + "\\";
    ULARGE_INTEGER total = {}, free = {};
    ASSERT_TRUE(GetDiskFreeSpaceExA(folder.c_str(), &free, &total, nullptr)) << GetLastError();
    // Checked before anything is written, so that a wrong path does not get a larger disk filled.
    ASSERT_EQ(8192u, total.QuadPart) << "the user's FSX folder is not on the small disk";
    ASSERT_GE(free.QuadPart, keep);
    WriteFileText(folder + "filler", std::string((size_t)(free.QuadPart - keep), 'f'));
    // A disk that hands out space in blocks may lose more than the filler's length, so the free
    // space is read again and must match keep exactly.
    ASSERT_TRUE(GetDiskFreeSpaceExA(folder.c_str(), &free, nullptr, nullptr));
    ASSERT_EQ(keep, free.QuadPart);
}

std::string NearlyAPage()
{
    std::string text = "<?xml version=\"1.0\" encoding=\"Windows-1252\"?>\r\n<SimBase.Document>\r\n";
    // The loop stops at 3945 bytes after 54 entries, and the closing tag brings the text to 3966,
    // still under 4096.
    for (int i = 0; text.size() < 3900; i++)
        text += "  <Launch.Addon><Name>Addon " + std::to_string(i) + "</Name><Path>x.dll</Path></Launch.Addon>\r\n";
    return text + "</SimBase.Document>\r\n";
}

std::string FullPageSimConnectXml()
{
    std::string text = "<SimBase.Document Type=\"SimConnect\">\r\n";
    while (text.size() < 4050)
        text += "<SimConnect.Comm><Scope>global</Scope></SimConnect.Comm>\r\n";
    // After 70 entries the text is 4098 bytes; cutting it to 4050 leaves the last entry broken off
    // at "<SimConnec" and no closing tag.
    text.resize(4050);
    return text;
}

void StartAnotherCase(int exitStatus)
{
    ClearMachine();
    ForgetSimulatorUsers();
    UseScriptedUi();
    // ExitStatus outlives a case, so each one sets its own start value instead of inheriting the
    // last result.
    ExitStatus = exitStatus;
}
