// Tests of the bounded text helpers, the install log's append rule and the switches.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "shell/install_log.h"
#include "shell/door_rules.h"
#include "shell/switches.h"
#include "shell/text.h"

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
};

TEST_F(InstallLogTest, StartReplacesTheTextAtOffsetZero)
{
    AppendLog("old text\r\n");
    StartInstallLog("Installer for QORVEL4.DLL version %s\r\n\r\n", "4.95");
    EXPECT_EQ(std::string("Installer for QORVEL4.DLL version 4.95\r\n\r\n"),
              std::string(InstallLog.text, InstallLog.length));
    EXPECT_EQ('\0', InstallLog.text[InstallLog.length]);
}

TEST_F(InstallLogTest, APieceThatDoesNotFitIsDroppedWholeAndAShortOneStillFits)
{
    // Fill the log to within 10 bytes of its end.
    std::string line(999, 'x');
    line += "\n";
    while (InstallLog.length + 1000 < InstallLogCapacity - 10)
        AppendLog("%s", line.c_str());
    std::string pad(InstallLogCapacity - 10 - InstallLog.length, 'p');
    AppendLog("%s", pad.c_str());
    ASSERT_EQ(InstallLogCapacity - 10, InstallLog.length);

    static char before[InstallLogCapacity];
    memcpy(before, InstallLog.text, InstallLogCapacity);
    AppendLog("%s", "0123456789");  // needs 11 bytes with its terminator: one too many
    EXPECT_EQ(InstallLogCapacity - 10, InstallLog.length);
    EXPECT_EQ(0, memcmp(before, InstallLog.text, InstallLogCapacity)) << "a dropped piece left bytes behind";

    AppendLog("%s", "012345678");  // exactly fills the buffer with its terminator
    EXPECT_EQ(InstallLogCapacity - 1, InstallLog.length);
    EXPECT_EQ(std::string("012345678"), std::string(InstallLog.text + InstallLogCapacity - 10, 9));
    EXPECT_EQ('\0', InstallLog.text[InstallLogCapacity - 1]);

    AppendLog("%s", "z");  // the buffer is full: nothing fits any more
    EXPECT_EQ(InstallLogCapacity - 1, InstallLog.length);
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
