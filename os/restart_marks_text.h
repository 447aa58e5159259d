// The system's list of files to delete or rename when Windows next starts, read and edited as text (no Windows header).
#pragma once
#include <stddef.h>

// The list is the REG_MULTI_SZ value PendingFileRenameOperations: pairs of UTF-16 names, each ended
// by a zero, the file ("\??\C:\...") and where it goes; an empty second name deletes the file or
// empty folder. A name given here is a path as the installer spells it ("C:\..."), compared with a
// mark's as the file system does, letter case aside in the ASCII range.

// What the list holds for the given names.
struct RestartMarksFound {
    size_t deletes;  // pairs that delete one of the names
    bool others;     // a pair that renames one of them, or puts another file in the place of one
};

// Looks through the list (length UTF-16 units, its zeros included).
RestartMarksFound FindRestartMarks(const char16_t* list, size_t length, const char16_t* const* names, size_t count);

// Takes out of the list, in place, every pair that deletes one of the names, and returns the new
// length; every other pair, and whatever follows the last whole pair, stays as it was, unit for
// unit and in order.
size_t DropRestartDeletes(char16_t* list, size_t length, const char16_t* const* names, size_t count);

// Whether what is left of a list holds no name at all (only zeros): the value can go.
bool RestartListEmpty(const char16_t* list, size_t length);
