// uidriver.exe: runs a GUI program and answers its boxes and dialogs as the command line says, then prints what it saw.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "uidrive.h"

namespace {

// Turns the command line into a UiStep script, runs it through DriveInstaller (or
// DriveInstallerAuto with --auto) and prints the report to stdout. ParseStep maps one STEP word to
// one UiStep; main takes the options first, then EXE, then --args, then the steps, so their order
// matters. The exit code is 0 when the report is ok, 1 when it is not, and 2 for a bad command
// line.
void Usage() {
  fputs("usage: uidriver.exe [--timeout MS] [--pause-file WINPATH] [--auto] EXE [--args \"ARGS\"] STEP...\n"
        "  --auto: no steps; every box is answered OK (or No), every dialog cancelled\n"
        "  STEP: box:ok box:yes box:no box:cancel box:close box:saveas=PATH\n"
        "        open:pick=PATH open:cancel open:close\n"
        "  Unix paths (starting with /) are taken as Z:\\...\n",
        stderr);
}

// Returns false for a word it does not know; step may then be half filled and must not be used.
bool ParseStep(const std::string& s, UiStep* step) {
  step->path.clear();
  step->saveAs.clear();
  if (s.compare(0, 4, "box:") == 0) {
    step->expect = UiKind::MessageBox;
    std::string a = s.substr(4);
    if (a == "ok") step->answer = UiAnswer::Ok;
    else if (a == "yes") step->answer = UiAnswer::Yes;
    else if (a == "no") step->answer = UiAnswer::No;
    else if (a == "cancel") step->answer = UiAnswer::Cancel;
    else if (a == "close") step->answer = UiAnswer::CloseMainWindow;
    else if (a.compare(0, 7, "saveas=") == 0 && a.size() > 7) {
      // The save comes first and OK then closes the box: box:saveas=/tmp/a.txt gives the saveAs
      // entry Z:\tmp\a.txt and the answer Ok. One word holds one path.
      step->answer = UiAnswer::Ok;
      step->saveAs.push_back(WindowsPathOf(a.substr(7)));
    } else {
      return false;
    }
    return true;
  }
  if (s.compare(0, 5, "open:") == 0) {
    step->expect = UiKind::OpenDialog;
    std::string a = s.substr(5);
    if (a == "cancel") step->answer = UiAnswer::Cancel;
    else if (a == "close") step->answer = UiAnswer::CloseMainWindow;
    else if (a.compare(0, 5, "pick=") == 0 && a.size() > 5) {
      step->answer = UiAnswer::PickFile;
      step->path = WindowsPathOf(a.substr(5));
    } else {
      return false;
    }
    return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  unsigned timeoutMs = 30000;
  std::string pauseFile;
  std::string exe;
  std::string args;
  std::vector<UiStep> script;
  bool autoAnswer = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // --timeout, --auto and --pause-file count only until EXE is known; after that they are parsed
    // as steps and refused.
    if (exe.empty() && a == "--timeout" && i + 1 < argc) {
      // strtoul gives 0 for text that is not a number, and 0 is refused after the loop.
      timeoutMs = static_cast<unsigned>(strtoul(argv[++i], nullptr, 10));
    } else if (exe.empty() && a == "--auto") {
      autoAnswer = true;
    } else if (exe.empty() && a == "--pause-file" && i + 1 < argc) {
      pauseFile = WindowsPathOf(argv[++i]);
    } else if (exe.empty()) {
      exe = WindowsPathOf(a);
    } else if (a == "--args" && i + 1 < argc && script.empty()) {
      args = argv[++i];
    } else {
      UiStep step;
      if (!ParseStep(a, &step)) {
        fprintf(stderr, "uidriver: bad step: %s\n", a.c_str());
        Usage();
        return 2;
      }
      script.push_back(step);
    }
  }
  if (exe.empty() || timeoutMs == 0) {
    Usage();
    return 2;
  }
  // With --auto any steps given are still parsed, so a bad one is refused, but they are not passed
  // on.
  UiReport r = autoAnswer ? DriveInstallerAuto(exe, args, timeoutMs, pauseFile)
                          : DriveInstaller(exe, args, script, timeoutMs, pauseFile);
  for (size_t i = 0; i < r.seen.size(); ++i) printf("seen %u: %s\n", static_cast<unsigned>(i + 1), DescribeSeen(r.seen[i]).c_str());
  if (r.mainHiddenAfterSave) puts("main window hidden after Save as");
  printf("exit=%lu\n", r.exitCode);
  if (r.ok) puts("ok");
  else printf("problem: %s\n", r.problem.c_str());
  fflush(stdout);
  return r.ok ? 0 : 1;
}
