// End-to-end tests of the UI driver against boxdemo.exe, real windows under Wine.
#include <gtest/gtest.h>

#include <windows.h>
#include <stdio.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "uidrive.h"

namespace {

// Runs the demo program through DriveInstaller with scripted steps and checks the outcome from
// both sides: the UiReport holds what the driver saw, while the demo's log and saved files hold
// what the demo got back. Tests that start the demo work in a folder from FreshDir, and most name
// a log there with log=, which Lines reads once the run has ended. Expected boxes are written as
// Expect rows, and CheckSeen compares them with the report in order.
const char kCaption[] = "QORVEL4 Installer for FSX & P3D";
const char kSaveTitle[] = "Save this QORVEL4 Installer log";
const char kMenuText[] = "&Save as ...";

std::string Demo() { return WindowsPathOf(BOXDEMO_PATH); }

// An empty folder under the Windows temp folder for each test; what an earlier run left there goes.
std::string FreshDir() {
  // Counts from 1 in each run of the test program, so a later run meets the folders an earlier one
  // left; that is why the files in them are deleted below.
  static int counter = 0;
  char tmp[MAX_PATH];
  DWORD n = GetTempPathA(sizeof tmp, tmp);
  EXPECT_TRUE(n > 0 && n < sizeof tmp);
  std::string dir = std::string(tmp) + "uidrive-test-" + std::to_string(++counter) + "\\";
  WIN32_FIND_DATAA fd;
  HANDLE find = FindFirstFileA((dir + "*").c_str(), &fd);
  // An existing folder lists at least ".", so a valid handle means the folder is there and only
  // needs emptying, while a failed search leads to creating it.
  if (find != INVALID_HANDLE_VALUE) {
    do {
      if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteFileA((dir + fd.cFileName).c_str());
    } while (FindNextFileA(find, &fd));
    FindClose(find);
  } else {
    EXPECT_TRUE(CreateDirectoryA(dir.c_str(), nullptr)) << dir;
  }
  return dir;
}

// Binary mode keeps "\r\n" intact for exact comparison. A file that cannot be opened gives
// "<missing>", so a failed check does not mistake it for an empty file.
std::string ReadAll(const std::string& path) {
  std::string out;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return "<missing>";
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  fclose(f);
  return out;
}

// "a\nb\n" gives "a" and "b": a final newline adds no empty entry, while an empty line in the
// middle does. A missing file gives no lines, just as an empty one does.
std::vector<std::string> Lines(const std::string& path) {
  std::vector<std::string> out;
  std::string all = ReadAll(path);
  if (all == "<missing>") return out;
  size_t at = 0;
  while (at < all.size()) {
    size_t end = all.find('\n', at);
    if (end == std::string::npos) end = all.size();
    out.push_back(all.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

// Returns void because ASSERT_NE can only be used in such a function; a failure leaves this helper
// but not the test that called it.
void WriteFile(const std::string& path, const std::string& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

UiStep Step(UiKind k, UiAnswer a, const std::string& path = std::string(),
            std::vector<std::string> saveAs = {}) {
  return UiStep{k, a, path, saveAs};
}

struct Expect {
  UiKind kind;
  std::string caption;
  std::string text;
  int icon;
  std::vector<std::string> buttons;
  int menuItems;
};

void CheckSeen(const UiReport& r, const std::vector<Expect>& want) {
  ASSERT_EQ(r.seen.size(), want.size()) << DescribeReport(r);
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE("seen " + std::to_string(i + 1));
    const UiSeen& s = r.seen[i];
    EXPECT_EQ(s.kind, want[i].kind) << DescribeSeen(s);
    EXPECT_EQ(s.caption, want[i].caption);
    EXPECT_EQ(s.text, want[i].text);
    // Under Wine an icon or a menu of another process shows only that it is there (-1).
    if (s.icon == -1)
      EXPECT_NE(0, want[i].icon);
    else
      EXPECT_EQ(s.icon, want[i].icon);
    EXPECT_EQ(s.buttons, want[i].buttons);
    // A count of -1 says only that a menu bar exists, so the row must expect at least one item,
    // and menuText is not compared.
    if (s.menuItems == -1) {
      EXPECT_GT(want[i].menuItems, 0);
    } else {
      EXPECT_EQ(s.menuItems, want[i].menuItems);
      EXPECT_EQ(s.menuText, want[i].menuItems > 0 ? kMenuText : "");
    }
  }
}

const std::vector<std::string> kOk = {"OK"};

TEST(UiDrive, WindowsPathOfUnixPath) {
  EXPECT_EQ(WindowsPathOf("/tmp/a b/c.exe"), "Z:\\tmp\\a b\\c.exe");
  EXPECT_EQ(WindowsPathOf("C:\\x\\y.exe"), "C:\\x\\y.exe");
}

// Each answer kind: what the driver recorded, and what the demo says it got back.
TEST(UiDrive, AnswersAndRecords) {
  std::string dir = FreshDir();
  std::string pick = dir + "fsx.exe";
  WriteFile(pick, "MZ");
  struct Row {
    const char* name;
    std::string args;
    std::vector<UiStep> script;
    std::vector<Expect> seen;
    std::vector<std::string> log;
    unsigned long exitCode;
  };
  // The number in each log line is what the call returned to the demo: for boxes IDOK 1, IDCANCEL
  // 2, IDYES 6 and IDNO 7, for file dialogs 1 with the path or 0 on cancel. A dialog that comes
  // first sees no menu (0 items), while the one after a box in the sequence row sees 1.
  const std::vector<Row> rows = {
      {"ok on a stop box", "exit=7 \"err:Disk is full\"", {Step(UiKind::MessageBox, UiAnswer::Ok)},
       {{UiKind::MessageBox, kCaption, "Disk is full", 16, kOk, 1}}, {"box 1 Disk is full"}, 7},
      {"yes", "ask:Go?", {Step(UiKind::MessageBox, UiAnswer::Yes)},
       {{UiKind::MessageBox, "QORVEL4 question", "Go?", 32, {"Yes", "No"}, 1}}, {"box 6 Go?"}, 0},
      {"no", "ask:Go?", {Step(UiKind::MessageBox, UiAnswer::No)},
       {{UiKind::MessageBox, "QORVEL4 question", "Go?", 32, {"Yes", "No"}, 1}}, {"box 7 Go?"}, 0},
      {"cancel", "okcancel:Careful", {Step(UiKind::MessageBox, UiAnswer::Cancel)},
       {{UiKind::MessageBox, kCaption, "Careful", 48, {"OK", "Cancel"}, 1}}, {"box 2 Careful"}, 0},
      {"no icon, no menu", "nomenu plain:Plain", {Step(UiKind::MessageBox, UiAnswer::Ok)},
       {{UiKind::MessageBox, kCaption, "Plain", 0, kOk, 0}}, {"box 1 Plain"}, 0},
      {"pick a file", "exit=101 \"open:Find FSX\"", {Step(UiKind::OpenDialog, UiAnswer::PickFile, pick)},
       {{UiKind::OpenDialog, "Find FSX", "fsx.exe", 0, {"Open", "Cancel"}, 0}}, {"open 1 " + pick}, 101},
      {"cancel a file dialog", "open:Find", {Step(UiKind::OpenDialog, UiAnswer::Cancel)},
       {{UiKind::OpenDialog, "Find", "fsx.exe", 0, {"Open", "Cancel"}, 0}}, {"open 0"}, 0},
      {"a sequence", "err:One open:Two info:Three",
       {Step(UiKind::MessageBox, UiAnswer::Ok), Step(UiKind::OpenDialog, UiAnswer::Cancel),
        Step(UiKind::MessageBox, UiAnswer::Ok)},
       {{UiKind::MessageBox, kCaption, "One", 16, kOk, 1},
        {UiKind::OpenDialog, "Two", "fsx.exe", 0, {"Open", "Cancel"}, 1},
        {UiKind::MessageBox, kCaption, "Three", 64, kOk, 1}},
       {"box 1 One", "open 0", "box 1 Three"}, 0},
  };
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string log = dir + "log" + std::to_string(++n) + ".txt";
    // The quotes enclose the whole log= argument, so a temp path with spaces stays one argument.
    UiReport r = DriveInstaller(Demo(), "\"log=" + log + "\" " + row.args, row.script);
    EXPECT_TRUE(r.ok) << DescribeReport(r);
    EXPECT_FALSE(r.timedOut);
    EXPECT_FALSE(r.mainHiddenAfterSave);
    EXPECT_EQ(r.exitCode, row.exitCode);
    CheckSeen(r, row.seen);
    EXPECT_EQ(Lines(log), row.log);
  }
}

// Save-As from two boxes: files written, dialogs and the overwrite prompt recorded, window hidden.
TEST(UiDrive, SaveAsWritesTheLogAndHidesTheWindow) {
  std::string dir = FreshDir();
  std::string log = dir + "log.txt", first = dir + "first.txt", second = dir + "second.txt";
  UiReport r = DriveInstaller(Demo(), "\"log=" + log + "\" err:First info:Second",
                              {Step(UiKind::MessageBox, UiAnswer::Ok, "", {first, second}),
                               Step(UiKind::MessageBox, UiAnswer::Ok, "", {first})});
  EXPECT_TRUE(r.ok) << DescribeReport(r);
  EXPECT_TRUE(r.mainHiddenAfterSave);
  EXPECT_EQ(r.exitCode, 0u);
  const Expect save{UiKind::SaveDialog, kSaveTitle, "QORVEL4 install log.txt", 0, {"Save", "Cancel"}, 1};
  // Asserted before r.seen[5] is read below; the six entries are two boxes, three save dialogs and
  // one prompt.
  ASSERT_EQ(r.seen.size(), 6u) << DescribeReport(r);
  // The prompt's wording belongs to the system, so its text is copied from the report and
  // CheckSeen compares it with itself; the search for "exists" below is what tests it.
  Expect prompt{UiKind::MessageBox, kSaveTitle, r.seen[5].text, 48, {"Yes", "No"}, 1};
  CheckSeen(r, {{UiKind::MessageBox, kCaption, "First", 16, kOk, 1}, save, save,
                {UiKind::MessageBox, kCaption, "Second", 64, kOk, 1}, save, prompt});
  EXPECT_NE(r.seen[5].text.find("exists"), std::string::npos) << r.seen[5].text;
  // The first file was written again while the second box was up, so it counts 2 boxes; the other
  // was written only from the first box and counts 1.
  EXPECT_EQ(ReadAll(first), "boxdemo log\r\nboxes so far: 2\r\n");
  EXPECT_EQ(ReadAll(second), "boxdemo log\r\nboxes so far: 1\r\n");
  // A box is logged when it returns, so saves made while it is up come before its own line.
  EXPECT_EQ(Lines(log), (std::vector<std::string>{"saved 1 " + first, "saved 1 " + second, "box 1 First",
                                                  "saved 2 " + first, "box 1 Second"}));
}

// Closing the main window ends the box; the later ones end by themselves and are not recorded.
TEST(UiDrive, CloseMainWindowEndsTheRun) {
  std::string dir = FreshDir();
  std::string log = dir + "log.txt";
  DWORD begin = GetTickCount();
  UiReport r = DriveInstaller(Demo(), "\"log=" + log + "\" closedexit=9 err:A err:B open:C info:D",
                              {Step(UiKind::MessageBox, UiAnswer::CloseMainWindow)});
  // Unsigned subtraction stays right even if GetTickCount wraps. The bound lies well under the
  // default timeout of 30000 ms, so a run that ended only by timeout fails here.
  EXPECT_LT(GetTickCount() - begin, 10000u);
  EXPECT_TRUE(r.ok) << DescribeReport(r);
  EXPECT_EQ(r.exitCode, 9u);
  CheckSeen(r, {{UiKind::MessageBox, kCaption, "A", 16, kOk, 1}});
  std::vector<std::string> lines = Lines(log);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "closed 1");
  EXPECT_EQ(lines[1].substr(lines[1].size() - 2), " A");
  EXPECT_EQ(lines[4].substr(lines[4].size() - 2), " D");
}

// Runs that must fail, and what the report must say.
TEST(UiDrive, ReportsWhatWentWrong) {
  std::string dir = FreshDir();
  struct Row {
    const char* name;
    std::string args;
    std::vector<UiStep> script;
    unsigned timeoutMs;
    std::vector<std::string> problemHas;
    size_t seen;
    unsigned long exitCode;
    bool timedOut;
    std::string notInLog;   // what the demo must not have got
  };
  // A box that breaks the script is still recorded, so "unexpected box" sees 2. In "box never
  // came" the demo ends by itself and its own exit code 4 is reported; in the other rows the
  // driver ends it. Only the last row reaches its time limit, 1500 ms against a wait of 20000.
  const std::vector<Row> rows = {
      {"unexpected box", "err:A info:Surprise", {Step(UiKind::MessageBox, UiAnswer::Ok)}, 20000,
       {"unexpected message box", "text=\"Surprise\"", "icon="}, 2, kUiKilledExitCode, false, "Surprise"},
      {"wrong kind", "err:A", {Step(UiKind::OpenDialog, UiAnswer::Cancel)}, 20000,
       {"step 1", "expected a open dialog", "text=\"A\""}, 1, kUiKilledExitCode, false, "A"},
      {"box never came", "exit=4 err:A",
       {Step(UiKind::MessageBox, UiAnswer::Ok), Step(UiKind::MessageBox, UiAnswer::Yes)}, 20000,
       {"step 2 (message box, answer Yes) never came", "exit code 4"}, 1, 4, false, ""},
      {"no such button", "err:A", {Step(UiKind::MessageBox, UiAnswer::Yes)}, 20000,
       {"cannot press Yes"}, 1, kUiKilledExitCode, false, "A"},
      {"file that is not there", "open:Find",
       {Step(UiKind::OpenDialog, UiAnswer::PickFile, dir + "none.exe")}, 20000,
       {"unexpected message box"}, 2, kUiKilledExitCode, false, "open"},
      {"timeout", "wait=20000", {}, 1500, {"timed out after 1500 ms"}, 0, kUiKilledExitCode, true, ""},
  };
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string log = dir + "log" + std::to_string(++n) + ".txt";
    DWORD begin = GetTickCount();
    UiReport r = DriveInstaller(Demo(), "\"log=" + log + "\" " + row.args, row.script, row.timeoutMs);
    EXPECT_LT(GetTickCount() - begin, row.timeoutMs + 5000);
    EXPECT_FALSE(r.ok) << DescribeReport(r);
    for (const std::string& part : row.problemHas)
      EXPECT_NE(r.problem.find(part), std::string::npos) << part << "\n" << DescribeReport(r);
    EXPECT_EQ(r.seen.size(), row.seen) << DescribeReport(r);
    EXPECT_EQ(r.exitCode, row.exitCode);
    EXPECT_EQ(r.timedOut, row.timedOut);
    // Shows that the driver left the offending box unanswered: an OK on "A" would have logged "box
    // 1 A".
    if (!row.notInLog.empty()) {
      for (const std::string& line : Lines(log)) EXPECT_EQ(line.find(row.notInLog), std::string::npos) << line;
    }
  }
}

// The pause file appears once before each answer, and the driver waits until it is deleted.
TEST(UiDrive, PausesBeforeEachAnswer) {
  std::string dir = FreshDir();
  std::string pause = dir + "pause", saved = dir + "saved.txt";
  std::atomic<bool> done{false};
  std::atomic<int> pauses{0};
  // Stands in for the screenshot script: it holds the driver for 200 ms, then deletes the pause
  // file. Only a delete that worked is counted; a failed one is tried again on the next round.
  std::thread remover([&] {
    while (!done) {
      if (GetFileAttributesA(pause.c_str()) != INVALID_FILE_ATTRIBUTES) {
        Sleep(200);  // the driver must not go on while the file exists
        if (DeleteFileA(pause.c_str())) ++pauses;
      }
      Sleep(5);
    }
  });
  DWORD begin = GetTickCount();
  UiReport r = DriveInstaller(Demo(), "err:A open:B",
                              {Step(UiKind::MessageBox, UiAnswer::Ok, "", {saved}),
                               Step(UiKind::OpenDialog, UiAnswer::Cancel)},
                              20000, pause);
  DWORD took = GetTickCount() - begin;
  // The thread must be told to stop and joined before the test can return, since destroying a
  // joinable std::thread ends the program.
  done = true;
  remover.join();
  EXPECT_TRUE(r.ok) << DescribeReport(r);
  EXPECT_EQ(r.seen.size(), 3u);
  EXPECT_EQ(pauses.load(), 3);
  // Three answers (box, save dialog, open dialog) pause for 200 ms each.
  EXPECT_GE(took, 600u);
  EXPECT_EQ(ReadAll(saved), "boxdemo log\r\nboxes so far: 1\r\n");
}

}  // namespace
