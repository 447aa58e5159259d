// The live log view's budget: its updates take at most a tenth of a burst of lines, and nothing the
// run logged is missing from the view when a box or dialog comes up or when the run ends.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "bench.h"
#include "sim_bench.h"
#include "discovery/discovery.h"
#include "run_fixture.h"
#include "shell/log_files.h"
#include "shell/ui_calls.h"

using LogViewTest = RunTest;

static std::string ViewText()
{
    if (LogView == nullptr)
        return "(no view)";
    std::vector<char> shown((size_t)GetWindowTextLengthA(LogView) + 1);
    int n = GetWindowTextA(LogView, shown.data(), (int)shown.size());
    return std::string(shown.data(), n > 0 ? n : 0);
}

// Logs a burst of lines, each with its refresh, right after an update, so that the last of them
// wait for their turn; false if every attempt showed the whole burst at once.
static bool LeaveLinesPending(const char* what)
{
    for (int attempt = 0; attempt < 5; attempt++) {
        FlushLogView();
        for (int i = 0; i < 8; i++) {
            AppendLog("%s: line %d of the burst\r\n", what, i);
            RefreshLogView();
        }
        if (ViewText() != LogText())
            return true;
    }
    return false;
}

static LONGLONG CounterNow()
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

static LONGLONG CounterTicks(double milliseconds)
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return (LONGLONG)(milliseconds * (double)frequency.QuadPart / 1000.0);
}

static LONGLONG Milliseconds(LONGLONG ticks) { return ticks * 1000 / CounterTicks(1000); }

// One refresh, timed from outside the view: its cost, or -1 when it did not update the view.
static LONGLONG TimedRefresh(void (*refresh)())
{
    int before = LogViewUpdates;
    LONGLONG begin = CounterNow();
    refresh();
    LONGLONG cost = CounterNow() - begin;
    return LogViewUpdates != before ? cost : -1;
}

TEST_F(LogViewTest, TheViewsUpdatesTakeAtMostATenthOfABurstAndALineAfterTheWaitShowsAtOnce)
{
    ASSERT_TRUE(OpenInstallerWindow(GetModuleHandleA(nullptr), SW_SHOW));
    StartInstallLog("Installer for QORVEL4.DLL version %s\r\n\r\n", "4.95");

    // The first update shows the banner; then lines a few milliseconds apart, for as long as a dozen
    // of the longest updates take and more, so that the rule, not the shortness of the burst, decides
    // when the view is updated (within half the log's room, which the rounds below need too).
    struct Update {
        LONGLONG begin, cost;
    };
    std::vector<Update> updates;
    LONGLONG start = CounterNow();
    updates.push_back({start, TimedRefresh(FlushLogView)});
    ASSERT_GE(updates[0].cost, 0);
    LONGLONG longest = updates[0].cost;
    const LONGLONG limit = CounterTicks(10000);
    int lines = 0;
    while ((lines < 300 || CounterNow() - start < 12 * longest + CounterTicks(100)) && CounterNow() - start < limit &&
           InstallLog.length < InstallLogStaticSize / 2) {
        AppendLog("     HKEY_LOCAL_MACHINE\\SOFTWARE\\Lockheed Martin\\Prepar3D v3 line %d\r\n", lines++);
        LONGLONG begin = CounterNow();
        LONGLONG cost = TimedRefresh(RefreshLogView);
        if (cost >= 0) {
            updates.push_back({begin, cost});
            longest = cost > longest ? cost : longest;
        }
        Sleep(3);
    }
    ASSERT_GE(updates.size(), 2u) << "the view stood still through " << lines << " lines after its first update";
    // Each update waits nine times the last one's cost after its end; so all but the last take at most
    // a tenth of the time from the first update to the last. The test's timing of a refresh also
    // holds the view's own checks, allowed a millisecond each.
    LONGLONG spent = 0;
    for (const Update& u : updates)
        spent += u.cost;
    LONGLONG span = updates.back().begin - updates.front().begin;
    EXPECT_LE(spent, span / 10 + updates.back().cost + CounterTicks(1) * (LONGLONG)updates.size())
        << updates.size() << " updates for " << lines << " lines took " << Milliseconds(spent)
        << " ms of " << Milliseconds(span) << " ms";
    FlushLogView();
    EXPECT_EQ(LogText(), ViewText());

    // A line after the wait is shown by its own refresh, and a refresh with nothing new costs nothing.
    for (int round = 0; round < 3; round++) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        AppendLog("a line before the wait, round %d\r\n", round);
        LONGLONG cost = TimedRefresh(FlushLogView);
        ASSERT_GE(cost, 0);
        LONGLONG wait = 9 * cost > CounterTicks(16) ? 9 * cost : CounterTicks(16);
        Sleep((DWORD)Milliseconds(wait) + 20);
        int before = LogViewUpdates;
        AppendLog("a line after the wait, round %d\r\n", round);
        RefreshLogView();
        EXPECT_EQ(1, LogViewUpdates - before);
        EXPECT_EQ(LogText(), ViewText());
        RefreshLogView();
        FlushLogView();
        EXPECT_EQ(1, LogViewUpdates - before) << "refreshes without new text";
    }
    CloseTestWindow();
}

// What the view showed when a box or dialog was called, seen from inside the call; the entries are
// the test's own, so the view is brought up to date whatever function the table holds.
static std::string ViewAtCall;
static int Calls;
static int WINAPI BoxReadingTheView(HWND, LPCSTR, LPCSTR, UINT type)
{
    ViewAtCall = ViewText();
    Calls++;
    return (type & MB_YESNO) ? IDNO : IDOK;
}
static BOOL WINAPI DialogReadingTheView(LPOPENFILENAMEA)
{
    ViewAtCall = ViewText();
    Calls++;
    return FALSE;
}

TEST_F(LogViewTest, EveryBoxAndDialogComesUpOverTheWholeLog)
{
    struct Case {
        const char* name;
        std::function<void()> raise;
    } cases[] = {
        {"error notice", [] { Notice("an error box", 6); }},
        {"information notice", [] { Notice("an information box", 0); }},
        {"question asked through Ui",
         [] { Ui.messageBox(nullptr, "A question?", NoticeCaption, MB_YESNO | MB_ICONQUESTION); }},
        {"open dialog", [] { LocateExeDialog("FSX"); }},
        {"save dialog", [] { SaveLogAs(); }},
    };
    ASSERT_TRUE(OpenInstallerWindow(GetModuleHandleA(nullptr), SW_SHOW));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartInstallLog("Installer for QORVEL4.DLL version %s\r\n\r\n", "4.95");
        Ui.messageBox = BoxReadingTheView;
        Ui.getOpenFileName = DialogReadingTheView;
        Ui.getSaveFileName = DialogReadingTheView;
        ASSERT_TRUE(LeaveLinesPending(c.name)) << "the wait after an update held no line back";
        ViewAtCall = "(not called)";
        Calls = 0;
        c.raise();
        EXPECT_EQ(1, Calls);
        EXPECT_EQ(LogText(), ViewAtCall);
    }
    CloseTestWindow();
    UseScriptedUi();
}

// The view's text at the moment the installer's window is destroyed.
static WNDPROC InstallerProcedure;
static std::string ViewAtDestroy;
static LRESULT CALLBACK WatchTheDestroy(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DESTROY)
        ViewAtDestroy = ViewText();
    return CallWindowProcA(InstallerProcedure, window, message, wParam, lParam);
}

TEST_F(LogViewTest, AtTheEndOfARunInItsWindowTheViewHoldsTheWholeLog)
{
    struct Case {
        const char* name;
        bool fsxRegistered;  // otherwise the user cancels the open dialog and the run ends at once
        const char* lastLine;
    } cases[] = {
        {"FSX registered", true, "*************** End of Install Log ***************\r\n"},
        {"nothing registered, location cancelled", false,
         "User aborted attempt to find FSX or Prepar3D. Installation failed.\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearMachine();
        UseScriptedUi();
        SilentMode = 1;
        if (c.fsxRegistered) {
            MakeSimulatorFolder("D:\\FSX");
            MakeWorkingSimulator("D:\\FSX", 0);
            SetRegString(HKEY_LOCAL_MACHINE, FsxKey, "SetupPath", "D:\\FSX");
        } else {
            OpenAnswers.push_back({false, ""});
        }
        ASSERT_TRUE(OpenInstallerWindow(GetModuleHandleA(nullptr), SW_SHOW));
        InstallerProcedure =
            (WNDPROC)SetWindowLongPtrA(InstallerWindow, GWLP_WNDPROC, (LONG_PTR)WatchTheDestroy);
        ViewAtDestroy = "(window not destroyed)";
        int before = LogViewUpdates;
        RunOfThisStart = InstallRun;  // as the entry point sets it
        PostMessageA(InstallerWindow, WM_START_INSTALL, 0, 0);
        MSG message;
        while (GetMessageA(&message, nullptr, 0, 0) > 0) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        std::string log = LogText();
        ASSERT_GT(log.size(), strlen(c.lastLine));
        EXPECT_EQ(c.lastLine, log.substr(log.size() - strlen(c.lastLine)));
        EXPECT_EQ(log, ViewAtDestroy);
        RecordProperty(c.fsxRegistered ? "updates_fsx_run" : "updates_cancelled_run", LogViewUpdates - before);
        EXPECT_EQ(nullptr, InstallerWindow);
    }
}
