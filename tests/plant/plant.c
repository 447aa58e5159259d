/* A DLL to plant beside the installer under a system DLL's name: loading it leaves a marker file. */
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH) {
        char path[MAX_PATH];
        char marker[MAX_PATH + 16] = "C:\\planted\\";
        DWORD n = GetModuleFileNameA(instance, path, sizeof path);
        if (n > 0 && n < sizeof path) {
            const char* name = path;
            for (const char* p = path; *p; p++)
                if (*p == '\\')
                    name = p + 1;
            if (lstrlenA(marker) + lstrlenA(name) + 8 < (int)sizeof marker) {
                lstrcatA(marker, name);
                lstrcatA(marker, ".loaded");
                HANDLE file = CreateFileA(marker, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
                if (file != INVALID_HANDLE_VALUE)
                    CloseHandle(file);
            }
        }
    }
    return TRUE;
}
