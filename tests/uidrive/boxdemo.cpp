// Test fixture with the installer's shell: its main window, "&Save as ..." menu, message boxes and file dialogs.
// Command line: tokens done in order, each box's result appended to the log file:
//   log=WINPATH  exit=N  closedexit=N  nomenu  wait=MS
//   err:TEXT  info:TEXT  plain:TEXT  okcancel:TEXT  ask:TEXT  open:TITLE
#include <windows.h>
#include <commdlg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

// Shows a scripted run of message boxes and file dialogs beside one main window and logs each
// outcome for a test to read. WinMain reads the settings in a first pass over the arguments,
// creates the window, then shows the boxes in a second pass. There is no message loop here: the
// modal boxes and dialogs pump messages themselves, so MainProc gets the menu command or a close
// request while one of them is up. The globals carry the window, log path, box count and closed
// state between WinMain and MainProc.
const char kCaption[] = "QORVEL4 Installer for FSX & P3D";
const char kQuestionCaption[] = "QORVEL4 question";
const char kSaveTitle[] = "Save this QORVEL4 Installer log";
constexpr UINT kSaveAsCommand = 1001;

HWND g_main;
// Points into __argv and is not owned; while it is null, Log does nothing.
const char* g_log;
int g_boxes;        // boxes shown so far, written into the saved log so a test can check the bytes
bool g_closed;

// One line "TAG NUMBER[ VALUE]" per event.
void Log(const char* tag, const char* value, long number) {
  // The file is opened and closed for each event, so every finished line is on disk while the next
  // box is still up.
  if (!g_log) return;
  FILE* f = fopen(g_log, "ab");
  if (!f) return;
  if (value && *value) fprintf(f, "%s %ld %s\n", tag, number, value);
  else fprintf(f, "%s %ld\n", tag, number);
  fclose(f);
}

void SaveLog() {
  char file[MAX_PATH] = "QORVEL4 install log.txt";
  OPENFILENAMEA ofn;
  memset(&ofn, 0, sizeof ofn);
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = g_main;
  // Pairs of label and pattern; the list ends with two NULs, the second being the literal's own
  // terminator.
  ofn.lpstrFilter = "Text files (*.txt)\0*.txt\0All files\0*.*\0";
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof file;
  ofn.lpstrTitle = kSaveTitle;
  ofn.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT;
  if (!GetSaveFileNameA(&ofn)) {
    Log("save-cancelled", nullptr, 0);
    return;
  }
  FILE* f = fopen(file, "wb");
  if (!f) {
    Log("save-failed", file, 0);
    return;
  }
  fprintf(f, "boxdemo log\r\nboxes so far: %d\r\n", g_boxes);
  fclose(f);
  Log("saved", file, g_boxes);
  // As the installer does: once the log is kept, the window is no longer needed on screen.
  ShowWindow(g_main, SW_HIDE);
}

LRESULT CALLBACK MainProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_COMMAND:
      if (LOWORD(wp) == kSaveAsCommand) SaveLog();
      return 0;
    case WM_CLOSE:
      // Makes WinMain return closedExit instead of exitCode.
      g_closed = true;
      Log("closed", nullptr, g_boxes);
      DestroyWindow(w);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcA(w, msg, wp, lp);
}

void Box(const char* text, const char* caption, UINT type, bool withMenu) {
  // The menu is attached just before the first message box; OpenDialog does not raise g_boxes, so
  // a file dialog shown earlier leaves this still to do.
  if (g_boxes == 0 && withMenu && g_main) {
    HMENU bar = CreateMenu();
    if (bar && AppendMenuA(bar, MF_STRING, kSaveAsCommand, "&Save as ...")) SetMenu(g_main, bar);
  }
  // Counted before the box is shown, so a log saved while the first box is up says 1.
  ++g_boxes;
  // The box has no owner, which leaves the main window enabled: its menu and close button work
  // while the box is up.
  int r = MessageBoxA(nullptr, text, caption, type);
  Log("box", text, r);
}

void OpenDialog(const char* title) {
  char file[MAX_PATH] = "fsx.exe";
  OPENFILENAMEA ofn;
  memset(&ofn, 0, sizeof ofn);
  ofn.lStructSize = sizeof ofn;
  ofn.lpstrFilter = "Programs (*.exe)\0*.exe\0All files\0*.*\0";
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof file;
  ofn.lpstrTitle = title;
  ofn.Flags = OFN_EXPLORER | OFN_NOREADONLYRETURN | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
  BOOL ok = GetOpenFileNameA(&ofn);
  Log("open", ok ? file : "", ok ? 1 : 0);
}

// Sets rest only on a match, pointing into s: "wait=50" with "wait=" gives "50".
bool Starts(const char* s, const char* prefix, const char** rest) {
  size_t n = strlen(prefix);
  if (strncmp(s, prefix, n) != 0) return false;
  *rest = s + n;
  return true;
}

}  // namespace

int WINAPI WinMain(HINSTANCE inst, HINSTANCE, LPSTR, int) {
  int exitCode = 0;
  int closedExit = 3;
  bool withMenu = true;
  const char* v = nullptr;
  // Settings are read before any box is shown, so "exit=5" counts even when it is the last token.
  for (int i = 1; i < __argc; ++i) {
    if (Starts(__argv[i], "log=", &v)) g_log = v;
    else if (Starts(__argv[i], "exit=", &v)) exitCode = atoi(v);
    else if (Starts(__argv[i], "closedexit=", &v)) closedExit = atoi(v);
    else if (strcmp(__argv[i], "nomenu") == 0) withMenu = false;
  }

  WNDCLASSA wc;
  memset(&wc, 0, sizeof wc);
  wc.lpfnWndProc = MainProc;
  wc.hInstance = inst;
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = "Install_QORVEL4";
  if (!RegisterClassA(&wc)) return 90;
  g_main = CreateWindowA("Install_QORVEL4", "Installer for QORVEL4", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                         40, 40, 500, 300, nullptr, nullptr, inst, nullptr);
  if (!g_main) return 91;

  for (int i = 1; i < __argc; ++i) {
    const char* a = __argv[i];
    if (Starts(a, "err:", &v)) Box(v, kCaption, MB_OK | MB_ICONERROR, withMenu);
    else if (Starts(a, "info:", &v)) Box(v, kCaption, MB_OK | MB_ICONINFORMATION, withMenu);
    else if (Starts(a, "plain:", &v)) Box(v, kCaption, MB_OK, withMenu);
    else if (Starts(a, "okcancel:", &v)) Box(v, kCaption, MB_OKCANCEL | MB_ICONEXCLAMATION, withMenu);
    else if (Starts(a, "ask:", &v)) Box(v, kQuestionCaption, MB_YESNO | MB_ICONQUESTION, withMenu);
    else if (Starts(a, "open:", &v)) OpenDialog(v);
    else if (Starts(a, "wait=", &v)) Sleep(static_cast<DWORD>(atoi(v)));
  }
  return g_closed ? closedExit : exitCode;
}
