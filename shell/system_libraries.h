// Loading of Windows libraries from the system folder only, and the start-up search hardening.
#pragma once
#include <windows.h>
#include <commdlg.h>

// Restricts where Windows looks for DLLs loaded by name, before the first one is needed.
void HardenLibrarySearch();

// Loads a DLL by its full path in the system folder; null when it is not there.
HMODULE LoadSystemLibrary(const char* fileName);

// Initialises the common-controls library (loaded from the system folder) before a file dialog.
void InitCommonControlsLibrary();

// GetOpenFileNameA and GetSaveFileNameA of comdlg32.dll, loaded from the system folder on first use
// rather than imported; FALSE, as for a cancelled dialog, when the library cannot be had.
BOOL WINAPI ShowOpenFileDialog(LPOPENFILENAMEA dialog);
BOOL WINAPI ShowSaveFileDialog(LPOPENFILENAMEA dialog);

// The version resource calls of version.dll, which is no KnownDLL: it is loaded from the system
// folder on first use rather than imported. Each fails (FALSE) when the library cannot be had.
BOOL ReadFileVersionInfo(const char* path, DWORD size, void* buffer);
// The size the file's version resource needs (GetFileVersionInfoSizeA); 0 when it has none.
DWORD ReadFileVersionInfoSize(const char* path);
BOOL QueryVersionValue(const void* block, const char* subBlock, void** value, UINT* length);
