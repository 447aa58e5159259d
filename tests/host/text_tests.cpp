// Tests of the bounded text helpers, the install log's append rule and the switches.
#include <gtest/gtest.h>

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
