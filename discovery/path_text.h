// Folder-name rules of discovery and manual location: trailing backslashes, equal folders, name marks.
#pragma once
#include <stddef.h>

// The trailing backslash, equal folders and the last backslash: characters of the code page.
#include "os/path_chars.h"

// The slot whose name mark occurs in path at a character (marks tried in catalogue order,
// case-sensitive), or -1.
int SlotOfNameMarks(const char* path);
// Reads every '/' of a path as '\', as Windows itself does.
void SlashesAsBackslashes(char* path);
// A full path: "X:\" with a drive letter, or "\\server\share" (then the end or a backslash).
bool IsAbsoluteFolder(const char* path);
