// The shared file operations and the version fixtures, against the prefix's real files.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench.h"
#include "discovery/discovery.h"
#include "discovery/version_rules.h"
#include "os/door.h"
#include "os/file_ops.h"
#include "pe_fixture.h"
#include "placement_bench.h"
#include "sim_bench.h"
#include "slots/run_state.h"
#include "uninstall_bench.h"

static const char Folder[] = "C:\\fileops";

class FileOps : public ::testing::Test {
protected:
    void SetUp() override
    {
        RemoveTree(Folder);
        MakeFolder(Folder);
    }
    void TearDown() override { RemoveTree(Folder); }
};

TEST_F(FileOps, WindowsErrorTextIsTheSystemsLineOrEmpty)
{
    char text[WindowsTextSize];
    memset(text, 'x', sizeof text);
    WindowsErrorText(ERROR_SHARING_VIOLATION, text);
    EXPECT_NE('\0', text[0]);  // Windows and Wine word it differently
    EXPECT_EQ(std::string::npos, std::string(text).find('\r')) << text;
    EXPECT_EQ(std::string::npos, std::string(text).find('\n')) << text;
    memset(text, 'x', sizeof text);
    WindowsErrorText(0x2FFFFFFF, text);  // no system message has this number
    EXPECT_STREQ("", text);
}

// The door's reads: what an open to read or to judge-and-delete gives for each thing a name may be,
// and that the bytes come from the pinned folder, not from where its name leads by now.
TEST_F(FileOps, AFileIsReadAndDeletedThroughThePinnedFolderAndItsOwnHandle)
{
    const std::string root = std::string(Folder) + "\\root";
    MakeFolder(root + "\\sub");
    WriteFileText(root + "\\plain.dat", "plain bytes");
    WriteFileText(std::string(Folder) + "\\elsewhere.dat", "not below the root");
    PlantSymbolicLink(root + "\\linked.dat", std::string(Folder) + "\\elsewhere.dat");
    WriteFileText(root + "\\held.dat", "held");
    HeldFile holder(root + "\\held.dat");
    ASSERT_TRUE(holder.held);
    const PinnedRoot pinned = PinRoot(root.c_str());
    ASSERT_TRUE(pinned.open);
    struct Case {
        const char* name;
        DWORD error;
        bool refused;
    } cases[] = {{"plain.dat", ERROR_SUCCESS, false},   {"missing.dat", ERROR_FILE_NOT_FOUND, false},
                 {"gone\\x.dat", ERROR_FILE_NOT_FOUND, false}, {"sub", ERROR_DIRECTORY, false},
                 {"linked.dat", ERROR_ACCESS_DENIED, true}, {"held.dat", ERROR_SHARING_VIOLATION, false}};
    for (const Case& c : cases) {
        for (bool deletable : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (deletable ? ", to delete" : ", to read"));
            std::string path = root + "\\" + c.name;
            DoorResult opened = OpenFileToReadBelow(pinned, path.c_str(), ReadWay{.deletable = deletable});
            HANDLE file = opened.handle;
            EXPECT_EQ(c.error, opened.error);
            EXPECT_EQ(c.refused, WasRefused(opened));
            if (file == INVALID_HANDLE_VALUE)
                continue;
            const void* bytes = nullptr;
            size_t size = 0;
            ASSERT_TRUE(MapFileBytes(file, &bytes, &size));
            EXPECT_EQ("plain bytes", std::string((const char*)bytes, size));
            UnmapFileBytes(bytes);
            if (deletable)
                EXPECT_EQ((DWORD)ERROR_SUCCESS, DeleteReadFile(file).error);
            else
                CloseHandle(file);
        }
    }
    EXPECT_FALSE(FileExists(root + "\\plain.dat")) << "deleted through its handle";
    EXPECT_EQ("not below the root", ReadFileText(std::string(Folder) + "\\elsewhere.dat"));
    DoorResult sub = LookBelow(pinned, (root + "\\sub").c_str());
    EXPECT_EQ((DWORD)ERROR_SUCCESS, sub.error);
    EXPECT_TRUE(sub.attributes & FILE_ATTRIBUTE_DIRECTORY);
    DWORD held = LookBelow(pinned, (root + "\\held.dat").c_str()).error;
    EXPECT_TRUE(held == ERROR_SUCCESS || held == ERROR_SHARING_VIOLATION) << held;
    EXPECT_EQ((DWORD)ERROR_FILE_NOT_FOUND, LookBelow(pinned, (root + "\\missing.dat").c_str()).error);
    holder.Release();
    UnpinAllRoots();
    RemovePlantedLinks();
}

// A root that is a link is followed once, when it is pinned: re-pointed later, it still reads the
// folder it led to then.
TEST_F(FileOps, ARootLinkRepointedAfterItsPinStillReadsThePinnedFolder)
{
    const std::string first = std::string(Folder) + "\\first", second = std::string(Folder) + "\\second";
    const std::string root = std::string(Folder) + "\\simulator";
    ASSERT_TRUE(WriteSimulatorExe(first, 4, 3, 2, 10, 1));
    ASSERT_TRUE(WriteSimulatorExe(second, 4, 1, 0, 677, 0));
    ASSERT_TRUE(StartUnixProgram("Z:\\bin\\ln -s \"" + UnixPathOf(first) + "\" \"" + UnixPathOf(root) + "\""));
    ASSERT_TRUE(AppearsWithin(root, true));
    const PinnedRoot pinned = PinRoot(root.c_str());
    ASSERT_TRUE(pinned.open);
    ASSERT_TRUE(StartUnixProgram("Z:\\bin\\ln -sfn \"" + UnixPathOf(second) + "\" \"" + UnixPathOf(root) + "\""));
    const std::string secondBytes = ReadFileText(second + "\\Prepar3D.EXE");
    for (int i = 0; i < 100 && ReadFileText(root + "\\Prepar3D.EXE") != secondBytes; i++)
        Sleep(50);
    ASSERT_TRUE(ReadFileText(root + "\\Prepar3D.EXE") == secondBytes) << "the link was not re-pointed";
    ProductVersion version = {};
    ASSERT_TRUE(ReadProductVersion(pinned, (root + "\\Prepar3D.EXE").c_str(), &version));
    EXPECT_EQ(3, version.major) << "read where the name leads now, not from the pinned folder";
    EXPECT_EQ(10, version.build);
    UnpinAllRoots();
    StartUnixProgram("Z:\\bin\\rm -f \"" + UnixPathOf(root) + "\"");
    EXPECT_TRUE(AppearsWithin(root, false));
}

// The door's replace: a second name planted under the file's name goes, and the file behind it
// keeps its bytes, its names and its read-only mark; a symbolic link there is refused, its target
// untouched; a plain file of one name is cut and written, its blocking marks cleared, the others kept.
TEST_F(FileOps, AReplacedFileNeverChangesAFileBehindALinkUnderItsName)
{
    const std::string victim = std::string(Folder) + "\\victim.txt";
    const std::string path = std::string(Folder) + "\\QORVEL4.DLL";
    const PinnedRoot pinned = PinRoot(Folder);
    ASSERT_TRUE(pinned.open) << pinned.error;
    ReplaceWay way = {.time = nullptr, .protectedList = nullptr, .clearMarks = true, .accept = nullptr};
    // A read-only file keeps all its names: its mark is never cleared for one of them.
    struct Case {
        const char* name;
        bool symbolic;  // else a second name of the victim
        bool readOnly;
        DWORD expected;
        DWORD links;    // the victim's afterwards
    } cases[] = {{"symbolic link", true, false, ERROR_ACCESS_DENIED, 1},
                 {"hard link", false, false, ERROR_SUCCESS, 1},
                 {"hard link to a read-only file", false, true, ERROR_ACCESS_DENIED, 2}};
    for (const Case& c : cases) {
        WriteFileText(victim, "precious");
        SetFileAttributesA(victim.c_str(), c.readOnly ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL);
        if (c.symbolic)
            PlantSymbolicLink(path, victim);
        else
            ASSERT_TRUE(CreateHardLinkA(path.c_str(), victim.c_str(), nullptr)) << GetLastError();
        EXPECT_EQ(c.expected, ReplaceFileBelow(pinned, path.c_str(), "new", 3, way).error) << c.name;
        EXPECT_EQ(c.readOnly ? (DWORD)FILE_ATTRIBUTE_READONLY : 0u,
                  GetFileAttributesA(victim.c_str()) & (DWORD)FILE_ATTRIBUTE_READONLY) << c.name;
        EXPECT_EQ(c.links, FileLinkCount(victim.c_str())) << c.name;
        SetFileAttributesA(victim.c_str(), FILE_ATTRIBUTE_NORMAL);
        EXPECT_EQ("precious", ReadFileText(victim)) << c.name;
        if (c.symbolic) {
            RemovePlantedLinks();
        } else {
            if (c.expected == ERROR_SUCCESS)
                EXPECT_EQ("new", ReadFileText(path)) << c.name << ": the installer's file is made new";
            DeleteFileA(path.c_str());
        }
    }

    WriteFileText(path, "an older module");
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);
    DoorResult replaced = ReplaceFileBelow(pinned, path.c_str(), "new", 3, way);
    EXPECT_EQ((DWORD)ERROR_SUCCESS, replaced.error);
    EXPECT_EQ((DWORD)(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE), replaced.attributes);
    EXPECT_EQ((DWORD)FILE_ATTRIBUTE_ARCHIVE, GetFileAttributesA(path.c_str()));
    EXPECT_EQ("new", ReadFileText(path));
    // A root that was never pinned is no root: nothing below it is written.
    EXPECT_EQ((DWORD)ERROR_ACCESS_DENIED, ReplaceFileBelow(PinnedRoot{}, "C:\\elsewhere\\x.txt", "x", 1, way).error);
    UnpinAllRoots();
}

TEST_F(FileOps, VersionFixturesReadBackThroughTheVersionCalls)
{
    std::string path = std::string(Folder) + "\\FSX.EXE";
    VersionFixture v = SimulatorVersion(10, 0, 61637, 3);
    v.tables[0].values.push_back({"OriginalFilename", "QORVEL4"});
    ASSERT_TRUE(WriteVersionedPe(path, v));

    char buffer[2048];
    ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, sizeof buffer, buffer)) << GetLastError();
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT size = 0;
    ASSERT_TRUE(VerQueryValueA(buffer, "\\", (void**)&fixed, &size));
    EXPECT_EQ(MAKELONG(0, 10), (LONG)fixed->dwProductVersionMS);
    EXPECT_EQ(MAKELONG(3, 61637), (LONG)fixed->dwProductVersionLS);
    EXPECT_NE(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
    char* text = nullptr;
    ASSERT_TRUE(VerQueryValueA(buffer, "\\StringFileInfo\\040904b0\\OriginalFilename", (void**)&text, &size));
    EXPECT_STREQ("QORVEL4", text);
    DWORD* translation = nullptr;
    ASSERT_TRUE(VerQueryValueA(buffer, "\\VarFileInfo\\Translation", (void**)&translation, &size));
    EXPECT_EQ(4u, size);
    EXPECT_EQ((DWORD)MAKELONG(0x0409, 0x04b0), translation[0]);

    HMODULE loaded = LoadLibraryA(path.c_str());
    EXPECT_NE(nullptr, loaded) << GetLastError();
    if (loaded)
        FreeLibrary(loaded);
    std::string broken = std::string(Folder) + "\\broken\\SimConnect.dll";
    ASSERT_TRUE(WriteBrokenDll(broken));
    EXPECT_EQ(nullptr, LoadLibraryA(broken.c_str()));
}

// What the door makes below a held folder that was moved away under it, its name now a link:
// Windows names what it made by the moved folder and goes on there; Wine names it by the link's
// target, and the door refuses it. What a refused open made goes again when its name leads to it
// (the link leads to the moved folder itself), and stays otherwise, never taking what the name
// leads to instead (a file and a folder of the same names elsewhere).
TEST_F(FileOps, WhatTheDoorMakesAndThenRefusesGoesAgain)
{
    const std::string held = std::string(Folder) + "\\held", moved = std::string(Folder) + "\\moved",
                      elsewhere = std::string(Folder) + "\\elsewhere";
    for (bool toItself : {true, false}) {
        SCOPED_TRACE(toItself ? "the link leads to the moved folder" : "the link leads elsewhere");
        MakeFolder(elsewhere + "\\Documents");
        for (const char* name : {"new.dll", "DLL.XML"})
            WriteFileText(elsewhere + "\\" + name, "precious");
        const PinnedRoot pinned = PinRoot(Folder);
        ASSERT_TRUE(pinned.open) << pinned.error;
        DoorResult holding = HoldFolderBelow(pinned, held.c_str(), HoldWay{.create = true, .clearMarks = false});
        ASSERT_EQ(DoorOutcome::Done, holding.outcome) << holding.error;
        ASSERT_TRUE(holding.created);
        HANDLE hold = holding.handle;
        ASSERT_TRUE(StartUnixProgram("Z:\\bin\\mv \"" + UnixPathOf(held) + "\" \"" + UnixPathOf(moved) + "\""));
        ASSERT_TRUE(AppearsWithin(moved, true));
        PlantSymbolicLink(held, toItself ? moved : elsewhere);

        ReplaceWay way = {.time = nullptr, .protectedList = nullptr, .clearMarks = true, .accept = nullptr};
        DWORD replaced = ReplaceFileBelow(pinned, (held + "\\new.dll").c_str(), "new", 3, way).error;
        UserFile user;
        DoorResult opened = OpenUserFileBelow(pinned, (held + "\\DLL.XML").c_str(), UserFileWay::EditOrCreate, &user);
        CloseUserFile(&user, false);
        DoorResult made = HoldFolderBelow(pinned, (held + "\\Documents").c_str(), HoldWay{.create = true, .clearMarks = false});
        HANDLE sub = made.handle;
        ReleaseFolder(&sub);
        ReleaseFolder(&hold);
        UnpinAllRoots();
        RemovePlantedLinks();

        for (const char* name : {"new.dll", "DLL.XML"})
            EXPECT_EQ("precious", ReadFileText(elsewhere + "\\" + name)) << name;
        EXPECT_EQ(std::vector<std::string>{}, FolderListing(elsewhere + "\\Documents"));
        if (toItself) {
            std::vector<std::string> kept;
            if (replaced == ERROR_SUCCESS)
                kept.push_back("new.dll");
            if (opened.outcome == DoorOutcome::Done && opened.created)
                kept.push_back("DLL.XML");
            if (made.outcome == DoorOutcome::Done && made.created)
                kept.push_back("Documents\\");
            std::sort(kept.begin(), kept.end());
            EXPECT_EQ(kept, FolderListing(moved))
                << "replace " << replaced << ", user file " << (int)opened.outcome << (opened.created ? " made" : "")
                << ", folder " << (int)made.outcome << (made.created ? " made" : "");
        }
        RemoveTree(moved);
        RemoveTree(elsewhere);
    }
}
