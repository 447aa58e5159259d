// Folder paths kept in the registry, read as Windows would use them.
#pragma once
#include <windows.h>
#include <stddef.h>

enum class RegistryPath {
    Found,        // out holds the folder
    Absent,       // no key, no value, or data that does not fit 259 characters
    TooLong,      // an expandable value whose expansion does not fit
    NotAbsolute,  // out holds the text, which names no drive or server: a folder relative to nothing known
    Unspellable,  // out holds the path as far as the code page spells it
    Overlong,     // text longer than out or a path can hold: a log line said so (the value, its length, the limit)
};

// The one line for a folder value too long to use: the value (as far as a line shows it), its
// length in this code page and the limit.
void LogOverlongFolder(const char* text, size_t length, size_t limit);

// Reads valueName of keyName below root (in the given registry view, 0 for the process's own),
// whatever its type, as text up to its first zero byte into out (259 characters at most); asRead
// gets the text as the ANSI call gives it, for the log. Then: a string value is taken from its
// Unicode form, REG_EXPAND_SZ expanded into 260 characters, every '/' read as '\', the result must
// be a full path, and each part this code page cannot write is taken by its short name. A text
// that does not fit out (size - 1 bytes in this code page) is Overlong, with its line in the log.
RegistryPath ReadRegistryPath(HKEY root, const char* keyName, const char* valueName, REGSAM view, char* out,
                              size_t size, char* asRead, size_t asReadSize);
