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

// An XML declaration at the start of a DLL.XML (after a UTF-8 byte-order mark, if any) that names
// an encoding other than Windows-1252: where that name stands, so that the new header can declare
// it as the old file spelled it. nameLength is 0 when the text has none (or Windows-1252).
struct DllXmlDeclaration {
    size_t bom;  // 3 when a UTF-8 byte-order mark stands before the declaration, else 0
    size_t nameAt;
    size_t nameLength;
    bool undeclared;  // no declaration, or one without an encoding: XML's default, UTF-8
};
const size_t DllXmlEncodingNameMax = 40;
DllXmlDeclaration FindDllXmlDeclaration(const char* text, size_t length);

// One piece of a DLL.XML text that the rebuild carries or drops, found as XML finds it (comments,
// CDATA sections, instructions and tags each end where XML ends them): a Launch.Addon element that
// the simulator reads, or a comment among them that holds entries (the pilot's switched-off ones).
// A text that is one element tree is read exactly as XML reads it: an entry is a child of the
// document element, up to its own end tag. Any other text is damaged and read leniently: every
// entry tag outside comments starts one, and an unclosed one runs up to the next entry tag, the
// document's end tag or the end of the text; a comment that never ends is no comment there.
struct DllXmlSection {
    size_t start;          // at its "<Launch.Addon" or its "<!--"
    size_t end;            // just past its end tag (or "/>", or "-->"), or where it stops when it has none
    bool unclosed;         // an entry with no end tag of its own
    bool module;           // the module's entry (it names the module outside comments), or a comment of only such
    bool copilot;          // an entry, not the module's, that names FSCopilot.dll outside comments
    bool comment;          // a comment that holds entries
    bool cutsModule;       // a comment that holds the module's entry among others: written without it
    bool openingLeft;      // an entry in a damaged text that holds a "<!" or "<?" which never ends
};
typedef void (*DllXmlSectionVisit)(void* context, const DllXmlSection& section);

// Hands every piece of text to visit, in order. True when the module is mentioned outside every
// entry and every comment (where the rules see no entry of it).
bool ForEachDllXmlSection(const char* text, size_t length, DllXmlSectionVisit visit, void* context);

struct RebuiltText {
    char* text;  // zero-terminated; owned by the caller, released with ReleaseRebuiltText
    size_t length;
};

// The new DLL.XML for an existing one: the header (under the old file's declared encoding), every
// piece of old that does not mention the module (in order, the first FS Copilot section held back),
// the module entry, the held section, the document end. False, with nothing allocated, when memory for the
// new text cannot be had.
bool DllXmlRebuild(const char* old, size_t oldLength, bool loaderVariant, RebuiltText* rebuilt);
// The editor's form of a DLL.XML: the header, every piece that is not the module's own in its old
// order (an unclosed one closed), entry, the document end. With holdCopilot the first FS Copilot
// section is moved to follow entry. False, with nothing allocated, without memory.
bool DllXmlAssemble(const char* old, size_t oldLength, const char* entry, size_t entryLength, bool holdCopilot,
                    RebuiltText* rebuilt);
void ReleaseRebuiltText(RebuiltText* rebuilt);
