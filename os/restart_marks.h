// The marks that delete files when Windows next starts, found and taken back for given paths.
#pragma once
#include <windows.h>
#include <stddef.h>

enum class RestartMarks {
    None,     // no mark names the paths
    Cleared,  // the marks that deleted them are taken out; the list holds nothing else of them
    Kept,     // marks name them and stay: another kind of mark, or the list could not be written
    Unknown,  // the list could not be read
};

// Takes out of the system's list every mark that deletes one of the paths at the next start, the
// other marks kept exactly as they are. error receives the Windows error for Kept or Unknown
// (ERROR_SUCCESS when a mark of another kind kept them).
RestartMarks ClearRestartDeletes(const char* const* paths, size_t count, DWORD* error);

// Kept when some mark of the list names one of the paths, None when none does, Unknown when the
// list could not be read.
RestartMarks FindRestartMarksOf(const char* const* paths, size_t count, DWORD* error);
