// The link rule for every elevated write, delete and access change: nothing below a trusted root
// (the simulator's folder, a user's AppData folder, the installer's own folder) may be a junction,
// a symbolic link or another reparse point. Links at or above a root are the user's and are followed.
#pragma once
#include <windows.h>
#include <stddef.h>

// In each call, path begins with its trusted root: the first rootLength characters, without a
// trailing backslash. A refusal logs one line naming path (unless report is false: the log files,
// written when the log is complete) and leaves ERROR_ACCESS_DENIED as the thread's last error.

// Whether nothing from the root down to path is a link. Parts not made yet are judged by the
// deepest part that is there.
bool NoLinkBelow(const char* path, size_t rootLength, bool report = true);

// The same for an object already open at path: checked through its own handle, so that a link
// planted after the first look is still seen.
bool OpenObjectFollowsNoLink(HANDLE object, const char* path, size_t rootLength, bool report = true);

// CreateFileA (no security attributes, FILE_ATTRIBUTE_NORMAL) of a file below its root, checked
// before the open and again through the handle. CREATE_ALWAYS first clears the name for replacing
// (see ClearForReplacing), then opens as OPEN_ALWAYS and truncates only after the handle passed
// (see TruncateAfterCheck). INVALID_HANDLE_VALUE, with the error as
// the last error, when it was refused or could not be opened.
HANDLE CreateFileBelow(const char* path, size_t rootLength, DWORD access, DWORD share, DWORD disposition,
                       bool report = true);

// For a file opened with OPEN_ALWAYS in order to replace it: the handle is judged by the rule, a
// file with other names (a hard link) is refused too, and only then is it cut to nothing. A name
// swapped for a link between the look by name and the open thus never costs the file behind the
// link its bytes, as CREATE_ALWAYS would. False, the handle still open, when refused or not cut.
bool TruncateAfterCheck(HANDLE file, const char* path, size_t rootLength, bool report = true);

// Opens the folder at path to hold it without delete sharing (it cannot be renamed, removed or
// replaced while held), with the rights to read and, where granted, change its access list. False
// only when it is a link; *held is INVALID_HANDLE_VALUE when the folder could not be opened.
bool HoldFolderBelow(const char* path, size_t rootLength, HANDLE* held);

// Deletes the file at path through its own handle once that handle passed the rule; a read-only
// file is made writable first (and marked again when it stays). ERROR_SUCCESS, or the error that
// kept it (ERROR_ACCESS_DENIED for a link).
DWORD DeleteFileBelow(const char* path, size_t rootLength);

// Deletes the file open as file (opened with DELETE access and checked), closing the handle.
// ERROR_SUCCESS or the error that kept it.
DWORD DeleteOpenFile(HANDLE file, const char* path, size_t rootLength);

// Forgets the roots' final paths that the checks remembered: each run (and each test of one) asks
// its roots afresh.
void ForgetKnownRoots();
