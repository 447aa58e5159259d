// What both per-user editors do alike to a file they rewrite: link checks, buffers, putting it back.
#pragma once
#include <windows.h>

// Moves the file pointer to offset from the start.
bool MoveTo(HANDLE file, DWORD offset);

// Sets the end of the file at length. False, with the error left as last error, when it fails.
bool CutFileAt(HANDLE file, DWORD length);

// Writes text over the whole file from its start and cuts the file behind it. False when a step
// failed or the text was written short.
bool ReplaceFileText(HANDLE file, const char* text, DWORD length);

// After a rewrite fell short: writes original back from the start, cuts the file at its length, and
// logs whether the file named fileName was put back unchanged, or the error that stopped it.
void PutOriginalBack(HANDLE file, const char* original, DWORD length, const char* fileName);

// A zero-filled buffer of size bytes (size computed without overflow); null when there is no memory.
char* ZeroedBuffer(unsigned long long size);
