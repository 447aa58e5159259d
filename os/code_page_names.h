// Names and paths the installer can use in this system's ANSI code page: as they are, or by short names.
#pragma once
#include <windows.h>
#include <stddef.h>

// How a name from a listing can be written in the ANSI code page.
enum class Spelling { Exact, ShortName, None };

// The ANSI form of a listed name: the name itself when it converts and back without loss, else its
// short name when it has one that does. None (out holding the name as the code page spells it, each
// character it lacks as '?', and at least one '?') when neither can be written or fits: opening that
// entry by an ANSI name is impossible.
Spelling SpellListedName(const wchar_t* name, const wchar_t* shortName, char* out, size_t size);

// The ANSI form of a whole path that exists, part by part: each part that the code page cannot
// write is taken by its short name. False when a part has neither, is not there to be asked, or the
// result does not fit; out then holds the path as far as the code page spells it, for a log line.
bool SpellPath(const wchar_t* path, char* out, size_t size);

// The ANSI path of module's file (null: the program's own), asked in Unicode and spelt as SpellPath
// does: the ANSI call would put '?' for a folder the code page cannot write. False when the path does
// not fit or cannot be spelt; out then holds it as far as the code page spells it, or nothing.
bool SpellModulePath(HMODULE module, char* out, size_t size);
