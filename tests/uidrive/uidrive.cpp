// The UI driver: runs the installer, records each "#32770" box or file dialog it raises and answers it by script.
#include "uidrive.h"

#include <windows.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>


namespace {

// Starts an installer, watches for its visible "#32770" windows, records what each one shows,
// answers it and returns a UiReport. DriveInstaller and DriveInstallerUtf8 follow a script through
// Drive, while DriveInstallerAuto picks each answer from the window itself. Either way Begin
// starts the process, a loop goes through NextWindow, Describe, Pause and Answer, and Finish ends
// the process and closes its handles. A Run carries the handles, the timing and the windows
// already handled through these calls. Failures in the loop go through Fail, which records the
// problem and ends the installer, so callers only have to stop.
constexpr int kFileNameBox = 1148;          // the file name combo of Explorer-style file dialogs
constexpr int kBoxTextId = 0xFFFF;          // the text static of a message box
constexpr DWORD kPollMs = 10;
constexpr UINT kSendTimeoutMs = 2000;       // a hung installer must not hang the driver
constexpr DWORD kPauseMaxMs = 15000;
constexpr DWORD kSelfEndMs = 300;           // boxes that end at once after the main window closed
constexpr DWORD kSaveDialogWaitMs = 10000;
constexpr DWORD kHideWaitMs = 2000;
constexpr DWORD kKillWaitMs = 5000;
constexpr int kTextMax = 4096;

struct Run {
  PROCESS_INFORMATION pi;
  DWORD start;
  DWORD paused;                 // time spent in pauses, not counted against the timeout
  unsigned timeoutMs;
  std::string pauseFile;
  std::vector<HWND> handled;    // windows already recorded: never recorded twice
  // Points at the report held by the driving function, which must outlive the Run.
  UiReport* report;
  HANDLE keepThread;            // the installer's main thread
};

// In the same order as IconId, because IconValue uses one index for both: index 2 is
// IDI_EXCLAMATION and gives 48, the value of MB_ICONEXCLAMATION. Change both lists together.
const int kIconValues[4] = {16, 32, 48, 64};
LPCSTR IconId(int i) {
  static const LPCSTR ids[4] = {IDI_HAND, IDI_QUESTION, IDI_EXCLAMATION, IDI_ASTERISK};
  return ids[i];
}

std::string Num(unsigned long v) {
  char buf[24];
  snprintf(buf, sizeof buf, "%lu", v);
  return buf;
}

const char* AnswerName(UiAnswer a) {
  switch (a) {
    case UiAnswer::Ok: return "OK";
    case UiAnswer::Yes: return "Yes";
    case UiAnswer::No: return "No";
    case UiAnswer::Cancel: return "Cancel";
    case UiAnswer::PickFile: return "pick file";
    case UiAnswer::CloseMainWindow: return "close main window";
  }
  return "?";
}

// The index counts from 0 and must lie inside the script; the text counts from 1, so index 0 reads
// "step 1 (message box, answer OK)" for such a step.
std::string StepName(const std::vector<UiStep>& script, size_t i) {
  return "step " + Num(i + 1) + " (" + UiKindName(script[i].expect) + ", answer " +
         AnswerName(script[i].answer) + ")";
}

// Unsigned arithmetic keeps this right when the tick count wraps: a start of 4294967000 and a tick
// of 200 give 496 ms elapsed. Time spent in Pause is taken off before the comparison.
bool TimeLeft(const Run& run) { return GetTickCount() - run.start - run.paused < run.timeoutMs; }
bool ProcessEnded(const Run& run) { return WaitForSingleObject(run.pi.hProcess, 0) == WAIT_OBJECT_0; }

// Returns an empty string for a null control, a hung window or a timeout, so callers cannot tell
// these from an empty text. Longer texts are cut to 4095 characters.
std::string ControlText(HWND control) {
  if (!control) return std::string();
  char buf[kTextMax];
  buf[0] = '\0';
  DWORD_PTR got = 0;
  // WM_GETTEXT rather than GetWindowTextA: a combo or static of another process keeps its text
  // where only its own window procedure sees it.
  if (!SendMessageTimeoutA(control, WM_GETTEXT, sizeof buf, reinterpret_cast<LPARAM>(buf),
                           SMTO_ABORTIFHUNG, kSendTimeoutMs, &got))
    return std::string();
  buf[sizeof buf - 1] = '\0';
  return buf;
}

// For a window of another process GetWindowTextA reads the stored caption without sending a
// message, so a hung installer cannot block it.
std::string Caption(HWND w) {
  char buf[kTextMax];
  if (GetWindowTextA(w, buf, sizeof buf) <= 0) return std::string();
  return buf;
}

// Drops the "&" that marks an access key and keeps the character after it: "&Save" becomes "Save"
// and "A && B" becomes "A & B". A lone "&" at the end stays.
std::string WithoutMnemonics(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '&' && i + 1 < s.size()) ++i;
    out += s[i];
  }
  return out;
}

bool HasClass(HWND w, const char* cls) {
  char buf[64];
  return GetClassNameA(w, buf, sizeof buf) > 0 && lstrcmpiA(buf, cls) == 0;
}

DWORD PidOf(HWND w) {
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  return pid;
}

// Search terms and result of one EnumWindows walk. The pointers are borrowed for the length of
// that call, and skip may be null.
struct FindTop {
  DWORD pid;
  const char* cls;
  bool visibleOnly;
  const std::vector<HWND>* skip;
  std::vector<HWND> found;
};

// Returns TRUE for matches and misses alike, since FALSE would stop the enumeration before later
// windows are seen.
BOOL CALLBACK CollectTop(HWND w, LPARAM lp) {
  FindTop* f = reinterpret_cast<FindTop*>(lp);
  if (PidOf(w) != f->pid || !HasClass(w, f->cls)) return TRUE;
  if (f->visibleOnly && !IsWindowVisible(w)) return TRUE;
  if (f->skip && std::find(f->skip->begin(), f->skip->end(), w) != f->skip->end()) return TRUE;
  f->found.push_back(w);
  return TRUE;
}

std::vector<HWND> TopWindows(DWORD pid, const char* cls, bool visibleOnly, const std::vector<HWND>* skip) {
  FindTop f{pid, cls, visibleOnly, skip, {}};
  EnumWindows(CollectTop, reinterpret_cast<LPARAM>(&f));
  return f.found;
}

// Hidden windows count too, so the main window is still found after a Save as has hidden it.
// Returns null when there is none.
HWND MainWindow(const Run& run) {
  std::vector<HWND> w = TopWindows(run.pi.dwProcessId, kUiMainWindowClass, false, nullptr);
  return w.empty() ? nullptr : w[0];
}

struct Children {
  HWND parent;
  std::vector<HWND> buttons;
  HWND icon;
};

BOOL CALLBACK CollectChildren(HWND w, LPARAM lp) {
  Children* c = reinterpret_cast<Children*>(lp);
  // EnumChildWindows also visits nested descendants; only visible direct children of the box are
  // wanted.
  if (GetParent(w) != c->parent || !IsWindowVisible(w)) return TRUE;
  LONG style = GetWindowLongA(w, GWL_STYLE);
  if (HasClass(w, "Button")) {
    // The button type is a number in the low style bits, not a flag, so it is masked out and
    // compared whole. Check boxes and group boxes fall out here.
    LONG type = style & BS_TYPEMASK;
    if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON) c->buttons.push_back(w);
  } else if (HasClass(w, "Static") && (style & SS_TYPEMASK) == SS_ICON && !c->icon) {
    c->icon = w;
  }
  return TRUE;
}

// Orders buttons as they appear on screen, left to right and then top to bottom, so the recorded
// list does not depend on creation order.
bool LeftOf(HWND a, HWND b) {
  RECT ra, rb;
  GetWindowRect(a, &ra);
  GetWindowRect(b, &rb);
  return ra.left != rb.left ? ra.left < rb.left : ra.top < rb.top;
}

// Gives 0 when no icon is shown or the control does not reply, the matching value from kIconValues
// for a system icon, and -1 for an icon that matches none of them.
int IconValue(HWND iconControl) {
  if (!iconControl) return 0;
  DWORD_PTR h = 0;
  if (!SendMessageTimeoutA(iconControl, STM_GETICON, 0, 0, SMTO_ABORTIFHUNG, kSendTimeoutMs, &h) || !h)
    return 0;
  // Windows shares the system icons between processes. Wine gives each process its own handles, so
  // there the driver can tell only that some icon is shown.
  for (int i = 0; i < 4; ++i)
    if (reinterpret_cast<DWORD_PTR>(LoadIconA(nullptr, IconId(i))) == h) return kIconValues[i];
  return -1;
}

// Leaves menuItems at 0 without a main window or menu. Only the text of the first item is read,
// and menuText stays empty when that fails.
void MenuOf(Run& run, UiSeen* s) {
  s->menuItems = 0;
  HWND main = MainWindow(run);
  HMENU menu = main ? GetMenu(main) : nullptr;
  if (!menu) return;
  int count = GetMenuItemCount(menu);
  if (count < 0) {
    // Wine: a menu of another process is an invalid handle here; only its presence is known.
    s->menuItems = -1;
    return;
  }
  s->menuItems = count;
  char buf[256];
  if (count > 0 && GetMenuStringA(menu, 0, buf, sizeof buf, MF_BYPOSITION) > 0) s->menuText = buf;
}

// The whole text of the main window's log view, however long the log has grown.
std::string LogViewText(Run& run) {
  HWND main = MainWindow(run);
  HWND view = main ? FindWindowExA(main, nullptr, "Edit", nullptr) : nullptr;
  DWORD_PTR length = 0;
  if (!view || !SendMessageTimeoutA(view, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kSendTimeoutMs, &length))
    return std::string();
  // One more than the reported length, for the terminator: 10 characters need 11 bytes. If the log
  // grows between the two messages, the text is cut to this size.
  std::vector<char> buf(length + 1);
  DWORD_PTR got = 0;
  if (!SendMessageTimeoutA(view, WM_GETTEXT, buf.size(), reinterpret_cast<LPARAM>(buf.data()), SMTO_ABORTIFHUNG,
                           kSendTimeoutMs, &got))
    return std::string();
  // Uses the count the control returned, held below the buffer size so the terminator's place is
  // never read as text.
  return std::string(buf.data(), got < buf.size() ? got : buf.size() - 1);
}

UiSeen Describe(Run& run, HWND w) {
  UiSeen s;
  s.caption = Caption(w);
  s.icon = 0;
  // The file name box is what tells a file dialog from a message box. Whether it saves or opens is
  // then read from its OK button: "Save" in that text means a save dialog, and other wording
  // counts as an open dialog.
  HWND nameBox = GetDlgItem(w, kFileNameBox);
  if (nameBox) {
    std::string okText = WithoutMnemonics(ControlText(GetDlgItem(w, IDOK)));
    s.kind = okText.find("Save") != std::string::npos ? UiKind::SaveDialog : UiKind::OpenDialog;
    s.text = ControlText(nameBox);
    s.buttons.push_back(okText);
    s.buttons.push_back(WithoutMnemonics(ControlText(GetDlgItem(w, IDCANCEL))));
  } else {
    s.kind = UiKind::MessageBox;
    s.text = ControlText(GetDlgItem(w, kBoxTextId));
    Children c{w, {}, nullptr};
    EnumChildWindows(w, CollectChildren, reinterpret_cast<LPARAM>(&c));
    std::sort(c.buttons.begin(), c.buttons.end(), LeftOf);
    for (HWND b : c.buttons) s.buttons.push_back(WithoutMnemonics(ControlText(b)));
    s.icon = IconValue(c.icon);
  }
  MenuOf(run, &s);
  s.logView = LogViewText(run);
  return s;
}

// Does nothing once the process has ended, so its own exit code survives for Finish. Otherwise it
// is ended with kUiKilledExitCode and given up to 5 seconds to go, as TerminateProcess does not
// wait.
void EndInstaller(Run& run) {
  if (ProcessEnded(run)) return;
  TerminateProcess(run.pi.hProcess, kUiKilledExitCode);
  WaitForSingleObject(run.pi.hProcess, kKillWaitMs);
}

// Returns false so callers can write "return Fail(...)".
bool Fail(Run& run, const std::string& problem) {
  // The first problem is kept, since later ones are often only its consequences.
  if (run.report->problem.empty()) run.report->problem = problem;
  EndInstaller(run);
  return false;
}

std::string StillUp(const Run& run) {
  std::string out;
  for (HWND w : TopWindows(run.pi.dwProcessId, "#32770", true, nullptr)) {
    out += out.empty() ? "" : "; ";
    out += "\"" + Caption(w) + "\": \"" + ControlText(GetDlgItem(w, kBoxTextId)) + "\"";
  }
  return out.empty() ? "none" : out;
}

bool TimedOut(Run& run, const std::string& where) {
  run.report->timedOut = true;
  // Collected before Fail, which ends the installer and takes its windows with it.
  std::string up = StillUp(run);
  return Fail(run, "timed out after " + Num(run.timeoutMs) + " ms " + where + "; boxes still up: " + up);
}

enum class Wait { Found, Ended, GaveUp, TimedOut };

// Waits for a visible "#32770" window of the installer not handled yet, at most maxMs.
Wait NextWindow(Run& run, DWORD maxMs, HWND* out) {
  DWORD begin = GetTickCount();
  for (;;) {
    // Windows are looked for before the end of the process and the timeout are checked, so a box
    // that is already up is returned even if time has just run out.
    std::vector<HWND> fresh = TopWindows(run.pi.dwProcessId, "#32770", true, &run.handled);
    if (!fresh.empty()) {
      *out = fresh[0];
      // Marked as soon as it is found, so the next call waits for another window even while this
      // one is still closing.
      run.handled.push_back(fresh[0]);
      return Wait::Found;
    }
    if (ProcessEnded(run)) return Wait::Ended;
    if (!TimeLeft(run)) return Wait::TimedOut;
    if (GetTickCount() - begin >= maxMs) return Wait::GaveUp;
    Sleep(kPollMs);
  }
}

// Creates the pause file and waits until someone else deletes it, for at most 15 seconds. Without
// a file name, or when the file cannot be created, it returns at once.
void Pause(Run& run) {
  if (run.pauseFile.empty()) return;
  DWORD begin = GetTickCount();
  HANDLE f = CreateFileA(run.pauseFile.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return;
  CloseHandle(f);
  while (GetFileAttributesA(run.pauseFile.c_str()) != INVALID_FILE_ATTRIBUTES &&
         GetTickCount() - begin < kPauseMaxMs)
    Sleep(20);
  // Gives the time back to the run: after a pause of 2000 ms, a timeout of 10000 ms runs out 12000
  // ms after the start.
  run.paused += GetTickCount() - begin;
}

// Sends the dialog the notification a click would cause, after checking that a user could click
// the button. True means the message was queued, not that the box has closed.
bool Press(Run& run, HWND w, int id, const char* what) {
  HWND button = GetDlgItem(w, id);
  if (!button || !IsWindowVisible(button) || !IsWindowEnabled(button))
    return Fail(run, std::string("cannot press ") + what + ": \"" + Caption(w) + "\" has no such button");
  // Posted, not sent: the installer's answer may raise another modal box inside this very message.
  if (!PostMessageA(w, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button)))
    return Fail(run, std::string("cannot press ") + what + ": error " + Num(GetLastError()));
  return true;
}

// A UTF-8 path typed in Unicode, so that a name the code page cannot spell reaches the dialog whole.
bool SetWideFileName(Run& run, HWND dialog, const std::string& path) {
  HWND nameBox = GetDlgItem(dialog, kFileNameBox);
  wchar_t wide[MAX_PATH];
  DWORD_PTR r = 0;
  // Fails on invalid UTF-8 and on a path that does not fit MAX_PATH with its terminator. The text
  // is not read back as in SetFileName, because ControlText returns code page text that need not
  // equal the UTF-8 path.
  if (!nameBox || MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.c_str(), -1, wide, MAX_PATH) <= 0 ||
      !SendMessageTimeoutW(nameBox, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide), SMTO_ABORTIFHUNG, kSendTimeoutMs, &r))
    return Fail(run, "cannot type the file name " + path + " (UTF-8) into \"" + Caption(dialog) + "\"");
  return true;
}

bool SetFileName(Run& run, HWND dialog, const std::string& path) {
  HWND nameBox = GetDlgItem(dialog, kFileNameBox);
  DWORD_PTR r = 0;
  if (!nameBox || !SendMessageTimeoutA(nameBox, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()),
                                       SMTO_ABORTIFHUNG, kSendTimeoutMs, &r))
    return Fail(run, "cannot type the file name " + path + " into \"" + Caption(dialog) + "\"");
  // Read back because the box may hold something other than what was sent, and pressing the button
  // would then act on the wrong file.
  std::string back = ControlText(nameBox);
  if (back != path)
    return Fail(run, "file name box of \"" + Caption(dialog) + "\" holds \"" + back + "\" after typing " + path);
  return true;
}

// "&Save as ..." from the main window's menu, the save dialog answered with path.
bool SaveAs(Run& run, const std::string& path) {
  UiReport& rep = *run.report;
  HWND main = MainWindow(run);
  if (!main) return Fail(run, "Save as " + path + ": the installer has no main window");
  // Posted, because a handler that shows a modal dialog does not return until that dialog closes,
  // and a sent message would block the driver just when it has to answer it.
  if (!PostMessageA(main, WM_COMMAND, MAKEWPARAM(kUiSaveAsCommand, 0), 0))
    return Fail(run, "Save as " + path + ": cannot send the menu command, error " + Num(GetLastError()));
  HWND dialog = nullptr;
  switch (NextWindow(run, kSaveDialogWaitMs, &dialog)) {
    case Wait::Found: break;
    case Wait::TimedOut: return TimedOut(run, "waiting for the save dialog");
    case Wait::Ended: return Fail(run, "Save as " + path + ": the installer ended instead of showing the save dialog");
    case Wait::GaveUp: return Fail(run, "Save as " + path + ": no save dialog came");
  }
  // Recorded before its kind is checked, so the report also shows a window that came in place of
  // the save dialog.
  rep.seen.push_back(Describe(run, dialog));
  if (rep.seen.back().kind != UiKind::SaveDialog)
    return Fail(run, "Save as " + path + ": instead of the save dialog came " + DescribeSeen(rep.seen.back()));
  Pause(run);
  if (!SetFileName(run, dialog, path) || !Press(run, dialog, IDOK, "Save")) return false;
  // Until the dialog is gone the only box it may raise is the overwrite prompt, answered Yes.
  while (IsWindow(dialog) && IsWindowVisible(dialog)) {
    HWND prompt = nullptr;
    // The short wait lets the loop look again whether the dialog has gone: "continue" goes back to
    // the while condition, whereas the "break" for Found leaves only the switch and goes on to the
    // prompt.
    switch (NextWindow(run, 50, &prompt)) {
      case Wait::GaveUp: continue;
      case Wait::TimedOut: return TimedOut(run, "waiting for the save dialog to close");
      case Wait::Ended: return Fail(run, "Save as " + path + ": the installer ended in its save dialog");
      case Wait::Found: break;
    }
    rep.seen.push_back(Describe(run, prompt));
    const UiSeen& s = rep.seen.back();
    // A prompt with both Yes and No passes as the overwrite question; a plain error box, for
    // example, ends the run with its text in the problem.
    bool isYesNo = s.kind == UiKind::MessageBox && GetDlgItem(prompt, IDYES) && GetDlgItem(prompt, IDNO);
    if (!isYesNo) return Fail(run, "Save as " + path + ": the save dialog raised " + DescribeSeen(s));
    Pause(run);
    if (!Press(run, prompt, IDYES, "Yes")) return false;
  }
  DWORD begin = GetTickCount();
  while (IsWindowVisible(main) && GetTickCount() - begin < kHideWaitMs && !ProcessEnded(run)) Sleep(kPollMs);
  // A destroyed window is not visible either, so an installer that ended here counts as hidden.
  // With several saves the last one decides.
  rep.mainHiddenAfterSave = !IsWindowVisible(main);
  return true;
}

// Carries out one step's answer. True means the messages were delivered or queued; whether the
// window really goes shows up in what NextWindow finds later.
bool Answer(Run& run, HWND w, const UiSeen& s, const UiStep& step) {
  bool fileDialog = s.kind != UiKind::MessageBox;
  switch (step.answer) {
    case UiAnswer::Ok: return Press(run, w, IDOK, "OK");
    case UiAnswer::Yes: return Press(run, w, IDYES, "Yes");
    case UiAnswer::No: return Press(run, w, IDNO, "No");
    case UiAnswer::Cancel: return Press(run, w, IDCANCEL, "Cancel");
    case UiAnswer::PickFile:
      if (!fileDialog) return Fail(run, "cannot pick a file in message box \"" + s.caption + "\"");
      return (step.utf8 ? SetWideFileName(run, w, step.path) : SetFileName(run, w, step.path)) &&
             Press(run, w, IDOK, "Open");
    // The box itself gets no answer here. It is left to end with the main window, which is why
    // Drive then uses EndsByItself.
    case UiAnswer::CloseMainWindow: {
      HWND main = MainWindow(run);
      if (!main) return Fail(run, "cannot close the main window: the installer has none");
      if (!PostMessageA(main, WM_CLOSE, 0, 0))
        return Fail(run, "cannot close the main window: error " + Num(GetLastError()));
      return true;
    }
  }
  return Fail(run, "unknown answer");
}

// After the main window closed, boxes end at once; only those that stay up count.
bool EndsByItself(const Run& run, HWND w) {
  // Polls for up to 300 ms. True means the window vanished or the process ended, and Drive then
  // leaves the window out of the report.
  DWORD begin = GetTickCount();
  while (GetTickCount() - begin < kSelfEndMs) {
    if (!IsWindow(w) || !IsWindowVisible(w) || ProcessEnded(run)) return true;
    Sleep(kPollMs);
  }
  return false;
}

bool Start(Run& run, const std::string& exe, const std::string& args, bool utf8) {
  // Started by its Unicode name: a folder the code page cannot spell is named as it is, as Explorer does.
  std::string cmd = "\"" + exe + "\"";
  if (!args.empty()) cmd += " " + args;
  UINT codePage = utf8 ? CP_UTF8 : CP_ACP;
  wchar_t program[MAX_PATH];
  // CreateProcessW may write to its command line, so it gets a buffer of its own. UTF-8 never
  // takes fewer bytes than UTF-16 takes units, so the byte length plus a terminator is enough
  // room.
  std::vector<wchar_t> line(cmd.size() + 1);
  if (MultiByteToWideChar(codePage, 0, exe.c_str(), -1, program, MAX_PATH) <= 0 ||
      MultiByteToWideChar(codePage, 0, cmd.c_str(), -1, line.data(), (int)line.size()) <= 0) {
    run.report->problem = "cannot start " + exe + ": its name does not convert";
    return false;
  }
  std::wstring folder;
  std::wstring wide = program;
  size_t cut = wide.find_last_of(L"\\/");
  // The installer starts in its own folder: "C:\a\setup.exe" is cut at 4 and gives "C:\a". For
  // "C:\setup.exe" the cut is 2, but 3 characters are kept, because "C:" alone means the current
  // folder of that drive. A bare name leaves the folder empty, and the child inherits the
  // driver's.
  if (cut != std::wstring::npos) folder = wide.substr(0, cut == 2 && wide[1] == L':' ? 3 : cut);
  STARTUPINFOW si;
  memset(&si, 0, sizeof si);
  si.cb = sizeof si;
  if (!CreateProcessW(program, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      folder.empty() ? nullptr : folder.c_str(), &si, &run.pi)) {
    run.report->problem = "cannot start " + exe + ": error " + Num(GetLastError());
    return false;
  }
  // Kept open: the demo holds the installer still for a moment to take the screen at its end.
  run.keepThread = run.pi.hThread;
  run.pi.hThread = nullptr;
  return true;
}

// Writes line breaks and quotes as escapes, so a box with several lines of text still takes one
// line in a report.
void Escaped(std::string* out, const std::string& s) {
  for (char c : s) {
    if (c == '\n') *out += "\\n";
    else if (c == '\r') *out += "\\r";
    else if (c == '"') *out += "\\\"";
    else *out += c;
  }
}

}  // namespace

const char* UiKindName(UiKind kind) {
  switch (kind) {
    case UiKind::MessageBox: return "message box";
    case UiKind::OpenDialog: return "open dialog";
    case UiKind::SaveDialog: return "save dialog";
  }
  return "?";
}

// An error box could read: message box "Title" text="Hi" icon=16 buttons=[OK] menu=0. The menu
// text follows only when the count is above 0, so the -1 for an unreadable menu stands alone.
std::string DescribeSeen(const UiSeen& s) {
  std::string out = UiKindName(s.kind);
  out += " \"";
  Escaped(&out, s.caption);
  out += "\" text=\"";
  Escaped(&out, s.text);
  out += "\" icon=" + std::to_string(s.icon) + " buttons=[";
  for (size_t i = 0; i < s.buttons.size(); ++i) out += (i ? "," : "") + s.buttons[i];
  out += "] menu=" + std::to_string(s.menuItems);
  if (s.menuItems > 0) {
    out += ":\"";
    Escaped(&out, s.menuText);
    out += "\"";
  }
  return out;
}

std::string DescribeReport(const UiReport& r) {
  std::string out = r.ok ? "ok" : "problem: " + r.problem;
  out += "\nexit=" + Num(r.exitCode) + (r.timedOut ? " timedOut" : "") +
         (r.mainHiddenAfterSave ? " mainHiddenAfterSave" : "") + "\n";
  for (size_t i = 0; i < r.seen.size(); ++i) out += "  seen " + Num(i + 1) + ": " + DescribeSeen(r.seen[i]) + "\n";
  return out;
}

// Wine maps drive Z: to the Unix root by default, so "/tmp/a.exe" becomes "Z:\tmp\a.exe". An empty
// path, or one without a leading slash, comes back unchanged.
std::string WindowsPathOf(const std::string& unixPath) {
  if (unixPath.empty() || unixPath[0] != '/') return unixPath;
  std::string out = "Z:" + unixPath;
  std::replace(out.begin(), out.end(), '/', '\\');
  return out;
}

// Fills the report as for a failed run before starting anything, so a caller can return it as it
// is when this gives false. No handle is open then, and Finish must not be called.
static bool Begin(Run& run, UiReport& rep, const std::string& exe, const std::string& args, unsigned timeoutMs,
                  const std::string& pauseFile, bool utf8 = false) {
  rep.ok = false;
  rep.exitCode = kUiKilledExitCode;
  rep.timedOut = false;
  rep.mainHiddenAfterSave = false;
  memset(&run.pi, 0, sizeof run.pi);
  // Taken before the process is created, so the time to start it counts against the timeout.
  run.start = GetTickCount();
  run.paused = 0;
  run.timeoutMs = timeoutMs;
  run.pauseFile = pauseFile;
  run.report = &rep;
  run.keepThread = nullptr;
  if (!Start(run, exe, args, utf8)) return false;
  return true;
}

// Call it once, and only after Begin succeeded, since it closes the process and thread handles. An
// installer that is still running is ended first, so the exit code read here is final.
static UiReport Finish(Run& run) {
  UiReport& rep = *run.report;
  EndInstaller(run);
  DWORD code = kUiKilledExitCode;
  if (GetExitCodeProcess(run.pi.hProcess, &code)) rep.exitCode = code;
  CloseHandle(run.pi.hProcess);
  if (run.keepThread) CloseHandle(run.keepThread);
  rep.ok = rep.problem.empty() && !rep.timedOut;
  return rep;
}

static UiReport Drive(const std::string& exe, bool utf8, const std::string& args, const std::vector<UiStep>& script,
                      unsigned timeoutMs, const std::string& pauseFile) {
  UiReport rep;
  Run run;
  if (!Begin(run, rep, exe, args, timeoutMs, pauseFile, utf8)) return rep;

  size_t next = 0;
  bool mainClosed = false;
  for (bool going = true; going;) {
    HWND w = nullptr;
    // With INFINITE the wait ends in practice with a window, the end of the process or the run's
    // own timeout, so GaveUp needs no branch here.
    Wait got = NextWindow(run, INFINITE, &w);
    if (got == Wait::Ended) break;
    if (got == Wait::TimedOut) {
      TimedOut(run, next < script.size() ? "waiting for " + StepName(script, next) : "waiting for the installer to end");
      break;
    }
    // Already in run.handled, so a box skipped here is not met again; one that outlasts the wait
    // must match the next step like any other.
    if (mainClosed && EndsByItself(run, w)) continue;
    rep.seen.push_back(Describe(run, w));
    // A copy, because SaveAs adds to rep.seen and may move its elements, while Answer still needs
    // this one.
    UiSeen s = rep.seen.back();
    if (next >= script.size()) {
      Fail(run, "unexpected " + DescribeSeen(s) + " after the last step");
      break;
    }
    const UiStep& step = script[next];
    if (s.kind != step.expect) {
      Fail(run, StepName(script, next) + " expected a " + UiKindName(step.expect) + " but came " + DescribeSeen(s));
      break;
    }
    if (!step.saveAs.empty() && step.expect != UiKind::MessageBox) {
      Fail(run, StepName(script, next) + ": Save as is only done from a message box step");
      break;
    }
    // Paused before Save as, so a screenshot shows the box as it came up, main window and menu included.
    Pause(run);
    // Each path is a full trip through the menu and the save dialog while the box w stays up; the
    // box is answered only after the last save.
    for (const std::string& path : step.saveAs) {
      if (!SaveAs(run, path)) {
        // A break here leaves only the inner loop, so the flag is what stops the outer one.
        going = false;
        break;
      }
    }
    if (!going) break;
    if (!Answer(run, w, s, step)) break;
    if (step.answer == UiAnswer::CloseMainWindow) mainClosed = true;
    ++next;
  }

  // Reached without a problem only when the installer ended by itself; steps still open then mean
  // that an expected box never appeared.
  if (rep.problem.empty() && next < script.size()) {
    DWORD code = 0;
    GetExitCodeProcess(run.pi.hProcess, &code);
    rep.problem = StepName(script, next) + " never came: the installer ended with exit code " + Num(code);
  }
  return Finish(run);
}

UiReport DriveInstaller(const std::string& exeWindowsPath, const std::string& args,
                        const std::vector<UiStep>& script, unsigned timeoutMs,
                        const std::string& pauseFile) {
  return Drive(exeWindowsPath, false, args, script, timeoutMs, pauseFile);
}

// Passes an empty pause file name, which makes each Pause return at once.
UiReport DriveInstallerUtf8(const std::string& exeUtf8, const std::string& args, const std::vector<UiStep>& script,
                            unsigned timeoutMs) {
  return Drive(exeUtf8, true, args, script, timeoutMs, std::string());
}

UiReport DriveInstallerAuto(const std::string& exeWindowsPath, const std::string& args, unsigned timeoutMs,
                            const std::string& pauseFile) {
  UiReport rep;
  Run run;
  if (!Begin(run, rep, exeWindowsPath, args, timeoutMs, pauseFile)) return rep;
  for (;;) {
    HWND w = nullptr;
    // The short limit makes GaveUp come about every 100 ms without a box, which is when the branch
    // below may hold the installer for a picture.
    Wait got = NextWindow(run, 100, &w);
    if (got == Wait::Ended) break;
    if (got == Wait::TimedOut) {
      TimedOut(run, "waiting for the installer to end");
      break;
    }
    if (got == Wait::GaveUp) {
      // No box up: the installer is held still now and then while the screen is taken, so that a run
      // without any box still leaves a picture of its window late in the run.
      HWND main = MainWindow(run);
      // SuspendThread returns -1 on failure, and then there is nothing to undo. After a success
      // ResumeThread must follow on every path, or the installer's main thread would stay frozen.
      if (!run.pauseFile.empty() && main && IsWindowVisible(main) && run.keepThread &&
          SuspendThread(run.keepThread) != (DWORD)-1) {
        Pause(run);
        ResumeThread(run.keepThread);
      }
      continue;
    }
    rep.seen.push_back(Describe(run, w));
    UiSeen s = rep.seen.back();
    UiStep step;
    step.expect = s.kind;
    // Takes the answer least likely to change anything: Cancel in a file dialog, No where that
    // button exists, otherwise OK. A box with OK and Cancel therefore gets OK.
    step.answer = s.kind != UiKind::MessageBox ? UiAnswer::Cancel : GetDlgItem(w, IDNO) ? UiAnswer::No : UiAnswer::Ok;
    Pause(run);
    if (!Answer(run, w, s, step)) break;
  }
  return Finish(run);
}

// Keeps the order in which the boxes came and leaves out file dialogs.
std::vector<UiSeen> MessageBoxesSeen(const UiReport& report) {
  std::vector<UiSeen> boxes;
  for (const UiSeen& seen : report.seen)
    if (seen.kind == UiKind::MessageBox) boxes.push_back(seen);
  return boxes;
}
