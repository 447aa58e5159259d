// Fuzzes the log append with long and odd pieces under a small limit: the log is always the pieces
// stored, whole and in order, then at most the "log is full" line, then the trailer.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "shell/install_log.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// The shapes of the installer's log lines: text arguments, numbers, or both.
enum Shape { OneText, TwoTexts, TextNumber, FourNumbers };

// Appends one piece of the shape and gives what it formats to.
std::string AppendPiece(Shape shape, const std::string& first, const std::string& second, int number)
{
    static char expected[4 * 65536];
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
        AppendLog("... Version %d.%d.%d.%d\r\n", number, number & 0xff, number >> 24, -number);
        n = snprintf(expected, sizeof expected, "... Version %d.%d.%d.%d\r\n", number, number & 0xff, number >> 24,
                     -number);
        break;
    }
    Check(n >= 0 && (size_t)n < sizeof expected, "the reference piece fits its buffer");
    return std::string(expected, (size_t)n);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    // A limit from nothing at all to a few pages, so that the full rule is met often.
    InstallLogLimit = ((int)data[0] << 8 | data[1]) % 8192;
    std::string arguments((const char*)data + 2, size - 2);
    std::string first, second;
    SplitTwoTexts(arguments, &first, &second);

    StartInstallLog("%s", "");
    // Every stored piece, in order; the pieces offered after the first that was refused.
    std::string stored;
    bool refused = false;
    // The input's texts, cut into pieces of lengths the input gives, each in a shape of its own.
    size_t at = 0;
    for (int i = 0; i < 32 && at <= first.size(); i++) {
        size_t take = (size_t)(uint8_t)arguments[(size_t)i % arguments.size()] * 3;
        std::string piece = first.substr(at, take);
        at += take + 1;
        int number = (int)((unsigned)i * 2654435761u ^ (unsigned)take);
        int before = InstallLog.length;
        bool wasFull = InstallLog.full;
        std::string expected = AppendPiece((Shape)((unsigned)(number >> 3) % 4), piece, second, number);
        if (!InstallLog.full) {
            Check((size_t)InstallLog.length == (size_t)before + expected.size(), "a stored piece is stored whole");
            stored += expected;
        } else {
            Check(InstallLog.length == before + (wasFull ? 0 : (int)strlen(LogFullLine)),
                  "the first refused piece leaves the full line, later ones nothing");
            refused = true;
        }
        Check(InstallLog.text[InstallLog.length] == '\0', "the log is terminated at its length");
    }
    EndInstallLog(LogTrailer);

    std::string text(InstallLog.text, (size_t)InstallLog.length);
    std::string wanted = stored + (refused ? LogFullLine : "") + LogTrailer;
    Check(InstallLog.full == refused, "the log is full exactly when a piece was refused");
    Check(text == wanted, "the stored pieces whole and in order, the full line once, then the trailer");
    int kept = (int)(strlen(LogFullLine) + strlen(UninstallLogTrailer) + 1);
    Check(InstallLog.length < (InstallLogLimit > kept + 1 ? InstallLogLimit : kept + 1), "the log stays within its limit");
    InstallLogLimit = InstallLogDefaultLimit;
    return 0;
}
