// The pending restart operations list: which marks name the copy's paths, and which are dropped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os/restart_marks_text.h"

// A list as the system keeps it: each name ended by a zero, and the list by one more.
static std::u16string List(const std::vector<std::u16string>& names)
{
    // An empty name adds just its zero. As a delete is a name with an empty partner, List({x,
    // u""}) is x followed by three zeros: its own, the partner's and the list's.
    std::u16string list;
    for (const std::u16string& name : names)
        list += name + u'\0';
    return list + u'\0';
}

static const char16_t Copy[] = u"C:\\Program Files (x86)\\QORVEL4\\Uninstall QORVEL4.exe";
static const char16_t Folder[] = u"C:\\Program Files (x86)\\QORVEL4";
static const char16_t* const Names[] = {Copy, Folder};

// The list is taken by value because DropRestartDeletes works in place and returns how many units
// are left. The caller's list stays whole, so a test can compare it with the result.
static std::u16string Dropped(std::u16string list)
{
    size_t left = DropRestartDeletes(&list[0], list.size(), Names, 2);
    return list.substr(0, left);
}

TEST(RestartMarks, OnlyTheDeletesOfTheNamesGoAndEveryOtherMarkStaysUnitForUnit)
{
    const std::u16string other = u"\\??\\C:\\Temp\\\u00FCber \u5C71\u7530.tmp";
    const std::u16string renamed = u"\\??\\C:\\a.dll";
    const std::u16string target = u"!\\??\\C:\\b.dll";
    // Four pairs of source and target: a delete of another file, a delete of Copy in other letter
    // case, a rename, and a delete of Folder. Two deletes are therefore counted, and the foreign
    // delete and rename do not set others.
    std::u16string list = List({other, u"", u"\\??\\c:\\PROGRAM FILES (X86)\\qorvel4\\uninstall qorvel4.EXE", u"", renamed,
                                target, u"\\??\\C:\\Program Files (x86)\\QORVEL4", u""});
    RestartMarksFound found = FindRestartMarks(list.data(), list.size(), Names, 2);
    EXPECT_EQ(2u, found.deletes);
    EXPECT_FALSE(found.others);
    EXPECT_TRUE(List({other, u"", renamed, target}) == Dropped(list));
    // Unlike Dropped, this call changes list itself, so it has to stay the last use of it.
    EXPECT_FALSE(RestartListEmpty(list.data(), DropRestartDeletes(&list[0], list.size(), Names, 2)));
}

TEST(RestartMarks, NearNamesAreNotTheirsAndRenamesOfThemAreOtherMarks)
{
    // The names go in pairs, an empty second one meaning a delete. others is expected only where a
    // rename has Copy as its source or target.
    struct Case {
        const char* what;
        std::vector<std::u16string> names;
        size_t deletes;
        bool others;
    } cases[] = {
        {"a longer name", {u"\\??\\C:\\Program Files (x86)\\QORVEL4-2", u""}, 0, false},
        {"a shorter name", {u"\\??\\C:\\Program Files (x86)\\QORVEL", u""}, 0, false},
        {"no \\??\\", {u"C:\\Program Files (x86)\\QORVEL4", u""}, 0, false},
        {"a letter beyond ASCII in another case", {u"\\??\\C:\\Program Files (x86)\\QORVEL4\\Uninstall QORVEL4.\u00C9XE", u""}, 0, false},
        {"the copy renamed away", {std::u16string(u"\\??\\") + Copy, u"\\??\\C:\\x.exe"}, 0, true},
        {"another file put in the copy's place", {u"\\??\\C:\\x.exe", std::u16string(u"!\\??\\") + Copy}, 0, true},
        {"a delete and a rename", {std::u16string(u"\\??\\") + Folder, u"", u"\\??\\C:\\x.exe", std::u16string(u"\\??\\") + Copy}, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::u16string list = List(c.names);
        RestartMarksFound found = FindRestartMarks(list.data(), list.size(), Names, 2);
        EXPECT_EQ(c.deletes, found.deletes);
        EXPECT_EQ(c.others, found.others);
        // Without a delete to drop, even a list with renames of Copy must come back unchanged. The
        // last case loses a pair, so it is left out here.
        if (c.deletes == 0)
            EXPECT_TRUE(list == Dropped(list));
    }
}

TEST(RestartMarks, WhatFollowsTheLastWholePairStaysAndAListOfOnlyTheirsIsEmptyAfterwards)
{
    std::u16string copyMark = std::u16string(u"\\??\\") + Copy;
    // A last name without its partner, and no closing zero: kept as it stands.
    std::u16string torn = copyMark + u'\0' + u'\0' + u"\\??\\C:\\half";
    EXPECT_TRUE(std::u16string(u"\\??\\C:\\half") == Dropped(torn));
    // Here the second name lacks its zero, so the pair is not whole and nothing is dropped.
    std::u16string unended = copyMark + u'\0' + u"\\??\\C:\\x";
    EXPECT_TRUE(unended == Dropped(unended));
    std::u16string only = List({copyMark, u""});
    std::u16string left = Dropped(only);
    EXPECT_TRUE(RestartListEmpty(left.data(), left.size()));
    // A list of no units, without even the closing zero, counts as empty too.
    EXPECT_TRUE(RestartListEmpty(u"", 0));
}
