// Characters, not bytes, in paths and names of the system's ANSI code page (no Windows header: also built natively).
#pragma once
#include <stddef.h>

// On a double-byte code page (932, 936, 949, 950) the second byte of a character may be a
// backslash or an ASCII letter: every search for a backslash and every case fold of a path or
// name goes through these, which step over whole characters.

// The code page the helpers read text in: the system's ANSI code page, set once at the start.
// Until then, and for a code page without two-byte characters, every byte is a character.
void UseCodePage(unsigned codePage);
unsigned CodePageInUse();
// Whether byte begins a two-byte character in codePage, as IsDBCSLeadByteEx says.
bool IsLeadByteOf(unsigned codePage, unsigned char byte);
// Bytes of the character that starts at text: 0 at the terminator, 2 for a lead byte with a byte
// behind it, else 1 (a lead byte right before the terminator stands alone).
size_t CharacterBytes(const char* text);

// Where the first backslash at or after from (a character's start) stands; the text's length when none.
size_t NextBackslash(const char* path, size_t from);
// Where the last backslash that starts before end stands, reading from the start; -1 when none.
long LastBackslashBefore(const char* path, size_t end);
// Whether a character starts at at (reading from the start) and is a backslash.
bool BackslashAt(const char* path, size_t at);
bool EndsWithBackslash(const char* path);
// Adds one backslash unless the path ends with one; false (path unchanged) if it would not fit,
// or would make one character with a lone lead byte at the path's end.
bool AddTrailingBackslash(char* path, size_t size);
void RemoveTrailingBackslash(char* path);
// Cuts the path at its last backslash, leaving the folder; a path without one is left alone.
void CutAtLastBackslash(char* path);
// The last part of a path: what follows its last backslash (the whole path when it has none).
const char* LastPart(const char* path);
// The length of the longest start of text that has at most bytes bytes and ends with a whole
// character: where a text too long for its buffer can be cut.
size_t WholeCharactersWithin(const char* text, size_t bytes);
// Where word (exact bytes) first occurs in text beginning at a character's start; null when not.
const char* FindCharacters(const char* text, const char* word);

// Whether a and b hold the same characters in their first length bytes (both may end sooner, at
// the same place), without regard to the case of ASCII letters: Windows matches those of either
// case, and a two-byte character only as itself.
bool SameIgnoringCase(const char* a, const char* b, size_t length);
// Equal folders, the same way.
bool SameFolder(const char* a, const char* b);
