// What both per-user editors do alike to a file they rewrite: link checks, buffers, putting it back.
#pragma once
#include <windows.h>

// True when the open file has more than one name: editing it would change a file elsewhere.
bool HandleHasOtherNames(HANDLE file);

// Moves the file pointer to offset from the start.
bool MoveTo(HANDLE file, DWORD offset);

// Sets the end of the file at length. False, with the error left as last error, when it fails.
bool CutFileAt(HANDLE file, DWORD length);

// Writes original back from the start and cuts the file at its length, after a rewrite fell short.
// False, with the error left as last error, when the file could not be put back.
bool PutOriginalBack(HANDLE file, const char* original, DWORD length);

// A zero-filled buffer of size bytes (size computed without overflow); null when there is no memory.
char* ZeroedBuffer(unsigned long long size);
