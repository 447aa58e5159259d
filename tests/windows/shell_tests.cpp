// The shell inside the test program: the rights probe, the log view, Save-As, notices, closing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bench.h"
#include "os/path_chars.h"
#include "run/run_phases.h"
#include "run_fixture.h"
#include "shell/log_files.h"
#include "shell/ui_calls.h"


using ShellTest = RunTest;

// The key is planted first, so the probe has to cope with one that already exists. Afterwards
// ProbeKey must be gone while ProbeParent remains, and success shows as status 0 with no box.
TEST_F(ShellTest, TheRightsProbeLeavesOnlyItsParentKey)
{
    // Left over from an interrupted run: opened, written and deleted as usual.
    SetRegString(HKEY_LOCAL_MACHINE, ProbeKey, "", "InstallCheck2");
    EXPECT_TRUE(ProbeAdminRights());
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, ProbeKey));
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, ProbeParent));
    EXPECT_EQ(0, ExitStatus);
    EXPECT_TRUE(BoxesAsked.empty());
}

// With the rights denied, the probe itself writes the failure line, closes the log and raises the
// notice, so the whole log can be compared: it was started with an empty text.
TEST_F(ShellTest, TheRightsProbeFailingRaisesTheAdministratorNotice)
{
    DenyAdminRights();
    StartInstallLog("%s", "");
    SilentMode = 1;  // an error box is shown in silent mode too

    EXPECT_FALSE(ProbeAdminRights());

    // This comes before the checks, so an ASSERT that ends the test early cannot leave the key
    // behind.
    DeleteKeyTree(HKEY_LOCAL_MACHINE, ProbeParent);
    EXPECT_EQ("\r\nThe program doesn't have sufficient privileges to complete the installation!"
              "\r\n*************** End of Install Log ***************\r\n",
              LogText());
    EXPECT_EQ(101, ExitStatus);
    ASSERT_EQ(1u, BoxesAsked.size());
    EXPECT_EQ("QORVEL4 Installer for FSX & P3D", BoxesAsked[0].caption);
    EXPECT_EQ((UINT)(MB_OK | MB_ICONERROR), BoxesAsked[0].type);
    EXPECT_EQ("Please re-run the Installer in your Administrator account\rand using \"Run As Administrator\"\r"
              "(a right-click option).\r\rAlso see this helpful Web page:\r    https://www.computerhope.com/issues/ch001198.htm",
              BoxesAsked[0].text);
}

// The sign of the code picks the kind of box and its size becomes the exit status. A code above
// zero gives an error box that silent mode still shows; zero or below gives an information box
// that silent mode drops. Code -5 in silent mode therefore asks for no box, yet must leave status
// 5.
TEST_F(ShellTest, NoticesSetTheExitStatusAndSilentModeHidesOnlyInformation)
{
    struct Case {
        int code;
        int silent;
        bool shown;
        UINT icon;
    } cases[] = {
        {6, 0, true, MB_ICONERROR},        {6, 1, true, MB_ICONERROR},  {0, 0, true, MB_ICONINFORMATION},
        {0, 1, false, 0},                  {-5, 0, true, MB_ICONINFORMATION}, {-5, 1, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << " silent " << c.silent);
        // The count below is for this case alone, so each case needs an empty BoxesAsked.
        UseScriptedUi();
        SilentMode = c.silent;
        ExitStatus = 0;
        Notice("text", c.code);
        EXPECT_EQ(c.code < 0 ? -c.code : c.code, ExitStatus);
        ASSERT_EQ(c.shown ? 1u : 0u, BoxesAsked.size());
        if (c.shown)
            EXPECT_EQ((UINT)MB_OK | c.icon, BoxesAsked[0].type);
    }
}

// A script reads the exit code: a summary after a failure must not turn the run into a success.
TEST_F(ShellTest, ASummaryNeverLowersTheStatusBelowAnEarlierErrorWhoseCodeStands)
{
    // A code of 0 brings back the first error of the run, not the last status. For {6, -5, 0} the
    // status goes 6, 5, 6, and for {6, 7, 0} it goes 6, 7, 6. A negative code counts only until
    // the next notice, so {-5, 0} ends at 0.
    struct Case {
        std::vector<int> codes;
        int status;
    } cases[] = {
        {{0}, 0},           {{6, 0}, 6},       {{2, 0, 0}, 2},    {{6, 7, 0}, 6},   {{6, 7}, 7},
        {{-5, 0}, 0},       {{6, -5}, 5},      {{6, -5, 0}, 6},   {{4, -7, 0}, 4},
        {{8, 0}, 8},        {{0, 9}, 9},       {{101}, 101},
    };
    for (const Case& c : cases) {
        // Both modes run, because the status must not depend on whether a box was shown.
        for (int silent : {0, 1}) {
            std::string codes;
            for (int code : c.codes)
                codes += std::to_string(code) + " ";
            SCOPED_TRACE(testing::Message() << "codes " << codes << "silent " << silent);
            UseScriptedUi();
            SilentMode = silent;
            ExitStatus = 0;
            for (int code : c.codes)
                Notice("text", code);
            EXPECT_EQ(c.status, ExitStatus);
        }
    }
    SilentMode = 0;
}

TEST_F(ShellTest, AWarningWhosePassGoesOnIsEndedByItsSummaryButNotAnEarlierError)
{
    // An earlier error gives 6, the code of the module notice raised first. Without one, the
    // summary must bring the status back to 0, whichever of the two warnings came before it.
    struct Case {
        NoticeRow warning;
        bool errorFirst;
        int status;  // after the warning and the summary
    } cases[] = {
        {NoticeLaterThanKnown, false, 0},
        {NoticeNotRegistered, false, 0},
        {NoticeLaterThanKnown, true, 6},
        {NoticeNotRegistered, true, 6},
    };
    for (const Case& c : cases) {
        for (int silent : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "row " << c.warning << (c.errorFirst ? " after an error" : "")
                                            << " silent " << silent);
            UseScriptedUi();
            SilentMode = silent;
            ExitStatus = 0;
            if (c.errorFirst)
                RaiseNotice(NoticeModuleNotPlaced, "FSX", "text", "");
            RaiseNotice(c.warning, "FSX", "Microsoft");
            // The row's code is compared with its sign, so these two rows must hold the status
            // itself and not a negative code.
            EXPECT_EQ(NoticeTable[c.warning].code, ExitStatus) << "the warning's own code, while it is the last box";
            Notice("summary", 0);
            EXPECT_EQ(c.status, ExitStatus);
        }
    }
    SilentMode = 0;
}

// The position is half the full-screen client size less half the window: with 1920 pixels across,
// the left edge is 960 - 400 = 560.
TEST_F(ShellTest, TheWindowIsCentredAndTheLogViewAlwaysFillsItsClientArea)
{
    ASSERT_TRUE(OpenInstallerWindow(GetModuleHandleA(nullptr), SW_SHOW));
    RECT outer;
    GetWindowRect(InstallerWindow, &outer);
    EXPECT_EQ(800, outer.right - outer.left);
    EXPECT_EQ(500, outer.bottom - outer.top);
    EXPECT_EQ(GetSystemMetrics(SM_CXFULLSCREEN) / 2 - 400, outer.left);
    EXPECT_EQ(GetSystemMetrics(SM_CYFULLSCREEN) / 2 - 250, outer.top);
    char className[32] = "";
    GetClassNameA(InstallerWindow, className, sizeof className);
    EXPECT_STREQ("Install_QORVEL4", className);

    // One size is smaller than the opening 800 by 500 and one larger. SetWindowPos sends its size
    // messages before it returns, so the view can be measured at once without a message loop.
    for (SIZE size : {SIZE{640, 420}, SIZE{1000, 700}}) {
        SetWindowPos(InstallerWindow, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER);
        RECT client, view;
        GetClientRect(InstallerWindow, &client);
        GetWindowRect(LogView, &view);
        // GetWindowRect gives screen coordinates and GetClientRect client ones. The two corners of
        // the view are converted here so that the edges can be compared directly.
        MapWindowPoints(nullptr, InstallerWindow, (POINT*)&view, 2);
        EXPECT_EQ(client.left, view.left);
        EXPECT_EQ(client.top, view.top);
        EXPECT_EQ(client.right, view.right) << "width " << size.cx;
        EXPECT_EQ(client.bottom, view.bottom) << "height " << size.cy;
    }
    CloseTestWindow();
}

TEST_F(ShellTest, TheLogViewShowsExactlyTheLogAsItGrowsPastTheEditDefaultLimitAndTheStaticBuffer)
{
    ASSERT_TRUE(OpenInstallerWindow(GetModuleHandleA(nullptr), SW_HIDE));
    ASSERT_NE(nullptr, LogView);
    StartInstallLog("Installer for QORVEL4.DLL version %s\r\n\r\n", "4.95");
    RefreshLogView();
    for (int i = 0; i < 3000; i++) {
        AppendLog("line %d of the log, long enough to pass the limit soon\r\n", i);
        if (i % 3 == 0)
            RefreshLogView();
    }
    // Refreshes within the wait after the last update hold back; the end of a run flushes the view.
    FlushLogView();
    // The reported length leaves out the terminator, hence the extra byte. It may also exceed the
    // real text, so the string is cut to the count that GetWindowTextA returns.
    auto shownText = [] {
        std::vector<char> shown((size_t)GetWindowTextLengthA(LogView) + 1);
        int n = GetWindowTextA(LogView, shown.data(), (int)shown.size());
        return std::string(shown.data(), n > 0 ? n : 0);
    };
    std::string shown = shownText();
    EXPECT_GT(shown.size(), (size_t)InstallLogStaticSize);
    // Comparing inside EXPECT_TRUE keeps a failure from printing both long texts; the sizes are
    // reported instead.
    EXPECT_TRUE(LogText() == shown) << "the view holds " << shown.size() << " of " << LogText().size() << " bytes";

    // A new start of the log replaces what the view held.
    StartInstallLog("%s", "fresh\r\n");
    // The new log is far shorter than the old one, so a view that only appended what was new would
    // still show old lines.
    FlushLogView();
    EXPECT_EQ("fresh\r\n", shownText());
    CloseTestWindow();
}

// The first dialog is accepted and the second cancelled. The file is read after both, so the
// cancelled one must leave it as it was, while still having been offered the earlier name.
TEST_F(ShellTest, SaveAsWritesTheLogAndOffersTheLastNameAgain)
{
    StartInstallLog("%s", "saved text\r\nsecond line\r\n");
    const std::string first = "C:\\Sims\\first.log";
    MakeFolder("C:\\Sims");
    SaveAnswers.push_back({true, first});
    SaveAnswers.push_back({false, ""});
    SaveLogAs();
    SaveLogAs();
    EXPECT_EQ(LogText(), ReadFileText(first));
    ASSERT_EQ(2u, SaveAsked.size());
    EXPECT_EQ("Save this QORVEL4 Installer log", SaveAsked[0].title);
    EXPECT_EQ("Log files|*.LOG|Text Files|*.TXT|", SaveAsked[0].filter);
    EXPECT_EQ("LOG", SaveAsked[0].defaultExtension);
    EXPECT_EQ(526338u, SaveAsked[0].flags);
    EXPECT_EQ(260u, SaveAsked[0].maxFile);
    EXPECT_EQ(88u, SaveAsked[0].structSize);
    EXPECT_EQ(first, SaveAsked[1].initialFile);
}

// What the window's menu bar holds while a box is up, seen from inside the box call.
static int MenuItemsDuringBox = -2;
static std::string MenuTextDuringBox;
// Stands in for the message box call, so the menu is read at the moment a user would see it. It
// returns IDOK at once, as if the box had been answered.
static int WINAPI BoxThatLooksAtTheMenu(HWND, LPCSTR, LPCSTR, UINT)
{
    HMENU menu = GetMenu(InstallerWindow);
    // No menu bar gives 0 and a failed count gives -1, so the -2 set beforehand can only mean that
    // this function was not called.
    MenuItemsDuringBox = menu ? GetMenuItemCount(menu) : 0;
    char text[64] = "";
    if (menu)
        GetMenuStringA(menu, 0, text, sizeof text, MF_BYPOSITION);
    MenuTextDuringBox = text;
    return IDOK;
}

TEST_F(ShellTest, EveryShownBoxFindsTheSaveMenuWithItsOneItem)
{
    ASSERT_TRUE(OpenInstallerWindow(GetModuleHandleA(nullptr), SW_HIDE));
    EXPECT_EQ(nullptr, GetMenu(InstallerWindow)) << "no menu bar before the first box";
    Ui.messageBox = BoxThatLooksAtTheMenu;
    // Silent mode lets one test cover both sides: the information notice is dropped, while the two
    // errors after it still reach the box.
    SilentMode = 1;
    Notice("suppressed information", 0);
    EXPECT_EQ(nullptr, GetMenu(InstallerWindow)) << "a suppressed box adds no menu bar";
    // The second box finds the menu already there and must not add the item again, so the count
    // stays 1.
    for (int code : {6, 7}) {
        MenuItemsDuringBox = -2;
        Notice("error", code);
        EXPECT_EQ(1, MenuItemsDuringBox) << "box with code " << code;
        EXPECT_EQ("&Save as ...", MenuTextDuringBox);
    }
    // For a missing item GetMenuState returns -1, which has every bit set, so this check fails in
    // that case too.
    UINT state = GetMenuState(GetMenu(InstallerWindow), IDM_SAVE_LOG, MF_BYCOMMAND);
    EXPECT_EQ(0u, state & (MF_GRAYED | MF_DISABLED | MF_POPUP)) << "a plain, enabled item at the top level";
    CloseTestWindow();
    UseScriptedUi();
}

// Closing the window while a real box is up: the boxes that follow end at once, the run goes on.
static void CALLBACK CloseTheWindow(HWND, UINT, UINT_PTR timer, DWORD)
{
    // A timer without a window repeats until it is killed, and one close is enough.
    KillTimer(nullptr, timer);
    if (InstallerWindow != nullptr)
        PostMessageA(InstallerWindow, WM_CLOSE, 0, 0);
}

static int StuckBoxes;
static void CALLBACK AnswerStuckBox(HWND, UINT, UINT_PTR, DWORD)
{
    // Only reached if a box waits for a person although the window is gone.
    HWND box = FindWindowA("#32770", "QORVEL4 Installer for FSX & P3D");
    // While the window exists an open box is expected, so it is left alone. The timer keeps
    // repeating, so each further stuck box is counted and answered in turn, and the test fails
    // instead of hanging.
    if (box != nullptr && InstallerWindow == nullptr) {
        StuckBoxes++;
        PostMessageA(box, WM_COMMAND, IDOK, 0);
    }
}

TEST_F(ShellTest, AfterTheWindowIsClosedLaterBoxesEndAtOnceAndTheLogFilesAreStillWritten)
{
    // The real boxes are needed here: their modal loop is what dispatches the timers and the
    // posted close, and a scripted answer returns without running one.
    Ui = UiCallTable{MessageBoxA, ShowOpenFileDialog, ShowSaveFileDialog};
    ASSERT_TRUE(OpenInstallerWindow(GetModuleHandleA(nullptr), SW_SHOW));
    StartInstallLog("%s", "log of a run whose window was closed\r\n");
    // Both timers are set before the first notice because that call blocks until its box ends.
    SetTimer(nullptr, 0, 300, CloseTheWindow);
    UINT_PTR watchdog = SetTimer(nullptr, 0, 5000, AnswerStuckBox);
    StuckBoxes = 0;

    Notice("first box: the window is closed while it is up", 6);
    EXPECT_EQ(nullptr, InstallerWindow);
    Notice("second box", 3);
    Notice("third box", -5);
    KillTimer(nullptr, watchdog);

    EXPECT_EQ(0, StuckBoxes);
    // The codes 6, 3 and -5 are still recorded in turn after the window is gone, which leaves 5.
    EXPECT_EQ(5, ExitStatus);
    WriteLogFiles(2);
    EXPECT_EQ(LogText(), ReadFileText(LogBesideTests()));
    MSG message;
    // Removing the message also matters for later tests, since a WM_QUIT left in this thread's
    // queue would end their message loops.
    EXPECT_TRUE(PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));  // the quit is still pending
    UseScriptedUi();
}

// The lead-byte table of the path helpers is the system's own.
TEST(PathCharsOnWindows, LeadBytesAreThoseIsDBCSLeadByteExGives)
{
    // The first four pages are double-byte ones; 1252 and 1251 are single-byte, so there no byte
    // may count as a lead byte.
    for (unsigned page : {932u, 936u, 949u, 950u, 1252u, 1251u}) {
        int differ = 0;
        for (unsigned byte = 0; byte < 256; byte++) {
            // The system call returns a BOOL, where any nonzero value means yes, so it is reduced
            // to a bool before the comparison.
            if ((IsDBCSLeadByteEx(page, (BYTE)byte) != FALSE) != IsLeadByteOf(page, (unsigned char)byte)) {
                ADD_FAILURE() << "code page " << page << ", byte 0x" << std::hex << byte;
                differ++;
            }
        }
        EXPECT_EQ(0, differ) << page;
    }
}
