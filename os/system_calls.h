// The Windows calls bound late, by name, from DLLs of the system folder, and the start-up search hardening.
#pragma once
#include <windows.h>
#include <winternl.h>
#include <commdlg.h>

// Restricts where Windows looks for DLLs loaded by name, before the first one is needed.
void HardenLibrarySearch();

// Loads a DLL by its full path in the system folder; null when it is not there.
HMODULE LoadSystemLibrary(const char* fileName);

// Every call the installer binds late: those that not every Windows from XP on has, the native ones
// that no import library declares, and those of DLLs loaded only when first needed.
enum SystemCall {
    CallSetDefaultDllDirectories,  // kernel32, from Windows 8 (and with an update on 7 and Vista)
    CallSetDllDirectoryA,          // kernel32, from XP SP1
    CallIsWow64Process,            // kernel32, from XP SP2
    CallNtAreMappedFilesTheSame,   // ntdll
    CallNtCreateFile,
    CallNtQueryInformationFile,
    CallNtSetInformationFile,
    CallNtQueryObject,
    CallRtlNtStatusToDosError,
    CallRtlEqualUnicodeString,
    CallInitCommonControls,  // comctl32
    CallGetOpenFileNameW,    // comdlg32, which brings the printing libraries with it
    CallGetSaveFileNameA,
    SystemCallCount
};

// The types of the calls, in the order of the list.
typedef BOOL(WINAPI* SetDefaultDllDirectoriesCall)(DWORD);
typedef BOOL(WINAPI* SetDllDirectoryCall)(LPCSTR);
typedef BOOL(WINAPI* IsWow64ProcessCall)(HANDLE, PBOOL);
typedef LONG(WINAPI* AreMappedFilesTheSameCall)(PVOID, PVOID);
typedef LONG(WINAPI* NtCreateFileCall)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK, PLARGE_INTEGER,
                                       ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);
typedef LONG(WINAPI* NtQueryInformationFileCall)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, int);
typedef LONG(WINAPI* NtSetInformationFileCall)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, int);
typedef LONG(WINAPI* NtQueryObjectCall)(HANDLE, int, PVOID, ULONG, PULONG);
typedef ULONG(WINAPI* RtlNtStatusToDosErrorCall)(LONG);
typedef BOOLEAN(WINAPI* RtlEqualUnicodeStringCall)(const UNICODE_STRING*, const UNICODE_STRING*, BOOLEAN);
typedef void(WINAPI* InitCommonControlsCall)();
typedef BOOL(WINAPI* WideFileDialogCall)(LPOPENFILENAMEW);
typedef BOOL(WINAPI* FileDialogCall)(LPOPENFILENAMEA);

// The call's address, looked up at its first use (its DLL loaded then, from the system folder, if
// no earlier call loaded it) and kept for the life of the process; null when the DLL or the call
// is not there, and never looked for again.
FARPROC SystemCallAddress(SystemCall call);
