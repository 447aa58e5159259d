// Tests of the bounded text helpers, the install log's append rule and the switches.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <string>

#include "shell/install_log.h"
#include "shell/link_rule_text.h"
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

// The link rule's decision, from what Windows would report: by name (attributes of each part below
// the root), through the object's handle, and by final paths. The Windows branch where a handle opened
// on the link itself shows the reparse attribute cannot be made under Wine; here it is data.
TEST(LinkRule, APathIsUsedOnlyWhenNothingBelowItsRootIsALink)
{
    const unsigned long plain[3] = {0x10, 0x10, 0x20};
    const unsigned long folderLink[3] = {0x10, 0x410, 0x20};
    const unsigned long fileLink[3] = {0x10, 0x10, 0x420};
    const char root[] = "\\\\?\\D:\\Sims\\FSX";
    const char below[] = "Modules\\QORVEL Documents\\Lua License.pdf";
    struct Case {
        const char* what;
        const unsigned long* attributes;
        unsigned long object;
        const char* rootFinal;
        const char* objectFinal;
        bool plain;
    } cases[] = {
        {"a plain path", plain, 0x20, root, "\\\\?\\D:\\Sims\\FSX\\Modules\\QORVEL Documents\\Lua License.pdf", true},
        {"the disk's own letter case", plain, 0x20, root, "\\\\?\\d:\\sims\\fsx\\MODULES\\qorvel documents\\LUA LICENSE.PDF", true},
        {"a folder link seen by name", folderLink, 0x20, root, "\\\\?\\D:\\Sims\\FSX\\Modules\\QORVEL Documents\\Lua License.pdf", false},
        {"the link itself opened, as Windows does", plain, 0x420, root, "\\\\?\\D:\\Sims\\FSX\\Modules\\QORVEL Documents\\Lua License.pdf", false},
        {"a file link seen by name", fileLink, 0x20, root, "\\\\?\\D:\\Sims\\FSX\\Modules\\QORVEL Documents\\Lua License.pdf", false},
        {"a link resolved to elsewhere", plain, 0x20, root, "\\\\?\\C:\\Windows\\System32\\Lua License.pdf", false},
        {"a link to a file of the same name one folder up", plain, 0x20, root, "\\\\?\\D:\\Sims\\FSX\\Modules\\Lua License.pdf", false},
        {"a longer name sharing the start", plain, 0x20, root, "\\\\?\\D:\\Sims\\FSX\\Modules\\QORVEL Documents\\Lua License.pdf.x", false},
        {"a root whose final path starts the same", plain, 0x20, root, "\\\\?\\D:\\Sims\\FSX2\\Modules\\QORVEL Documents\\Lua License.pdf", false},
        {"no final path for the object where the system gives them", plain, 0x20, root, nullptr, false},
        {"Windows XP: attributes alone, plain", plain, UnreadAttributes, nullptr, nullptr, true},
        {"Windows XP: attributes alone, a folder link", folderLink, UnreadAttributes, nullptr, nullptr, false},
        {"parts not read", nullptr, 0x20, root, "\\\\?\\D:\\Sims\\FSX\\Modules\\QORVEL Documents\\Lua License.pdf", true},
    };
    for (const Case& c : cases) {
        LinkFacts facts = {below, c.attributes, c.attributes != nullptr ? 3u : 0u, c.object, c.rootFinal, c.objectFinal};
        EXPECT_EQ(c.plain, FollowsNoLink(facts)) << c.what;
    }
    // A drive's root ends in a backslash of its own; the root itself below nothing.
    LinkFacts driveRoot = {"Modules", plain, 1, 0x10, "\\\\?\\D:\\", "\\\\?\\D:\\Modules"};
    EXPECT_TRUE(FollowsNoLink(driveRoot));
    LinkFacts rootAlone = {"", nullptr, 0, 0x10, "\\\\?\\D:\\", "\\\\?\\D:\\"};
    EXPECT_TRUE(FollowsNoLink(rootAlone));
    EXPECT_EQ(0u, PathPartCount(""));
    EXPECT_EQ(3u, PathPartCount(below));
}
