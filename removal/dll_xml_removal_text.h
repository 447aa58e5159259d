// The DLL.XML text rule of the uninstall run: the module's sections out, nothing added.
#pragma once
#include <stddef.h>

#include "activation/dll_xml_text.h"

struct DllXmlRemoval {
    size_t dropped;     // the module's pieces (its entries, comments of only such, its entries cut out of comments)
    size_t kept;        // every other piece carried
    bool looseMention;  // a Path names the module where the rules see no entry (outside sections and comments)
    bool newFile;       // the text is exactly the file the installer creates for the module alone
};

// The DLL.XML without the module: the editor's header, every piece that is not the module's in
// its old order (an unclosed one closed, as the editor writes it; an FS Copilot one right behind
// the module's entry last), the document end.
// Counts the pieces in removal; the text is only made when a piece was dropped and the file is not
// the installer's own new file (rebuilt->text stays null otherwise), even when nothing is kept.
// False, with nothing allocated, without memory.
bool DllXmlRemoveModule(const char* old, size_t oldLength, RebuiltText* rebuilt, DllXmlRemoval* removal);

// For a text with NUL bytes, which the section rules cannot read: whether the rules find an entry
// of the module, or a Path that names it, once the NUL bytes are left out (so a UTF-16 file's
// entry counts too). Squeezes text in place.
bool NulTextNamesModule(char* text, size_t length);
