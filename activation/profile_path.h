// Where user profiles live, worked out from one user's AppData path.
#pragma once
#include <stddef.h>

// Splits an AppData path (no trailing backslash) into the folder that holds every user's profile
// folder, ending in a backslash, and the part below a user's own folder, starting with one: the last
// two components on Vista and later (\AppData\Roaming), the last one before (\Application Data).
// False, with root and tail untouched, when the path has no user folder in front of that tail.
bool SplitProfilePath(const char* appData, bool vistaOrLater, char* root, size_t rootSize, char* tail,
                      size_t tailSize);

// The AppData path of a placeholder user, built from the Windows folder (C:\Windows gives
// C:\Users\<username>\AppData\Roaming on Vista and later). False when the Windows folder has no
// backslash or the result does not fit.
bool BuildFallbackAppData(const char* windowsFolder, bool vistaOrLater, char* out, size_t outSize);

// Whether profile (a user's profile folder, with or without a trailing backslash) is a folder right
// inside root (ending in a backslash), without regard to the case of ASCII letters: the walk of
// the root has seen it already.
bool ProfileInRoot(const char* profile, const char* root);

// Whether path is folder itself or lies below it (ASCII letters of either case alike).
bool PathInsideFolder(const char* path, const char* folder);

// Whether the user folder of an AppData path (as SplitProfilePath finds it) has the name of the
// profile folder's last part (ASCII letters of either case alike): the AppData is then that user's,
// kept in a profiles folder of its own (a redirection of every user's folders to one place).
bool AppDataOfProfileName(const char* appData, bool vistaOrLater, const char* profile);
