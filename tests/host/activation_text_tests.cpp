// Tests of the activation text rules: the DLL.XML rebuild, the SimConnect.XML block, profile paths.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "activation/dll_xml_text.h"
#include "activation/profile_path.h"
#include "activation/simconnect_xml_text.h"
#include "os/text.h"
#include "tests/host/dll_xml_reading.h"

// Holds the activation text rules to written-out results, to an XML parser and to sample files.
// Rebuild turns an old DLL.XML into a new one, which is compared with a text pieced together from
// the fixed pieces below and from Kept sections. For generated texts CheckAgainstXml lets the
// parser's reading stand in for a written-out result. WithBlock plays the part of Rebuild for
// SimConnect.XML, and the profile path tests are tables of paths and answers. Rebuilt texts are
// often fed in a second time, because a repeated run has to leave them as they are.
static const std::string H = DllXmlHeader;
static const std::string E = DllXmlPlainEntry;
static const std::string L = DllXmlLoaderEntry;
static const std::string D = DllXmlDocumentEnd;

static int Count(const std::string& text, const std::string& what);

// Gives the new text as a string of its own. A refused rebuild is recorded as a failure and gives
// an empty text, so the caller's comparison fails as well instead of reading a result that was
// never filled in.
static std::string Rebuild(const std::string& old, bool loaderVariant = false)
{
    RebuiltText rebuilt;
    if (!DllXmlRebuild(old.data(), old.size(), loaderVariant, &rebuilt)) {
        ADD_FAILURE() << "rebuild refused";
        return "";
    }
    // The length does not count the terminator, so the byte at that index has to be the NUL.
    EXPECT_EQ('\0', rebuilt.text[rebuilt.length]);
    // The text is copied out before the release, because rebuilt.text may not be used after it.
    std::string text(rebuilt.text, rebuilt.length);
    ReleaseRebuiltText(&rebuilt);
    return text;
}

// How a kept section comes out: two spaces, its text, a closing tag if it had none, CR LF.
static std::string Kept(const std::string& section, bool unclosed = false)
{
    // The added closing tag goes right behind the section's last byte, so blank space at the end
    // of an unclosed section stays inside it, in front of the new tag.
    return "  " + section + (unclosed ? "</Launch.Addon>" : "") + "\r\n";
}

// The fixed header as a file that declares no encoding gets it (XML reads such a file as UTF-8).
static const std::string U = "<?xml version=\"1.0\"?>\r\n" + H.substr(47);

// The head of an old file that declares Windows-1252. It leaves the document element open, so that
// each case decides what follows and whether a document end comes at all.
static const std::string Start =
    "<?xml version=\"1.0\" encoding=\"Windows-1252\"?>\r\n\r\n<SimBase.Document Type=\"Launch\" version=\"1,0\">\r\n"
    "  <Descr>Launch</Descr>\r\n  <Filename>dll.xml</Filename>\r\n";
// Has line breaks and indentation inside, which must come out unchanged; only the blank space
// around a section is replaced by that of Kept.
static const std::string A = "<Launch.Addon>\r\n    <Name>A</Name>\r\n    <Path>a\\a.dll</Path>\r\n  </Launch.Addon>";
// The same kind of entry on a single line, so that a test can tell the order and the bytes of two
// kept sections apart.
static const std::string B = "<Launch.Addon><Name>B</Name><Path>B.dll</Path></Launch.Addon>";
// An entry a former run could have left. It has no Name and differs from the entry written today,
// so finding it must rest on its Path, and its bytes must not show up in the output.
static const std::string OldPlain = "<Launch.Addon>\r\n    <Path>Modules\\QORVEL4.dll</Path>\r\n  </Launch.Addon>";
// The loader counterpart: an old entry of either variant has to go, whichever variant is being
// written.
static const std::string OldLoader = "<Launch.Addon><Path>Modules\\QORVEL4_Loader.dll</Path></Launch.Addon>";
// A section with this Path is held back while the others are copied, and written behind the
// module's entry.
static const std::string Copilot = "<Launch.Addon><Name>FS Copilot</Name><Path>FSCopilot.dll</Path></Launch.Addon>";
// Has a folder in front of the file name, since the match is on the last part of the Path. With
// Copilot it makes texts with two candidates, of which just one is held.
static const std::string Copilot2 = "<Launch.Addon><Name>FSC 2</Name><Path>x\\FSCopilot.dll</Path></Launch.Addon>";

TEST(DllXmlText, FixedPiecesHaveTheirLengthsAndANewFileIs401Or408Bytes)
{
    // The lengths are pinned as numbers so that a changed byte in a fixed piece is noticed: 232 +
    // 148 + 21 = 401 for the plain variant and 232 + 155 + 21 = 408 for the loader one. The two
    // entries differ by the 7 letters of _Loader.
    EXPECT_EQ(232u, H.size());
    EXPECT_EQ(148u, E.size());
    EXPECT_EQ(155u, L.size());
    EXPECT_EQ(21u, D.size());
    EXPECT_EQ(401u, (H + E + D).size());
    EXPECT_EQ(408u, (H + L + D).size());
    // A text without sections rebuilds to exactly what a new file holds.
    EXPECT_EQ(H + E + D, Rebuild(Start + "</SimBase.Document>\r\n"));
    // Here the old text has neither a section nor a document end, and its stray x is dropped with
    // the rest of the old head.
    EXPECT_EQ(H + L + D, Rebuild(Start + "x", true));
}

// Each row gives an old text and the complete new one. The new text is built in a fixed order:
// header, kept sections in their old order, the module's fresh entry, the held FS Copilot section
// if there is one, document end.
TEST(DllXmlText, RebuildCases)
{
    // In the first row the old text holds A, an old module entry and B. The module entry is
    // dropped, A and B are kept in order, and the fresh entry follows them, which gives H,
    // Kept(A), Kept(B), E, D.
    struct Case {
        const char* name;
        std::string old;
        // Chooses which entry is written, L when true and E when false. It has no say in which old
        // entries are dropped.
        bool loader;
        std::string expected;
    } cases[] = {
        {"sections A, old entry, B", Start + "  " + A + "\r\n  " + OldPlain + "\r\n  " + B + "\r\n</SimBase.Document>\r\n",
         false, H + Kept(A) + Kept(B) + E + D},
        {"the loader variant writes the loader entry", Start + A + OldPlain, true, H + Kept(A) + L + D},
        {"FS Copilot before A comes out after the module entry", Start + Copilot + "\n" + A + "\n</SimBase.Document>", false,
         H + Kept(A) + E + Kept(Copilot) + D},
        {"a second FS Copilot section stays where it stood, and the next run holds the same one",
         Start + Copilot + A + Copilot2 + B, false, H + Kept(A) + Kept(Copilot2) + Kept(B) + E + Kept(Copilot) + D},
        {"the FS Copilot section right behind the module's entry is the one held",
         Start + Copilot + A + OldPlain + Copilot2 + B, false, H + Kept(Copilot) + Kept(A) + Kept(B) + E + Kept(Copilot2) + D},
        {"FS Copilot is known by its Path's last part, in any case; a mention elsewhere is none",
         Start + "<Launch.Addon><Name>FSCopilot.dll</Name><Path>x.dll</Path></Launch.Addon>" + A +
             "<Launch.Addon><Path>C:/FSC/fscopilot.DLL</Path></Launch.Addon>" + B,
         false,
         H + Kept("<Launch.Addon><Name>FSCopilot.dll</Name><Path>x.dll</Path></Launch.Addon>") + Kept(A) + Kept(B) + E +
             Kept("<Launch.Addon><Path>C:/FSC/fscopilot.DLL</Path></Launch.Addon>") + D},
        {"other add-ons whose Path only starts like the module's, or whose Name names it, are kept byte for byte",
         Start + "<Launch.Addon><Name>X</Name><Path>Modules\\QORVEL4Extras.dll</Path></Launch.Addon>" + OldPlain +
             "<Launch.Addon><Path>Modules\\QORVEL4 Helper\\helper.dll</Path></Launch.Addon>" +
             "<Launch.Addon><Name>Modules\\QORVEL4.dll viewer</Name><Path>v.dll</Path></Launch.Addon>" +
             "<Launch.Addon><Path>MODULES\\qorvel4.dll</Path></Launch.Addon></SimBase.Document>",
         false,
         H + Kept("<Launch.Addon><Name>X</Name><Path>Modules\\QORVEL4Extras.dll</Path></Launch.Addon>") +
             Kept("<Launch.Addon><Path>Modules\\QORVEL4 Helper\\helper.dll</Path></Launch.Addon>") +
             Kept("<Launch.Addon><Name>Modules\\QORVEL4.dll viewer</Name><Path>v.dll</Path></Launch.Addon>") + E + D},
        {"plain and loader entries are both dropped", Start + OldLoader + A + OldPlain + B, false,
         H + Kept(A) + Kept(B) + E + D},
        {"a section that mentions the module and FS Copilot is the module's own",
         Start + "<Launch.Addon><Path>Modules\\QORVEL4.dll</Path>FSCopilot.dll</Launch.Addon>" + A, false,
         H + Kept(A) + E + D},
        {"an unclosed section ends at the next opening tag, blank space included",
         Start + "<Launch.Addon>\r\n  <Name>U</Name>\r\n  " + B, false,
         H + Kept("<Launch.Addon>\r\n  <Name>U</Name>\r\n  ", true) + Kept(B) + E + D},
        {"a last unclosed section ends at the document end",
         Start + A + "\r\n<Launch.Addon><Name>Z</Name>\r\n</SimBase.Document>\r\n<!-- after -->", false,
         H + Kept(A) + Kept("<Launch.Addon><Name>Z</Name>\r\n", true) + E + D},
        {"a last unclosed section without a document end ends with the text", Start + "<Launch.Addon><Name>Z</Name>\r\n",
         false, H + Kept("<Launch.Addon><Name>Z</Name>\r\n", true) + E + D},
        {"an unclosed FS Copilot section is held and closed", Start + "<Launch.Addon><Path>FSCopilot.dll</Path> " + A,
         false, H + Kept(A) + E + Kept("<Launch.Addon><Path>FSCopilot.dll</Path> ", true) + D},
        {"a mention outside every section drops nothing and goes with the comment",
         Start + "<!-- was Modules\\QORVEL4.dll -->\r\n" + A + "\r\n</SimBase.Document>", false, H + Kept(A) + E + D},
        {"tags in another letter case are not sections",
         Start + "<launch.addon><Name>lower</Name></launch.addon>\r\n<LAUNCH.ADDON>x</LAUNCH.ADDON>" + B, false,
         H + Kept(B) + E + D},
        {"the lower-case folder counts when the usual spelling is absent",
         Start + A + "<Launch.Addon><Path>modules\\QORVEL4.dll</Path></Launch.Addon>" + B, false,
         H + Kept(A) + Kept(B) + E + D},
        {"a lower-case old entry before an upper-case one: the module is listed once",
         Start + "<Launch.Addon><Path>modules\\QORVEL4.dll</Path></Launch.Addon>" + A + OldPlain, false, H + Kept(A) + E + D},
        {"an FS Copilot section that names only the lower-case folder is the module's own",
         Start + "<Launch.Addon><Path>modules\\QORVEL4.dll</Path>FSCopilot.dll</Launch.Addon>" + B + OldPlain, false,
         H + Kept(B) + E + D},
        {"commented-out add-ons before, between and after sections stay inside their comments",
         Start + "<!-- " + Copilot2 + " -->\r\n  " + A + "\r\n  <!--\r\n  " + B + "\r\n  -->\r\n" + OldPlain +
             "<!--" + Copilot + "-->\r\n</SimBase.Document>\r\n",
         false,
         H + Kept("<!-- " + Copilot2 + " -->") + Kept(A) + Kept("<!--\r\n  " + B + "\r\n  -->") +
             Kept("<!--" + Copilot + "-->") + E + D},
        {"a comment that never ends is no comment: the entry behind its opening is read",
         Start + A + "<!-- " + B + "\r\n</SimBase.Document>\r\n", false, H + Kept(A) + Kept(B) + E + D},
        {"a comment ended the way HTML ends one, then an entry after the document end",
         Start + A + "<!-- new ones here --!>\r\n</SimBase.Document>\r\n" + B, false, H + Kept(A) + Kept(B) + E + D},
        {"a commented-out old module entry goes like a module entry",
         Start + A + "<!-- " + OldLoader + " -->" + B, false, H + Kept(A) + Kept(B) + E + D},
        {"a comment holding two sections is carried whole, once",
         Start + "<!-- " + A + "\r\n" + B + " -->" + Copilot, false,
         H + Kept("<!-- " + A + "\r\n" + B + " -->") + E + Kept(Copilot) + D},
        {"a comment holding no section goes, and the search goes on after it",
         Start + "<!-- <Launch.AddonList> --> " + A + "<!-- note -->" + B, false, H + Kept(A) + Kept(B) + E + D},
        {"a comment inside a section is part of it", Start + "<Launch.Addon><!-- was i.dll --><Name>I</Name></Launch.Addon>",
         false, H + Kept("<Launch.Addon><!-- was i.dll --><Name>I</Name></Launch.Addon>") + E + D},
        {"opening tags with a blank, a line break or an attribute, closing tags with blanks",
         Start + "<Launch.Addon ><Name>S</Name></Launch.Addon >" + "<Launch.Addon\r\n  Kind=\"x\">" + OldPlain.substr(14) +
             "<Launch.Addon id=\"7\"><Name>T</Name></Launch.Addon\r\n>",
         false,
         H + Kept("<Launch.Addon ><Name>S</Name></Launch.Addon >") + Kept("<Launch.Addon id=\"7\"><Name>T</Name></Launch.Addon\r\n>") +
             E + D},
        {"a longer tag name or a tag cut off at the end is no section",
         Start + "<Launch.AddonX><Name>X</Name></Launch.AddonX>" + A + "<Launch.Addon", false, H + Kept(A) + E + D},
        {"UTF-8 declared: the declaration is kept and a non-ASCII name with it",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SimBase.Document>\n<Launch.Addon><Name>Fl\xC3\xBCgel</Name></Launch.Addon>",
         false,
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n" + H.substr(47) +
             Kept("<Launch.Addon><Name>Fl\xC3\xBCgel</Name></Launch.Addon>") + E + D},
        {"UTF-8 behind a byte-order mark, spelled in single quotes and small letters",
         "\xEF\xBB\xBF<?xml version='1.0'  encoding = 'utf-8' standalone='yes' ?>\n" + B, false,
         "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n" + H.substr(47) + Kept(B) + E + D},
        {"Windows-1252 declared in any case gets the fixed header",
         "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\r\n" + B, false, H + Kept(B) + E + D},
        {"no declaration means UTF-8: the header declares no encoding, and the bytes stay",
         "<SimBase.Document>" + B + "<Launch.Addon><Name>Caf\xC3\xA9</Name></Launch.Addon></SimBase.Document>", false,
         U + Kept(B) + Kept("<Launch.Addon><Name>Caf\xC3\xA9</Name></Launch.Addon>") + E + D},
        {"a byte-order mark without a declaration stays, without an encoding",
         "\xEF\xBB\xBF<SimBase.Document>" + B + "</SimBase.Document>", false, "\xEF\xBB\xBF" + U + Kept(B) + E + D},
        {"a declaration without its encoding", "<?xml version=\"1.0\"?>" + B, false, U + Kept(B) + E + D},
        {"a declaration that is not the first thing is none", "<SimBase.Document>" + B + "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
         false, U + Kept(B) + E + D},
        {"another Descr and root gets the fixed header",
         "<?xml version=\"1.0\" encoding=\"Windows-1252\"?>\n<SimBase.Document Type=\"SimConnect\">\n"
         "<Descr>Other</Descr><Launch.ManualLoad>True</Launch.ManualLoad>\n" +
             B + "\n</SimBase.Document>\n",
         false, H + Kept(B) + E + D},
        {"a section after the document end is carried into the document",
         Start + A + "</SimBase.Document>\n" + B, false, H + Kept(A) + Kept(B) + E + D},
        {"empty entries are kept as they stand, one with a Path attribute too: the simulator reads no module there",
         Start + "<Launch.Addon />\r\n<Launch.Addon Name=\"e\"/>" + A + "<Launch.Addon Path=\"Modules\\QORVEL4.dll\"/></SimBase.Document>",
         false,
         H + Kept("<Launch.Addon />") + Kept("<Launch.Addon Name=\"e\"/>") + Kept(A) +
             Kept("<Launch.Addon Path=\"Modules\\QORVEL4.dll\"/>") + E + D},
        {"a comment inside an entry is part of it, whatever tags it holds",
         Start + "<Launch.Addon><Name>C</Name><!-- old close: </Launch.Addon> --></Launch.Addon>" + OldPlain + "</SimBase.Document>",
         false, H + Kept("<Launch.Addon><Name>C</Name><!-- old close: </Launch.Addon> --></Launch.Addon>") + E + D},
        {"an opening tag in a comment of an FS Copilot entry: it is held whole, and the module stays on",
         Start + "<Launch.Addon><!-- <Launch.Addon> --><Path>FSCopilot.dll</Path></Launch.Addon>" + A + "</SimBase.Document>",
         false, H + Kept(A) + E + Kept("<Launch.Addon><!-- <Launch.Addon> --><Path>FSCopilot.dll</Path></Launch.Addon>") + D},
        {"a comment opening in CDATA or in an instruction opens no comment",
         Start + A + "<Descr><![CDATA[ <!-- ]]></Descr><?note <!-- ?>" + OldLoader + B + "</SimBase.Document>", false,
         H + Kept(A) + Kept(B) + E + D},
        {"a comment that holds the module's entry and others keeps the others",
         Start + "<!-- off:\r\n  " + A + "\r\n  " + OldPlain + "\r\n  " + B + "\r\n-->" + "</SimBase.Document>", false,
         H + Kept("<!-- off:\r\n  " + A + "\r\n  \r\n  " + B + "\r\n-->") + E + D},
        {"hyphens that would meet where the module's entry stood are kept apart",
         Start + "<!--" + A + "-" + OldPlain + "-->" + "</SimBase.Document>", false, H + Kept("<!--" + A + "- -->") + E + D},
        {"in one tree only children of the document element are entries",
         Start + "<Group>" + A + "</Group>" + B + "</SimBase.Document>", false, H + Kept(B) + E + D},
        {"an entry inside an entry is part of it when the text is one tree",
         Start + "<Launch.Addon><Name>O</Name>" + B + "</Launch.Addon></SimBase.Document>", false,
         H + Kept("<Launch.Addon><Name>O</Name>" + B + "</Launch.Addon>") + E + D},
        {"an entry without its opening tag is not a section",
         Start + A + "\n<Name>orphan</Name></Launch.Addon>\n" + B, false, H + Kept(A) + Kept(B) + E + D},
    };
    // The expected text serves twice, as the result of the old text and as an input of its own.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, Rebuild(c.old, c.loader));
        // This is also what fixes the choice between two FS Copilot sections. An output of A,
        // Copilot2, B, module entry, Copilot has Copilot2 first, but the one right behind the
        // module's entry is held, so both stay where they are. Taking the first one on each run
        // would swap them every time.
        EXPECT_EQ(c.expected, Rebuild(c.expected, c.loader)) << "a second run must change nothing";
    }
}

// The module's entry is the one whose Path names it, in any spelling the simulator reads as that
// file; other add-ons whose Name, CommandLine or Path only start like it are not.
TEST(DllXmlText, TheModulesEntryIsTheOneWhosePathNamesIt)
{
    // The rows fall into two groups. Those with a Path shown are spellings that come down to the
    // module's file once entities, CDATA, comments, slashes, letter case and outer blanks are
    // dealt with. The others are near misses that have to survive.
    struct Case {
        std::string entry;
        // It is the Path after decoding, not as written: Modules&#92;QORVEL4.dll is shown with a
        // plain backslash, while letter case and forward slashes stay as the entry has them.
        const char* shown;  // the Path the log names; null: not the module's
        // Tells which of the two file names the found Path ends in. It stays false when nothing
        // was found.
        bool loader;
    } cases[] = {
        {"<Launch.Addon><Path>Modules\\QORVEL4.dll</Path></Launch.Addon>", "Modules\\QORVEL4.dll", false},
        {"<Launch.Addon><Path>MODULES\\QORVEL4.DLL</Path></Launch.Addon>", "MODULES\\QORVEL4.DLL", false},
        {"<Launch.Addon><Path>Modules\\qorvel4.dll</Path></Launch.Addon>", "Modules\\qorvel4.dll", false},
        {"<Launch.Addon><Path>Modules/QORVEL4.dll</Path></Launch.Addon>", "Modules/QORVEL4.dll", false},
        {"<Launch.Addon><Path>Modules&#92;QORVEL4.dll</Path></Launch.Addon>", "Modules\\QORVEL4.dll", false},
        {"<Launch.Addon><Path>Modules&#x5c;QORVEL4&#46;dll</Path></Launch.Addon>", "Modules\\QORVEL4.dll", false},
        {"<Launch.Addon><Path><![CDATA[Modules\\QORVEL4.dll]]></Path></Launch.Addon>", "Modules\\QORVEL4.dll", false},
        {"<Launch.Addon><Path>Modules<!-- x -->\\QORVEL4.dll</Path></Launch.Addon>", "Modules\\QORVEL4.dll", false},
        {"<Launch.Addon><Path>\r\n  C:\\FSX\\Modules\\QORVEL4.dll \t</Path></Launch.Addon>", "C:\\FSX\\Modules\\QORVEL4.dll", false},
        {"<Launch.Addon><Path>modules\\qorvel4_loader.DLL</Path></Launch.Addon>", "modules\\qorvel4_loader.DLL", true},
        {"<Launch.Addon><Name>A</Name><Path>D:/P3D/modules/QORVEL4_Loader.dll</Path></Launch.Addon>",
         "D:/P3D/modules/QORVEL4_Loader.dll", true},
        // Not the module's: near names, mentions elsewhere, a Path in an attribute or none at all.
        {"<Launch.Addon><Path>Modules\\QORVEL4Extras.dll</Path></Launch.Addon>", nullptr, false},
        {"<Launch.Addon><Path>Modules\\QORVEL4 Helper\\helper.dll</Path></Launch.Addon>", nullptr, false},
        {"<Launch.Addon><Path>Modules\\QORVEL4.dll.off</Path></Launch.Addon>", nullptr, false},
        {"<Launch.Addon><Path>MyModules\\QORVEL4.dll</Path></Launch.Addon>", nullptr, false},
        {"<Launch.Addon><Path>QORVEL4.dll</Path></Launch.Addon>", nullptr, false},
        {"<Launch.Addon><Name>Modules\\QORVEL4.dll</Name><Path>x.dll</Path></Launch.Addon>", nullptr, false},
        {"<Launch.Addon><Path>a.exe</Path><CommandLine>Modules\\QORVEL4.dll</CommandLine></Launch.Addon>", nullptr, false},
        {"<Launch.Addon><Name>QORVEL 4</Name><Disabled>True</Disabled></Launch.Addon>", nullptr, false},
        {"<Launch.Addon Path=\"Modules\\QORVEL4.dll\"/>", nullptr, false},
        {"<Launch.Addon><Path>x.dll<!-- Modules\\QORVEL4.dll --></Path></Launch.Addon>", nullptr, false},
        {"<Launch.Addon><Path>Modules\\QORVEL4.dll</Path><Path>other.dll</Path></Launch.Addon>", nullptr, false},
        {"<Launch.Addon><Group><Path>Modules\\QORVEL4.dll</Path></Group></Launch.Addon>", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        // The entry is the only one in its document, so whatever is found must be this entry.
        std::string text = Start + c.entry + "</SimBase.Document>";
        char shown[DllXmlPathShownSize];
        DllXmlModuleFound found = FindModuleEntry(text.data(), text.size(), shown, sizeof shown);
        EXPECT_EQ(c.shown != nullptr, found.found);
        // The buffer is not set beforehand, so it is read only when an entry was found.
        EXPECT_STREQ(c.shown ? c.shown : "", found.found ? shown : "");
        EXPECT_EQ(c.loader, found.loader);
        // Rebuilt, the module is listed once and every other entry is carried byte for byte.
        std::string out = Rebuild(text);
        // A found entry is replaced, any other is kept in front of the fresh one. The plain entry
        // is expected even where the old one named the loader, since Rebuild is called without the
        // loader variant.
        EXPECT_EQ(c.shown ? H + E + D : H + Kept(c.entry) + E + D, out);
    }
    // A Path too long for the log is cut short, marked so.
    std::string longPath = "C:\\" + std::string(300, 'p') + "\\Modules\\QORVEL4.dll";
    // The folder name alone has 300 characters. The entry must still be recognised by the end of
    // its Path, although the text shown never gets that far.
    std::string text = Start + "<Launch.Addon><Path>" + longPath + "</Path></Launch.Addon>";
    char shown[DllXmlPathShownSize];
    ASSERT_TRUE(FindModuleEntry(text.data(), text.size(), shown, sizeof shown).found);
    // The cut text fills the buffer exactly: sizeof shown - 4 characters of the Path, three dots
    // and the terminator.
    EXPECT_EQ(longPath.substr(0, sizeof shown - 4) + "...", std::string(shown));
}

// A text that is not one well-formed document gets a line naming the first thing XML refuses in it
// and its line (lines end at CR LF, LF or a lone CR).
TEST(DllXmlText, ADamagedTextGetsALineNamingWhatBreaksItAndWhere)
{
    std::string deep;
    // One element more than the 1024 levels that the damage text names, so the limit is passed by
    // the smallest step.
    for (int i = 0; i < 1025; i++)
        deep += "<A>";
    struct Case {
        std::string text;
        const char* damage;  // null: a sound text
        size_t line;
    } cases[] = {
        {"<SimBase.Document>\r\n<Launch.Addon/>\r\n</SimBase.Document>\r\n", nullptr, 0},
        {"<SimBase.Document>\n<Launch.Addon/>\n</SimBase.Document>\n<Launch.Addon>x</Launch.Addon>", "an entry after its end", 4},
        {"<SimBase.Document>\r\n<Launch.Addon>\r\n<Name>x</Name>\r\n</SimBase.Document>", "an unclosed entry", 2},
        {"<SimBase.Document>\r<Launch.Addon>x", "an unclosed entry", 2},
        {"<SimBase.Document>\r\n<Launch.Addon>x</Launch.Addon>\r\n", "an element without its end tag", 1},
        {"<SimBase.Document>\n<!-- off\n<Launch.Addon/></SimBase.Document>", "a comment that never ends", 2},
        {"<SimBase.Document>\n\n<Name>x</Path></SimBase.Document>", "an end tag that closes another element", 3},
        {"<Launch.Addon>x</Launch.Addon>", "an entry with no document around it", 1},
        {"<A/>\n<B/>", "an element after its end", 2},
        {"</A>", "an end tag with no element open", 1},
        {"<?xml version=\"1.0\"?>\n<!-- only -->\n", "no element up to its end", 3},
        {"<A>\n<B\n</A>", "a tag without its \">\"", 2},
        {"<A>a < b</A>", "a \"<\" that opens nothing", 1},
        {"<A><?pi </A>", "an instruction that never ends", 1},
        {"<A><![CDATA[ x</A>", "a CDATA section that never ends", 1},
        {"<A><!x </A>", "a declaration that never ends", 1},
        {"<!DOCTYPE A [ <!ENTITY e \"x\"> ]>\n<A/>", "a declaration that never ends", 1},
        {deep, "elements nested deeper than 1024", 1},
    };
    for (const Case& c : cases) {
        // Cut to 80 characters because the deeply nested text has 1025 times 3, or 3075.
        SCOPED_TRACE(c.text.substr(0, 80));
        // Filled beforehand so that the sound row proves something: its line is expected to be
        // empty, so the function has to clear the buffer even when it has nothing to report.
        char line[DllXmlDamageLineSize] = "untouched";
        EXPECT_EQ(c.damage != nullptr, DllXmlDamageLine(c.text.data(), c.text.size(), line, sizeof line));
        // The whole line is compared, with its closing CR LF, since it goes into the log as it
        // stands.
        std::string expected = c.damage == nullptr ? ""
                                                   : "... DLL.XML was not a well-formed document (" + std::string(c.damage) +
                                                         " at line " + std::to_string(c.line) +
                                                         "): read as far as it goes, its entries kept.\r\n";
        EXPECT_EQ(expected, std::string(line));
    }
}

TEST(DllXmlText, NulBytesAreFoundAnywhere)
{
    // The length is given because a string made from the literal alone would end at the first NUL,
    // after one character. The ten bytes are five UTF-16 units, each with a zero high byte.
    std::string utf16("<\0?\0x\0m\0l\0", 10);
    EXPECT_TRUE(HoldsNulByte(utf16.data(), utf16.size()));
    // The NUL is the very last byte, so a search that stops one byte early would miss it.
    std::string late = Start + A + std::string(1, '\0');
    EXPECT_TRUE(HoldsNulByte(late.data(), late.size()));
    // The string's own terminator lies just behind size() and must not be counted as a NUL in the
    // text.
    EXPECT_FALSE(HoldsNulByte(Start.data(), Start.size()));
}

TEST(DllXmlText, TheRebuildReadsOnlyTheBytesItIsGiven)
{
    // A section cut off at the end of the given bytes: nothing past them may be read or copied.
    std::string text = Start + "<Launch.Addon><Name>cut</Name></Launch.Addon>";
    // Takes the last three characters off the closing tag, leaving it without its final letters
    // and bracket.
    size_t cutAt = text.size() - 3;
    // The vector holds exactly these bytes, so a read past the given size leaves the allocation
    // and a memory checker can see it. The string itself would hide such a read behind its
    // remaining characters.
    std::vector<char> exact(text.begin(), text.begin() + (long)cutAt);  // no terminator behind it
    RebuiltText rebuilt;
    ASSERT_TRUE(DllXmlRebuild(exact.data(), exact.size(), false, &rebuilt));
    std::string out(rebuilt.text, rebuilt.length);
    ReleaseRebuiltText(&rebuilt);
    // The stump of a closing tag does not close the section. It is kept as the section's text, and
    // a full closing tag is put behind it.
    EXPECT_EQ(H + Kept("<Launch.Addon><Name>cut</Name></Launch.Add", true) + E + D, out);
}

// The entries the rules read, as they stand (comments that hold entries left out); *modules counts
// the module's among them.
static void CollectEntry(void* context, const DllXmlSection& piece)
{
    // The context is the vector that EntriesRead passes along with this callback.
    auto& found = *(std::vector<DllXmlSection>*)context;
    // The walk also hands over comments that hold entries. They are kept text, not entries the
    // simulator loads, so counting them would upset the comparison with the parser.
    if (!piece.comment)
        found.push_back(piece);
}

// Both pointers may be null when the caller wants the texts alone. The flags are appended in the
// order of the returned entries, so index i in one belongs to index i in the other.
static std::vector<std::string> EntriesRead(const std::string& t, size_t* modules = nullptr,
                                            std::vector<bool>* flags = nullptr)
{
    std::vector<DllXmlSection> pieces;
    ForEachDllXmlSection(t.data(), t.size(), CollectEntry, &pieces);
    std::vector<std::string> entries;
    size_t module = 0;
    for (const DllXmlSection& p : pieces) {
        // A piece is a half-open range of positions in t, so its length is end - start.
        entries.push_back(t.substr(p.start, p.end - p.start));
        module += p.module;
        if (flags)
            flags->push_back(p.module);
    }
    if (modules)
        *modules = module;
    return entries;
}

// A text held to XML: when a real parser reads it as a document, the rules read the same entries,
// byte for byte, and the new text is a document too, whose entries are the others and the module's
// fresh one. Whatever the text, the new one holds exactly one entry of the module.
static void CheckAgainstXml(const std::string& old, bool loader)
{
    // Rebuild records a failure by itself when it is refused; the empty text it then gives fails
    // the count below too.
    std::string out = Rebuild(old, loader);
    size_t modules = 0;
    EntriesRead(out, &modules);
    // This holds for damaged texts as well, so it is checked before the parser has a say.
    EXPECT_EQ(1u, modules) << "from:\n" << old << "\nto:\n" << out;
    // The parser is the independent judge. It has nothing to say about a text that is no document,
    // and for such a text the check ends after the count above.
    reading::XmlReading before = reading::ReadXml(old);
    // A lone entry with no document around it is the one text the rules read otherwise: it is kept.
    if (!before.parsed || before.root == "Launch.Addon")
        return;
    size_t oldModules = 0;
    std::vector<bool> moduleFlags;
    // The texts are compared, not just their number, so an entry that starts or ends at the wrong
    // byte is found.
    EXPECT_EQ(before.live, EntriesRead(old, &oldModules, &moduleFlags)) << old;
    // The flags are compared entry by entry. Equal totals could hide one entry wrongly taken for
    // the module's and another one missed.
    EXPECT_EQ(before.module, moduleFlags) << "the module's entries are the ones whose Paths XML reads as its:\n" << old;
    reading::XmlReading after = reading::ReadXml(out);
    // A failed assertion leaves only this function, which is why the callers look at HasFailure
    // after each call.
    ASSERT_TRUE(after.parsed) << "a document became none:\n" << old << "\nto:\n" << out;
    std::string entry = loader ? L : E;
    // The old module entries go and one fresh one comes. With three entries of which two are the
    // module's, 3 - 2 + 1 = 2 are left.
    EXPECT_EQ(before.live.size() - oldModules + 1, after.live.size()) << out;
    // The written entry has two spaces in front and CR LF behind, and the parser's entry text has
    // neither. Starting at 2 and taking 4 off the length removes both.
    EXPECT_EQ(1, std::count(after.live.begin(), after.live.end(), entry.substr(2, entry.size() - 4))) << out;
}

TEST(DllXmlText, TheRulesReadTheEntriesXmlReads)
{
    // Documents made of the pieces that lead a reading by plain text search astray.
    const char* children[] = {
        "<Launch.Addon><Name>A</Name></Launch.Addon>", "<Launch.Addon />", "<Launch.Addon Name=\"e\"/>",
        "<Launch.Addon Kind=\"a>b\"><Name>Q</Name></Launch.Addon>",
        "<Launch.Addon><Path>Modules\\QORVEL4.dll</Path></Launch.Addon>",
        "<Launch.Addon><Path>modules\\QORVEL4_Loader.dll</Path></Launch.Addon>",
        "<Launch.Addon><Path>FSCopilot.dll</Path><!-- <Launch.Addon> --></Launch.Addon>",
        "<Launch.Addon><Name>C</Name><!-- old close: </Launch.Addon> --></Launch.Addon>",
        "<Launch.Addon><Name><![CDATA[</Launch.Addon>]]></Name></Launch.Addon>",
        "<Launch.Addon><Launch.Addon>inner</Launch.Addon></Launch.Addon>",
        "<!-- <Launch.Addon><Path>Modules\\QORVEL4.dll</Path></Launch.Addon> <Launch.Addon>off</Launch.Addon> -->",
        "<!-- <Launch.Addon>off</Launch.Addon> -->", "<!-- note -->", "<![CDATA[ <!-- ]]>", "<?pi <!-- ?>",
        "<Descr>Launch</Descr>", "<Group><Launch.Addon>deep</Launch.Addon></Group>", "\r\n  ", "<Empty/>",
        "<Launch.Addon\r\n id='7'>x</Launch.Addon >", "Caf\xC3\xA9",
        // The module's Path in the spellings the simulator reads as its file, and others' near it.
        "<Launch.Addon><Path>MODULES\\QORVEL4.DLL</Path></Launch.Addon>",
        "<Launch.Addon><Path> Modules/qorvel4.dll\r\n</Path></Launch.Addon>",
        "<Launch.Addon><Path>Modules&#92;QORVEL4&#x2E;dll</Path></Launch.Addon>",
        "<Launch.Addon><Path><![CDATA[C:\\FSX\\Modules\\]]>QORVEL4.dll</Path></Launch.Addon>",
        "<Launch.Addon><Path>Mod<!-- c -->ules\\QORVEL4<?pi x?>.dll</Path><Name>n</Name></Launch.Addon>",
        "<Launch.Addon><Path>Modules\\QORVEL4Extras.dll</Path></Launch.Addon>",
        "<Launch.Addon><Path>Modules\\QORVEL4 Helper\\helper.dll</Path></Launch.Addon>",
        "<Launch.Addon><Name>Modules\\QORVEL4.dll</Name><CommandLine>modules\\QORVEL4.dll</CommandLine></Launch.Addon>",
        "<Launch.Addon><Path>Modules\\QORVEL4.dll</Path><Path>x.dll</Path></Launch.Addon>",
        "<Launch.Addon><Path>a</Path><Path>Modules\\QORVEL4_Loader.dll</Path></Launch.Addon>",
        "<Launch.Addon><Path>Modules<b>\\QORVEL4</b>.dll</Path></Launch.Addon>",
        "<Launch.Addon><Path/></Launch.Addon>", "<Launch.Addon><Path>&amp;Modules\\QORVEL4.dll</Path></Launch.Addon>",
        "<Launch.Addon><Path>x\\Modules\\QORVEL4.dll&#32;</Path></Launch.Addon>",
        "<Path>Modules\\QORVEL4.dll</Path>",
    };
    // The heads differ in what they say about the encoding. The last one also has an opening tag
    // inside a comment before the document element, which must not start an entry.
    const char* heads[] = {"", "<?xml version=\"1.0\"?>\r\n", "\xEF\xBB\xBF", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
                           "<?xml version=\"1.0\" encoding=\"Windows-1252\"?>\r\n<!-- <Launch.Addon> -->"};
    // A fixed start value makes every run build the same documents, so a failure can be repeated.
    unsigned state = 2024;
    // Gives a number from 0 up to range - 1. The upper half of the state is used because the low
    // bits of such a generator repeat after a few steps.
    auto next = [&state](unsigned range) {
        state = state * 1103515245u + 12345u;
        return (state >> 16) % range;
    };
    size_t documents = 0;
    for (int round = 0; round < 2000; round++) {
        std::string text = heads[next(5)];
        text += "<SimBase.Document Type=\"Launch\">";
        // The count is drawn once, before the children are, and runs from 0 to 7, so a document
        // without any child is among the possible ones.
        for (unsigned i = 0, count = next(8); i < count; i++)
            text += children[next(sizeof children / sizeof children[0])];
        text += "</SimBase.Document>\r\n";
        // Counted because CheckAgainstXml skips the comparison for a text the parser refuses. One
        // bad piece in the list would otherwise empty the test without failing it.
        documents += reading::ReadXml(text).parsed;
        // Odd rounds write the loader entry and even rounds the plain one.
        CheckAgainstXml(text, round % 2 == 1);
        // Stops at the first text that fails, so the output shows one case and not hundreds with
        // the same cause.
        if (HasFailure())
            return;
    }
    EXPECT_EQ(2000u, documents) << "every made text is a document";

    // Damaged texts: whatever the rules read, the new text holds the module once, and a document
    // comes out whenever a document went in.
    const char* pieces[] = {"<Launch.Addon>", "</Launch.Addon>", "</SimBase.Document>", "<SimBase.Document>",
                            "Modules\\QORVEL4", "modules\\QORVEL4", "_Loader.dll", "FSCopilot.dll", "<Name>x</Name>",
                            "\r\n  ", "<", "Launch.Addon>", "</Launch.Addo", "<!--", "-->", "-", "<Launch.Addon ",
                            "</Launch.Addon", " ", ">", "\"", "<?xml encoding='UTF-8'?>", "\xEF\xBB\xBF", "<![CDATA[",
                            "]]>", "<?pi", "?>", "/>", "<Launch.Addon/>"};
    // These pieces are parts of tags, comments and paths, so joining them can make or break a tag
    // across the seam between two pieces.
    for (int round = 0; round < 3000; round++) {
        std::string text;
        // The number of pieces goes from 1 to 40 and starts over. Short texts keep coming back,
        // and those are the easiest to read when one fails.
        for (unsigned i = 0, count = 1 + round % 40; i < count; i++)
            text += pieces[next(sizeof pieces / sizeof pieces[0])];
        CheckAgainstXml(text, round % 2 == 1);
        if (HasFailure())
            return;
    }
}

// --- The real files others wrote -------------------------------------------------------------

static std::string ReadSample(const std::string& path)
{
    // Binary mode keeps CR LF as it is in the file. A file that cannot be opened gives an empty
    // text, which the sample tests refuse before they use it.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

static std::vector<std::string> SampleFiles(const std::string& folder)
{
    std::vector<std::string> names;
    // QORVEL_SAMPLES_DIR has to be a string literal or something else a std::string can be made
    // from.
    std::string dir = std::string(QORVEL_SAMPLES_DIR) + "/" + folder;
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) {
        // A missing folder is a failure in its own right. The empty list alone could be taken for
        // a folder without samples.
        ADD_FAILURE() << "no samples at " << dir;
        return names;
    }
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        // The length is tested first so that size() - 4 cannot wrap round for short names such as
        // the two dot entries.
        if (name.size() > 4 && name.substr(name.size() - 4) == ".xml")
            names.push_back(name);
    }
    closedir(d);
    // readdir gives names in no fixed order, so they are sorted to make the result the same on
    // every machine.
    std::sort(names.begin(), names.end());
    return names;
}

static int Count(const std::string& text, const std::string& what)
{
    int n = 0;
    // The search goes on one character behind each hit, so overlapping occurrences count as well.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        n++;
    return n;
}

// Each "<Launch.Addon>" of text with what follows up to its own closing tag, the next opening tag,
// the document end or the end of the text, whichever comes first; and whether it had its closing tag.
struct Fragment {
    std::string text;
    // False when the next opening tag, the document end or the end of the text came first. Such a
    // fragment is expected to be given a closing tag in the output.
    bool closed;
};
// A plain text search, independent of the rules under test. It knows just the bare opening tag and
// takes no notice of comments, which is enough for the samples it is used on.
static std::vector<Fragment> Fragments(const std::string& text)
{
    std::vector<Fragment> found;
    for (size_t at = text.find("<Launch.Addon>"); at != std::string::npos; at = text.find("<Launch.Addon>", at + 1)) {
        size_t close = text.find("</Launch.Addon>", at);
        size_t next = text.find("<Launch.Addon>", at + 1);
        // The closing tag has 15 characters and belongs to the fragment. The not-found value is
        // the largest size there is, so the minimum picks whichever tag exists and stays not found
        // only when both are missing.
        size_t end = std::min(close == std::string::npos ? close : close + 15, next);
        // A closing tag behind the next opening tag belongs to a later entry, so this one counts
        // as unclosed.
        bool closed = close != std::string::npos && close < next;
        // For a last entry without a closing tag. When the document end is missing too, its
        // position is the largest size and the minimum falls back to the end of the text.
        if (end == std::string::npos)
            end = std::min(text.find("</SimBase.Document>", at), text.size());
        found.push_back({text.substr(at, end - at), closed});
    }
    return found;
}

static std::vector<std::string> Names(const std::string& text)
{
    std::vector<std::string> names;
    // Names are taken wherever they stand, inside comments too. The 6 added is the length of the
    // opening tag.
    for (size_t at = text.find("<Name>"); at != std::string::npos; at = text.find("<Name>", at + 1))
        names.push_back(text.substr(at + 6, text.find("</Name>", at) - at - 6));
    return names;
}

// Each sample goes through three inputs and both entry variants. For every output the header, the
// place of the module's entry, each foreign section, the order of the names and a second run are
// checked.
TEST(DllXmlSamples, EveryForeignSectionSurvivesByteForByteAndTheModuleIsListedOnce)
{
    // The entries a reader sees in each file, in order; an entry whose opening tag was lost is text
    // outside every section and does not come out.
    std::vector<std::pair<std::string, std::vector<std::string>>> expected = {
        {"dllxml/01-P3D-V6.0-sdk-config-dll.xml", {"Addon DLL"}},
        {"dllxml/02-P3D-V6.0-sdk-traffic-dll.xml", {"Traffic Toolbox"}},
        {"dllxml/03-B737-CDU-Client-sdk-config-dll-crlf.xml", {"Addon DLL"}},
        {"exexml/01-MsfsLocalCache-v1.xml", {"FenixA320", "simlink", "AXLINK7", "Couatl"}},
        {"exexml/02-MsfsLocalCache-v2.xml", {"FenixA320", "simlink", "Couatl", "AXLINK7"}},
        {"exexml/03-dcheva-MSFS.xml", {"FSRealistic"}},
        {"exexml/04-dcheva-msfs_.xml", {"AXLINK7"}},
        {"exexml/05-msfs_probe.xml", {"CumulusX", "sim_probe"}},
        {"exexml/06-P3D-V6.0-sdk-config-exe.xml", {"Addon Application"}},
        {"exexml/07-B737-CDU-Client-sdk-config-exe-crlf.xml", {"Addon Application"}},
        {"exexml/08-issue-BBL11-no-root-open.xml", {"AFCBridge"}},
        {"exexml/09-issue-BBL28-no-root-open-steam.xml", {"AFCBridge"}},
        {"exexml/10-issue-BBL45-one-line.xml", {"AXLINK7"}},
        {"exexml/11-issue-BBL50-orphan-close.xml", {"AXLINK7", "BravoLights"}},
        {"exexml/12-issue-BBL53-unclosed-last-entry.xml", {"FenixA320"}},
        {"exexml/13-issue-BBL54-attr-order-unclosed-nested.xml", {"Aerosoft VDGS Driver", "Couatl", "FenixA320", "AFCBridge"}},
        {"exexml/14-issue-BBL61-bad-comment-content-after-root.xml", {"AFCBridge", "FlyByWire MCDU Server"}},
        {"exexml/15-issue-BBL67-unclosed-middle-entry.xml", {"FS2Crew Command Center", "FenixA320", "AFCBridge"}},
        {"exexml/16-issue-BBL68-backslash-close-tags.xml", {"AXLINK7", "AI Ground", "AI Flow", "AFCBridge"}},
        {"exexml/17-issue-BBL82-missing-entry-open-and-root-close.xml", {}},
        {"exexml/18-x52_plugin_test.xml", {"X52 Plugin"}},
    };
    size_t files = 0;
    for (const char* folder : {"dllxml", "exexml"})
        files += SampleFiles(folder).size();
    // Compares numbers only: a sample added without a row, or a row whose file has gone, makes
    // them differ.
    EXPECT_EQ(expected.size(), files) << "every sample file has its row here";

    size_t carried = 0, commented = 0;
    for (const auto& row : expected) {
        SCOPED_TRACE(row.first);
        std::string old = ReadSample(std::string(QORVEL_SAMPLES_DIR) + "/" + row.first);
        ASSERT_FALSE(old.empty());
        // Taken from the unchanged file. The two altered inputs have to give back these same
        // fragments, the first of them in a comment in one case.
        std::vector<Fragment> fragments = Fragments(old);
        // The file as it is; with an old module entry in the middle of it, as a second installer run
        // finds it; and with its first entry commented out by its pilot.
        size_t middle = old.find("</Launch.Addon>");
        std::string withModule = old;
        // The insertion point is 15 characters on, right behind the first closing tag. A file
        // without a closing tag is used unaltered.
        if (middle != std::string::npos)
            withModule.insert(middle + 15, "\r\n  " + OldLoader);
        std::string switchedOff = old;
        if (!fragments.empty()) {
            size_t first = old.find(fragments[0].text);
            // The comment's end is inserted before its beginning. The other way round, the five
            // characters put in front would move the place where the end belongs.
            switchedOff.insert(first + fragments[0].text.size(), " -->");
            switchedOff.insert(first, "<!-- ");
        }
        // A declared encoding other than Windows-1252 stays declared (the SDK's files say UTF-8).
        size_t declared = old.find("encoding=\"UTF-8\"");
        // The encoding counts only inside the declaration, that is, before the first closing mark
        // of an instruction. The Windows-1252 declaration is 45 characters and its CR LF makes 47,
        // so the rest of H from there is what follows any other declaration.
        std::string header = declared != std::string::npos && declared < old.find("?>")
                                 ? "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n" + H.substr(47)
                                 : H;
        // Pointers are kept so that the loop can tell by address which input it has, even when two
        // of the texts are equal.
        const std::string* inputs[] = {&old, &withModule, &switchedOff};
        for (const std::string* each : inputs) {
            const std::string& input = *each;
            // Without fragments nothing was commented out, and the third input is simply the file
            // again.
            bool off = each == &switchedOff && !fragments.empty();
            for (bool loader : {false, true}) {
                std::string out = Rebuild(input, loader);
                EXPECT_EQ(0u, out.find(header)) << out;
                // The module's entry must start exactly its own length plus that of the document
                // end before the end of the output. It is therefore the last entry, with nothing
                // behind it. As find gives the first match, the entry does not appear earlier
                // either.
                EXPECT_EQ(out.size() - (loader ? L : E).size() - D.size(), out.find(loader ? L : E)) << out;
                // Both DLL names begin this way, so one count covers the plain and the loader
                // entry, and an old one left behind would make it 2.
                EXPECT_EQ(1, Count(out, "Modules\\QORVEL4")) << out;
                for (size_t i = 0; i < fragments.size(); i++) {
                    const Fragment& f = fragments[i];
                    // The commented-out section comes back inside its comment and gets no closing
                    // tag, even if it lacked one, because the comment is carried as text.
                    // Elsewhere an unclosed section gets its tag.
                    std::string written = off && i == 0 ? "  <!-- " + f.text + " -->\r\n"
                                                        : "  " + f.text + (f.closed ? "" : "</Launch.Addon>") + "\r\n";
                    EXPECT_NE(std::string::npos, out.find(written)) << "lost:\n" << f.text << "\nfrom:\n" << out;
                    // Counted for the unchanged file and the plain variant only, or each section
                    // would be counted six times.
                    carried += each == &old && !loader ? 1 : 0;
                }
                commented += off && !loader ? 1 : 0;
                std::vector<std::string> names = row.second;
                // The module's own Name comes last because its entry is written behind the kept
                // ones.
                names.push_back("QORVEL 4");
                // The same list fits the commented-out input, since Names also reads inside
                // comments. The comparison thus covers order, loss and doubling in one go.
                EXPECT_EQ(names, Names(out)) << out;
                EXPECT_EQ(out, Rebuild(out, loader)) << "a second run must change nothing";
            }
        }
    }
    printf("%zu sample files, %zu sections carried byte for byte, %zu commented-out ones kept in their comments\n", files,
           carried, commented);
}

// --- SimConnect.XML --------------------------------------------------------------------------

static std::string WithBlock(const std::string& text)
{
    // The longest result is the whole text plus the block, reached when there is no document end
    // to cut at. One more byte is for the terminator.
    std::vector<char> out(text.size() + LocalScopeBlockLength + 1, 'x');
    size_t n = AddLocalScopeBlock(text.data(), text.size(), out.data(), out.size());
    // A result of 0 means the edit was refused, which must not happen with this much room.
    EXPECT_NE(0u, n);
    EXPECT_EQ('\0', out[n]);
    return std::string(out.data(), n);
}

TEST(SimConnectXmlText, LocalScopeTestAndBlockCases)
{
    const std::string Block = LocalScopeBlock;
    const std::string Doc = "<?xml version=\"1.0\"?>\r\n<SimBase.Document Type=\"SimConnect\" version=\"1,0\">\r\n";
    const std::string Global = "<SimConnect.Comm><Protocol>IPv4</Protocol><Scope>global</Scope></SimConnect.Comm>\r\n";
    struct Case {
        const char* name;
        std::string text;
        // When true the text is left alone, so there is no result to compare and the expected text
        // of such a row stays empty.
        bool local;
        std::string expected;  // the text with the block, for a file without local scope
    } cases[] = {
        {"local in a disabled entry", Doc + "<SimConnect.Comm><Disabled>True</Disabled><Scope>local</Scope></SimConnect.Comm>",
         true, ""},
        {"Local with a capital", Doc + "<Scope>Local</Scope>", true, ""},
        {"local outside any entry still counts", "<Scope>local</Scope>", true, ""},
        {"global only", Doc + Global + "</SimBase.Document>\r\n", false, Doc + Global + Block},
        {"no document end", Doc + Global, false, Doc + Global + Block},
        {"text after the document end goes", Doc + Global + "</SimBase.Document>\r\n<!-- x --></SimBase.Document>", false,
         Doc + Global + Block},
        {"capitals only do not count", Doc + "<Scope>LOCAL</Scope></SimBase.Document>", false,
         Doc + "<Scope>LOCAL</Scope>" + Block},
        {"spaces inside the element do not count", Doc + "<Scope> local </Scope></SimBase.Document>", false,
         Doc + "<Scope> local </Scope>" + Block},
    };
    // Pins the block's length, so that a change to its text does not pass unnoticed.
    EXPECT_EQ(139u, Block.size());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.local, HasLocalScope(c.text.data(), c.text.size()));
        // The edit itself makes no such test; it is up to the caller to ask HasLocalScope first.
        if (c.local)
            continue;
        std::string out = WithBlock(c.text);
        EXPECT_EQ(c.expected, out);
        // The block has to satisfy the very test that led to it, or each run would add another.
        EXPECT_TRUE(HasLocalScope(out.data(), out.size()));
    }
}

TEST(SimConnectXmlText, TheBlockIsRefusedWhenItDoesNotFit)
{
    // The opening tag has 18 characters, and the cut is at the document end right behind it, so
    // the result is 18 characters and the block.
    std::string text = "<SimBase.Document></SimBase.Document>";
    std::vector<char> out(18 + LocalScopeBlockLength, 'x');  // one byte short of the terminator
    EXPECT_EQ(0u, AddLocalScopeBlock(text.data(), text.size(), out.data(), out.size()));
    // A refused edit must leave the buffer as it was, with no part of the text copied before the
    // lack of room was seen.
    EXPECT_EQ(std::string(out.size(), 'x'), std::string(out.data(), out.size()));
    // With one byte more the result fits exactly: 18 + 139 + 1 = 158.
    out.push_back('x');
    EXPECT_EQ(18u + LocalScopeBlockLength, AddLocalScopeBlock(text.data(), text.size(), out.data(), out.size()));
}

TEST(SimConnectXmlSamples, EachFileKeepsItsLocalEntryOrGetsOneBeforeItsEnd)
{
    struct Row {
        const char* file;
        bool local;
    } rows[] = {
        {"01-SimForeflightLink.xml", true},
        {"02-msfs-dis-bridge.xml", false},
        {"03-node-simconnect.xml", true},
        {"04-P3D-V6.0-sdk-config.xml", true},  // its local entries are disabled, and still count
        {"05-B737-CDU-Client-sdk-config-crlf.xml", true},
    };
    // A sample without a row, or a row without its file, shows up as a difference in number.
    EXPECT_EQ(sizeof rows / sizeof rows[0], SampleFiles("simconnectxml").size());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        std::string text = ReadSample(std::string(QORVEL_SAMPLES_DIR) + "/simconnectxml/" + row.file);
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(row.local, HasLocalScope(text.data(), text.size()));
        if (row.local)
            continue;
        std::string out = WithBlock(text);
        // The sample without a local scope is expected to have a document end. The result is its
        // text up to there and then the block.
        size_t end = text.find("</SimBase.Document>");
        EXPECT_EQ(text.substr(0, end) + LocalScopeBlock, out);
        EXPECT_TRUE(HasLocalScope(out.data(), out.size()));
    }
}

// --- Profile paths ---------------------------------------------------------------------------

TEST(ProfilePath, RootAndTailOfAnAppDataPath)
{
    struct Case {
        const char* path;
        bool vista;
        // False when no backslash stands in front of the user folder. In C:\AppData\Roaming with a
        // two-part tail, the tail starts at the only backslash left, and nothing before it can end
        // a root.
        bool split;
        const char* root;
        const char* tail;
    } cases[] = {
        {"C:\\Users\\Fred\\AppData\\Roaming", true, true, "C:\\Users\\", "\\AppData\\Roaming"},
        {"C:\\Documents and Settings\\Fred\\Application Data", false, true, "C:\\Documents and Settings\\",
         "\\Application Data"},
        {"C:\\Dokumente und Einstellungen\\Fred\\Anwendungsdaten", false, true, "C:\\Dokumente und Einstellungen\\",
         "\\Anwendungsdaten"},
        {"D:\\Profiles\\Users\\Fred\\AppData\\Roaming", true, true, "D:\\Profiles\\Users\\", "\\AppData\\Roaming"},
        {"C:\\Users\\<username>\\AppData\\Roaming", true, true, "C:\\Users\\", "\\AppData\\Roaming"},
        {"C:\\Users\\Fred\\AppData\\Roaming", false, true, "C:\\Users\\Fred\\", "\\Roaming"},
        {"C:\\AppData\\Roaming", true, false, "", ""},  // no backslash in front of a user folder
        {"C:\\Roaming", false, false, "", ""},
        {"Roaming", false, false, "", ""},
        {"AppData\\Roaming", true, false, "", ""},
        {"", true, false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Both start out empty, and a refused split must not write to them, so the rows without a
        // split expect empty texts.
        char root[260] = "";
        char tail[260] = "";
        EXPECT_EQ(c.split, SplitProfilePath(c.path, c.vista, root, sizeof root, tail, sizeof tail));
        EXPECT_STREQ(c.root, root);
        EXPECT_STREQ(c.tail, tail);
    }
}

TEST(ProfilePath, FallbackFromTheWindowsFolder)
{
    struct Case {
        const char* windows;
        bool vista;
        const char* built;  // null: no path
    } cases[] = {
        {"C:\\Windows", true, "C:\\Users\\<username>\\AppData\\Roaming"},
        {"C:\\WINDOWS", false, "C:\\Documents and Settings\\<username>\\Application Data"},
        {"D:\\OS\\Windows", true, "D:\\OS\\Users\\<username>\\AppData\\Roaming"},
        {"C:\\", true, "C:\\Users\\<username>\\AppData\\Roaming"},
        {"Windows", true, nullptr},
        {"", true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.windows);
        // Filled beforehand to show that a refused build leaves the caller's buffer alone.
        char out[260] = "untouched";
        EXPECT_EQ(c.built != nullptr, BuildFallbackAppData(c.windows, c.vista, out, sizeof out));
        EXPECT_STREQ(c.built ? c.built : "untouched", out);
    }
    // The folder itself has 3 + 240 + 8 = 251 characters and would fit. The path built from it
    // needs 244 + 32 = 276, which does not, so the refusal has to come from the length of the
    // result.
    std::string deep = "C:\\" + std::string(240, 'w') + "\\Windows";
    char out[260] = "untouched";
    EXPECT_FALSE(BuildFallbackAppData(deep.c_str(), true, out, sizeof out));
    EXPECT_STREQ("untouched", out);
}

// Profiles as ProfileList names them on machines with several hives, roaming profiles' local copies
// and profiles on other drives: only those right inside the walked root are passed over.
TEST(ProfilePath, ProfilesListedInsideTheRootAreTheWalkedOnes)
{
    struct {
        const char* profile;
        const char* root;
        // True for a folder exactly one level below the root, whatever its letter case and with or
        // without a closing backslash. The root itself, a folder two levels down and a folder
        // whose name merely begins like the root are not in it.
        bool inRoot;
    } cases[] = {
        {"C:\\Users\\Anna", "C:\\Users\\", true},
        {"c:\\users\\ANNA\\", "C:\\Users\\", true},
        {"C:\\Users\\Anna.DOMAIN", "C:\\Users\\", true},
        {"D:\\Users\\Anna", "C:\\Users\\", false},
        {"C:\\Users\\Roaming\\Anna", "C:\\Users\\", false},
        {"C:\\UsersX\\Anna", "C:\\Users\\", false},
        {"C:\\Users", "C:\\Users\\", false},
        {"C:\\Users\\", "C:\\Users\\", false},
        {"C:\\Windows\\system32\\config\\systemprofile", "C:\\Users\\", false},
        {"\\\\server\\profiles\\Anna", "C:\\Users\\", false},
        {"C:\\Documents and Settings\\Fred", "C:\\Documents and Settings\\", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.inRoot, ProfileInRoot(c.profile, c.root)) << c.profile << " in " << c.root;

    // Unlike ProfileInRoot, this accepts any depth below the folder.
    EXPECT_TRUE(PathInsideFolder("C:\\Users\\Fred\\AppData\\Roaming", "C:\\Users\\Fred"));
    // The folder counts as inside itself, and a closing backslash on one side makes no difference.
    EXPECT_TRUE(PathInsideFolder("C:\\Users\\Fred", "c:\\users\\fred\\"));
    // The match has to end at a whole component: Fredrik begins with Fred but is another folder.
    EXPECT_FALSE(PathInsideFolder("C:\\Users\\Fredrik\\AppData", "C:\\Users\\Fred"));
    EXPECT_FALSE(PathInsideFolder("D:\\Data\\AppData", "C:\\Users\\Fred"));
    EXPECT_FALSE(PathInsideFolder("C:\\Users", "C:\\Users\\Fred"));
}

// An AppData outside the user's own profile is taken as redirected unless its user folder bears
// the profile's name (every user's folders moved alike, as Windows XP's layout on a bench whose
// profile folder stays put).
TEST(ProfilePath, AnAppDataElsewhereIsTheUsersWhenItsFolderHasTheProfilesName)
{
    struct {
        const char* appData;
        bool vista;
        const char* profile;
        // Letter case is ignored, as Anna and anna show, but the whole name has to match, so Anna2
        // is not Anna.
        bool same;
    } cases[] = {
        {"C:\\Documents and Settings\\root\\Application Data", false, "C:\\users\\root", true},
        {"\\\\server\\redirected\\Anna\\AppData\\Roaming", true, "C:\\Users\\anna", true},
        {"D:\\Data\\AppData", true, "C:\\Users\\Anna", false},
        {"D:\\Data\\AppData", false, "C:\\Users\\Data\\", true},
        {"D:\\Roaming\\Anna2\\AppData\\Roaming", true, "C:\\Users\\Anna", false},
        {"AppData", true, "C:\\Users\\Anna", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.same, AppDataOfProfileName(c.appData, c.vista, c.profile)) << c.appData << " of " << c.profile;
}
