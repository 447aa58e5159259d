// The install log buffer and its append rule (no Windows header: also built natively).
#include "shell/install_log.h"

#include <stdarg.h>
#include <string.h>

InstallLogText InstallLog;

const char LogTrailer[] = "\r\n*************** End of Install Log ***************\r\n";
const char UninstallLogTrailer[] = "\r\n*************** End of Uninstall Log ***************\r\n";
const char LogSeparator[] = "===========================================================\r\n";

static void AppendLogV(const char* format, va_list args)
{
    char* free = InstallLog.text + InstallLog.length;
    if (ComposeTextV(free, (size_t)(InstallLogCapacity - InstallLog.length), format, args))
        InstallLog.length += (int)strlen(free);
}

void AppendLog(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    AppendLogV(format, args);
    va_end(args);
}

void StartInstallLog(const char* format, ...)
{
    InstallLog.length = 0;
    InstallLog.text[0] = '\0';
    InstallLog.starts++;
    va_list args;
    va_start(args, format);
    AppendLogV(format, args);
    va_end(args);
}
