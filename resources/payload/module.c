/* QORVEL4.DLL as this installer carries it: a module the simulators load from their Modules folder. */
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    (void)instance;
    (void)reason;
    (void)reserved;
    return TRUE;
}

/* The entry points a simulator calls on a module it loads, and when it unloads it. */
__declspec(dllexport) void __stdcall DLLStart(void) {}
__declspec(dllexport) void __stdcall DLLStop(void) {}
