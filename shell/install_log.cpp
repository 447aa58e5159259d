// The install log buffer and its append rule (no Windows header: also built natively).
#include "shell/install_log.h"

#include <stdarg.h>

InstallLogText InstallLog;

const char LogTrailer[] = "\r\n*************** End of Install Log ***************\r\n";
const char LogSeparator[] = "===========================================================\r\n";

static void AppendLogV(const char* format, va_list args)
{
    int room = InstallLogCapacity - InstallLog.length;
    char* free = InstallLog.text + InstallLog.length;
    va_list measure;
    va_copy(measure, args);
    if (ComposeTextV(free, (size_t)room, format, measure)) {
        // ComposeTextV wrote the piece and its terminator; count what it wrote.
        int added = 0;
        while (free[added] != '\0')
            added++;
        InstallLog.length += added;
    }
    va_end(measure);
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
