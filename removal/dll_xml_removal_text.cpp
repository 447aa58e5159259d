// The DLL.XML text rule of the uninstall run (no Windows header: also built natively).
#include "removal/dll_xml_removal_text.h"

#include <string.h>

static void CountSection(void* context, const DllXmlSection& section)
{
    DllXmlRemoval& counts = *(DllXmlRemoval*)context;
    if (section.module)
        counts.dropped++;
    else
        counts.kept++;
    if (section.cutsModule)  // the module's entry goes out of the pilot's comment, the others stay
        counts.dropped++;
}

static bool IsNewFile(const char* old, size_t n, const char* entry, size_t entryLength)
{
    return n == DllXmlHeaderLength + entryLength + DllXmlDocumentEndLength &&
           memcmp(old, DllXmlHeader, DllXmlHeaderLength) == 0 &&
           memcmp(old + DllXmlHeaderLength, entry, entryLength) == 0 &&
           memcmp(old + DllXmlHeaderLength + entryLength, DllXmlDocumentEnd, DllXmlDocumentEndLength) == 0;
}

bool DllXmlRemoveModule(const char* old, size_t n, RebuiltText* rebuilt, DllXmlRemoval* removal)
{
    rebuilt->text = nullptr;
    rebuilt->length = 0;
    *removal = DllXmlRemoval{0, 0, false, false};
    removal->looseMention = ForEachDllXmlSection(old, n, CountSection, removal);
    // Only what this installer wrote as a whole goes as a whole: any other file may hold the pilot's
    // comments or entries that the rules do not see.
    removal->newFile = IsNewFile(old, n, DllXmlPlainEntry, DllXmlPlainEntryLength) ||
                       IsNewFile(old, n, DllXmlLoaderEntry, DllXmlLoaderEntryLength);
    if (removal->dropped == 0 || removal->newFile)
        return true;
    // The form the editor gives every kept piece, in place (an FS Copilot one too, but for one right
    // behind the module's entry: it goes last, where an install holds it), and no entry: an
    // uninstall after an install gives back the file as the install found it when the editor had
    // written that one too, and an install after the uninstall writes what the install wrote.
    return DllXmlAssemble(old, n, "", 0, DllXmlHold::Behind, rebuilt);
}

static void CountModulePiece(void* context, const DllXmlSection& section)
{
    *(size_t*)context += section.module || section.cutsModule;
}

bool NulTextNamesModule(char* text, size_t n)
{
    size_t kept = 0;
    for (size_t i = 0; i < n; i++) {
        if (text[i] != '\0')
            text[kept++] = text[i];
    }
    size_t pieces = 0;
    bool loose = ForEachDllXmlSection(text, kept, CountModulePiece, &pieces);
    return pieces > 0 || loose;
}
