// The administrator-rights probe: a key of our own under HKEY_LOCAL_MACHINE, written and deleted.
#include <windows.h>

#include "run/install_run.h"
#include "shell/install_log.h"
#include "shell/log_files.h"
#include "shell/notice.h"
#include "shell/switches.h"

// Tests for administrator rights by using them: a key is created under HKEY_LOCAL_MACHINE, given a
// default value and deleted. Success takes both the create and the write, and logs nothing. Every
// other result is logged, ends the log and raises the notice before false is returned.
static const char ProbeKey[] = "Software\\Velmora\\{3E5A91C7-04B2-4D68-A1F9-5C27E8D0B413}";
static const char ProbeData[] = "InstallCheck2";
// Thirteen characters and the closing zero, which the byte count of REG_SZ data has to include.
static_assert(sizeof ProbeData == 14, "the probe value is written with its terminator");

bool ProbeAdminRights()
{
    int keyFlag = 0;
    int valueFlag = 0;
    int noHandle = 0;
    HKEY key = nullptr;
    DWORD disposition = 0;
    LONG created = RegCreateKeyExA(HKEY_LOCAL_MACHINE, ProbeKey, 0, (LPSTR) "", 0, KEY_ALL_ACCESS, nullptr, &key,
                                   &disposition);
    keyFlag = created == ERROR_SUCCESS ? 1 : 0;
    if (keyFlag && key == nullptr) {
        noHandle = 1;
    } else if (keyFlag) {
        valueFlag = RegSetValueExA(key, nullptr, 0, REG_SZ, (const BYTE*)ProbeData, sizeof ProbeData) == ERROR_SUCCESS;
        // The probe leaves nothing behind but its parent key, whether or not the write went through.
        RegDeleteKeyA(key, "");
        // The delete works through this handle, so closing comes after it.
        RegCloseKey(key);
        if (valueFlag)
            return true;
    }

    if (DiagnosticMode) {
        DWORD lastError = GetLastError();
        // Each flag is 1 for success: 1 and 0 without the "no handle" note mean the key was
        // created but the write failed.
        AppendLog("\r\nAdministrator Rights check failed: Error1=%d [%08X], Error2=%d [%08X]", keyFlag,
                  (unsigned)keyFlag, valueFlag, (unsigned)valueFlag);
        AppendLog("\r\n   and LastError=%d [%08X]%s", (int)lastError, (unsigned)lastError,
                  noHandle ? " (no handle)" : "");
    } else {
        AppendLog("\r\nThe program doesn't have sufficient privileges to complete the installation!");
    }
    EndInstallLog(UninstallMode ? UninstallLogTrailer : LogTrailer);
    RefreshLogView();
    RaiseNotice(NoticeNoAdminRights);
    return false;
}
