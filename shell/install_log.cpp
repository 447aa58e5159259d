// The install log buffer and its append rule (no Windows header: also built natively).
#include "shell/install_log.h"

#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

static char StaticLog[InstallLogStaticSize];
InstallLogText InstallLog = {StaticLog, 0, InstallLogStaticSize, false, 0};
int InstallLogLimit = InstallLogDefaultLimit;

const char LogTrailer[] = "\r\n*************** End of Install Log ***************\r\n";
const char UninstallLogTrailer[] = "\r\n*************** End of Uninstall Log ***************\r\n";
const char LogSeparator[] = "===========================================================\r\n";
const char LogFullLine[] = "... The log is full: the lines after this one were not kept.\r\n";

// Kept free behind every ordinary piece: the full line, the longer trailer and the terminator.
static const int KeptRoom = (int)(sizeof LogFullLine - 1 + sizeof UninstallLogTrailer);

static int Limit()
{
    return InstallLogLimit > KeptRoom + 1 ? InstallLogLimit : KeptRoom + 1;
}

// Makes the buffer hold at least needed bytes; false when the limit or the memory says no. Doubling
// keeps the copies of a growing log to about its own size in all.
static bool Reserve(int needed)
{
    if (needed <= InstallLog.capacity)
        return true;
    int limit = Limit();
    if (needed > limit)
        return false;
    int capacity = InstallLog.capacity < limit / 2 ? InstallLog.capacity * 2 : limit;
    if (capacity < needed)
        capacity = needed;
    char* grown = InstallLog.text == StaticLog ? (char*)malloc((size_t)capacity)
                                               : (char*)realloc(InstallLog.text, (size_t)capacity);
    if (grown == nullptr)
        return false;
    if (InstallLog.text == StaticLog)
        memcpy(grown, StaticLog, (size_t)InstallLog.length + 1);
    InstallLog.text = grown;
    InstallLog.capacity = capacity;
    return true;
}

static void MarkFull()
{
    InstallLog.full = true;
    // The kept room always holds it.
    size_t n = sizeof LogFullLine - 1;
    memcpy(InstallLog.text + InstallLog.length, LogFullLine, n + 1);
    InstallLog.length += (int)n;
}

static void AppendLogV(const char* format, va_list args)
{
    if (InstallLog.full)
        return;
    int needed = MeasureTextV(format, args);
    // The piece, its terminator and the kept room, worked out without overflow.
    if (needed < 0 || needed > Limit() - KeptRoom - 1 - InstallLog.length ||
        !Reserve(InstallLog.length + needed + 1 + KeptRoom)) {
        MarkFull();
        return;
    }
    char* free = InstallLog.text + InstallLog.length;
    if (ComposeTextV(free, (size_t)(InstallLog.capacity - InstallLog.length), format, args))
        InstallLog.length += needed;
    else
        MarkFull();  // never a later piece after one that is missing
}

void AppendLog(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    AppendLogV(format, args);
    va_end(args);
}

void EndInstallLog(const char* trailer)
{
    size_t n = strlen(trailer);
    if (n >= sizeof UninstallLogTrailer) {
        // Not one of the trailers the room is kept for: an ordinary piece.
        AppendLog("%s", trailer);
        return;
    }
    // An ordinary append leaves the kept room behind it, and the full line takes only its own part;
    // a second trailer finds the room taken and must find room of its own.
    int needed = InstallLog.length + (int)n + 1;
    if (needed > Limit() || !Reserve(needed))
        return;
    memcpy(InstallLog.text + InstallLog.length, trailer, n + 1);
    InstallLog.length += (int)n;
}

void StartInstallLog(const char* format, ...)
{
    InstallLog.length = 0;
    InstallLog.text[0] = '\0';
    InstallLog.full = false;
    InstallLog.starts++;
    va_list args;
    va_start(args, format);
    AppendLogV(format, args);
    va_end(args);
}
