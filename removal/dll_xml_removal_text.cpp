// The DLL.XML text rule of the uninstall run (no Windows header: also built natively).
#include "removal/dll_xml_removal_text.h"

static void CountSection(void* context, const DllXmlSection& section)
{
    DllXmlRemoval& counts = *(DllXmlRemoval*)context;
    if (section.module)
        counts.dropped++;
    else
        counts.kept++;
}

bool DllXmlRemoveModule(const char* old, size_t n, RebuiltText* rebuilt, DllXmlRemoval* removal)
{
    rebuilt->text = nullptr;
    rebuilt->length = 0;
    *removal = DllXmlRemoval{0, 0};
    ForEachDllXmlSection(old, n, CountSection, removal);
    if (removal->dropped == 0 || removal->kept == 0)
        return true;
    // The form the editor gives every kept section, in place (an FS Copilot one too), and no entry:
    // an uninstall after an install gives back the file as the install found it when the editor had
    // written that one too.
    return DllXmlAssemble(old, n, "", 0, false, rebuilt);
}
