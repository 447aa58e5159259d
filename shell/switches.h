// The command-line switches /S (silent), /D (diagnostic) and /U (uninstall) and the modes they set.
#pragma once

extern int SilentMode;      // information boxes are not shown
extern int DiagnosticMode;  // the rights probe explains its failure in detail
extern int UninstallMode;   // the run takes the module out again instead of installing it

// Reads the switches from the arguments after the program name (leading blanks already skipped).
void ReadSwitches(const char* arguments);
