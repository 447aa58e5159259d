// Notices: every informing message box of the run, and the exit status they leave.
#pragma once

// Magnitude of the code of the last Notice, except that a summary (code 0) leaves the code of the
// run's first error box standing; the process exit code. Only the notices set it.
extern int ExitStatus;

// The rows of the notice table, by the number under which the run knows them.
enum NoticeRow {
    NoticeNoAdminRights = 1,
    NoticeLaterThanKnown = 2,
    NoticeSimConnectInvalid = 3,
    NoticeUnsuitable = 4,
    NoticeNotLocated = 5,
    NoticeNotRegistered = 6,
    NoticeNewerKept = 7,
    NoticeModuleNotPlaced = 8,
    NoticeDllXmlFailed = 9,
    NoticeSummary = 10,
    NoticeFileNotRemoved = 11,
    NoticeDllXmlNotCleaned = 12,
    NoticeUninstallSummary = 13,
    NoticeDllXmlEditByHand = 14,
    NoticeCfgUnreadable = 15,
    NoticeUsersNotActivated = 16,
    NoticeCodeLeft = 17,
    NoticeNoSimulatorThere = 18,
    NoticePlacedFileLost = 19,
};

struct NoticeText {
    const char* format;  // a literal of this table; its arguments are filled in by RaiseNotice
    int code;            // sign: error box (positive) or information box; magnitude: exit status
    // The text takes no arguments and is shown exactly as it stands, never read as a format, so a
    // '%' in it (a web address, say) stays a '%'.
    bool plain = false;
    // A warning: the pass goes on after it, so the summary that ends that pass ends the status as it
    // would without the warning. An error's code stands through later summaries.
    bool warning = false;
};

extern const NoticeText NoticeTable[20];  // indexed by NoticeRow; entry 0 unused
extern const char NoticeSummaryActivationTail[];
extern const char NoticeSummaryWithoutGuide[];  // the summary without its pointer to the User Guide
extern const char NoticeCaption[];           // the boxes of an installation
extern const char UninstallNoticeCaption[];  // the boxes of an uninstall run

// The exit status as at the start of a run: 0, and no error box raised yet.
void ClearExitStatus();

// Shows text in an OK box (error icon for a positive code) unless silent mode suppresses it.
void Notice(const char* text, int code);

// Formats a row of the table with its arguments (or takes a plain row as it is) and raises it.
void RaiseNotice(NoticeRow row, ...);
// The same for an entry given directly.
void RaiseNoticeEntry(const NoticeText* entry, ...);

// The summary box of an installation pass, its text composed from the table's summary literals.
// A pass in which nobody was activated must not end as a success for the script that started the
// run, so its status stays that of the activation box.
void RaisePassSummary(const char* text, bool activated);

// The exit status a row's box would leave, without the box: the run ends where the user chose to
// stop, yet a script must not read success from it.
void LeaveNoticeStatus(NoticeRow row);
