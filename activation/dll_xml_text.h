// The DLL.XML text rules: the pieces of the file as written, the module mention and the rebuild.
#pragma once
#include <stddef.h>

extern const char DllXmlHeader[];
extern const char DllXmlPlainEntry[];
extern const char DllXmlLoaderEntry[];
extern const char DllXmlDocumentEnd[];
const size_t DllXmlHeaderLength = 232;
const size_t DllXmlPlainEntryLength = 148;
const size_t DllXmlLoaderEntryLength = 155;
const size_t DllXmlDocumentEndLength = 21;

const size_t NoMention = (size_t)-1;

// Where text first mentions the module: the first "Modules\QORVEL4", or when there is none the
// first "modules\QORVEL4"; NoMention when neither occurs.
size_t FindModuleMention(const char* text, size_t length);
// Whether the mention found at `at` names the loader rather than the module itself.
bool MentionIsLoader(const char* text, size_t length, size_t at);

// One Launch.Addon section of a DLL.XML text, cut by plain text search (an unclosed section runs
// up to the next opening tag, or the document's end).
struct DllXmlSection {
    size_t start;   // at its "<Launch.Addon>"
    size_t end;     // just past its closing tag, or where it stops when it has none
    bool unclosed;  // it has no closing tag of its own
    bool module;    // it mentions the module or its loader
    bool copilot;   // not the module's, and it mentions FSCopilot.dll
};
typedef void (*DllXmlSectionVisit)(void* context, const DllXmlSection& section);

// Hands every section of text to visit, in order, in one pass over the text.
void ForEachDllXmlSection(const char* text, size_t length, DllXmlSectionVisit visit, void* context);

struct RebuiltText {
    char* text;  // zero-terminated; owned by the caller, released with ReleaseRebuiltText
    size_t length;
};

// The new DLL.XML for an existing one: the fixed header, every Launch.Addon section of old that
// does not mention the module (in order, the first FS Copilot section held back), the module
// entry, the held section, the document end. False, with nothing allocated, when memory for the
// new text cannot be had.
bool DllXmlRebuild(const char* old, size_t oldLength, bool loaderVariant, RebuiltText* rebuilt);
// The editor's form of a DLL.XML: the header, every section that is not the module's own in its old
// order (an unclosed one closed), entry, the document end. With holdCopilot the first FS Copilot
// section is moved to follow entry. False, with nothing allocated, without memory.
bool DllXmlAssemble(const char* old, size_t oldLength, const char* entry, size_t entryLength, bool holdCopilot,
                    RebuiltText* rebuilt);
void ReleaseRebuiltText(RebuiltText* rebuilt);
