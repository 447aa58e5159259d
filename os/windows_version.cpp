// Which Windows the run is on.
#include "os/windows_version.h"

#include <windows.h>

bool VistaOrLater;

void ReadWindowsVersion()
{
    OSVERSIONINFOEXA version = {};
    version.dwOSVersionInfoSize = sizeof version;
    static_assert(sizeof version == 156, "the version call takes the extended structure");
    VistaOrLater = GetVersionExA((OSVERSIONINFOA*)&version) && version.dwMajorVersion > 5;
}
