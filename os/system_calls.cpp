// The table of late-bound Windows calls, and system-folder library loading with the search hardening.
#include "os/system_calls.h"

#include "os/text.h"
#include "os/windows_version.h"

#ifndef LOAD_LIBRARY_SEARCH_SYSTEM32
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800
#endif

// DLLs that Windows loads on demand behind the installer's calls; where the search cannot be
// restricted they are loaded up front from the system folder, so a later load by name finds them.
static const char* const OnDemandLibraries[] = {
    "uxtheme.dll", "dwmapi.dll", "cryptbase.dll", "version.dll", "comctl32.dll", "ntmarta.dll",
    "propsys.dll", "apphelp.dll", "userenv.dll", "setupapi.dll", "oleacc.dll", "clbcatq.dll",
};

HMODULE LoadSystemLibrary(const char* fileName)
{
    char path[MAX_PATH];
    UINT n = GetSystemDirectoryA(path, sizeof path);
    if (n == 0 || n >= sizeof path)
        return nullptr;
    if (!AppendText(path, sizeof path, "\\") || !AppendText(path, sizeof path, fileName))
        return nullptr;
    // The altered search path resolves the DLL's own imports next to it, in the system folder.
    return LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

enum SystemLibrary { Kernel32, Ntdll, Comctl32, Comdlg32, SystemLibraryCount };

// The libraries the calls come from. Kernel32 and ntdll are in every process before its first
// instruction, mapped by the system from the system folder, so the one there is taken; the others
// are loaded by full path from the system folder when a call of theirs is first needed.
static const struct {
    const char* fileName;
    bool inEveryProcess;
} SystemLibraries[SystemLibraryCount] = {
    {"kernel32.dll", true},
    {"ntdll.dll", true},
    {"comctl32.dll", false},
    {"comdlg32.dll", false},
};

static const struct {
    SystemLibrary library;
    const char* name;
} SystemCalls[SystemCallCount] = {
    {Kernel32, "SetDefaultDllDirectories"},
    {Kernel32, "SetDllDirectoryA"},
    {Kernel32, "IsWow64Process"},
    {Ntdll, "NtAreMappedFilesTheSame"},
    {Ntdll, "NtCreateFile"},
    {Ntdll, "NtQueryInformationFile"},
    {Ntdll, "NtSetInformationFile"},
    {Ntdll, "NtQueryObject"},
    {Ntdll, "RtlNtStatusToDosError"},
    {Ntdll, "RtlEqualUnicodeString"},
    {Comctl32, "InitCommonControls"},
    {Comdlg32, "GetOpenFileNameW"},
    {Comdlg32, "GetSaveFileNameA"},
};

static HMODULE Libraries[SystemLibraryCount];
static bool LibraryLooked[SystemLibraryCount];
static FARPROC Addresses[SystemCallCount];
static bool CallLooked[SystemCallCount];

static HMODULE Library(SystemLibrary library)
{
    if (!LibraryLooked[library]) {
        LibraryLooked[library] = true;
        const char* fileName = SystemLibraries[library].fileName;
        Libraries[library] =
            SystemLibraries[library].inEveryProcess ? GetModuleHandleA(fileName) : LoadSystemLibrary(fileName);
    }
    return Libraries[library];
}

FARPROC SystemCallAddress(SystemCall call)
{
    if (call < 0 || call >= SystemCallCount)
        return nullptr;
    if (!CallLooked[call]) {
        CallLooked[call] = true;
        HMODULE library = Library(SystemCalls[call].library);
        Addresses[call] = library != nullptr ? GetProcAddress(library, SystemCalls[call].name) : nullptr;
    }
    return Addresses[call];
}

void HardenLibrarySearch()
{
    SetDefaultDllDirectoriesCall setDefault =
        (SetDefaultDllDirectoriesCall)(void*)SystemCallAddress(CallSetDefaultDllDirectories);
    // On Vista the update that brings this call is known to break shell calls.
    if (setDefault != nullptr && !IsWindowsVista() && setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32))
        return;

    SetDllDirectoryCall setDirectory = (SetDllDirectoryCall)(void*)SystemCallAddress(CallSetDllDirectoryA);
    if (setDirectory != nullptr)
        setDirectory("");
    for (const char* name : OnDemandLibraries)
        LoadSystemLibrary(name);
}
