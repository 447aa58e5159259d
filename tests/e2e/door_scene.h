// What the end-to-end tests of links and swaps share: the protected folder, its snapshot, the swap
// helper run beside the installer, and the fixture that runs a table of such rows through the exe.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "installer_under_test.h"
#include "uidrive.h"
#include "../windows/activation_bench.h"
#include "../windows/bench.h"
#include "../windows/pe_fixture.h"
#include "../windows/placement_bench.h"
#include "../windows/sim_bench.h"

inline const char P3dKey[] = "SOFTWARE\\Lockheed Martin\\Prepar3D v3";
inline const char Sim[] = "D:\\Sims\\P3D";
inline const char Pinned[] = "D:\\Sims\\P3D pinned";  // where the simulator's folder is moved to
inline const char Protected[] = "C:\\Protected";       // a folder no user may write
inline const char Elsewhere[] = "D:\\Sims\\P3D elsewhere";  // a user's own copy of a simulator
inline const char Later[] = "This version of Prepar3D v3 is later than any known by this QORVEL4.\r"
                            "There may be problems. Please check for a later version of QORVEL4!";

// Every file and folder below folder with its attributes and bytes, without following links.
inline void Snapshot(const std::string& folder, std::map<std::string, std::string>* out)
{
    WIN32_FIND_DATAA found;
    HANDLE listing = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (listing == INVALID_HANDLE_VALUE)
        return;
    do {
        std::string name = found.cFileName;
        if (name == "." || name == "..")
            continue;
        std::string path = folder + "\\" + name;
        (*out)[path] = std::to_string(found.dwFileAttributes & ~(DWORD)FILE_ATTRIBUTE_ARCHIVE) + " " +
                       ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? "" : ReadFileText(path));
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
            Snapshot(path, out);
    } while (FindNextFileA(listing, &found));
    FindClose(listing);
}

inline std::map<std::string, std::string> Snapshot(const std::string& folder)
{
    std::map<std::string, std::string> all;
    Snapshot(folder, &all);
    return all;
}

enum class Moment { None, Box, Open };

// What a row leaves to its checks.
struct DoorScene {
    std::string installerFolder;  // where the exe is started from
    std::string exe;
    std::string user;             // a test user's AppData, when the row makes one
    Moment moment = Moment::None;
    std::string watched;          // Open: the file whose opens start the swap
    int opens = 1;                // Open: the swap follows this one of them
    std::vector<std::string> steps;  // the swap, in the helper's words, Unix paths
    std::vector<std::shared_ptr<HeldFile>> held;  // files another program holds through the run
    UiReport report;                 // what the pilot saw, for the row's check
    std::string log() const { return ReadFileText(installerFolder + "\\QORVEL4 Install.log"); }
};

struct DoorRow {
    const char* what;
    const char* args;
    std::function<void(DoorScene&)> plant;
    std::vector<UiStep> script;
    unsigned long exitCode;
    std::function<void(const DoorScene&)> check;
};

inline std::string U(const std::string& path)
{
    return UnixPathOf(path);
}

// A Prepar3D v3 installation in folder: the module, its interface DLL and the documents.
inline void ExpectPlacedIn(const std::string& folder)
{
    EXPECT_TRUE(PayloadBytes("QORVEL4.DLL") == ReadFileText(folder + "\\Modules\\QORVEL4.DLL")) << folder;
    EXPECT_TRUE(PayloadBytes("SimConnectP3D3.dll") == ReadFileText(folder + "\\Modules\\SimConnectP3D3.dll")) << folder;
    EXPECT_TRUE(FileExists(folder + "\\Modules\\QORVEL Documents\\Lua License.pdf")) << folder;
}

class DoorEndToEnd : public ::testing::Test {
protected:
    std::string folder;

    void SetUp() override
    {
        ClearMachine();
        PutInstallerInFreshFolder(&folder);
    }
    void TearDown() override
    {
        RemovePlantedLinks();
        ClearAttributesAndRemove();
        ClearMachine();
        RemoveSimConnectAssemblies();
        ForgetSimulatorUsers();
    }

    static void ClearAttributesAndRemove()
    {
        for (const auto& entry : Snapshot(Protected))
            SetFileAttributesA(entry.first.c_str(), FILE_ATTRIBUTE_NORMAL);
        // What holds links, or is deeper than the ANSI calls reach, goes on the Unix side, which
        // takes a link away without going into it; no later test may meet these users or folders.
        for (const char* path : {Sim, Pinned, Elsewhere, "C:\\long", "C:\\users\\qv-long", "C:\\users\\qv-dora",
                                 "C:\\users\\qv-erin", "C:\\users\\qv-fay"}) {
            if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES)
                continue;
            std::string unixPath = U(path);
            if (!unixPath.empty() && StartUnixProgram("Z:\\bin\\rm -rf \"" + unixPath + "\""))
                EXPECT_TRUE(AppearsWithin(path, false)) << path << " stayed";
        }
        RemoveTree(Protected);
    }

    void RunRow(const DoorRow& row)
    {
        SCOPED_TRACE(row.what);
        // The installer's folder as SetUp made it, whatever the row before did to it.
        DWORD attributes = GetFileAttributesA(folder.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            StartUnixProgram("Z:\\bin\\rm -f \"" + U(folder) + "\"");
            ASSERT_TRUE(AppearsWithin(folder, false));
        }
        if (GetFileAttributesA((folder + " real").c_str()) != INVALID_FILE_ATTRIBUTES) {
            if (GetFileAttributesA(folder.c_str()) != INVALID_FILE_ATTRIBUTES)
                RemoveTree(folder + " real");
            else
                ASSERT_TRUE(MoveFileA((folder + " real").c_str(), folder.c_str())) << GetLastError();
        }
        // And the installer under test in it, whatever a row put under its name.
        DeleteFileA((folder + "\\away.exe").c_str());
        ASSERT_TRUE(CopyFileA(InstallerUnderTest().c_str(), (folder + "\\Install QORVEL4.exe").c_str(), FALSE))
            << GetLastError();
        DeleteFileA((folder + "\\QORVEL4 Install.log").c_str());
        ClearAttributesAndRemove();
        ForgetSimulatorUsers();
        RemoveSimConnectAssemblies();
        ClearMachine();
        MakeFolder(std::string(Protected) + "\\Modules");
        WriteFileText(std::string(Protected) + "\\Modules\\Other addon.dll", "another add-on's code");
        WriteFileText(std::string(Protected) + "\\QORVEL4 Install.log", "a file the attacker chose");
        WriteFileText(std::string(Protected) + "\\precious.dat", "precious");
        SetFileAttributesA((std::string(Protected) + "\\precious.dat").c_str(), FILE_ATTRIBUTE_READONLY);

        DoorScene s;
        s.installerFolder = folder;
        row.plant(s);
        if (HasFatalFailure())
            return;
        const std::map<std::string, std::string> before = Snapshot(Protected);

        std::string pause, ready = folder + " swap";
        DeleteFileA(ready.c_str());
        DeleteFileA((ready + ".done").c_str());
        DeleteFileA((ready + ".stop").c_str());
        if (s.moment != Moment::None) {
            pause = folder + " pause";
            DeleteFileA(pause.c_str());
            std::string command = "Z:\\usr\\bin\\python3 \"" + std::string(QORVEL_SWAP_HELPER) + "\" \"" + U(ready) + "\" " +
                                  (s.moment == Moment::Box ? "box \"" + U(pause)
                                                           : "opens " + std::to_string(s.opens) + " \"" + U(s.watched)) +
                                  "\"";
            for (const std::string& step : s.steps)
                command += " \"" + step + "\"";
            ASSERT_TRUE(StartUnixProgram(command));
            ASSERT_TRUE(AppearsWithin(ready, true)) << "the swap helper did not start: " << command;
        }
        std::string exe = s.installerFolder + "\\Install QORVEL4.exe";
        UiReport report = DriveInstaller(exe, row.args, row.script, 30000, s.moment == Moment::Box ? pause : "");
        s.report = report;
        s.held.clear();
        WriteFileText(ready + ".stop", "");
        EXPECT_TRUE(report.ok) << DescribeReport(report);
        if (row.exitCode != 0xFFFFFFFF)
            EXPECT_EQ(row.exitCode, report.exitCode) << DescribeReport(report) << s.log();
        if (s.moment != Moment::None)
            EXPECT_TRUE(AppearsWithin(ready + ".done", true, 100)) << "the swap was never made";
        // Nothing behind a link: every victim byte-identical with its attributes, nothing made there.
        EXPECT_EQ(before, Snapshot(Protected)) << "something was changed through a link";
        if (row.check)
            row.check(s);
        Sleep(50);  // the helper sees its stop file
        DeleteFileA((ready + ".stop").c_str());
    }
};

