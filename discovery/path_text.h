// Folder-name rules of discovery and manual location: trailing backslashes, equal folders, name marks.
#pragma once
#include <stddef.h>

bool EndsWithBackslash(const char* path);
// Adds one backslash unless the path ends with one; false (path unchanged) if it would not fit.
bool AddTrailingBackslash(char* path, size_t size);
void RemoveTrailingBackslash(char* path);
// Equal folders, without regard to the case of ASCII letters.
bool SameFolder(const char* a, const char* b);
// Cuts the path at its last backslash, leaving the folder; a path without one is left alone.
void CutAtLastBackslash(char* path);
// The slot whose name mark occurs in path (marks tried in catalogue order, case-sensitive), or -1.
int SlotOfNameMarks(const char* path);
// Reads every '/' of a path as '\', as Windows itself does.
void SlashesAsBackslashes(char* path);
// A full path: "X:\" with a drive letter, or "\\server\share" (then the end or a backslash).
bool IsAbsoluteFolder(const char* path);
