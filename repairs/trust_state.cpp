// Trust state fix: the per-user flag that limits trust to the personal list is cleared.
#include <windows.h>

#include "repairs/repairs.h"
#include "shell/install_log.h"
#include "shell/log_files.h"

// Clears one bit of the current user's State value and writes the rest back unchanged. Reading and
// writing share one handle, opened for both. A missing key, a missing value or a bit already clear
// changes nothing and logs nothing.
static const char TrustKey[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\WinTrust\\Trust Providers\\Software Publishing";
static const DWORD PersonalTrustOnly = 0x40000;

void TrustStateFix()
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, TrustKey, 0, KEY_READ | KEY_WRITE, &key) != ERROR_SUCCESS)
        return;
    DWORD state = 0x23C00;
    DWORD size = sizeof state;
    if (RegQueryValueExA(key, "State", nullptr, nullptr, (BYTE*)&state, &size) == ERROR_SUCCESS &&
        (state & PersonalTrustOnly) != 0) {
        // For example, 0x63C00 becomes 0x23C00; a later run then finds the bit clear and skips the
        // write.
        state &= ~PersonalTrustOnly;
        if (RegSetValueExA(key, "State", 0, REG_DWORD, (const BYTE*)&state, sizeof state) == ERROR_SUCCESS) {
            AppendLog("Fixed registry entry preventing loading of new DLLs (registry path:\r\n   %s\r\n   Key=%s\r\n",
                      TrustKey, "State");
            RefreshLogView();
        }
    }
    RegCloseKey(key);
}
