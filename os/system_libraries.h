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
