// Tests of the uninstall run's DLL.XML rule: the module's sections out, every other one as it stood.
#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>
#include <sstream>
#include <string>

#include "activation/dll_xml_text.h"
#include "removal/dll_xml_removal_text.h"

// Feeds DLL.XML texts to the uninstall rule and compares the result byte for byte, along with the
// counts and flags it reports. Remove and Install wrap the two rebuilding functions, copy their
// result into a std::string and release the buffer. Expected files are put together from the
// header H, sections laid out by Kept and the document end D. Single cases come first; the later
// tests chain Install and Remove to show that an uninstall undoes an install and that a further
// install gives the same file again.
static const std::string H = DllXmlHeader;
static const std::string D = DllXmlDocumentEnd;

// When no text was made, text is empty, so made is needed to tell that apart from a result. The
// counts and flags are meaningful in both cases.
struct Removed {
    bool made;  // a text was made
    std::string text;
    size_t dropped;
    size_t kept;
    bool loose;
    bool newFile;
};

static Removed Remove(const std::string& old)
{
    RebuiltText rebuilt;
    // The fields start with values that most cases do not expect, so a field the rule fails to set
    // shows up as a wrong count or flag, also when no text is made.
    DllXmlRemoval removal{99, 99, true, true};
    if (!DllXmlRemoveModule(old.data(), old.size(), &rebuilt, &removal)) {
        ADD_FAILURE() << "removal refused";
        return {};
    }
    // A null text is a regular outcome, not a failure: it says that there is no file to write.
    Removed result{rebuilt.text != nullptr, "", removal.dropped, removal.kept, removal.looseMention, removal.newFile};
    if (rebuilt.text != nullptr) {
        // The buffer carries a terminator behind its length, which the length does not count.
        EXPECT_EQ('\0', rebuilt.text[rebuilt.length]);
        result.text.assign(rebuilt.text, rebuilt.length);
    }
    // The text was copied above, because the buffer is gone after this call.
    ReleaseRebuiltText(&rebuilt);
    return result;
}

static std::string Install(const std::string& old, bool loaderVariant)
{
    RebuiltText rebuilt;
    // A refusal comes back as this text in place of a file, so it appears in the values that the
    // callers compare.
    if (!DllXmlRebuild(old.data(), old.size(), loaderVariant, &rebuilt))
        return "rebuild refused";
    std::string text(rebuilt.text, rebuilt.length);
    ReleaseRebuiltText(&rebuilt);
    return text;
}

// The layout a rebuilt file gives each section: two blanks before it and CRLF behind it. The bytes
// within the section are not touched.
static std::string Kept(const std::string& section) { return "  " + section + "\r\n"; }

// A spans several lines, so the tests also see that line breaks and indents inside a section
// survive. B stands on one line and must not be reformatted.
static const std::string A = "<Launch.Addon>\r\n    <Name>A</Name>\r\n    <Path>a\\a.dll</Path>\r\n  </Launch.Addon>";
static const std::string B = "<Launch.Addon><Name>B</Name><Path>B.dll</Path></Launch.Addon>";
static const std::string Plain = "<Launch.Addon>\r\n    <Path>Modules\\QORVEL4.dll</Path>\r\n  </Launch.Addon>";
static const std::string Lower = "<Launch.Addon><Path>modules\\QORVEL4.dll</Path></Launch.Addon>";
static const std::string Loader = "<Launch.Addon><Path>Modules\\QORVEL4_Loader.dll</Path></Launch.Addon>";
static const std::string Copilot = "<Launch.Addon><Name>FS Copilot</Name><Path>FSCopilot.dll</Path></Launch.Addon>";
static const std::string Odd =
    "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<SimBase.Document Type=\"Launch\">\n<Descr>Mine</Descr>\n  ";
// The header of a file that declares no encoding, which XML reads as UTF-8.
static const std::string U = "<?xml version=\"1.0\"?>\r\n" + H.substr(47);

TEST(DllXmlRemoval, OnlyTheModulesSectionsGoAndTheOthersStayInOrder)
{
    // In these cases a text is made exactly when something was dropped and the result is not the
    // installer's own new file. Where made is false, the expected text is empty. The header comes
    // from the installer, so what Odd holds outside its sections, such as Descr, is not carried
    // over. H.substr(47) is the header without its declaration, for files whose encoding differs
    // from H's or is not declared. A commented-out section counts as kept or dropped like a live
    // one, and an unclosed one gets its closing tag.
    struct Case {
        const char* what;
        std::string old;
        bool made;
        std::string text;
        size_t dropped, kept;
        bool loose = false, newFile = false;
    } cases[] = {
        {"foreign sections before and after", Odd + A + "\n  " + Plain + "\n" + B + "\n</SimBase.Document>\n", true,
         H + Kept(A) + Kept(B) + D, 1, 2},
        {"a loader entry", Odd + Loader + A + "</SimBase.Document>", true, H + Kept(A) + D, 1, 1},
        {"plain, loader and lower-case entries", Odd + Plain + A + Copilot + Loader + B + Lower, true,
         H + Kept(A) + Kept(Copilot) + Kept(B) + D, 3, 3},
        {"a lower-case entry before a capital one", Odd + Lower + Plain + A, true, H + Kept(A) + D, 2, 1},
        {"the copilot section stays where it stood", Odd + Copilot + Plain + A, true,
         H + Kept(Copilot) + Kept(A) + D, 1, 2},
        {"a copilot section right behind the module's goes last, where an install holds it",
         Odd + A + Plain + Copilot + B, true, H + Kept(A) + Kept(B) + Kept(Copilot) + D, 1, 3},
        {"an unclosed section before the module's", Odd + "<Launch.Addon><Name>U</Name>\r\n  " + Plain + B, true,
         H + "  <Launch.Addon><Name>U</Name>\r\n  </Launch.Addon>\r\n" + Kept(B) + D, 1, 2},
        {"a last unclosed section", Odd + Plain + "<Launch.Addon><Name>U</Name>\r\n</SimBase.Document>\r\n", true,
         H + "  <Launch.Addon><Name>U</Name>\r\n</Launch.Addon>\r\n" + D, 1, 1},
        {"the installer's own new file", H + DllXmlPlainEntry + D, false, "", 1, 0, false, true},
        {"the installer's own new file with the loader", H + DllXmlLoaderEntry + D, false, "", 1, 0, false, true},
        {"only the module's entry, but not as the installer writes a new file", H + Kept(Plain) + D, true, H + D, 1, 0},
        {"only module entries and the pilot's comments", Odd + "<!-- mine -->" + Plain + Loader, true, H + D, 2, 0},
        {"an entry the rules see only with blanks in its tags", Odd + Plain + "<Launch.Addon ><Name>S</Name></Launch.Addon >",
         true, H + Kept("<Launch.Addon ><Name>S</Name></Launch.Addon >") + D, 1, 1},
        {"a commented-out add-on stays in its comment", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + Plain + "<!-- " + A + " -->",
         true, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n" + H.substr(47) + Kept("<!-- " + A + " -->") + D, 1, 1},
        {"a commented-out module entry goes", Odd + "<!-- " + Plain + " -->" + B, true, H + Kept(B) + D, 1, 1},
        {"no module entry", Odd + A + B, false, "", 0, 2},
        {"a mention in a comment that holds no section", Odd + "<!-- Modules\\QORVEL4.dll -->" + A, false, "", 0, 1},
        {"a mention outside every section and comment", Odd + "<Path>Modules\\QORVEL4.dll</Path>" + A, false, "", 0, 1,
         true},
        {"no section at all", "", false, "", 0, 0},
        {"empty entries stay as they stood, one with a Path attribute too; the module's goes",
         Odd + "<Launch.Addon />" + A + "<Launch.Addon Path=\"Modules\\QORVEL4.dll\"/>" + Plain +
             "<Launch.Addon Name=\"e\"/></SimBase.Document>",
         true,
         H + Kept("<Launch.Addon />") + Kept(A) + Kept("<Launch.Addon Path=\"Modules\\QORVEL4.dll\"/>") +
             Kept("<Launch.Addon Name=\"e\"/>") + D,
         1, 4},
        {"every spelling of the module's Path goes; add-ons whose Path or Name only start like it stay",
         Odd + "<Launch.Addon><Path>Modules\\QORVEL4Extras.dll</Path></Launch.Addon>" +
             "<Launch.Addon><Path>MODULES\\qorvel4.dll</Path></Launch.Addon>" +
             "<Launch.Addon><Path>Modules\\QORVEL4 Helper\\helper.dll</Path></Launch.Addon>" +
             "<Launch.Addon><Path> Modules/QORVEL4.dll </Path></Launch.Addon>" +
             "<Launch.Addon><Name>Modules\\QORVEL4.dll</Name><Path>n.dll</Path></Launch.Addon>" +
             "<Launch.Addon><Path>Modules&#92;QORVEL4.dll</Path></Launch.Addon>" +
             "<Launch.Addon><Path><![CDATA[C:\\FSX\\Modules\\QORVEL4_Loader.dll]]></Path></Launch.Addon></SimBase.Document>",
         true,
         H + Kept("<Launch.Addon><Path>Modules\\QORVEL4Extras.dll</Path></Launch.Addon>") +
             Kept("<Launch.Addon><Path>Modules\\QORVEL4 Helper\\helper.dll</Path></Launch.Addon>") +
             Kept("<Launch.Addon><Name>Modules\\QORVEL4.dll</Name><Path>n.dll</Path></Launch.Addon>") + D,
         4, 3},
        {"tag text in a comment inside an entry is part of the entry",
         Odd + "<Launch.Addon><Name>C</Name><!-- old close: </Launch.Addon> --></Launch.Addon>" + Plain + "</SimBase.Document>",
         true, H + Kept("<Launch.Addon><Name>C</Name><!-- old close: </Launch.Addon> --></Launch.Addon>") + D, 1, 1},
        {"a comment opening in CDATA or an instruction opens no comment",
         Odd + A + "<Descr><![CDATA[ <!-- ]]></Descr><?pi <!-- ?>" + Plain + B + "</SimBase.Document>", true,
         H + Kept(A) + Kept(B) + D, 1, 2},
        {"a comment with the module's entry and another keeps the other",
         Odd + "<!-- " + Plain + "\r\n  " + A + " -->" + B + "</SimBase.Document>", true,
         H + Kept("<!-- \r\n  " + A + " -->") + Kept(B) + D, 1, 2},
        {"a byte-order mark and no declaration: the mark stays and no encoding is declared",
         "\xEF\xBB\xBF<SimBase.Document>" + Plain + "<Launch.Addon><Name>Caf\xC3\xA9</Name></Launch.Addon></SimBase.Document>",
         true, "\xEF\xBB\xBF" + U + Kept("<Launch.Addon><Name>Caf\xC3\xA9</Name></Launch.Addon>") + D, 1, 1},
        {"no declaration at all", "<SimBase.Document>" + A + Plain + "</SimBase.Document>", true, U + Kept(A) + D, 1, 1},
        {"tags in another case are no sections, and their Path names the module where no entry is",
         Odd + "<launch.addon><Path>Modules\\QORVEL4.dll</Path></launch.addon>" + A, false, "", 0, 1, true},
        {"a mention outside every Path names nothing", Odd + "<launch.addon>Modules\\QORVEL4.dll</launch.addon>" + A, false,
         "", 0, 1},
    };
    for (const Case& c : cases) {
        // Names the case in each failure below, since the texts alone are hard to tell apart.
        SCOPED_TRACE(c.what);
        Removed r = Remove(c.old);
        EXPECT_EQ(c.made, r.made);
        EXPECT_EQ(c.text, r.text);
        EXPECT_EQ(c.dropped, r.dropped);
        EXPECT_EQ(c.kept, r.kept);
        EXPECT_EQ(c.loose, r.loose);
        EXPECT_EQ(c.newFile, r.newFile);
    }
}

// The text in UTF-16 (little-endian), as some editors save it.
static std::string Wide(const std::string& text)
{
    // Putting a zero byte behind each character gives correct UTF-16 for ASCII only, which is what
    // the cases use. No byte-order mark is added; the case that needs one puts FF FE in front
    // itself.
    std::string wide;
    for (char c : text) {
        wide += c;
        wide += '\0';
    }
    return wide;
}

TEST(DllXmlRemoval, ATextWithNulBytesNamesTheModuleInEitherWidth)
{
    // A zero byte does not prove UTF-16: the third text is single-byte with one stray zero, and
    // its Path must still be found. Its length of 2 is passed explicitly because the constructor
    // would otherwise stop at that zero. The false cases show that the whole file name has to
    // match and that a Name does not count.
    struct Case {
        std::string text;
        bool names;
    } cases[] = {
        {Wide("<Launch.Addon><Path>Modules\\QORVEL4.dll</Path></Launch.Addon>"), true},
        {"\xFF\xFE" + Wide("<Launch.Addon><Path>modules\\qorvel4_loader.dll</Path>"), true},
        {std::string("x\0", 2) + "<Path>Modules\\QORVEL4.dll</Path>", true},  // a Path outside every entry
        {Wide("<Launch.Addon><Path>Modules\\QORVEL4Extras.dll</Path></Launch.Addon>"), false},
        {Wide("<Launch.Addon><Name>Modules\\QORVEL4.dll</Name><Path>a.dll</Path></Launch.Addon>"), false},
        {Wide("<Path>a.dll</Path>"), false},
    };
    // The reference is not const, so that &c.text[0] points to writable characters.
    for (Case& c : cases)
        EXPECT_EQ(c.names, NulTextNamesModule(&c.text[0], c.text.size())) << c.text;
}

TEST(DllXmlRemoval, AFileInTheEditorsFormComesBackByteForByteAfterAnInstall)
{
    // These files already have the layout a rebuild writes. Any other layout would be normalised
    // by the install, and the removal could not bring the old bytes back.
    const std::string files[] = {
        H + Kept(A) + D,
        H + Kept(A) + Kept(B) + D,
        H + Kept(B) + Kept(A) + Kept(Copilot) + D,  // the editor writes the copilot section last
        // With two, the one that stands last is the one held, and comes back there.
        H + Kept(Copilot) + Kept(A) + Kept("<Launch.Addon><Path>x\\FSCopilot.dll</Path></Launch.Addon>") + D,
    };
    for (const std::string& before : files) {
        for (bool loaderVariant : {false, true}) {
            std::string installed = Install(before, loaderVariant);
            // An install that changed nothing would let the comparison below pass without testing
            // the removal.
            ASSERT_NE(before, installed);
            Removed r = Remove(installed);
            EXPECT_EQ(before, r.text) << "installed as:\n" << installed;
            // One install adds one entry, plain or loader, so one must go. A higher count would
            // mean that an add-on was taken for the module.
            EXPECT_EQ(1u, r.dropped);
        }
    }
}

TEST(DllXmlRemoval, EverySampleLosesTheModuleAndInstallsAgainToTheSameFile)
{
    // The build supplies the samples folder as a macro, so the test does not depend on the
    // directory it is started from.
    std::string folder = std::string(QORVEL_SAMPLES_DIR) + "/dllxml";
    DIR* dir = opendir(folder.c_str());
    // The loop must not run on a null directory, so a folder that cannot be opened ends the test
    // here.
    ASSERT_NE(nullptr, dir) << folder;
    int files = 0;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        // The length is checked first because size() - 4 is unsigned and would wrap round for a
        // shorter name. This also skips the entries "." and "..".
        if (name.size() < 4 || name.compare(name.size() - 4, 4, ".xml") != 0)
            continue;
        SCOPED_TRACE(name);
        files++;
        // Binary mode keeps CR LF pairs and other bytes as they are in the file; the rules work on
        // exact bytes.
        std::ifstream in(folder + "/" + name, std::ios::binary);
        std::stringstream data;
        data << in.rdbuf();
        // The sample is installed first, which brings it into the installer's layout. The check at
        // the end therefore compares two installed texts, not the sample with its hand-made
        // spacing.
        std::string installed = Install(data.str(), false);
        Removed r = Remove(installed);
        // Removal may yield no text only if no other section is left. With sections kept and no
        // text, the module's entry would have stayed in the file.
        ASSERT_TRUE(r.made || r.kept == 0);
        // With no text made, the next install starts from empty input, as if there were no
        // DLL.XML.
        std::string uninstalled = r.made ? r.text : "";
        // This looks at the whole text and not only at Path elements, so a mention left in a
        // comment or a Name fails too. The search is case-sensitive.
        EXPECT_EQ(std::string::npos, uninstalled.find("QORVEL4")) << uninstalled;
        EXPECT_EQ(installed, Install(uninstalled, false)) << "an uninstall then install differs from the install";
    }
    closedir(dir);
    // Without this, a folder that holds no samples would pass with nothing tested.
    EXPECT_GT(files, 0);
}
