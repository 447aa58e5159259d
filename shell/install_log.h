// The install log: one in-memory text into which every step of the run narrates its work.
#pragma once
#include <stddef.h>

#include "os/text.h"

// A home PC's run writes 5 to 10 KB, which the first, static part of the buffer holds; a machine
// with thousands of users writes megabytes, so the buffer grows, up to InstallLogLimit.
const int InstallLogStaticSize = 128000;
// Five simulators for 5,000 users each take about 10 MB; the limit leaves room for long names.
const int InstallLogDefaultLimit = 64 * 1024 * 1024;

struct InstallLogText {
    char* text;      // always zero-terminated at length; the static part until the log outgrows it
    int length;      // characters in use, terminator not counted
    int capacity;    // bytes the buffer at text holds
    bool full;       // a piece could not be stored: only the trailer comes after the line saying so
    int starts;      // how often the log was started afresh; the view follows it
};

extern InstallLogText InstallLog;

// How large the log may grow, terminator included (tests make it small); never less than the room
// kept for the "log is full" line and the trailer.
extern int InstallLogLimit;

// Formats one piece into the log; no piece is ever split. When a piece cannot be stored (the limit
// is reached or there is no memory to grow), the line LogFullLine takes its place and no later
// piece is stored but the trailer, so the log never shows a line after one that is missing.
void AppendLog(const char* format, ...) QV_PRINTF(1, 2);

// Appends the run's last line, for which room is always kept, even in a full log.
void EndInstallLog(const char* trailer);

// Replaces whatever the log held by the run's first piece, at offset 0.
void StartInstallLog(const char* format, ...) QV_PRINTF(1, 2);

extern const char LogTrailer[];
extern const char UninstallLogTrailer[];
extern const char LogSeparator[];
extern const char LogFullLine[];
