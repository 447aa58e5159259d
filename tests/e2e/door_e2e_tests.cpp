// End-to-end tests of the door: a user without rights swaps a folder or file the run works in for a
// link, while a box is up or just as the installer opens the file, or plants links and files
// beforehand; nothing behind a link changes, and the run goes on where it pinned or refuses.
#include "door_scene.h"

#include "activation/dll_xml_text.h"

// A Prepar3D v3 the run accepts after a box (its version is later than any known), run by the
// current user.
static void LaterSimulator()
{
    MakeFolder(std::string(Sim) + "\\Modules");
    MakeWorkingSimulator(Sim, 4);
    ASSERT_TRUE(WriteSimulatorExe(Sim, 4, 3, 3, 0, 0));
    SetRegString(HKEY_LOCAL_MACHINE, P3dKey, "SetupPath", Sim);
    RanSimulator(CurrentAppData(), 4);
}

// After the simulator's folder was swapped: Windows names a handle by the object it holds, so the
// run goes on in the folder it pinned (moved away), its log there too; Wine names a handle by its
// path as opened, which now leads through the link, so the door refuses Modules with its line and
// the slot is given up. Either way nothing reaches the protected folder.
static void ExpectPinnedOrRefused(const DoorScene& s)
{
    std::string log = s.log();
    if (log.find(LinkRefusedLine(std::string(Sim) + "\\Modules")) != std::string::npos) {
        EXPECT_NE(std::string::npos, log.find("Failed to place QORVEL4.DLL into folder")) << log;
        return;
    }
    ExpectPlacedIn(Pinned);
    EXPECT_NE(std::string::npos, ReadFileText(std::string(Pinned) + "\\Modules\\QORVEL4 Install.log").find("INSTALLATION FOR"));
}

// The log of the simulator's Modules folder, which every row with a pass that placed the module has.
static std::string ModulesLog()
{
    return ReadFileText(std::string(Sim) + "\\Modules\\QORVEL4 Install.log");
}

// The kept uninstaller is the installer that ran, byte for byte, and listed.
static void ExpectKeptCopyOfTheInstaller(const std::string& log)
{
    EXPECT_TRUE(ReadFileText(KeptUninstaller()) == ReadFileText(InstallerUnderTest()))
        << "the kept uninstaller is not the installer that ran";
    EXPECT_NE(std::string::npos, log.find(ListedLines())) << log;
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, ProgramsEntry));
}

// No uninstaller kept and nothing listed, each with its line, and no log in the installer's folder.
static void ExpectNothingFromTheOwnFile(const std::string& folder, const std::string& why)
{
    std::string log = ModulesLog();
    EXPECT_FALSE(FileExists(KeptUninstaller()));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, ProgramsEntry));
    EXPECT_FALSE(FileExists(folder + "\\QORVEL4 Install.log"));
    for (const char* consequence : {"no log is left beside it", "no uninstaller is kept from it"})
        EXPECT_NE(std::string::npos, log.find(why + consequence + "\r\n")) << log;
    EXPECT_NE(std::string::npos, log.find("... So QORVEL4 is not listed in Windows' installed programs.")) << log;
}

static const char NotTheImage[] = "... The file under the installer's own name is not the program that is running (it "
                                  "was replaced after the start), so ";

// The opens of the installer's file before its own: the one that starts the process, then Wine's
// loader's. The swap after them comes before the installer holds its file.
const int OpensBeforeItsOwn = 2;

// A user whose AppData (C:\users\NAME\AppData\Roaming) is a link to a folder of the protected one
// that holds a Prepar3D v3 CFG file and a DLL.XML listing the module; the user's AppData.
static std::string UserLinkedIntoProtected(const char* name)
{
    std::string home = std::string("C:\\users\\") + name, elsewhere = std::string(Protected) + "\\Roaming";
    MakeFolder(home + "\\AppData");
    MakeFolder(elsewhere);
    std::string appData = home + "\\AppData\\Roaming";
    EXPECT_TRUE(StartUnixProgram("Z:\\bin\\ln -s \"" + U(elsewhere) + "\" \"" + U(appData) + "\""));
    EXPECT_TRUE(AppearsWithin(appData, true));
    RanSimulator(appData, 4);
    WriteFileText(SimulatorUserFolder(appData, 4) + "\\DLL.XML",
                  std::string(DllXmlHeader) + DllXmlPlainEntry + DllXmlDocumentEnd);
    return appData;
}

static std::string PassedOverLine(const std::string& appData)
{
    return "Passing over \"" + appData + "\": it leads to another folder than that user's own (a junction or symbolic link)\r\n";
}

static const DoorRow DoorRows[] = {
    // 1. The simulator's folder (its owner may rename it) moved away and replaced by a link to a
    // protected folder while the first box is up.
    {"the simulator folder swapped for a link while the first box is up", "",
     [](DoorScene& s) {
         LaterSimulator();
         s.moment = Moment::Box;
         s.steps = {"rename", U(Sim), U(Pinned), "link", U(Sim), U(Protected)};
     },
     {OkBox(), OkBox()}, 0xFFFFFFFF, ExpectPinnedOrRefused},
    // The same swap the moment the installer first opens Modules, after the version read.
    {"the simulator folder swapped for a link as Modules is first opened", "",
     [](DoorScene& s) {
         LaterSimulator();
         s.moment = Moment::Open;
         s.watched = std::string(Sim) + "\\Modules";
         s.steps = {"rename", U(Sim), U(Pinned), "link", U(Sim), U(Protected)};
     },
     {OkBox(), OkBox()}, 0xFFFFFFFF, ExpectPinnedOrRefused},
    // 2. The installer's folder is a link (allowed at a root), re-pointed while a box is up: the log
    // goes into the folder pinned at the start, not over the file the link now leads to.
    {"the installer's folder link re-pointed while a box is up", "",
     [](DoorScene& s) {
         LaterSimulator();
         std::string real = s.installerFolder + " real";
         RemoveTree(real);
         ASSERT_TRUE(MoveFileA(s.installerFolder.c_str(), real.c_str())) << GetLastError();
         // Not one of the bench's planted links: the next row puts the folder back itself.
         ASSERT_TRUE(StartUnixProgram("Z:\\bin\\ln -s \"" + U(real) + "\" \"" + U(s.installerFolder) + "\""));
         ASSERT_TRUE(AppearsWithin(s.installerFolder, true));
         s.moment = Moment::Box;
         s.steps = {"unlink", U(s.installerFolder), "link", U(s.installerFolder), U(Protected)};
     },
     {OkBox(), OkBox()}, 0,
     [](const DoorScene& s) {
         EXPECT_NE(std::string::npos,
                   ReadFileText(s.installerFolder + " real\\QORVEL4 Install.log").find("INSTALLATION FOR Prepar3D v3"));
         ExpectPlacedIn(Sim);
     }},
    // 3. Second names of read-only files elsewhere, planted under the installer's file names in
    // Modules and in its Documents: refused one by one, every victim keeps its mark.
    {"hard links to read-only files under the installer's names", "",
     [](DoorScene&) {
         LaterSimulator();
         MakeFolder(std::string(Sim) + "\\Modules\\QORVEL Documents");
         for (const char* name : {"Modules\\SimConnectP3D3.dll", "Modules\\QORVEL Documents\\Lua License.pdf"}) {
             std::string victim = std::string(Protected) + "\\victim " + std::to_string(name[8] == 'Q' ? 2 : 1) + ".dat";
             WriteFileText(victim, "precious");
             ASSERT_TRUE(CreateHardLinkA((std::string(Sim) + "\\" + name).c_str(), victim.c_str(), nullptr)) << GetLastError();
             SetFileAttributesA(victim.c_str(), FILE_ATTRIBUTE_READONLY);
         }
     },
     {OkBox(), OkBox()}, 0,
     [](const DoorScene& s) {
         for (const char* name : {"SimConnectP3D3.dll", "QORVEL Documents\\Lua License.pdf"})
             EXPECT_NE(std::string::npos, s.log().find("... \"" + std::string(Sim) + "\\Modules\\" + name +
                                                       "\" has more than one name (a hard link): left alone\r\n"))
                 << s.log();
         EXPECT_TRUE(PayloadBytes("QORVEL4.DLL") == ReadFileText(std::string(Sim) + "\\Modules\\QORVEL4.DLL"));
     }},
    // 4. A user's DLL.XML swapped for a link to a read-only file elsewhere just as the installer
    // opens it: the edit goes into the file it opened, or is refused.
    {"a user's DLL.XML swapped for a link as it is opened (installation)", "",
     [](DoorScene& s) {
         LaterSimulator();
         s.user = MakeUser("qv-dora");
         RanSimulator(s.user, 4);
         std::string dllXml = SimulatorUserFolder(s.user, 4) + "\\DLL.XML";
         WriteFileText(dllXml, "<SimBase.Document></SimBase.Document>");
         WriteFileText(std::string(Protected) + "\\victim.xml", "<SimBase.Document>theirs</SimBase.Document>");
         SetFileAttributesA((std::string(Protected) + "\\victim.xml").c_str(), FILE_ATTRIBUTE_READONLY);
         s.moment = Moment::Open;
         s.watched = dllXml;
         s.steps = {"rename", U(dllXml), U(dllXml + " pinned"), "link", U(dllXml), U(std::string(Protected) + "\\victim.xml")};
     },
     {OkBox(), OkBox()}, 0, nullptr},
    {"a user's DLL.XML swapped for a link as it is opened (uninstall)", "/U",
     [](DoorScene& s) {
         MakeFolder(std::string(Sim) + "\\Modules");
         MakeWorkingSimulator(Sim, 4);
         SetRegString(HKEY_LOCAL_MACHINE, P3dKey, "SetupPath", Sim);
         s.user = MakeUser("qv-dora");
         RanSimulator(s.user, 4);
         std::string dllXml = SimulatorUserFolder(s.user, 4) + "\\DLL.XML";
         WriteFileText(dllXml, std::string(DllXmlHeader) + DllXmlPlainEntry +
                                   "  <Launch.Addon>\r\n    <Name>Other</Name>\r\n    <Path>other.dll</Path>\r\n  "
                                   "</Launch.Addon>\r\n" + DllXmlDocumentEnd);
         WriteFileText(std::string(Protected) + "\\victim.xml", std::string(DllXmlHeader) + DllXmlPlainEntry + DllXmlDocumentEnd);
         SetFileAttributesA((std::string(Protected) + "\\victim.xml").c_str(), FILE_ATTRIBUTE_READONLY);
         s.moment = Moment::Open;
         s.watched = dllXml;
         s.steps = {"rename", U(dllXml), U(dllXml + " pinned"), "link", U(dllXml), U(std::string(Protected) + "\\victim.xml")};
     },
     {OkBox()}, 0xFFFFFFFF, nullptr},
    // 5. A user's AppData is a link to a folder whose final path is longer than a path buffer, and
    // their DLL.XML a link to a file elsewhere: that AppData is not the user's own, so the user is
    // passed over before anything in it is read, the other users activated.
    {"a user's AppData led to a very long path, DLL.XML a link", "",
     [](DoorScene& s) {
         LaterSimulator();
         // Made on the Unix side: the path is longer than the ANSI calls take.
         std::string longFolder = "C:\\long", unixTail;
         for (int i = 0; i < 6; i++) {
             longFolder += "\\" + std::string(50, (char)('a' + i));
             unixTail += "/" + std::string(50, (char)('a' + i));
         }
         RemoveTree("C:\\long");
         MakeFolder("C:\\long");
         ASSERT_TRUE(StartUnixProgram("Z:\\bin\\mkdir -p \"" + U("C:\\long") + unixTail + "\""));
         ASSERT_TRUE(AppearsWithin("C:\\long\\" + std::string(50, 'a'), true));
         Sleep(200);  // the deeper parts follow at once
         std::string home = "C:\\users\\qv-long";
         s.user = home + "\\AppData\\Roaming";
         MakeFolder(home + "\\AppData");
         ASSERT_TRUE(StartUnixProgram("Z:\\bin\\ln -s \"" + U("C:\\long") + unixTail + "\" \"" + U(home + "\\AppData") +
                                      "/Roaming\""));
         ASSERT_TRUE(AppearsWithin(s.user, true));
         RanSimulator(s.user, 4);
         WriteFileText(std::string(Protected) + "\\victim.xml", "<SimBase.Document>theirs</SimBase.Document>");
         ASSERT_TRUE(StartUnixProgram("Z:\\bin\\ln -s \"" + U(std::string(Protected) + "\\victim.xml") + "\" \"" +
                                      U("C:\\long") + unixTail + "/Lockheed Martin/Prepar3D v3/DLL.XML\""));
         ASSERT_TRUE(AppearsWithin(SimulatorUserFolder(s.user, 4) + "\\DLL.XML", true));
     },
     {OkBox(), OkBox()}, 0,
     [](const DoorScene& s) {
         EXPECT_NE(std::string::npos, s.log().find(PassedOverLine(s.user))) << s.log();
     }},
    // 6. A later QORVEL4.DLL that any user could have written into Modules (Users may write there):
    // not kept as later, replaced by this version with a line saying why.
    {"a later module any user may write", "",
     [](DoorScene&) {
         LaterSimulator();
         std::string module = std::string(Sim) + "\\Modules\\QORVEL4.DLL";
         ASSERT_TRUE(WriteVersionedPe(module, ModuleVersion("9.999")));
         ASSERT_TRUE(StartUnixProgram("Z:\\bin\\chmod 666 \"" + U(module) + "\""));
         Sleep(200);
     },
     {OkBox(), OkBox()}, 0,
     [](const DoorScene& s) {
         EXPECT_NE(std::string::npos, s.log().find("... That QORVEL4.DLL could have been written by any user")) << s.log();
         EXPECT_TRUE(PayloadBytes("QORVEL4.DLL") == ReadFileText(std::string(Sim) + "\\Modules\\QORVEL4.DLL"));
     }},
    // 7. The installer renamed away and another program put under its name while the first box is
    // up: Windows refuses the rename (the file is held without delete sharing); Wine's Unix rename
    // does not ask, and the kept copy comes from the held file all the same.
    {"the installer renamed away and another program put under its name while a box is up", "",
     [](DoorScene& s) {
         LaterSimulator();
         s.moment = Moment::Box;
         std::string exe = s.installerFolder + "\\Install QORVEL4.exe";
         s.steps = {"rename", U(exe), U(s.installerFolder + "\\away.exe"), "copy", QORVEL_BARE_INSTALLER_PATH, U(exe)};
     },
     {OkBox(), OkBox()}, 0, [](const DoorScene& s) { ExpectKeptCopyOfTheInstaller(ModulesLog()); }},
    // The same before the installer opened its own file: the file under its name is not the image
    // that runs, so nothing is made from it.
    {"another program put under the installer's name before it holds its file", "",
     [](DoorScene& s) {
         LaterSimulator();
         s.moment = Moment::Open;
         std::string exe = s.installerFolder + "\\Install QORVEL4.exe";
         s.watched = exe;
         s.opens = OpensBeforeItsOwn;
         s.steps = {"rename", U(exe), U(s.installerFolder + "\\away.exe"), "copy", QORVEL_BARE_INSTALLER_PATH, U(exe)};
     },
     {OkBox(), OkBox()}, 0, [](const DoorScene& s) { ExpectNothingFromTheOwnFile(s.installerFolder, NotTheImage); }},
    // 8. The installer's folder is a link, re-pointed at the protected folder just after the start:
    // its own file is not there to hold, so no log goes there and no copy is made.
    {"the installer's folder link re-pointed just after the start", "",
     [](DoorScene& s) {
         LaterSimulator();
         std::string real = s.installerFolder + " real";
         RemoveTree(real);
         ASSERT_TRUE(MoveFileA(s.installerFolder.c_str(), real.c_str())) << GetLastError();
         ASSERT_TRUE(StartUnixProgram("Z:\\bin\\ln -s \"" + U(real) + "\" \"" + U(s.installerFolder) + "\""));
         ASSERT_TRUE(AppearsWithin(s.installerFolder, true));
         s.moment = Moment::Open;
         s.watched = real + "\\Install QORVEL4.exe";
         s.opens = OpensBeforeItsOwn;
         s.steps = {"unlink", U(s.installerFolder), "link", U(s.installerFolder), U(Protected)};
     },
     {OkBox(), OkBox()}, 0,
     [](const DoorScene& s) {
         ExpectNothingFromTheOwnFile(s.installerFolder + " real", "... The installer's own file could not be opened and "
                                                                  "held (error 2 " + ErrorText(ERROR_FILE_NOT_FOUND) + "), so ");
     }},
    // The same re-pointing once the installer holds its file, before it pins its folder: the folder
    // the name now leads to does not hold that file, so no log goes there; the copy is made from
    // the held file.
    {"the installer's folder link re-pointed after it holds its file", "",
     [](DoorScene& s) {
         LaterSimulator();
         std::string real = s.installerFolder + " real";
         RemoveTree(real);
         ASSERT_TRUE(MoveFileA(s.installerFolder.c_str(), real.c_str())) << GetLastError();
         ASSERT_TRUE(StartUnixProgram("Z:\\bin\\ln -s \"" + U(real) + "\" \"" + U(s.installerFolder) + "\""));
         ASSERT_TRUE(AppearsWithin(s.installerFolder, true));
         s.moment = Moment::Open;
         s.watched = real + "\\Install QORVEL4.exe";
         s.opens = OpensBeforeItsOwn + 1;
         s.steps = {"unlink", U(s.installerFolder), "link", U(s.installerFolder), U(Protected)};
     },
     {OkBox(), OkBox()}, 0,
     [](const DoorScene& s) {
         std::string log = ModulesLog();
         EXPECT_NE(std::string::npos, log.find("... The folder \"" + s.installerFolder + "\" no longer holds this "
                                               "installer (it was moved, or a link there was re-pointed), so no log "
                                               "is left beside it\r\n"))
             << log;
         EXPECT_FALSE(FileExists(s.installerFolder + " real\\QORVEL4 Install.log"));
         ExpectKeptCopyOfTheInstaller(log);
     }},
    // 9. A user's AppData is a link to a folder elsewhere, with a CFG file and a DLL.XML there: that
    // user is passed over, in the installation and in the uninstall, the current user activated.
    {"a user's AppData a link to a protected folder (installation)", "",
     [](DoorScene& s) {
         LaterSimulator();
         s.user = UserLinkedIntoProtected("qv-erin");
     },
     {OkBox(), OkBox()}, 0,
     [](const DoorScene& s) {
         EXPECT_NE(std::string::npos, ModulesLog().find(PassedOverLine(s.user))) << ModulesLog();
         EXPECT_TRUE(FileExists(SimulatorUserFolder(CurrentAppData(), 4) + "\\DLL.XML"));
     }},
    {"a user's AppData a link to a protected folder (uninstall)", "/U",
     [](DoorScene& s) {
         MakeFolder(std::string(Sim) + "\\Modules");
         MakeWorkingSimulator(Sim, 4);
         SetRegString(HKEY_LOCAL_MACHINE, P3dKey, "SetupPath", Sim);
         s.user = UserLinkedIntoProtected("qv-erin");
     },
     {OkBox()}, 9,
     [](const DoorScene& s) {
         std::string log = ReadFileText(s.installerFolder + "\\QORVEL4 Uninstall.log");
         EXPECT_NE(std::string::npos, log.find(PassedOverLine(s.user))) << log;
     }},
    // 10. A user's DLL.XML is a link to a file not there yet in the protected folder: Wine would
    // create it there through the link; the door creates nothing but a new name of its own.
    {"a user's DLL.XML a link to a file not there yet", "",
     [](DoorScene& s) {
         LaterSimulator();
         s.user = MakeUser("qv-fay");
         RanSimulator(s.user, 4);
         // Seen once it leads to a file, then left leading nowhere.
         std::string target = std::string(Protected) + "\\new.xml", dllXml = SimulatorUserFolder(s.user, 4) + "\\DLL.XML";
         WriteFileText(target, "");
         ASSERT_TRUE(StartUnixProgram("Z:\\bin\\ln -s \"" + U(target) + "\" \"" + U(dllXml) + "\""));
         ASSERT_TRUE(AppearsWithin(dllXml, true));
         ASSERT_TRUE(DeleteFileA(target.c_str())) << GetLastError();
     },
     {OkBox(), OkBox()}, 0,
     [](const DoorScene& s) {
         EXPECT_NE(std::string::npos, s.log().find(LinkRefusedLine(SimulatorUserFolder(s.user, 4) + "\\DLL.XML")))
             << s.log();
     }},
};

TEST_F(DoorEndToEnd, NoSwapOrPlantedLinkChangesAnythingBehindIt)
{
    for (const DoorRow& row : DoorRows)
        RunRow(row);
}

// Windows XP repeats the first row: the same door serves it.
TEST_F(DoorEndToEnd, OnXpTheSimulatorFolderSwappedWhileTheFirstBoxIsUp)
{
    RunRow(DoorRows[0]);
}
