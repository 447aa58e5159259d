/* A Prepar3D SimConnect interface DLL: one per Prepar3D generation, told apart by what it reports. */
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    (void)instance;
    (void)reason;
    (void)reserved;
    return TRUE;
}

/* The Prepar3D generation this interface was made for. */
__declspec(dllexport) int __stdcall QorvelInterfaceGeneration(void)
{
    return QORVEL_INTERFACE_GENERATION;
}
