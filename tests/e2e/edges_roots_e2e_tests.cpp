// End-to-end tests of a run's roots: a simulator's folder that is a link, or is re-pointed while the
// locate dialog is up, and the code files a user plants; what a pass may touch there, and what the
// pilot sees.
#include "door_scene.h"

#include "../windows/uninstall_bench.h"

namespace {

const UiStep CancelDialog = {UiKind::OpenDialog, UiAnswer::Cancel, "", {}};
const UiStep NoBox = {UiKind::MessageBox, UiAnswer::No, "", {}};

UiStep PickFile(const std::string& path)
{
    return {UiKind::OpenDialog, UiAnswer::PickFile, path, {}};
}

// Prepar3D v3 registered at the simulator's folder, which is a link to the protected folder (a
// junction a user made, or one that was re-pointed since): no simulator there, only Modules.
void RootLinkedToProtected()
{
    MakeFolder("D:\\Sims");
    // Not one of the bench's planted links: each row takes the folder away before the next.
    ASSERT_TRUE(StartUnixProgram("Z:\\bin\\ln -s \"" + U(Protected) + "\" \"" + U(Sim) + "\""));
    ASSERT_TRUE(AppearsWithin(Sim, true));
    SetRegString(HKEY_LOCAL_MACHINE, P3dKey, "SetupPath", Sim);
    RanSimulator(CurrentAppData(), 4);
}

std::vector<std::string> BoxTexts(const UiReport& report)
{
    std::vector<std::string> texts;
    for (const UiSeen& seen : MessageBoxesSeen(report))
        texts.push_back(seen.text);
    return texts;
}

const char NotLocated[] = "Your Prepar3D installation has not been located, even with your help.\r\r"
                          "No changes have been made for it by this program.";
const char NotRegistered[] = "WARNING: This installation attempt will proceed, but\r"
                             "note that your Prepar3D installation is not correctly Registered\r"
                             "in Windows. This may well cause you problems!";

// Another product's files under the installer's payload names, where the uninstall looks.
void OtherProductsFiles(const std::string& modules)
{
    MakeFolder(modules + "\\QORVEL Documents");
    WriteFileText(modules + "\\SimConnectP3D.dll", "another product's interface");
    WriteFileText(modules + "\\SimConnectP3D3.dll", "another product's newer interface");
    WriteFileText(modules + "\\QORVEL Documents\\Lua License.pdf", "another product's licence");
}

}  // namespace

static const DoorRow EdgeRows[] = {
    // 3. A root already a link to a protected folder, no simulator there: nothing is installed, the
    // dialog is cancelled, and no log goes into that folder's Modules.
    {"a simulator folder linked to a protected folder: located nowhere, no log in its Modules", "",
     [](DoorScene&) {
         WriteFileText(std::string(Protected) + "\\Modules\\QORVEL4 Install.log", "a protected file of the log's name");
         RootLinkedToProtected();
     },
     {CancelDialog, OkBox()}, 3,
     [](const DoorScene& s) {
         EXPECT_EQ(std::vector<std::string>{NotLocated}, BoxTexts(s.report));
         EXPECT_NE(std::string::npos, s.log().find("User aborted attempt to find Prepar3D v3. Installation failed.")) << s.log();
     }},
    // 4. The uninstall through such a root: no simulator executable, so nothing in that Modules
    // goes, whatever names the files there have; one box says so.
    {"the uninstall through a simulator folder linked to a protected folder", "/U",
     [](DoorScene&) {
         OtherProductsFiles(std::string(Protected) + "\\Modules");
         ASSERT_TRUE(WriteModuleFixture(std::string(Protected) + "\\Modules\\QORVEL4.DLL"));
         RootLinkedToProtected();
     },
     {OkBox()}, 3,
     [](const DoorScene& s) {
         EXPECT_EQ(std::vector<std::string>{"No Prepar3D v3 was found in this folder:\r\r" + std::string(Sim) +
                                            "\r\rNothing has been removed from its Modules folder."},
                   BoxTexts(s.report));
         std::string log = ReadFileText(s.installerFolder + "\\QORVEL4 Uninstall.log");
         EXPECT_NE(std::string::npos,
                   log.find("... The version of \"" + std::string(Sim) + "\\Prepar3D.EXE\" cannot be read: no Prepar3D v3 "
                            "is there, so nothing in its Modules folder is touched.\r\n"))
             << log;
     }},
    // The uninstall in a simulator's own folder: the module and a document of its own go; another
    // product's files under the payload's names stay, each with its line.
    {"the uninstall leaves files whose bytes are not the installer's", "/U",
     [](DoorScene&) {
         MakeWorkingSimulator(Sim, 4);
         SetRegString(HKEY_LOCAL_MACHINE, P3dKey, "SetupPath", Sim);
         std::string modules = std::string(Sim) + "\\Modules";
         OtherProductsFiles(modules);
         ASSERT_TRUE(WriteModuleFixture(modules + "\\QORVEL4.DLL"));
         WriteFileText(modules + "\\QORVEL Documents\\QORVEL4 User Guide.pdf", PayloadBytes("QORVEL4 User Guide.pdf"));
     },
     {OkBox()}, 0,
     [](const DoorScene& s) {
         std::string modules = std::string(Sim) + "\\Modules";
         EXPECT_FALSE(FileExists(modules + "\\QORVEL4.DLL"));
         EXPECT_FALSE(FileExists(modules + "\\QORVEL Documents\\QORVEL4 User Guide.pdf"));
         EXPECT_EQ("another product's interface", ReadFileText(modules + "\\SimConnectP3D.dll"));
         EXPECT_EQ("another product's newer interface", ReadFileText(modules + "\\SimConnectP3D3.dll"));
         EXPECT_EQ("another product's licence", ReadFileText(modules + "\\QORVEL Documents\\Lua License.pdf"));
         std::string log = ReadFileText(s.installerFolder + "\\QORVEL4 Uninstall.log");
         for (const char* name : {"SimConnectP3D.dll", "SimConnectP3D3.dll", "QORVEL Documents\\Lua License.pdf"}) {
             std::string base = std::string(name).substr(std::string(name).rfind('\\') + 1);
             EXPECT_NE(std::string::npos, log.find("... \"" + modules + "\\" + name + "\" is not a file this installer "
                                                   "placed (its bytes are not QORVEL4's " + base + "): left in place\r\n"))
                 << name << "\n" << log;
         }
         EXPECT_EQ(std::vector<std::string>{"QORVEL4 is no longer installed in Prepar3D v3.\r\rYour own QORVEL4 settings and "
                                            "log files are still\rin the Prepar3D v3\\Modules folder."},
                   BoxTexts(s.report));
     }},
    // 5. The root's link re-pointed while the locate dialog is up, from the protected folder to the
    // user's own copy of the simulator, which the pilot then picks under the same name: the folder
    // picked is pinned anew, so everything goes where the link now leads, nothing where it led.
    {"the simulator folder's link re-pointed while the locate dialog is up", "",
     [](DoorScene& s) {
         MakeFolder(std::string(Elsewhere) + "\\Modules");
         MakeWorkingSimulator(Elsewhere, 4);
         RootLinkedToProtected();
         s.moment = Moment::Box;
         s.steps = {"unlink", U(Sim), "link", U(Sim), U(Elsewhere)};
     },
     {PickFile(std::string(Sim) + "\\Prepar3D.exe"), OkBox(), OkBox(), NoBox}, 0,
     [](const DoorScene& s) {
         ExpectPlacedIn(Elsewhere);
         EXPECT_NE(std::string::npos,
                   ReadFileText(std::string(Elsewhere) + "\\Modules\\QORVEL4 Install.log").find("INSTALLATION FOR Prepar3D v3"));
         std::vector<std::string> boxes = BoxTexts(s.report);
         ASSERT_EQ(3u, boxes.size());
         EXPECT_EQ(NotRegistered, boxes[0]);
         EXPECT_EQ(SummaryText(4, true), boxes[1]);
     }},
    // 7. An interface DLL that any user could have written, planted and held open by a program:
    // it cannot be replaced or removed, so the pass ends on an error box and nobody is activated.
    {"a planted interface DLL held open ends the pass before anyone is activated", "",
     [](DoorScene& s) {
         MakeFolder(std::string(Sim) + "\\Modules");
         MakeWorkingSimulator(Sim, 4);
         SetRegString(HKEY_LOCAL_MACHINE, P3dKey, "SetupPath", Sim);
         RanSimulator(CurrentAppData(), 4);
         std::string dll = std::string(Sim) + "\\Modules\\SimConnectP3D3.dll";
         WriteFileText(dll, "a program a user planted");
         ASSERT_TRUE(StartUnixProgram("Z:\\bin\\chmod 666 \"" + U(dll) + "\""));
         Sleep(200);
         s.held.push_back(std::make_shared<HeldFile>(dll));
         ASSERT_TRUE(s.held.back()->held);
     },
     {OkBox()}, 6,
     [](const DoorScene& s) {
         std::string dll = std::string(Sim) + "\\Modules\\SimConnectP3D3.dll";
         EXPECT_EQ("a program a user planted", ReadFileText(dll));
         EXPECT_FALSE(FileExists(SimulatorUserFolder(CurrentAppData(), 4) + "\\DLL.XML")) << "a user was activated";
         EXPECT_EQ(std::vector<std::string>{"Problem! Cannot place SimConnectP3D3.dll into\rthe Prepar3D v3\\modules folder, "
                                            "and the file of that name there\rcould have been written by any user. The error "
                                            "reported by windows is:\r\r" + ErrorText(ERROR_SHARING_VIOLATION) +
                                            "\r\rQORVEL4 has not been activated for anyone. Please close Prepar3D v3\r(and "
                                            "any program that may use the file)\rand run this installer again."},
                   BoxTexts(s.report));
         EXPECT_NE(std::string::npos, s.log().find("... The \"" + dll + "\" left there could have been written by any user, "
                                                   "and could not be removed: error 32 "))
             << s.log();
     }},
};

TEST_F(DoorEndToEnd, ARootsLinkOrAPlantedCodeFileChangesNothingItShouldNot)
{
    for (const DoorRow& row : EdgeRows)
        RunRow(row);
}
