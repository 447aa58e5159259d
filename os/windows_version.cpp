// Which Windows the run is on, asked once.
#include "os/windows_version.h"

#include <windows.h>

bool VistaOrLater;

// Windows' answer, kept from its first ask (at start-up, before the DLL search is restricted).
static struct {
    bool asked;
    bool answered;
    DWORD major;
    DWORD minor;
} Version;

static void AskWindowsVersion()
{
    if (Version.asked)
        return;
    Version.asked = true;
    OSVERSIONINFOEXA version = {};
    version.dwOSVersionInfoSize = sizeof version;
    static_assert(sizeof version == 156, "the version call takes the extended structure");
    Version.answered = GetVersionExA((OSVERSIONINFOA*)&version) != FALSE;
    Version.major = version.dwMajorVersion;
    Version.minor = version.dwMinorVersion;
}

void ReadWindowsVersion()
{
    AskWindowsVersion();
    VistaOrLater = Version.answered && Version.major > 5;
}

bool IsWindowsVista()
{
    AskWindowsVersion();
    return Version.answered && Version.major == 6 && Version.minor == 0;
}
