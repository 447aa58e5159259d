// Fuzzes the DLL.XML rebuild and the uninstall's removal against a real XML parser's reading, and
// for their fixed point.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "activation/dll_xml_text.h"
#include "os/text.h"
#include "removal/dll_xml_removal_text.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/host/dll_xml_reading.h"

namespace {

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

struct Read {
    std::vector<DllXmlSection> pieces;
};

void Collect(void* context, const DllXmlSection& piece)
{
    ((Read*)context)->pieces.push_back(piece);
}

// The entries the rules read (comments left out), how many of them are the module's, and which.
std::vector<std::string> Entries(const std::string& text, size_t* modules, std::vector<bool>* flags = nullptr)
{
    Read read;
    ForEachDllXmlSection(text.data(), text.size(), Collect, &read);
    std::vector<std::string> entries;
    *modules = 0;
    for (const DllXmlSection& p : read.pieces) {
        *modules += p.module && !p.comment;
        if (p.comment)
            continue;
        entries.push_back(text.substr(p.start, p.end - p.start));
        if (flags)
            flags->push_back(p.module);
    }
    return entries;
}

// The uninstall's text: no entry of the module left, a document whenever one went in, and an
// install after it gives what the install gave.
void CheckRemoval(const std::string& old, const std::string& installed, const reading::XmlReading& before)
{
    RebuiltText removed;
    DllXmlRemoval counts;
    Check(DllXmlRemoveModule(old.data(), old.size(), &removed, &counts), "the removal has memory");
    Check(counts.newFile == (old == std::string(DllXmlHeader) + DllXmlPlainEntry + DllXmlDocumentEnd ||
                             old == std::string(DllXmlHeader) + DllXmlLoaderEntry + DllXmlDocumentEnd),
          "only the installer's own new file counts as one");
    Check((removed.text != nullptr) == (counts.dropped > 0 && !counts.newFile), "a text is made when a piece goes");
    if (removed.text == nullptr)
        return;
    std::string text(removed.text, removed.length);
    ReleaseRebuiltText(&removed);
    size_t modules = 0;
    Entries(text, &modules);
    Check(modules == 0, "read again, no entry of the module is left");
    if (before.parsed)
        Check(reading::ReadXml(text).parsed, "a document stays a document without the module");
    Check(Rebuild(text, false) == installed, "an install after the uninstall gives what the install gave");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string old((const char*)data, size);
    // The editors leave a file with NUL bytes alone before they come to the text rules.
    if (HoldsNulByte(old.data(), old.size()))
        return 0;
    reading::XmlReading before = reading::ReadXml(old);
    size_t oldModules = 0;
    std::vector<bool> oldFlags;
    std::vector<std::string> oldEntries = Entries(old, &oldModules, &oldFlags);
    // A lone entry with no document around it is the one document the rules read otherwise (it is kept).
    bool compared = before.parsed && before.root != "Launch.Addon";
    if (compared) {
        Check(oldEntries == before.live, "the rules read the entries the XML parser reads, byte for byte");
        Check(oldFlags == before.module, "the module's entries are those whose Paths the XML parser reads as its");
    }
    for (bool loaderVariant : {false, true}) {
        const std::string entry(loaderVariant ? DllXmlLoaderEntry : DllXmlPlainEntry);
        std::string rebuilt = Rebuild(old, loaderVariant);
        size_t modules = 0;
        std::vector<std::string> entries = Entries(rebuilt, &modules);
        Check(modules == 1, "read again, the module's fresh entry is its only one");
        Check(std::count(entries.begin(), entries.end(), entry.substr(2, entry.size() - 4)) == 1,
              "the module entry is there exactly once");
        // Every entry that is not the module's, byte for byte.
        for (size_t i = 0; i < oldEntries.size(); i++)
            Check(oldFlags[i] || rebuilt.find(oldEntries[i]) != std::string::npos, "every other entry is carried as it stands");
        if (compared) {
            reading::XmlReading after = reading::ReadXml(rebuilt);
            Check(after.parsed, "a document stays a document");
            Check(after.live.size() == before.live.size() - oldModules + 1, "the simulator reads the others and the module");
        }
        if (!loaderVariant)
            CheckRemoval(old, rebuilt, before);

        // Rebuilding the result changes nothing, with any number of FS Copilot sections.
        Check(Rebuild(rebuilt, loaderVariant) == rebuilt, "a second rebuild changes nothing");
    }
    return 0;
}
