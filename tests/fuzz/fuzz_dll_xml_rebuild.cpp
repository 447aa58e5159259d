// Fuzzes the DLL.XML rebuild against a reading of the sections of its own, and for its fixed point.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "activation/dll_xml_text.h"
#include "shell/text.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

const std::string Open = "<Launch.Addon>", Close = "</Launch.Addon>";

struct Section {
    std::string text;  // from its opening tag to its end, as it stands
    bool unclosed, module, copilot;
};

// The sections as the file's rules cut them, found by plain std::string searches.
std::vector<Section> ReadSections(const std::string& t)
{
    const size_t none = std::string::npos;
    std::vector<Section> sections;
    for (size_t start = t.find(Open); start != none; start = t.find(Open, start)) {
        size_t closing = t.find(Close, start);
        size_t next = t.find(Open, start + Open.size());
        size_t end;
        bool unclosed = true;
        if (closing != none && (next == none || next > closing)) {
            end = closing + Close.size();
            unclosed = false;
        } else if (next != none) {
            end = next;
        } else {
            end = std::min(t.find("</SimBase.Document>", start), t.size());
        }
        size_t mention = t.find("Modules\\QORVEL4", start);
        if (mention == none)
            mention = t.find("modules\\QORVEL4", start);
        bool module = mention != none && mention < end;
        size_t copilot = t.find("FSCopilot.dll", start);
        sections.push_back({t.substr(start, end - start), unclosed, module,
                            !module && copilot != none && copilot < end});
        start = end;
    }
    return sections;
}

std::string Written(const Section& s)
{
    return "  " + s.text + (s.unclosed ? Close : "") + "\r\n";
}

std::string Rebuild(const std::string& old, bool loaderVariant)
{
    RebuiltText rebuilt;
    Check(DllXmlRebuild(old.data(), old.size(), loaderVariant, &rebuilt), "the rebuild has memory");
    Check(rebuilt.text[rebuilt.length] == '\0', "the new text is terminated");
    std::string text(rebuilt.text, rebuilt.length);
    ReleaseRebuiltText(&rebuilt);
    Check(text.size() <= 4 * old.size() + 1024, "the new text stays in its bound");
    return text;
}

size_t Count(const std::string& text, const std::string& piece)
{
    size_t n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        n++;
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string old((const char*)data, size);
    // The editor leaves a file with NUL bytes alone before it comes to the rebuild.
    if (HoldsNulByte(old.data(), old.size()))
        return 0;
    for (bool loaderVariant : {false, true}) {
        const std::string entry(loaderVariant ? DllXmlLoaderEntry : DllXmlPlainEntry);
        std::string expected(DllXmlHeader), held;
        size_t copilots = 0;
        for (const Section& s : ReadSections(old)) {
            copilots += s.copilot;
            if (s.module)
                continue;
            if (s.copilot && held.empty())
                held = Written(s);
            else
                expected += Written(s);
        }
        expected += entry + held + DllXmlDocumentEnd;

        // Every section that is not the module's own, byte for byte and in order, the first FS
        // Copilot one moved behind the one fresh module entry.
        std::string rebuilt = Rebuild(old, loaderVariant);
        Check(rebuilt == expected, "the rebuild keeps the other sections as they stand, in order");
        Check(Count(rebuilt, entry) == 1, "the module entry is there exactly once");

        // Read again, the result holds one module section, the entry, and rebuilding it changes
        // nothing; except where the rules themselves move things: a second FS Copilot section (the
        // held one goes back in place, the next is held), or a held section whose mention is
        // "modules\QORVEL4" (behind the entry, no "Modules\QORVEL4" follows it any more).
        if (copilots > 1 || held.find("modules\\QORVEL4") != std::string::npos)
            continue;
        size_t modules = 0;
        for (const Section& s : ReadSections(rebuilt))
            modules += s.module;
        Check(modules == 1, "read again, the module entry is the only section of the module");
        Check(Rebuild(rebuilt, loaderVariant) == rebuilt, "a second rebuild changes nothing");
    }
    return 0;
}
