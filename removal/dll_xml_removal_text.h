// The DLL.XML text rule of the uninstall run: the module's sections out, nothing added.
#pragma once
#include <stddef.h>

#include "activation/dll_xml_text.h"

struct DllXmlRemoval {
    size_t dropped;  // sections that mention the module
    size_t kept;     // every other section
};

// The DLL.XML without the module: the editor's header, every section that does not mention the
// module in its old order (an unclosed one closed, as the editor writes it), the document end.
// Counts the sections in removal; the text is only made when a section was dropped and one is
// kept (rebuilt->text stays null otherwise). False, with nothing allocated, without memory.
bool DllXmlRemoveModule(const char* old, size_t oldLength, RebuiltText* rebuilt, DllXmlRemoval* removal);
