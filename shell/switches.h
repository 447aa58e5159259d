// The command-line switches /S (silent) and /D (diagnostic) and the two modes they set.
#pragma once

extern int SilentMode;      // information boxes are not shown
extern int DiagnosticMode;  // the rights probe explains its failure in detail

// Reads the switches from the arguments after the program name (leading blanks already skipped).
void ReadSwitches(const char* arguments);
