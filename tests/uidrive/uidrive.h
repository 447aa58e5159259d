// UI driver for tests: starts the installer as a second process and answers its message boxes and file dialogs by script.
#pragma once

// Included here because it makes MessageBox a macro: whatever a file includes first, UiKind::MessageBox
// then means the same enumerator everywhere.
#include <windows.h>

#include <string>
#include <vector>

enum class UiKind { MessageBox, OpenDialog, SaveDialog };
enum class UiAnswer { Ok, Yes, No, Cancel, PickFile, CloseMainWindow };

struct UiStep {
  UiKind expect;                     // what must come up next
  UiAnswer answer;                   // how to answer it
  std::string path;                  // PickFile: the file to open (or to save, for a SaveDialog step)
  std::vector<std::string> saveAs;   // MessageBox steps: before answering, use "&Save as ..." once per entry with that path
  bool utf8 = false;                 // PickFile: path is UTF-8, typed in Unicode (names the code page cannot spell)
};

struct UiSeen {
  UiKind kind;
  std::string caption;               // window title
  std::string text;                  // box text; for a file dialog the file-name box content when it came up
  int icon;                          // 0 none, 16 stop, 32 question, 48 exclamation, 64 information;
                                     // -1 an icon this driver cannot name (Wine: icons of another process)
  std::vector<std::string> buttons;  // button texts left to right, '&' mnemonics removed ("OK", "Yes", "No");
                                     // for a file dialog its OK and Cancel buttons
  int menuItems;                     // items in the main window's menu bar when it came up (0 = no menu / main window
                                     // gone; -1 = a menu bar whose items cannot be read from here, as under Wine)
  std::string menuText;              // text of menu item 0, if any, as stored ("&Save as ...")
  std::string logView;               // the text of the main window's log view when it came up
};

struct UiReport {
  bool ok;                           // the script was followed exactly and the installer ended in time
  std::string problem;               // what went wrong: unexpected box (with what it showed), box that never came, timeout...
  std::vector<UiSeen> seen;          // every box and dialog in order, Save-As dialogs and overwrite prompts included
  unsigned long exitCode;            // the installer's exit code; kUiKilledExitCode when the driver ended it
  bool timedOut;
  bool mainHiddenAfterSave;          // after the last Save-As the main window became invisible
};

// Exit code given to TerminateProcess when the driver ends the installer itself.
constexpr unsigned long kUiKilledExitCode = 0xDEAD;
// What the driver knows of the installer's shell.
constexpr const char* kUiMainWindowClass = "Install_QORVEL4";
constexpr unsigned kUiSaveAsCommand = 1001;

// pauseFile (optional): before answering each box or dialog, creates that file and waits (at most 15 s)
// until someone deletes it, so a script can take a screenshot. The time paused does not count
// against timeoutMs.
UiReport DriveInstaller(const std::string& exeWindowsPath, const std::string& args,
                        const std::vector<UiStep>& script, unsigned timeoutMs = 30000,
                        const std::string& pauseFile = std::string());
// The same for an installer named in UTF-8, started by its Unicode name (a folder the code page
// cannot spell, as Explorer starts it from there).
UiReport DriveInstallerUtf8(const std::string& exeUtf8, const std::string& args, const std::vector<UiStep>& script,
                            unsigned timeoutMs = 30000);
// For the demo: answers every box OK (No where it asks), cancels every dialog; with a pauseFile it
// pauses at every box and, while no box is up, every 100 ms with the installer held still.
UiReport DriveInstallerAuto(const std::string& exeWindowsPath, const std::string& args, unsigned timeoutMs,
                            const std::string& pauseFile);
// The step that answers the next message box with OK.
inline UiStep OkBox() { return {UiKind::MessageBox, UiAnswer::Ok, "", {}}; }
// The message boxes among what the driver saw, in order (overwrite prompts included).
std::vector<UiSeen> MessageBoxesSeen(const UiReport& report);
std::string DescribeReport(const UiReport& report);     // readable dump for gtest failure messages
std::string DescribeSeen(const UiSeen& seen);           // one line for one box or dialog
const char* UiKindName(UiKind kind);
// "/a/b" -> "Z:\a\b"; a path that does not start with '/' is returned unchanged.
std::string WindowsPathOf(const std::string& unixPath);
