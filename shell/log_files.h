// The log's way out of the process: the view, the Save-As command and the log files.
#pragma once
#include <stddef.h>

// Brings LogView up to InstallLog, newest line in view, seen from its start; after each update the
// next waits a frame and nine times that update's cost, so a burst of lines costs one update and the
// updates take at most a tenth of the run. Call it after every line or small group of lines.
void RefreshLogView();

// Brings LogView up to InstallLog now, if it is behind: before anything covers or ends the view
// (every box and dialog through Ui does it itself), and at the end of the run.
void FlushLogView();

// Appends one whole line (or lines) to the log as it stands, never as a format, and refreshes.
void LogLine(const char* line);

// Appends "... <what>: error <code> <Windows' text for it>" and refreshes.
void LogErrorLine(const char* what, unsigned long error);

// How many times the view has been brought up to date in this process.
extern int LogViewUpdates;

// The "&Save as ..." command: lets the user write the log where they choose.
void SaveLogAs();

struct PinnedRoot;
// Writes the whole log as the file at path, below root.
bool WriteLogFileInFolder(const PinnedRoot& root, const char* path);
// Writes the whole log as the file name beside the installer, in its pinned folder.
bool WriteLogBesideInstaller(const char* name);
// Pins the installer's own folder, where its log files go: at the start of a run, once the log is
// started (a folder that cannot be spelt has its line there).
bool PinInstallerFolder();

// Leaves "QORVEL4 Uninstall.log" beside the installer: after an uninstall the Modules folders
// may be gone.
void WriteUninstallLogFile();

extern const char LogFileName[];
extern const char UninstallLogFileName[];

// Logs why the own file is not held (nothing when it is): one line, naming what is not done
// because of it (for example "no log is left beside it").
void LogOwnFileNotHeld(const char* consequence);
