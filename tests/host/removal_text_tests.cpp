// Tests of the uninstall run's DLL.XML rule: the module's sections out, every other one as it stood.
#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>
#include <sstream>
#include <string>

#include "activation/dll_xml_text.h"
#include "removal/dll_xml_removal_text.h"

static const std::string H = DllXmlHeader;
static const std::string D = DllXmlDocumentEnd;

struct Removed {
    bool made;  // a text was made
    std::string text;
    size_t dropped;
    size_t kept;
};

static Removed Remove(const std::string& old)
{
    RebuiltText rebuilt;
    DllXmlRemoval removal{99, 99};
    if (!DllXmlRemoveModule(old.data(), old.size(), &rebuilt, &removal)) {
        ADD_FAILURE() << "removal refused";
        return {};
    }
    Removed result{rebuilt.text != nullptr, "", removal.dropped, removal.kept};
    if (rebuilt.text != nullptr) {
        EXPECT_EQ('\0', rebuilt.text[rebuilt.length]);
        result.text.assign(rebuilt.text, rebuilt.length);
    }
    ReleaseRebuiltText(&rebuilt);
    return result;
}

static std::string Install(const std::string& old, bool loaderVariant)
{
    RebuiltText rebuilt;
    if (!DllXmlRebuild(old.data(), old.size(), loaderVariant, &rebuilt))
        return "rebuild refused";
    std::string text(rebuilt.text, rebuilt.length);
    ReleaseRebuiltText(&rebuilt);
    return text;
}

static std::string Kept(const std::string& section) { return "  " + section + "\r\n"; }

static const std::string A = "<Launch.Addon>\r\n    <Name>A</Name>\r\n    <Path>a\\a.dll</Path>\r\n  </Launch.Addon>";
static const std::string B = "<Launch.Addon><Name>B</Name><Path>B.dll</Path></Launch.Addon>";
static const std::string Plain = "<Launch.Addon>\r\n    <Path>Modules\\QORVEL4.dll</Path>\r\n  </Launch.Addon>";
static const std::string Lower = "<Launch.Addon><Path>modules\\QORVEL4.dll</Path></Launch.Addon>";
static const std::string Loader = "<Launch.Addon><Path>Modules\\QORVEL4_Loader.dll</Path></Launch.Addon>";
static const std::string Copilot = "<Launch.Addon><Name>FS Copilot</Name><Path>FSCopilot.dll</Path></Launch.Addon>";
static const std::string Odd = "<?xml version=\"1.0\"?>\n<SimBase.Document Type=\"Launch\">\n<Descr>Mine</Descr>\n  ";

TEST(DllXmlRemoval, OnlyTheModulesSectionsGoAndTheOthersStayInOrder)
{
    struct Case {
        const char* what;
        std::string old;
        bool made;
        std::string text;
        size_t dropped, kept;
    } cases[] = {
        {"foreign sections before and after", Odd + A + "\n  " + Plain + "\n" + B + "\n</SimBase.Document>\n", true,
         H + Kept(A) + Kept(B) + D, 1, 2},
        {"a loader entry", Odd + Loader + A + "</SimBase.Document>", true, H + Kept(A) + D, 1, 1},
        {"plain, loader and lower-case entries", Odd + Plain + A + Copilot + Loader + B + Lower, true,
         H + Kept(A) + Kept(Copilot) + Kept(B) + D, 3, 3},
        // The rebuild's module test looks for the lower-case spelling only where no capital one follows.
        {"a lower-case entry before a capital one", Odd + Lower + Plain + A, true, H + Kept(Lower) + Kept(A) + D, 1, 2},
        {"the copilot section stays where it stood", Odd + Copilot + Plain + A, true,
         H + Kept(Copilot) + Kept(A) + D, 1, 2},
        {"an unclosed section before the module's", Odd + "<Launch.Addon><Name>U</Name>\r\n  " + Plain + B, true,
         H + "  <Launch.Addon><Name>U</Name>\r\n  </Launch.Addon>\r\n" + Kept(B) + D, 1, 2},
        {"a last unclosed section", Odd + Plain + "<Launch.Addon><Name>U</Name>\r\n</SimBase.Document>\r\n", true,
         H + "  <Launch.Addon><Name>U</Name>\r\n</Launch.Addon>\r\n" + D, 1, 1},
        {"only the module's entry", H + Kept(Plain) + D, false, "", 1, 0},
        {"only module entries, both kinds", Odd + Plain + Loader, false, "", 2, 0},
        {"no module entry", Odd + A + B, false, "", 0, 2},
        {"a mention outside every section", Odd + "<!-- Modules\\QORVEL4.dll -->" + A, false, "", 0, 1},
        {"no section at all", "", false, "", 0, 0},
        {"tags in another case are no sections", Odd + "<launch.addon>Modules\\QORVEL4.dll</launch.addon>" + A, false,
         "", 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Removed r = Remove(c.old);
        EXPECT_EQ(c.made, r.made);
        EXPECT_EQ(c.text, r.text);
        EXPECT_EQ(c.dropped, r.dropped);
        EXPECT_EQ(c.kept, r.kept);
    }
}

TEST(DllXmlRemoval, AFileInTheEditorsFormComesBackByteForByteAfterAnInstall)
{
    const std::string files[] = {
        H + Kept(A) + D,
        H + Kept(A) + Kept(B) + D,
        H + Kept(B) + Kept(A) + Kept(Copilot) + D,  // the editor writes the copilot section last
    };
    for (const std::string& before : files) {
        for (bool loaderVariant : {false, true}) {
            std::string installed = Install(before, loaderVariant);
            ASSERT_NE(before, installed);
            Removed r = Remove(installed);
            EXPECT_EQ(before, r.text) << "installed as:\n" << installed;
            EXPECT_EQ(1u, r.dropped);
        }
    }
}

TEST(DllXmlRemoval, EverySampleLosesTheModuleAndInstallsAgainToTheSameFile)
{
    std::string folder = std::string(QORVEL_SAMPLES_DIR) + "/dllxml";
    DIR* dir = opendir(folder.c_str());
    ASSERT_NE(nullptr, dir) << folder;
    int files = 0;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name.size() < 4 || name.compare(name.size() - 4, 4, ".xml") != 0)
            continue;
        SCOPED_TRACE(name);
        files++;
        std::ifstream in(folder + "/" + name, std::ios::binary);
        std::stringstream data;
        data << in.rdbuf();
        std::string installed = Install(data.str(), false);
        Removed r = Remove(installed);
        ASSERT_TRUE(r.made || r.kept == 0);
        std::string uninstalled = r.made ? r.text : "";
        EXPECT_EQ(std::string::npos, uninstalled.find("QORVEL4")) << uninstalled;
        EXPECT_EQ(installed, Install(uninstalled, false)) << "an uninstall then install differs from the install";
    }
    closedir(dir);
    EXPECT_GT(files, 0);
}
