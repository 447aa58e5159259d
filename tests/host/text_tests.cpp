// Tests of the bounded text helpers, the install log's append rule and the switches.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <string>

#include "os/door_rules.h"
#include "os/text.h"
#include "shell/install_log.h"
#include "shell/switches.h"

TEST(ComposeText, RefusesWhatDoesNotFitAndLeavesTheBufferAlone)
{
    char buffer[8];
    memcpy(buffer, "before!", 8);
    EXPECT_FALSE(ComposeText(buffer, sizeof buffer, "%s", "12345678"));
    EXPECT_STREQ("before!", buffer);
    EXPECT_TRUE(ComposeText(buffer, sizeof buffer, "%s-%d", "abc", 42));
    EXPECT_STREQ("abc-42", buffer);
    EXPECT_TRUE(ComposeText(buffer, sizeof buffer, "%s", "1234567"));  // exactly fills with terminator
    EXPECT_STREQ("1234567", buffer);
}

TEST(AppendText, AppendsOnlyWhenTheWholeTailFits)
{
    char path[12] = "C:\\FSX";
    EXPECT_TRUE(AppendText(path, sizeof path, "\\Mod"));
    EXPECT_STREQ("C:\\FSX\\Mod", path);
    EXPECT_FALSE(AppendText(path, sizeof path, "ules"));
    EXPECT_STREQ("C:\\FSX\\Mod", path);
    EXPECT_TRUE(AppendText(path, sizeof path, "x"));
    EXPECT_STREQ("C:\\FSX\\Modx", path);
    char full[4] = {'a', 'b', 'c', 'd'};  // no terminator inside: nothing may be appended
    EXPECT_FALSE(AppendText(full, sizeof full, ""));
}

TEST(DataMentions, FindsTheWordOnlyBeforeTheFirstNulAndInsideTheSize)
{
    struct Case {
        const char* data;
        size_t size;
        bool expected;
    } cases[] = {
        {"~ RUNASADMIN C:\\QORVEL4.DLL", 28, true},
        {"~ RUNASADMIN", 12, false},
        {"qorvel", 6, false},          // other letter case
        {"xx\0QORVEL", 9, false},      // behind the first NUL
        {"QORVEL", 5, false},          // cut by the size
        {"QORVEL", 6, true},           // exactly the size, no terminator
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, DataMentions(c.data, c.size, "QORVEL")) << std::string(c.data, c.size);
}

class InstallLogTest : public ::testing::Test {
protected:
    void SetUp() override { StartInstallLog("%s", ""); }
    void TearDown() override { InstallLogLimit = InstallLogDefaultLimit; }
    static std::string Text() { return std::string(InstallLog.text, InstallLog.length); }
};

TEST_F(InstallLogTest, StartReplacesTheTextAtOffsetZero)
{
    AppendLog("old text\r\n");
    StartInstallLog("Installer for QORVEL4.DLL version %s\r\n\r\n", "4.95");
    EXPECT_EQ(std::string("Installer for QORVEL4.DLL version 4.95\r\n\r\n"), Text());
    EXPECT_EQ('\0', InstallLog.text[InstallLog.length]);
}

TEST_F(InstallLogTest, TheLogKeepsEveryLineOfFiveThousandUsersForFiveSimulators)
{
    // Pieces of the sizes a user's lines have, megabytes of them: every one is kept, in order.
    const char* edited = "... There is a previous DLL.XML, checking for QORVEL4 section.\r\n"
                         "No previous QORVEL4 entry found, so adding it now ...\r\n"
                         "... QORVEL4 section of DLL.XML written okay\r\n";
    std::string expected;
    for (int user = 0; user < 5000; user++) {
        for (int slot = 0; slot < 5; slot++) {
            AppendLog("Looking in \"C:\\Users\\lab%d\\AppData\\Roaming\"\r\n", user);
            AppendLog("%s", edited);
            expected += "Looking in \"C:\\Users\\lab" + std::to_string(user) + "\\AppData\\Roaming\"\r\n";
            expected += edited;
        }
    }
    EndInstallLog(LogTrailer);
    expected += LogTrailer;
    ASSERT_GT(expected.size(), 5000000u);
    EXPECT_FALSE(InstallLog.full);
    EXPECT_TRUE(Text() == expected) << "the log has " << InstallLog.length << " of " << expected.size() << " bytes";
    EXPECT_EQ('\0', InstallLog.text[InstallLog.length]);

    // A new start begins at offset 0 again, in the grown buffer.
    StartInstallLog("%s", "fresh\r\n");
    EXPECT_EQ("fresh\r\n", Text());
}

TEST_F(InstallLogTest, WhenTheLogIsFullOneLineSaysSoAndOnlyTheTrailerFollows)
{
    // The room that is always kept: the full line and either trailer.
    const size_t kept = strlen(LogFullLine) + strlen(UninstallLogTrailer) + 1;
    struct Case {
        const char* name;
        const char* trailer;
        int limit;
    } cases[] = {
        {"install log", LogTrailer, 400},
        {"uninstall log", UninstallLogTrailer, 400},
        {"a limit below the kept room", LogTrailer, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InstallLogLimit = c.limit;
        StartInstallLog("%s", "banner\r\n");
        std::string stored = c.limit > 100 ? "banner\r\n" : "";
        // Pieces of 40 bytes while more than 60 bytes stay free beside the kept room; then a longer
        // piece that does not fit, and short ones that would still have fitted the room left.
        for (int i = 0; InstallLog.length + 61 + kept <= (size_t)c.limit; i++) {
            AppendLog("line %02d of the log, forty bytes long.\r\n", i);
            char line[64];
            snprintf(line, sizeof line, "line %02d of the log, forty bytes long.\r\n", i);
            stored += line;
        }
        if (c.limit > 100)
            EXPECT_EQ(stored, Text());
        AppendLog("%s", "the piece that does not fit, longer than the room that is left for it\r\n");
        AppendLog("%s", "ok\r\n");
        AppendLog("Looking in \"%s\"\r\n", "C:\\users\\lab380\\AppData\\Roaming");
        EndInstallLog(c.trailer);
        EXPECT_TRUE(InstallLog.full);
        EXPECT_EQ(stored + LogFullLine + c.trailer, Text());
        EXPECT_EQ('\0', InstallLog.text[InstallLog.length]);
        EXPECT_LT((size_t)InstallLog.length, c.limit > (int)kept ? (size_t)c.limit : kept + 1);

        // A second trailer finds no room kept for it, and the log stays as it was.
        std::string before = Text();
        EndInstallLog(c.trailer);
        EXPECT_EQ(before, Text());
    }
    // A start clears the full state.
    InstallLogLimit = InstallLogDefaultLimit;
    StartInstallLog("%s", "fresh\r\n");
    AppendLog("%s", "more\r\n");
    EXPECT_FALSE(InstallLog.full);
    EXPECT_EQ("fresh\r\nmore\r\n", Text());
}

TEST(Switches, OnlyTheFirstTwoCharactersOfTheFirstArgumentCountAndUSTakesTwoMore)
{
    struct Case {
        const char* arguments;
        int silent;
        int diagnostic;
        int uninstall;
    } cases[] = {
        {"/S", 1, 0, 0},    {"/s", 1, 0, 0},     {"/D", 0, 1, 0},     {"/d", 0, 1, 0},
        {"/S/D", 1, 0, 0},  {"/Sxyz", 1, 0, 0},  {"/D /S", 0, 1, 0},  {"x /S", 0, 0, 0},
        {"", 0, 0, 0},      {"/", 0, 0, 0},      {"S", 0, 0, 0},      {"-S", 0, 0, 0},
        {"/X", 0, 0, 0},    {"/S/U", 1, 0, 0},   {"/D/U", 0, 1, 0},   {"x /U", 0, 0, 0},
        {"U", 0, 0, 0},     {"-U", 0, 0, 0},
        {"/U", 0, 0, 1},    {"/u", 0, 0, 1},     {"/Uninstall", 0, 0, 1},
        {"/U/S", 1, 0, 1},  {"/u/s", 1, 0, 1},   {"/U/s", 1, 0, 1},   {"/u/S", 1, 0, 1},
        {"/U/Sxyz", 1, 0, 1},
        {"/U /S", 0, 0, 1},  // the silent part belongs to the same argument
        {"/U/D", 0, 0, 1},   {"/US", 0, 0, 1},    {"/U/", 0, 0, 1},    {"/U-S", 0, 0, 1},
    };
    for (const Case& c : cases) {
        SilentMode = 0;
        DiagnosticMode = 0;
        UninstallMode = 0;
        ReadSwitches(c.arguments);
        EXPECT_EQ(c.silent, SilentMode) << "arguments: \"" << c.arguments << "\"";
        EXPECT_EQ(c.diagnostic, DiagnosticMode) << "arguments: \"" << c.arguments << "\"";
        EXPECT_EQ(c.uninstall, UninstallMode) << "arguments: \"" << c.arguments << "\"";
    }
    UninstallMode = 0;
}

// Which reparse points are links, from the attributes and tag a handle or a listing gives: the
// tags of Windows' own kinds, most of which no Wine bench can make.
TEST(DoorRules, OnlyANameSurrogateTagMakesALink)
{
    struct Case {
        const char* what;
        unsigned long attributes, tag;
        bool link;
    } cases[] = {
        {"a plain folder", 0x10, 0, false},
        {"a junction or volume mount point", 0x410, 0xA0000003ul, true},
        {"a symbolic link", 0x420, 0xA000000Cul, true},
        {"a later kind of name surrogate", 0x410, 0x20000099ul, true},
        {"a deduplicated file", 0x420, 0x80000013ul, false},
        {"a file compressed by compact /exe (WOF)", 0x420, 0x80000017ul, false},
        {"a cloud-file placeholder", 0x420, 0x9000001Aul, false},
        {"a cloud-file folder placeholder", 0x410, 0x9000101Aul, false},
        {"an HSM file", 0x420, 0xC0000004ul, false},
        {"a tag with no reparse attribute", 0x20, 0xA000000Cul, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.link, IsLinkTag(c.attributes, c.tag)) << c.what;
}

// Whether a later module found in Modules may stay: its owner and its access list as the handle
// gives them. Wine keeps no lists on disk, so the decision is tested here as data.
TEST(DoorRules, AFoundModuleIsTrustedOnlyFromAnAdministratorAndOutOfUsersReach)
{
    const char* admins = "S-1-5-32-544";
    const char* system = "S-1-5-18";
    const char* installer = "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";
    const char* runner = "S-1-5-21-1-2-3-1000";
    const char* someone = "S-1-5-21-1-2-3-1001";
    const AccessEntry careful[] = {{true, false, system, 0x1F01FF}, {true, false, admins, 0x1F01FF},
                                   {true, false, "S-1-5-32-545", 0x1200A9}};
    const AccessEntry usersWrite[] = {{true, false, admins, 0x1F01FF}, {true, false, "S-1-5-32-545", 0x1301BF}};
    const AccessEntry everyoneGeneric[] = {{true, false, "S-1-1-0", 0x40000000ul}};
    const AccessEntry authenticatedDelete[] = {{true, false, "S-1-5-11", 0x00010000ul}};
    const AccessEntry inheritOnly[] = {{true, true, "S-1-5-32-545", 0x1301BF}};
    const AccessEntry denied[] = {{false, false, "S-1-5-32-545", 0x1301BF}};
    struct Case {
        const char* what;
        const char* owner;
        bool listRead, nullList;
        const AccessEntry* entries;
        size_t count;
        bool trusted;
    } cases[] = {
        {"owned by Administrators, Users read only", admins, true, false, careful, 3, true},
        {"owned by SYSTEM", system, true, false, careful, 3, true},
        {"owned by TrustedInstaller", installer, true, false, careful, 3, true},
        {"owned by the administrator running the installer", runner, true, false, careful, 3, true},
        {"owned by another user", someone, true, false, careful, 3, false},
        {"owner unreadable", nullptr, true, false, careful, 3, false},
        {"list unreadable", admins, false, false, careful, 3, false},
        {"no list at all: everyone may write", admins, true, true, nullptr, 0, false},
        {"Users may modify it", admins, true, false, usersWrite, 2, false},
        {"Everyone has generic write", admins, true, false, everyoneGeneric, 1, false},
        {"Authenticated Users may delete it", admins, true, false, authenticatedDelete, 1, false},
        {"an entry for the files below only", admins, true, false, inheritOnly, 1, true},
        {"a deny entry grants nothing", admins, true, false, denied, 1, true},
    };
    for (const Case& c : cases) {
        FileTrustFacts facts = {c.owner, runner, c.listRead, c.nullList, c.entries, c.count};
        EXPECT_EQ(c.trusted, TrustFoundModule(facts)) << c.what;
    }
}
