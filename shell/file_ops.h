// File operations every writing step shares: Windows' error texts, whole writes, planted links.
#pragma once
#include <windows.h>

const int WindowsTextSize = 128;

// Windows' own message for error, on one line; empty when the system has none or it does not fit.
void WindowsErrorText(DWORD error, char (&text)[WindowsTextSize]);

// Writes all of data with one WriteFile call. False unless every byte went out; a write that
// fell short without an error of its own leaves ERROR_DISK_FULL as the thread's last error.
bool WriteWhole(HANDLE file, const void* data, DWORD size);

// The attributes and the number of names of an open file or folder; false when the system gives
// neither. Where the system has it (Vista and later) this asks for just these two: the older call
// also fetches the volume's serial number, which costs about a millisecond a call under Wine.
bool HandleFileFacts(HANDLE object, DWORD* attributes, DWORD* links);

// How many names the file at path has; 0 when it cannot be opened or asked.
DWORD FileLinkCount(const char* path);

// A name of a file with other names is taken away before the file is replaced, so that a link a
// user planted under it is what goes, never the file it points to. True when the name was removed.
bool RemovePlantedLink(const char* path);

// Clears read-only and hidden, keeping every other attribute. Returns the attributes as they
// were, or INVALID_FILE_ATTRIBUTES when they could not be read.
DWORD ClearBlockingAttributes(const char* path);

// Before one of the installer's own files is replaced: a link planted under its name goes first, so
// the file it points to keeps its bytes and its attributes; then read-only and hidden are cleared.
// Returns the attributes as ClearBlockingAttributes does.
DWORD ClearForReplacing(const char* path);
