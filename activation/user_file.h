// What both per-user editors do alike to a file they rewrite: moving in them and their buffers.
#pragma once
#include <windows.h>

// Moves the file pointer to offset from the start.
bool MoveTo(HANDLE file, DWORD offset);

// A zero-filled buffer of size bytes (size computed without overflow); null when there is no memory.
char* ZeroedBuffer(unsigned long long size);
