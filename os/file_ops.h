// File operations the steps share: Windows' error texts, whole writes and files mapped to be read.
#pragma once
#include <windows.h>

#include "os/version_resource.h"

const int WindowsTextSize = 128;

// Windows' own message for error, on one line; empty when the system has none or it does not fit.
void WindowsErrorText(DWORD error, char (&text)[WindowsTextSize]);

// Writes all of data with one WriteFile call. False unless every byte went out; a write that
// fell short without an error of its own leaves ERROR_DISK_FULL as the thread's last error.
bool WriteWhole(HANDLE file, const void* data, DWORD size);

// The bytes of the file open as file (read rights), mapped to read until UnmapFileBytes: a program's
// version resource is read from them without a copy. False when the file is empty or cannot be mapped.
bool MapFileBytes(HANDLE file, const void** data, size_t* size);
void UnmapFileBytes(const void* data);
// The version resource of the program open as file, from its mapped bytes (UnmapFileBytes(*view)
// once done with block, also when false: *view is then null or still to be let go).
bool MapVersionBlock(HANDLE file, const void** view, VersionBlock* block);
