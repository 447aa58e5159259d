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
    // their DLL.XML a link to a file elsewhere: refused all the same, the other users activated.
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
         EXPECT_NE(std::string::npos, s.log().find(LinkRefusedLine(SimulatorUserFolder(s.user, 4) + "\\DLL.XML"))) << s.log();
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
