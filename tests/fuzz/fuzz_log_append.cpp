// Fuzzes the log append with long and odd arguments: a piece lands whole or the log stays as it was.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "shell/install_log.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// The shapes of the installer's log lines: text arguments, numbers, or both.
enum Shape { OneText, TwoTexts, TextNumber, FourNumbers };

std::vector<char> Before(InstallLogCapacity);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    Shape shape = (Shape)(data[0] % 4);
    // Where the log already stands: anywhere up to the last byte of the buffer.
    size_t start = ((size_t)data[1] << 9 | (size_t)data[2] << 1) % InstallLogCapacity;
    std::string arguments((const char*)data + 3, size - 3);
    std::string first, second;
    SplitTwoTexts(arguments, &first, &second);
    int number = (int)(data[0] * 2654435761u);

    StartInstallLog("%s", "");
    memset(InstallLog.text, 'L', start);
    InstallLog.text[start] = '\0';
    InstallLog.length = (int)start;
    memcpy(Before.data(), InstallLog.text, InstallLogCapacity);

    char expected[4 * 65536];
    int n = 0;
    switch (shape) {
    case OneText:
        AppendLog("%s", first.c_str());
        n = snprintf(expected, sizeof expected, "%s", first.c_str());
        break;
    case TwoTexts:
        AppendLog("%s=\"%s\"\r\n", first.c_str(), second.c_str());
        n = snprintf(expected, sizeof expected, "%s=\"%s\"\r\n", first.c_str(), second.c_str());
        break;
    case TextNumber:
        AppendLog("Error %d reported (\"%s\")\r\n", number, first.c_str());
        n = snprintf(expected, sizeof expected, "Error %d reported (\"%s\")\r\n", number, first.c_str());
        break;
    case FourNumbers:
        AppendLog("... Version %d.%d.%d.%d\r\n", number, data[1], data[2], -number);
        n = snprintf(expected, sizeof expected, "... Version %d.%d.%d.%d\r\n", number, data[1], data[2], -number);
        break;
    }
    Check(n >= 0 && (size_t)n < sizeof expected, "the reference piece fits its buffer");

    size_t length = (size_t)InstallLog.length;
    Check(length < (size_t)InstallLogCapacity, "the length stays inside the buffer");
    Check(InstallLog.text[length] == '\0', "the log is terminated at its length");
    if (start + (size_t)n < (size_t)InstallLogCapacity) {
        Check(length == start + (size_t)n, "a piece that fits is appended whole");
        Check(memcmp(InstallLog.text, Before.data(), start) == 0, "what was there stays");
        Check(memcmp(InstallLog.text + start, expected, (size_t)n) == 0, "the piece lands as formatted");
    } else {
        Check(length == start, "a piece that does not fit is dropped");
        Check(memcmp(InstallLog.text, Before.data(), InstallLogCapacity) == 0, "not one byte is written");
    }
    return 0;
}
