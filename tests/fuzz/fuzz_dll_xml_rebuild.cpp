// Fuzzes the DLL.XML rebuild and the uninstall's removal against the plain reading of the rules, and
// for their fixed point.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "activation/dll_xml_text.h"
#include "removal/dll_xml_removal_text.h"
#include "shell/text.h"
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

size_t Count(const std::string& text, const std::string& piece)
{
    size_t n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        n++;
    return n;
}

size_t ModulePieces(const std::string& text)
{
    size_t modules = 0;
    for (const reading::Piece& p : reading::Pieces(text))
        modules += p.module;
    return modules;
}

// The uninstall's text: every piece but the module's in place, under the same header.
void CheckRemoval(const std::string& old, const std::string& installed)
{
    RebuiltText removed;
    DllXmlRemoval counts;
    Check(DllXmlRemoveModule(old.data(), old.size(), &removed, &counts), "the removal has memory");
    bool loose = false;
    std::vector<reading::Piece> pieces = reading::Pieces(old, &loose);
    std::string expected = reading::Header(old, DllXmlHeader);
    size_t dropped = 0;
    for (const reading::Piece& p : pieces) {
        dropped += p.module;
        if (!p.module)
            expected += reading::Written(p);
    }
    expected += DllXmlDocumentEnd;
    Check(counts.dropped == dropped && counts.kept == pieces.size() - dropped, "the removal counts the pieces");
    Check(counts.looseMention == loose, "a mention outside every piece is seen");
    Check(counts.newFile == (old == std::string(DllXmlHeader) + DllXmlPlainEntry + DllXmlDocumentEnd ||
                             old == std::string(DllXmlHeader) + DllXmlLoaderEntry + DllXmlDocumentEnd),
          "only the installer's own new file counts as one");
    Check((removed.text != nullptr) == (dropped > 0 && !counts.newFile), "a text is made when a piece goes");
    if (removed.text == nullptr)
        return;
    std::string text(removed.text, removed.length);
    ReleaseRebuiltText(&removed);
    Check(text == expected, "the removal keeps every other piece as it stands, in order");
    Check(ModulePieces(text) == 0, "read again, nothing of the module is left");
    Check(Rebuild(text, false) == installed, "an install after the uninstall gives what the install gave");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string old((const char*)data, size);
    // The editors leave a file with NUL bytes alone before they come to the text rules.
    if (HoldsNulByte(old.data(), old.size()))
        return 0;
    for (bool loaderVariant : {false, true}) {
        const std::string entry(loaderVariant ? DllXmlLoaderEntry : DllXmlPlainEntry);
        size_t copilots = 0;
        std::string expected = reading::Rebuilt(old, DllXmlHeader, entry, DllXmlDocumentEnd, &copilots);

        // Every piece that is not the module's own (commented-out entries inside their comments),
        // byte for byte and in order, the first FS Copilot one moved behind the one fresh entry.
        std::string rebuilt = Rebuild(old, loaderVariant);
        Check(rebuilt == expected, "the rebuild keeps the other pieces as they stand, in order");
        Check(Count(rebuilt, entry) == 1, "the module entry is there exactly once");
        Check(Count(rebuilt, "Modules\\QORVEL4") + Count(rebuilt, "modules\\QORVEL4") == 1,
              "the module is named once, in its entry");
        if (!loaderVariant)
            CheckRemoval(old, rebuilt);

        // Read again, the result holds one module section, the entry, and rebuilding it changes
        // nothing; except where the rules themselves move things: with a second FS Copilot section
        // the held one goes back in place and the next is held.
        if (copilots > 1)
            continue;
        Check(ModulePieces(rebuilt) == 1, "read again, the module entry is the only piece of the module");
        Check(Rebuild(rebuilt, loaderVariant) == rebuilt, "a second rebuild changes nothing");
    }
    return 0;
}
