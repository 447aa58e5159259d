// Benchmark: the DLL.XML rebuild over a 1 MB and a 10 MB file of many sections; prints the times and
// their ratio (about 10 for a rebuild that stays one pass over the text), and a 100 MB figure that
// tells the cache's share of the ratio from the rebuild's; then over 8,000 and 32,000 comment and
// instruction openers that never end, whose ratio stays near 4 when no opener searches the text
// to its end.
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <string>

#include "activation/dll_xml_text.h"

// About size bytes of sections as users' files hold them: most closed, some unclosed, some
// commented out or with an attribute in the opening tag, an FS Copilot section, old module entries,
// a comment that mentions the module.
static std::string MakeDllXml(size_t size)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"Windows-1252\"?>\r\n<SimBase.Document Type=\"Launch\">\r\n"
                       "<!-- Modules\\QORVEL4.dll was here -->\r\n";
    text += "  <Launch.Addon><Name>FS Copilot</Name><Path>FSCopilot.dll</Path></Launch.Addon>\r\n";
    for (int i = 0; text.size() < size; i++) {
        char section[200];
        if (i % 97 == 13)
            snprintf(section, sizeof section, "  <Launch.Addon>\r\n    <Path>Modules\\QORVEL4.dll</Path>\r\n  </Launch.Addon>\r\n");
        else if (i % 53 == 5)
            snprintf(section, sizeof section, "  <!-- <Launch.Addon>\r\n    <Name>Off %d</Name>\r\n  </Launch.Addon> -->\r\n", i);
        else if (i % 59 == 3)
            snprintf(section, sizeof section, "  <Launch.Addon Kind=\"dll\">\r\n    <Name>Attr %d</Name>\r\n  </Launch.Addon >\r\n", i);
        else if (i % 31 == 7)
            snprintf(section, sizeof section, "  <Launch.Addon>\r\n    <Name>Unclosed %d</Name>\r\n", i);
        else
            snprintf(section, sizeof section,
                     "  <Launch.Addon>\r\n    <Name>Addon %d</Name>\r\n    <Path>Addons\\a%d.dll</Path>\r\n  </Launch.Addon>\r\n",
                     i, i);
        text += section;
    }
    return text + "</SimBase.Document>\r\n";
}

// About 50 bytes per opener: entries, each behind a "<!--" or a "<?" that never ends.
static std::string MakeOpeners(size_t count)
{
    std::string text = "<?xml version=\"1.0\"?>\r\n<SimBase.Document Type=\"Launch\">\r\n";
    for (size_t i = 0; i < count; i++) {
        text += i % 2 == 0 ? "<!-- off " : "<? note ";
        text += "<Launch.Addon><Path>a.dll</Path></Launch.Addon>\r\n";
    }
    return text + "</SimBase.Document>\r\n";
}

static double Seconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

// The best of several rebuilds, in seconds.
static double TimeRebuild(const std::string& text, size_t* length)
{
    double best = 1e9;
    for (int run = 0; run < 7; run++) {
        RebuiltText rebuilt;
        double start = Seconds();
        if (!DllXmlRebuild(text.data(), text.size(), false, &rebuilt)) {
            fprintf(stderr, "dllxml_bench: no memory for the rebuild\n");
            return -1;
        }
        double took = Seconds() - start;
        *length = rebuilt.length;
        ReleaseRebuiltText(&rebuilt);
        if (took < best)
            best = took;
    }
    return best;
}

// Times the rebuild of make(size) for each size, printing a row for each; false without memory.
static bool TimeRows(std::string (*make)(size_t), const size_t* sizes, int count, const char* unit, double* times)
{
    for (int i = 0; i < count; i++) {
        std::string text = make(sizes[i]);
        size_t out = 0;
        times[i] = TimeRebuild(text, &out);
        if (times[i] < 0)
            return false;
        printf("DllXmlRebuild %10zu %s, %10zu bytes in, %10zu out: %9.3f ms  (%.0f MB/s)\n", sizes[i], unit, text.size(),
               out, times[i] * 1e3, (double)text.size() / times[i] / 1e6);
    }
    return true;
}

int main()
{
    double times[3];
    const size_t sizes[3] = {1000000, 10000000, 100000000};
    if (!TimeRows(MakeDllXml, sizes, 3, "bytes asked", times))
        return 1;
    printf("ratio 10 MB / 1 MB: %.1f (linear: about 10; quadratic: about 100)\n", times[1] / times[0]);
    printf("ratio 100 MB / 10 MB: %.1f (both beyond the caches)\n", times[2] / times[1]);

    double opened[2];
    const size_t openers[2] = {8000, 32000};
    if (!TimeRows(MakeOpeners, openers, 2, "openers", opened))
        return 1;
    printf("ratio 32,000 / 8,000 unclosed openers: %.1f (linear: about 4; quadratic: about 16)\n", opened[1] / opened[0]);
    return 0;
}
