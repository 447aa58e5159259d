// The shared file operations and the version fixtures, against the prefix's real files.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "bench.h"
#include "pe_fixture.h"
#include "run/run_state.h"
#include "shell/file_ops.h"
#include "shell/link_rule.h"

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

TEST_F(FileOps, APlantedLinkIsRemovedAndTheFileBehindItKept)
{
    std::string victim = std::string(Folder) + "\\victim.txt";
    std::string planted = std::string(Folder) + "\\QORVEL4.DLL";
    std::string single = std::string(Folder) + "\\single.txt";
    WriteFileText(victim, "precious");
    WriteFileText(single, "alone");
    ASSERT_TRUE(CreateHardLinkA(planted.c_str(), victim.c_str(), nullptr)) << GetLastError();
    EXPECT_EQ(2u, FileLinkCount(victim.c_str()));
    EXPECT_EQ(1u, FileLinkCount(single.c_str()));
    EXPECT_EQ(0u, FileLinkCount((std::string(Folder) + "\\none").c_str()));

    EXPECT_FALSE(RemovePlantedLink(single.c_str()));
    EXPECT_TRUE(FileExists(single));
    EXPECT_TRUE(RemovePlantedLink(planted.c_str()));
    EXPECT_FALSE(FileExists(planted));
    EXPECT_EQ("precious", ReadFileText(victim));
    EXPECT_EQ(1u, FileLinkCount(victim.c_str()));
}

// A name swapped for a link after the look by name and before the open: the file is opened
// without being cut, and the handle's own check must refuse it before a byte of the file behind
// the link is lost. A plain file is cut and ready to be written from its start.
TEST_F(FileOps, AFileOpenedForReplacingIsCutOnlyWhenItsHandleIsNoLink)
{
    struct Case {
        const char* name;
        bool symbolic;  // else a second name of the victim
    } cases[] = {{"symbolic link", true}, {"hard link", false}};
    bool vista = VistaOrLater;
    VistaOrLater = true;  // the handle's final path is what sees a link to a file
    const std::string victim = std::string(Folder) + "\\victim.txt";
    const std::string path = std::string(Folder) + "\\QORVEL4.DLL";
    for (const Case& c : cases) {
        WriteFileText(victim, "precious");
        if (c.symbolic)
            PlantSymbolicLink(path, victim);
        else
            ASSERT_TRUE(CreateHardLinkA(path.c_str(), victim.c_str(), nullptr)) << GetLastError();
        HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, file) << c.name << ": " << GetLastError();
        EXPECT_FALSE(TruncateAfterCheck(file, path.c_str(), strlen(Folder), false)) << c.name;
        EXPECT_EQ((DWORD)ERROR_ACCESS_DENIED, GetLastError()) << c.name;
        CloseHandle(file);
        EXPECT_EQ("precious", ReadFileText(victim)) << c.name;
        if (c.symbolic)
            RemovePlantedLinks();
        else
            DeleteFileA(path.c_str());
    }

    WriteFileText(path, "an older module");
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file) << GetLastError();
    EXPECT_TRUE(TruncateAfterCheck(file, path.c_str(), strlen(Folder), false)) << GetLastError();
    EXPECT_TRUE(WriteWhole(file, "new", 3));
    CloseHandle(file);
    EXPECT_EQ("new", ReadFileText(path));
    VistaOrLater = vista;
}

TEST_F(FileOps, ClearingAttributesKeepsTheOthersAndReportsTheOldOnes)
{
    std::string path = std::string(Folder) + "\\old.dll";
    WriteFileText(path, "x");
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);
    DWORD before = ClearBlockingAttributes(path.c_str());
    EXPECT_EQ((DWORD)(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE), before);
    EXPECT_EQ((DWORD)FILE_ATTRIBUTE_ARCHIVE, GetFileAttributesA(path.c_str()));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, ClearBlockingAttributes((path + ".none").c_str()));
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
