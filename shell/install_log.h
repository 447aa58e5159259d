// The install log: one fixed in-memory text into which every step of the run narrates its work.
#pragma once
#include "shell/text.h"

const int InstallLogCapacity = 128000;

struct InstallLogText {
    char text[InstallLogCapacity];  // always zero-terminated inside the buffer
    int length;                     // characters in use, terminator not counted
    int starts;                     // how often the log was started afresh; the view follows it
};

extern InstallLogText InstallLog;

// Formats one piece into the free space; a piece that does not fit is dropped whole.
void AppendLog(const char* format, ...) QV_PRINTF(1, 2);

// Replaces whatever the log held by the run's first piece, at offset 0.
void StartInstallLog(const char* format, ...) QV_PRINTF(1, 2);

extern const char LogTrailer[];
extern const char UninstallLogTrailer[];
extern const char LogSeparator[];
