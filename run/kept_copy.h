// The uninstaller the installer keeps for Windows' list of installed programs: its one file, its folder.
#pragma once
#include <windows.h>
#include <stddef.h>

// The running program's own file, read whole into memory; release it with ReleaseProgramBytes.
// False, with a log line, when it cannot be read.
bool ReadRunningProgram(void** bytes, DWORD* size);
void ReleaseProgramBytes(void* bytes);

// Whether path names the running program's own file, by whatever name.
bool IsRunningProgram(const char* path);

// In each call folder begins with its trusted root (its first rootLength characters, the Program
// Files folder) and file lies in folder.

// Makes folder if needed, refuses it when users could write there, and replaces file with the given
// bytes, unless file is the running program itself (kept as it is). Logs its failures; true when
// the copy is in place.
bool KeepUninstallerCopy(const char* folder, size_t rootLength, const char* file, const void* bytes, DWORD size);

// Deletes file, the log files that runs of it left beside it, and folder. A running uninstaller
// cannot delete itself: then the file, the uninstall log about to be written beside it and the
// folder are marked for deletion when Windows next starts. Logs what it did; true when nothing of
// it is left, or all of it is marked.
bool ForgetUninstallerCopy(const char* folder, size_t rootLength, const char* file);
