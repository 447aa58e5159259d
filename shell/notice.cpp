// The notice table, Notice and the exit status.
#include "shell/notice.h"

#include <windows.h>
#include <stdarg.h>

#include "os/text.h"
#include "shell/log_files.h"
#include "shell/switches.h"
#include "shell/ui_calls.h"
#include "shell/window.h"

int ExitStatus = 0;

const char NoticeCaption[] = "QORVEL4 Installer for FSX & P3D";
const char UninstallNoticeCaption[] = "QORVEL4 Uninstaller for FSX & P3D";
// A public page that walks a user through starting a program with administrator rights.
#define ADMIN_HELP_PAGE "https://www.computerhope.com/issues/ch001198.htm"

// The summary box, and its pointer to the User Guide, which is left out when the guide was not placed.
#define SUMMARY_HEAD "QORVEL4.DLL version %s:\rInstalled into %s%s!"
#define SUMMARY_GUIDE_POINTER "\r\rPlease see the \"QORVEL4 User Guide\" file.\rIt is in the %s\\Modules folder."

const NoticeText NoticeTable[20] = {
    {nullptr, 0},
    {"Please re-run the Installer in your Administrator account\rand using \"Run As Administrator\"\r"
     "(a right-click option).\r\rAlso see this helpful Web page:\r    " ADMIN_HELP_PAGE,
     101, true},
    {"This version of %s is later than any known by this QORVEL4.\r"
     "There may be problems. Please check for a later version of QORVEL4!",
     1, false, true},
    {"Your %s installation is incorrect! The version of SimConnect\r"
     "installed will not run QORVEL4. You may need to repair\r"
     "the installation to rectify this first.\r\rNo changes have been made by this program.",
     1},
    {"Your %s installation is not suitable for this version of QORVEL.\r"
     "You may need to install an update from %s.\r\rNo changes have been made by this program.",
     2},
    {"Your %s installation has not been located, even with your help.\r\r"
     "No changes have been made for it by this program.",
     3},
    {"WARNING: This installation attempt will proceed, but\r"
     "note that your %s installation is not correctly Registered\r"
     "in Windows. This may well cause you problems!",
     4, false, true},
    {"Your current version of QORVEL is later!\rIt has not been overwritten", -5, true},
    {"Problem! Cannot place QORVEL4.DLL into\rthe %s\\modules folder! The error reported by windows is:\r\r%s%s",
     6},
    {"Problem! Cannot edit the %s DLL.XML file to activate QORVEL.\r"
     "Please make sure you run %s at least once before installing QORVEL!",
     7},
    {SUMMARY_HEAD SUMMARY_GUIDE_POINTER, 0},
    // The uninstall run's own boxes; their codes are not used by an installation run.
    {"Problem! Cannot remove this QORVEL4 file from %s:\r\r%s\r\rThe error reported by windows is:\r%s\r\r"
     "Please close %s (and any program that may use the file)\rand run the uninstaller again.",
     8},
    {"Problem! Cannot take QORVEL4 out of this DLL.XML file:\r\r%s\r\r"
     "%s will still try to load QORVEL4 for that user.\rPlease close %s and run the uninstaller again.",
     9},
    {"QORVEL4 is no longer installed in %s.\r\r"
     "Your own QORVEL4 settings and log files are still\rin the %s\\Modules folder.",
     0},
    // The same failure where running again would meet the same file.
    {"Problem! Cannot take QORVEL4 out of this DLL.XML file:\r\r%s\r\r"
     "%s will still try to load QORVEL4 for that user.\rPlease edit that file by hand and take out\r"
     "its Launch.Addon entry for QORVEL4.",
     9},
    // Activation failed while a user's CFG file, which would show the simulator was run, could not be read.
    {"Problem! Cannot edit the %s DLL.XML file to activate QORVEL.\r"
     "A user's %s.CFG file could not be read: the log names it\r"
     "and the error Windows gave. Please make that file readable,\r"
     "then run this installer again.",
     7},
    // Activation failed for users who were found: running the simulator again would not help.
    {"Problem! Cannot edit the %s DLL.XML file to activate QORVEL.\r"
     "Users of %s were found, but none of their DLL.XML files\r"
     "could be changed: the log names each one and the reason.\r"
     "Please put that right, then run this installer again.",
     7},
    // A code file of the installer's could not be placed, and the one there could have been put
    // there by any user and could not be taken away: nobody is given a simulator that loads it.
    {"Problem! Cannot place %s into\rthe %s\\modules folder, and the file of that name there\r"
     "could have been written by any user. The error reported by windows is:\r\r%s\r\r"
     "QORVEL4 has not been activated for anyone. Please close %s\r(and any program that may use the file)\r"
     "and run this installer again.",
     6},
    // The uninstall found no simulator executable in a registered folder: nothing there is touched.
    {"No %s was found in this folder:\r\r%s\r\rNothing has been removed from its Modules folder.", -3},
    // A file the pass placed was gone or changed when it was read back after the last one.
    {"Problem! Files that were placed into the %s\\Modules folder\r"
     "are gone or changed since they were written: the log names each one.\r\r"
     "A security program (an antivirus) may have removed or changed them.\r"
     "Please let it allow the QORVEL4 files, then run this installer again.",
     10},
};

const char NoticeSummaryWithoutGuide[] = SUMMARY_HEAD;

const char NoticeSummaryActivationTail[] =
    "\r\rBUT it may not run because it is not included\rin the DLL.XML file. Please re-run this installer\r"
    "after running %s.";

// The code of the run's first error box: a summary that comes later does not hide it from the script
// that started the run. Once an error was raised the status never drops to 0 again, so a status of 0
// means that none was raised since the status was last set afresh. A warning is not an error: its pass
// goes on, and that pass's summary ends the status as usual.
static int FirstErrorCode = 0;

void ClearExitStatus()
{
    ExitStatus = 0;
    FirstErrorCode = 0;
}

static void SetExitStatus(int code, bool warning)
{
    if (ExitStatus == 0)
        FirstErrorCode = 0;
    if (code > 0 && !warning && FirstErrorCode == 0)
        FirstErrorCode = code;
    ExitStatus = code == 0 && FirstErrorCode != 0 ? FirstErrorCode : code < 0 ? -code : code;
}

static void ShowNotice(const char* text, int code, bool warning)
{
    SetExitStatus(code, warning);
    if (code <= 0 && SilentMode)
        return;
    // The box must never hide a line the user has not been shown.
    FlushLogView();
    if (InstallerWindow != nullptr)
        SendMessageA(InstallerWindow, WM_SHOW_SAVE_MENU, 0, 0);
    Ui.messageBox(nullptr, text, UninstallMode ? UninstallNoticeCaption : NoticeCaption, MB_OK | (code > 0 ? MB_ICONERROR : MB_ICONINFORMATION));
}

void Notice(const char* text, int code)
{
    ShowNotice(text, code, false);
}

static void RaiseEntry(const NoticeText& entry, va_list args)
{
    if (entry.plain) {
        ShowNotice(entry.format, entry.code, entry.warning);
        return;
    }
    char text[512] = "";
    ComposeTextV(text, sizeof text, entry.format, args);
    ShowNotice(text, entry.code, entry.warning);
}

void RaiseNotice(NoticeRow row, ...)
{
    va_list args;
    va_start(args, row);
    RaiseEntry(NoticeTable[row], args);
    va_end(args);
}

void RaiseNoticeEntry(const NoticeText* entry, ...)
{
    va_list args;
    va_start(args, entry);
    RaiseEntry(*entry, args);
    va_end(args);
}

void RaisePassSummary(const char* text, bool activated)
{
    // An information box either way: the activation box's code goes with the summary's icon.
    Notice(text, activated ? NoticeTable[NoticeSummary].code : -NoticeTable[NoticeDllXmlFailed].code);
}

void LeaveNoticeStatus(NoticeRow row)
{
    SetExitStatus(NoticeTable[row].code, NoticeTable[row].warning);
}
