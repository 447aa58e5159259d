// The uninstall run inside the test program: which files go, which stay, the boxes and the log.
#include <gtest/gtest.h>

#include "bench.h"
#include "os/file_ops.h"
#include "pe_fixture.h"
#include "placement_bench.h"
#include "run/uninstall_run.h"
#include "sim_bench.h"
#include "uninstall_bench.h"

// Drives the uninstall run against folders, registry values and profile files laid out on disk,
// then compares what is left with the log text, the message boxes asked and the exit status. The
// tests that need an installed simulator build one through a shared helper, which registers the
// folder and fills it. Boxes, log text and exit status are read from state the test bench shares
// with the run, so a test with several rounds sets up the scripted interface again before each
// further one. The wording and line ends are part of what is checked.
static const char UninstallBanner[] =
    "Uninstaller for QORVEL4.DLL version 4.95\r\nRemoves QORVEL4.DLL and its files from every simulator found\r\n\r\n";
static const char LeftAloneLine[] =
    "\r\nSimConnect.XML files, the simulators' registry entries, the access rights of the Modules\r\n"
    "folders and the system repairs are left as they are: other add-ons may rely on them.\r\n";
// Begins with its own line break, so when it follows a message with none, as in the rights test,
// the two still stand on separate lines.
static const char UninstallTrailer[] = "\r\n*************** End of Uninstall Log ***************\r\n";

// A registered simulator folder, its executable there, holding everything an install leaves: the
// module, every payload file with its own bytes in Modules and in the Documents folder.
static void InstalledSimulator(int slot, const std::string& folder)
{
    // The folder is registered without a closing backslash. The log is expected to show it with
    // one: D:\FSX becomes SetupPath="D:\FSX\".
    SetRegString(HKEY_LOCAL_MACHINE, SimulatorCatalogue[slot].MachineKey, SimulatorCatalogue[slot].MachineValue, folder);
    MakeWorkingSimulator(folder, slot);
    // A fatal assertion needs a function returning void, and on failure it leaves this helper
    // alone: the calling test goes on with a folder that is only partly filled.
    ASSERT_TRUE(WriteModuleFixture(folder + "\\Modules\\QORVEL4.DLL"));
    MakeFolder(folder + "\\Modules\\QORVEL Documents");
    for (const std::string& name : PayloadNames()) {
        WriteFileText(folder + "\\Modules\\" + name, PayloadBytes(name));
        WriteFileText(folder + "\\Modules\\QORVEL Documents\\" + name, PayloadBytes(name));
    }
}

TEST_F(UninstallTest, TheModuleAndEveryPayloadNameGoAndTheUsersOwnFilesStay)
{
    InstalledSimulator(0, "D:\\FSX");
    // These three names are not payload names, though two of them start like the product's own
    // files. A removal by pattern, such as QORVEL4*, would take them and fail the listing below.
    WriteFileText("D:\\FSX\\Modules\\QORVEL4.ini", "the user's settings");
    WriteFileText("D:\\FSX\\Modules\\QORVEL4 Install.log", "an install log");
    WriteFileText("D:\\FSX\\Modules\\Other addon.dll", "someone else's");
    std::string hidden = "D:\\FSX\\Modules\\QORVEL Documents\\QORVEL4 History.pdf";
    // Windows refuses to delete a read-only file, so this payload file goes only if the run deals
    // with that attribute first. Were it to stay, its folder could not be removed either.
    SetFileAttributesA(hidden.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
    // A compatibility layer naming the module: an installation run would clear it, this run does not.
    SetRegString(HKEY_CURRENT_USER, LayersKey, "C:\\a\\first.exe", "~ RUNASADMIN C:\\FSX\\Modules\\QORVEL4.dll");

    UninstallRun();

    // The order matters, since whole vectors are compared: the space in "QORVEL4 Install.log"
    // sorts before the dot in "QORVEL4.ini".
    std::vector<std::string> left = {"Other addon.dll", "QORVEL4 Install.log", "QORVEL4.ini"};
    EXPECT_EQ(left, FolderListing("D:\\FSX\\Modules"));
    EXPECT_FALSE(FileExists("D:\\FSX\\Modules\\QORVEL Documents"));
    EXPECT_TRUE(ValueExists(HKEY_CURRENT_USER, LayersKey, "C:\\a\\first.exe"));

    std::string log = LogText();
    // Position 0 means the log opens with the banner; finding it further on would fail.
    EXPECT_EQ(0u, log.find(UninstallBanner)) << log;
    EXPECT_NE(std::string::npos, log.find(std::string(Separator) + "\r\nUNINSTALLATION FOR FSX:\r\nSetupPath=\"D:\\FSX\\\"\r\n"))
        << log;
    EXPECT_NE(std::string::npos, log.find("... Version 4.950 found.\r\nRemoved \"D:\\FSX\\Modules\\QORVEL4.DLL\"\r\n")) << log;
    for (const std::string& name : PayloadNames()) {
        // The closing quote and line end pin the whole name, and the full path keeps the copy in
        // Modules apart from the one in the Documents folder, so each must be logged exactly once.
        EXPECT_EQ(1, Occurrences(log, "Removed \"D:\\FSX\\Modules\\" + name + "\"\r\n")) << name << "\n" << log;
        EXPECT_EQ(1, Occurrences(log, "Removed \"D:\\FSX\\Modules\\QORVEL Documents\\" + name + "\"\r\n")) << name;
    }
    // One line for the module and two for each payload name, so three names would give 7. The
    // quote in the pattern leaves out the "Removed the folder" line, and a file removed beyond the
    // expected ones would raise the count.
    EXPECT_EQ(1 + 2 * (int)PayloadNames().size(), Occurrences(log, "\r\nRemoved \""));
    EXPECT_NE(std::string::npos, log.find("Removed the folder \"D:\\FSX\\Modules\\QORVEL Documents\"\r\n")) << log;
    EXPECT_EQ(1, Occurrences(log, LeftAloneLine)) << log;
    // The last trailer starts exactly its own length before the end, so nothing is logged after
    // it.
    EXPECT_EQ(log.size() - strlen(UninstallTrailer), log.rfind(UninstallTrailer)) << log;
    EXPECT_EQ(log, ReadFileText(UninstallLogBesideTests()));
    EXPECT_FALSE(FileExists(LogBesideTests())) << "an uninstall leaves no install log";

    ASSERT_EQ(1u, BoxesAsked.size());
    EXPECT_EQ(UninstallSummary(0), BoxesAsked[0].text);
    EXPECT_EQ("QORVEL4 Uninstaller for FSX & P3D", BoxesAsked[0].caption);
    EXPECT_EQ(UINT(MB_OK | MB_ICONINFORMATION), BoxesAsked[0].type);
    EXPECT_EQ(0, ExitStatus);
}

// Neither case counts as a failure of the run: the payload files still go, the foreign module and
// the note stay, and the usual summary box is the one box shown.
TEST_F(UninstallTest, AModuleThatIsNotThisProductsAndAFolderWithOtherFilesStayWithTheirLines)
{
    struct Case {
        const char* what;
        std::string originalFilename;
    } cases[] = {{"another product's module", "Other.dll"}, {"a module without a version block", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture is set up once for the whole test, so each case clears the folder itself;
        // the note left by the first case would otherwise still be there in the second.
        RemoveTree("D:\\FSX");
        UseScriptedUi();
        InstalledSimulator(0, "D:\\FSX");
        std::string module = "D:\\FSX\\Modules\\QORVEL4.DLL";
        // Replaces the module the helper has just written. An empty name selects a DLL that loads
        // but carries no version block, the other branch a version block naming a different file.
        if (c.originalFilename.empty())
            ASSERT_TRUE(WriteLoadableDll(module));
        else
            ASSERT_TRUE(WriteModuleFixture(module, c.originalFilename));
        // Read after the replacement, so the comparison below shows that the run left these very
        // bytes untouched.
        std::string before = ReadFileText(module);
        WriteFileText("D:\\FSX\\Modules\\QORVEL Documents\\my notes.txt", "mine");

        UninstallRun();

        EXPECT_EQ(before, ReadFileText(module));
        std::string log = LogText();
        EXPECT_NE(std::string::npos,
                  log.find("... No previous valid version found.\r\n"
                           "... This QORVEL4.DLL is not QORVEL4's own module, so it is left in place\r\n"))
            << log;
        EXPECT_EQ(std::vector<std::string>{"my notes.txt"}, FolderListing("D:\\FSX\\Modules\\QORVEL Documents"));
        EXPECT_NE(std::string::npos,
                  log.find("The folder \"D:\\FSX\\Modules\\QORVEL Documents\" holds other files, so it is left in place\r\n"))
            << log;
        // The listing marks a folder with a closing backslash. With the payload gone from Modules,
        // just the Documents folder and the foreign module are left.
        EXPECT_EQ(std::vector<std::string>({"QORVEL Documents\\", "QORVEL4.DLL"}), FolderListing("D:\\FSX\\Modules"));
        ASSERT_EQ(1u, BoxesAsked.size());
        EXPECT_EQ(UninstallSummary(0), BoxesAsked[0].text);
    }
}

// Attributes belong to the file, not to one of its names. Clearing them through the payload name
// before deleting it would therefore change the victim as well, which is what this test watches
// for.
TEST_F(UninstallTest, AHardLinkUnderAPayloadNameGoesAndTheFileItPointsToKeepsItsAttributes)
{
    InstalledSimulator(0, "D:\\FSX");
    std::string planted = "D:\\FSX\\Modules\\QORVEL Documents\\QORVEL4 User Guide.pdf";
    std::string victim = "D:\\FSX\\victim.txt";
    // A hard link cannot be created over an existing name, so the installed payload file has to go
    // first. Both names lie under D:\FSX because a hard link cannot cross volumes.
    DeleteFileA(planted.c_str());
    // The payload's own bytes, so that the name is one the removal takes (it leaves any other alone).
    const std::string bytes = PayloadBytes("QORVEL4 User Guide.pdf");
    WriteFileText(victim, bytes);
    // Hidden does not keep a name from going, so nothing may clear it on the file behind the link.
    ASSERT_TRUE(SetFileAttributesA(victim.c_str(), FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(CreateHardLinkA(planted.c_str(), victim.c_str(), nullptr)) << GetLastError();

    UninstallRun();

    EXPECT_FALSE(FileExists(planted));
    EXPECT_TRUE(bytes == ReadFileText(victim));
    // The archive bit is masked out because the system may set it when a file is written; apart
    // from it, hidden must be the one attribute left.
    EXPECT_EQ(DWORD(FILE_ATTRIBUTE_HIDDEN), GetFileAttributesA(victim.c_str()) & ~DWORD(FILE_ATTRIBUTE_ARCHIVE));
    SetFileAttributesA(victim.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(UninstallTest, AFileHeldOpenGetsItsErrorBoxEvenWhenSilentAndTheRunGoesOn)
{
    // Deleting needs the holder to have granted delete sharing. Neither share mode does, so both
    // cases meet the same error, even though the second lets others read.
    struct Case {
        const char* what;
        DWORD share;   // how the holder opened the module
        DWORD error;   // what the removal meets
    } cases[] = {{"held without sharing", 0, ERROR_SHARING_VIOLATION},
                 {"loaded by a running simulator", FILE_SHARE_READ, ERROR_SHARING_VIOLATION}};
    // Two silent settings times two share modes give four rounds, each starting from freshly built
    // folders for both simulators.
    for (int silent = 0; silent < 2; silent++) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (silent ? ", silent" : ""));
            RemoveTree("D:\\FSX");
            RemoveTree("C:\\LM");
            UseScriptedUi();
            SilentMode = silent;
            InstalledSimulator(0, "D:\\FSX");
            InstalledSimulator(4, "C:\\LM\\Prepar3D v3");
            std::string held = "C:\\LM\\Prepar3D v3\\Modules\\QORVEL4.DLL";
            // The handle must stay open across the run, as it is what blocks the removal.
            HANDLE holder = CreateFileA(held.c_str(), GENERIC_READ, c.share, nullptr, OPEN_EXISTING, 0, nullptr);
            ASSERT_NE(INVALID_HANDLE_VALUE, holder) << GetLastError();

            UninstallRun();
            // Closed before the checks, so that the next round can delete the tree.
            CloseHandle(holder);

            EXPECT_TRUE(FileExists(held));
            EXPECT_EQ(std::vector<std::string>{"QORVEL4.DLL"}, FolderListing("C:\\LM\\Prepar3D v3\\Modules"))
                << "the rest of that simulator's files still go";
            EXPECT_TRUE(FolderListing("D:\\FSX\\Modules").empty());
            // Silent mode drops the summary of the simulator that went well but not the error box.
            // Otherwise the summary comes first, because slot 0 is handled before slot 4.
            std::vector<std::string> expected = {RemovalBox(4, held, c.error)};
            if (!silent)
                expected.insert(expected.begin(), UninstallSummary(0));
            std::vector<std::string> shown;
            for (const BoxAsked& b : BoxesAsked)
                shown.push_back(b.text);
            EXPECT_EQ(expected, shown);
            EXPECT_EQ(UINT(MB_OK | MB_ICONERROR), BoxesAsked.back().type);
            EXPECT_EQ("QORVEL4 Uninstaller for FSX & P3D", BoxesAsked.back().caption) << "the error box's caption too";
            // One file that could not be removed decides the exit status, although the other
            // simulator was cleaned completely.
            EXPECT_EQ(8, ExitStatus);
            std::string log = LogText();
            EXPECT_NE(std::string::npos, log.find(NotRemoved(held, c.error))) << log;
        }
    }
}

TEST_F(UninstallTest, WithoutRightsOrWithTheDialogCancelledTheRunStopsAsAnInstallationDoes)
{
    DenyAdminRights();
    UninstallRun();
    // The whole log is compared, so no simulator section or removal line may appear once the
    // rights check has failed. The text exists in memory only: no log file is written.
    EXPECT_EQ(std::string(UninstallBanner) +
                  "\r\nThe program doesn't have sufficient privileges to complete the installation!" + UninstallTrailer,
              LogText());
    ASSERT_EQ(1u, BoxesAsked.size());
    EXPECT_EQ(UINT(MB_OK | MB_ICONERROR), BoxesAsked[0].type);
    EXPECT_EQ(101, ExitStatus);
    EXPECT_FALSE(FileExists(UninstallLogBesideTests()));
    // Clears the probe key between the halves, since the second run has to get past the rights
    // check to reach the dialog.
    DeleteKeyTree(HKEY_LOCAL_MACHINE, ProbeParent);

    UseScriptedUi();
    // Drops the 101 of the first run, so that the 3 expected below is the second run's own.
    ExitStatus = 0;
    // No simulator is registered in this test, so the run turns to the open dialog; its single
    // scripted answer is a cancel.
    OpenAnswers = {{false, ""}};
    UninstallRun();
    EXPECT_EQ(1u, OpenAsked.size());
    EXPECT_TRUE(BoxesAsked.empty());
    EXPECT_EQ(3, ExitStatus) << "nothing was removed";
    std::string log = LogText();
    // Searching for the start of the line and measuring back by its full length shows that it ends
    // the log, with no trailer after it.
    EXPECT_EQ(log.size() - strlen("User aborted attempt to find FSX or Prepar3D. Installation failed.\r\n"),
              log.rfind("User aborted attempt")) << log;
    EXPECT_FALSE(FileExists(UninstallLogBesideTests()));
}

// One folder registered for two editions gives a single uninstall section, yet the DLL.XML files
// under both profile folder names must be cleaned, each folder name being walked once.
TEST_F(UninstallTest, TheSteamEditionSharingTheBoxedFolderCleansTheUsersOfBothProfileFolders)
{
    // Both keys name one folder: discovery keeps FSX-SE alone, as the install did, and that install
    // listed the module for the users of either edition.
    SetRegString(HKEY_LOCAL_MACHINE, SimulatorCatalogue[0].MachineKey, SimulatorCatalogue[0].MachineValue, "C:\\Steam");
    SetRegString(HKEY_LOCAL_MACHINE, SimulatorCatalogue[1].MachineKey, SimulatorCatalogue[1].MachineValue, "C:\\Steam");
    MakeFolder("C:\\Steam\\Modules");
    std::string boxed = "C:\\users\\qv-boxed\\AppData\\Roaming\\Microsoft\\FSX";
    std::string steam = "C:\\users\\qv-steam\\AppData\\Roaming\\Microsoft\\FSX-SE";
    std::string module = "  <Launch.Addon><Path>Modules\\QORVEL4.dll</Path></Launch.Addon>\r\n";
    std::string other = "  <Launch.Addon><Path>x.dll</Path></Launch.Addon>\r\n";
    MakeFolder(boxed);
    MakeFolder(steam);
    WriteFileText(boxed + "\\FSX.CFG", "[Main]\r\n");
    WriteFileText(steam + "\\FSX_SE.CFG", "[Main]\r\n");
    // The module's entry comes first in this file and last in the next, so the removal is tried
    // both before and after an entry that must survive.
    WriteFileText(boxed + "\\DLL.XML", "<x>" + module + other);
    WriteFileText(steam + "\\DLL.XML", "<x>" + other + module);
    // A file the rules cannot take the module out of: its one box tells that its folder was walked once.
    std::string stuck = "C:\\users\\qv-stuck\\AppData\\Roaming\\Microsoft\\FSX-SE";
    MakeFolder(stuck);
    WriteFileText(stuck + "\\DLL.XML", "<x><launch.addon><Path>Modules\\QORVEL4.dll</Path></launch.addon>");

    UninstallRun();
    // The results are read and the profile folders removed before the first fatal assertion, so a
    // failure there cannot leave the made-up users behind.
    std::string boxedText = ReadFileText(boxed + "\\DLL.XML");
    std::string steamText = ReadFileText(steam + "\\DLL.XML");
    RemoveTree("C:\\users\\qv-boxed");
    RemoveTree("C:\\users\\qv-steam");
    RemoveTree("C:\\users\\qv-stuck");

    std::string log = LogText();
    for (const char* folder : {"FSX-SE", "FSX"}) {
        // The words after the folder name keep the search for FSX from matching the FSX-SE line.
        std::string walk = std::string("Now looking in \\Microsoft\\") + folder + " for all users";
        size_t first = log.find(walk);
        EXPECT_NE(std::string::npos, first) << walk << "\n" << log;
        // If the line was not found at all, first + 1 wraps round to 0 and this check passes,
        // leaving just the failure above.
        EXPECT_EQ(std::string::npos, log.find(walk, first + 1)) << "walked twice: " << walk << "\n" << log;
    }
    // A second walk of the FSX-SE profiles would meet the stuck file again and ask a second box.
    ASSERT_EQ(1u, BoxesAsked.size()) << log;
    EXPECT_EQ(0u, BoxesAsked[0].text.find("Problem! Cannot take QORVEL4 out of this DLL.XML file:\r\r" + stuck +
                                          "\\DLL.XML\r\r"))
        << BoxesAsked[0].text;
    EXPECT_EQ(9, ExitStatus);

    EXPECT_EQ(DuplicatePath::Duplicate, DuplicatePathState);
    EXPECT_NE(std::string::npos, LogText().find("UNINSTALLATION FOR FSX-SE:")) << LogText();
    // The colon matters: without it the text would also be found in a longer edition name that
    // begins with FSX.
    EXPECT_EQ(std::string::npos, LogText().find("UNINSTALLATION FOR FSX:")) << LogText();
    EXPECT_EQ(std::string::npos, boxedText.find("QORVEL4")) << boxedText;
    EXPECT_NE(std::string::npos, boxedText.find(other));
    EXPECT_EQ(std::string::npos, steamText.find("QORVEL4")) << steamText;
    EXPECT_NE(std::string::npos, steamText.find(other));
}
