// System-folder library loading and the DLL search hardening done at start-up.
#include "os/system_libraries.h"

#include "os/code_page_names.h"
#include "os/text.h"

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

static bool IsWindowsVista()
{
    OSVERSIONINFOA version = {};
    version.dwOSVersionInfoSize = sizeof version;
    if (!GetVersionExA(&version))
        return false;
    return version.dwMajorVersion == 6 && version.dwMinorVersion == 0;
}

void HardenLibrarySearch()
{
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    if (kernel == nullptr)
        return;
    typedef BOOL(WINAPI * SetDefaultDllDirectoriesCall)(DWORD);
    typedef BOOL(WINAPI * SetDllDirectoryCall)(LPCSTR);
    SetDefaultDllDirectoriesCall setDefault =
        (SetDefaultDllDirectoriesCall)(void*)GetProcAddress(kernel, "SetDefaultDllDirectories");
    // On Vista the update that brings this call is known to break shell calls.
    if (setDefault != nullptr && !IsWindowsVista() && setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32))
        return;

    SetDllDirectoryCall setDirectory = (SetDllDirectoryCall)(void*)GetProcAddress(kernel, "SetDllDirectoryA");
    if (setDirectory != nullptr)
        setDirectory("");
    for (const char* name : OnDemandLibraries)
        LoadSystemLibrary(name);
}

// A call of a library loaded from the system folder when it is first needed, kept loaded after;
// null when the library or the call cannot be had.
static FARPROC SystemLibraryCall(HMODULE& library, const char* fileName, const char* entryName)
{
    if (library == nullptr)
        library = LoadSystemLibrary(fileName);
    return library != nullptr ? GetProcAddress(library, entryName) : nullptr;
}

void InitCommonControlsLibrary()
{
    static HMODULE commonControls;
    typedef void(WINAPI * InitCommonControlsCall)();
    InitCommonControlsCall init =
        (InitCommonControlsCall)(void*)SystemLibraryCall(commonControls, "comctl32.dll", "InitCommonControls");
    if (init != nullptr)
        init();
}

typedef BOOL(WINAPI* FileDialogCall)(LPOPENFILENAMEA);

// COMDLG32 brings the printing libraries with it; its dialogs are rare in a run, so it is loaded
// when the first one is needed instead of at every start.
static BOOL ShowFileDialog(const char* entryName, FileDialogCall* entry, LPOPENFILENAMEA dialog)
{
    static HMODULE library;
    if (*entry == nullptr)
        *entry = (FileDialogCall)(void*)SystemLibraryCall(library, "comdlg32.dll", entryName);
    // Without the library the dialog counts as cancelled, as when the user closes it.
    if (*entry == nullptr)
        return FALSE;
    return (*entry)(dialog);
}

// An ANSI text, or a list of texts ending in an empty one, in wide characters; false when it does not fit.
static bool Widen(const char* text, bool list, wchar_t* out, int size)
{
    if (text == nullptr)
        return true;
    int length = 0;
    if (list) {
        while (text[length] != '\0' || text[length + 1] != '\0')
            length++;
        length += 2;
    } else {
        length = lstrlenA(text) + 1;
    }
    return MultiByteToWideChar(CP_ACP, 0, text, length, out, size) > 0;
}

typedef BOOL(WINAPI* WideFileDialogCall)(LPOPENFILENAMEW);

BOOL WINAPI ShowOpenFileDialog(LPOPENFILENAMEA dialog)
{
    // The dialog is asked in Unicode: its ANSI form spells a folder that the code page cannot write
    // with '?', which opens nothing. The picked path comes back in ANSI with each such part by its
    // short name, or with the '?' where a part has none.
    static HMODULE library;
    static WideFileDialogCall entry;
    if (entry == nullptr)
        entry = (WideFileDialogCall)(void*)SystemLibraryCall(library, "comdlg32.dll", "GetOpenFileNameW");
    if (entry == nullptr || dialog->lpstrFile == nullptr || dialog->nMaxFile == 0)
        return FALSE;
    wchar_t filter[256] = L"";
    wchar_t title[256] = L"";
    wchar_t extension[16] = L"";
    wchar_t file[MAX_PATH] = L"";
    if (!Widen(dialog->lpstrFilter, true, filter, 256) || !Widen(dialog->lpstrTitle, false, title, 256) ||
        !Widen(dialog->lpstrDefExt, false, extension, 16) || !Widen(dialog->lpstrFile, false, file, MAX_PATH))
        return FALSE;
    OPENFILENAMEW wide = {};
    wide.lStructSize = sizeof wide;
    wide.hwndOwner = dialog->hwndOwner;
    wide.lpstrFilter = dialog->lpstrFilter != nullptr ? filter : nullptr;
    wide.nFilterIndex = dialog->nFilterIndex;
    wide.lpstrFile = file;
    wide.nMaxFile = dialog->nMaxFile < MAX_PATH ? dialog->nMaxFile : MAX_PATH;
    wide.lpstrTitle = dialog->lpstrTitle != nullptr ? title : nullptr;
    wide.lpstrDefExt = dialog->lpstrDefExt != nullptr ? extension : nullptr;
    wide.Flags = dialog->Flags;
    if (!entry(&wide))
        return FALSE;
    SpellPath(file, dialog->lpstrFile, dialog->nMaxFile);
    return TRUE;
}

BOOL WINAPI ShowSaveFileDialog(LPOPENFILENAMEA dialog)
{
    static FileDialogCall entry;
    return ShowFileDialog("GetSaveFileNameA", &entry, dialog);
}
