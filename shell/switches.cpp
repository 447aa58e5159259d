// Reading of the command-line switches (no Windows header: also built natively).
#include "shell/switches.h"

#include "os/path_chars.h"

int SilentMode = 0;
int DiagnosticMode = 0;
int UninstallMode = 0;

static bool StartsWithSwitch(const char* arguments, char letter)
{
    // Only the first two characters count, so /Sxyz is /S and /S/D is /S alone.
    if (arguments[0] != '/' || arguments[1] == '\0')
        return false;
    const char upper[2] = {letter, '\0'};
    return SameIgnoringCase(arguments + 1, upper, 1);
}

void ReadSwitches(const char* arguments)
{
    if (arguments == nullptr)
        return;
    if (StartsWithSwitch(arguments, 'S')) {
        SilentMode = 1;
    } else if (StartsWithSwitch(arguments, 'D')) {
        DiagnosticMode = 1;
    } else if (StartsWithSwitch(arguments, 'U')) {
        UninstallMode = 1;
        // A silent uninstall is written as one argument, /U/S; the rest of it is not looked at,
        // as with the other switches.
        if (StartsWithSwitch(arguments + 2, 'S'))
            SilentMode = 1;
    }
}
