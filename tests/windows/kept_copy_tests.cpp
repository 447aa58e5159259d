// The kept uninstaller's folder and file: the access-list judgement, the copy replaced, and its
// removal by an uninstaller that is not the copy itself.
#include <gtest/gtest.h>

#include <aclapi.h>
#include <sddl.h>
#include <string.h>

#include <string>

#include "bench.h"
#include "os/access_lists.h"
#include "os/door.h"
#include "os/own_file.h"
#include "run/kept_copy.h"
#include "shell/install_log.h"
#include "slots/run_state.h"

TEST(KeptCopyAcl, OnlyAListThatKeepsEveryUsersGroupFromWritingPasses)
{
    struct Case {
        const char* sddl;
        bool usersWrite;
    } cases[] = {
        // What a folder made in Program Files inherits on Windows 7 to 10.
        {"D:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)(A;OICIIO;GA;;;CO)"
         "(A;OICI;0x1200a9;;;S-1-15-2-1)",
         false},
        // What Wine gives every file: its owner, the system, everyone reading.
        {"D:(A;OICI;FA;;;SY)(A;OICI;FA;;;S-1-5-21-0-0-0-1000)(A;OICI;0x1200a9;;;WD)", false},
        {"D:(A;OICI;FA;;;SY)(A;OICI;0x1301bf;;;BU)", true},                         // Users may modify
        {"D:(A;;FA;;;SY)(A;;0x2;;;WD)", true},                                      // everyone may add files
        {"D:(A;;FA;;;SY)(A;;0x40000;;;AU)", true},                                  // may change the list
        {"D:(A;;FA;;;SY)(A;;GA;;;IU)", true},                                       // interactive users
        {"D:(A;;FA;;;SY)(A;;0x10000;;;BG)", true},                                  // guests may delete it
        {"D:(A;;FA;;;SY)(A;OICIIO;GA;;;AU)", false},                                // only for what is made in it
        {"D:(A;;FA;;;SY)(A;;FA;;;S-1-5-21-7-8-9-1001)", false},                     // one named account
        {"D:(A;;FA;;;SY)(A;;0x1200a9;;;BU)", false},                                // read and run only
        {"D:", false},                                                              // an empty list: nobody
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sddl);
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA(c.sddl, SDDL_REVISION_1, &descriptor, nullptr))
            << GetLastError();
        BOOL present = FALSE, defaulted = FALSE;
        PACL dacl = nullptr;
        ASSERT_TRUE(GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted));
        EXPECT_EQ(c.usersWrite, AclLetsUsersWrite(present ? dacl : nullptr));
        LocalFree(descriptor);
    }
    // No list at all (Wine's SDDL reader gives an empty one for "D:NO_ACCESS_CONTROL"): everyone may.
    EXPECT_TRUE(AclLetsUsersWrite(nullptr));
}

static const char Root[] = "C:\\qv-programs";

class KeptCopy : public ::testing::Test {
protected:
    std::string folder = std::string(Root) + "\\QORVEL4";
    std::string file = folder + "\\Uninstall QORVEL4.exe";

    void SetUp() override
    {
        RemoveTree(Root);
        MakeFolder(Root);
        VistaOrLater = true;
        UnpinAllRoots();
        StartInstallLog("%s", "");
    }
    void TearDown() override
    {
        RemovePlantedLinks();
        RemoveTree(Root);
    }

    bool Keep(const std::string& bytes)
    {
        return KeepUninstallerCopy(folder.c_str(), strlen(Root), file.c_str(), bytes.data(), (DWORD)bytes.size());
    }
};

TEST_F(KeptCopy, AnotherRunsCopyIsReplacedAndAnUninstallerStartedElsewhereDeletesItItsLogsAndItsFolder)
{
    ASSERT_TRUE(Keep("the first release"));
    EXPECT_EQ("the first release", ReadFileText(file));
    SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_READONLY);
    ASSERT_TRUE(Keep("the next"));
    EXPECT_EQ("the next", ReadFileText(file));
    EXPECT_EQ("", LogText());

    // Logs of runs of the copy itself lie beside it, and a file of someone else's.
    WriteFileText(folder + "\\QORVEL4 Install.log", "an install from the copy");
    WriteFileText(folder + "\\QORVEL4 Uninstall.log", "an uninstall from the copy");
    WriteFileText(folder + "\\notes.txt", "the pilot's");
    EXPECT_FALSE(ForgetUninstallerCopy(folder.c_str(), strlen(Root), file.c_str()));
    EXPECT_EQ("Removed \"" + file + "\"\r\nRemoved \"" + folder + "\\QORVEL4 Install.log\"\r\nRemoved \"" + folder +
                  "\\QORVEL4 Uninstall.log\"\r\nThe folder \"" + folder + "\" holds other files, so it is left in place\r\n",
              LogText());
    EXPECT_EQ("the pilot's", ReadFileText(folder + "\\notes.txt"));

    DeleteFileA((folder + "\\notes.txt").c_str());
    StartInstallLog("%s", "");
    EXPECT_TRUE(ForgetUninstallerCopy(folder.c_str(), strlen(Root), file.c_str()));
    EXPECT_EQ("Removed the folder \"" + folder + "\"\r\n", LogText());
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(folder.c_str()));
    // Nothing there: nothing to say.
    StartInstallLog("%s", "");
    EXPECT_TRUE(ForgetUninstallerCopy(folder.c_str(), strlen(Root), file.c_str()));
    EXPECT_EQ("", LogText());
    EXPECT_TRUE(DeletionsAtRestart().empty());
}

TEST_F(KeptCopy, AFolderThatIsALinkGetsNoCopyAndWhatItLeadsToIsNotDeleted)
{
    std::string elsewhere = std::string(Root) + "\\elsewhere";
    MakeFolder(elsewhere);
    WriteFileText(elsewhere + "\\Uninstall QORVEL4.exe", "someone's program");
    PlantSymbolicLink(folder, elsewhere);

    EXPECT_FALSE(Keep("the installer"));
    EXPECT_FALSE(ForgetUninstallerCopy(folder.c_str(), strlen(Root), file.c_str()));
    EXPECT_EQ("someone's program", ReadFileText(elsewhere + "\\Uninstall QORVEL4.exe"));
    EXPECT_EQ(LinkRefusedLine(folder), LogText().substr(0, LinkRefusedLine(folder).size())) << LogText();
}

// The running program's own file, held since its first use: no other program renames, deletes or
// writes it while it runs, and the bytes a copy is made from are that file's.
TEST(OwnFile, TheRunningProgramsFileIsHeldAndItsBytesAreTheCopys)
{
    HoldOwnFile();
    ASSERT_EQ(OwnFileState::Held, OwnFile()) << "error " << OwnFileError();
    char self[MAX_PATH];
    ASSERT_NE(0u, GetModuleFileNameA(nullptr, self, sizeof self));
    const std::string moved = std::string(self) + ".moved";
    EXPECT_FALSE(MoveFileA(self, moved.c_str())) << "renamed while held";
    EXPECT_EQ((DWORD)ERROR_SHARING_VIOLATION, GetLastError());
    HANDLE writer = CreateFileA(self, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(INVALID_HANDLE_VALUE, writer) << "opened for writing while held";
    if (writer != INVALID_HANDLE_VALUE)
        CloseHandle(writer);
    EXPECT_TRUE(IsRunningProgram(self));

    void* bytes = nullptr;
    DWORD size = 0;
    ASSERT_TRUE(ReadRunningProgram(&bytes, &size));
    EXPECT_TRUE(std::string((const char*)bytes, size) == ReadFileText(self)) << "the copy's bytes are another file's";
    ReleaseProgramBytes(bytes);
}
