// The DLL.XML text rules: the pieces of the file as written, the module's entry, the damage and the rebuild.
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

// The first of a text's pieces that the rules take for the module's (its entry, or a comment
// that holds one): whether there is one, and whether its Path names the loader. shown gets that
// Path as the simulator reads it, for the log ("..." at its end where it does not fit).
struct DllXmlModuleFound {
    bool found;
    bool loader;
};
const size_t DllXmlPathShownSize = 200;
DllXmlModuleFound FindModuleEntry(const char* text, size_t length, char* shown, size_t shownSize);

// The log line for a text that is not one well-formed document: what breaks it first, on which
// line, and how it is read. False, with line empty, for a sound text (or a line that does not fit).
bool DllXmlDamageLine(const char* text, size_t length, char* line, size_t size);
const size_t DllXmlDamageLineSize = 160;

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
// CDATA sections, instructions and tags each end where XML ends them; a DOCTYPE with an internal
// subset, which no DLL.XML has, is damage): a Launch.Addon element that
// the simulator reads, or a comment among them that holds entries (the pilot's switched-off ones).
// A text that is one element tree is read exactly as XML reads it: an entry is a child of the
// document element, up to its own end tag. Any other text is damaged and read leniently: every
// entry tag outside comments starts one, and an unclosed one runs up to the next entry tag, the
// document's end tag or the end of the text; a comment that never ends is no comment there.
struct DllXmlSection {
    size_t start;          // at its "<Launch.Addon" or its "<!--"
    size_t end;            // just past its end tag (or "/>", or "-->"), or where it stops when it has none
    bool unclosed;         // an entry with no end tag of its own
    bool module;           // the module's entry (every Path it has names the module), or a comment of only such
    bool loader;           // of a piece of the module's: its first Path that names the module names the loader
    bool copilot;          // an entry, not the module's, every Path of which names FSCopilot.dll
    bool comment;          // a comment that holds entries
    bool cutsModule;       // a comment that holds the module's entry among others: written without it
    bool openingLeft;      // an entry in a damaged text that holds a "<!" or "<?" which never ends
    size_t pathAt, pathEnd;  // of a piece of the module's: the content of that Path
};
typedef void (*DllXmlSectionVisit)(void* context, const DllXmlSection& section);

// A Path's text is read as XML gives it (character references and CDATA decoded, the blanks around
// it trimmed), and names the module when, read without regard to ASCII case and with "/" as "\", it
// ends in the two parts "Modules\QORVEL4.dll" or "Modules\QORVEL4_Loader.dll" (relative or full);
// FS Copilot when its last part is "FSCopilot.dll". In one tree a Path is a child of its entry;
// in a damaged text any Path inside it, up to its first end tag (or the entry's end).
//
// Hands every piece of text to visit, in order. True when a Path outside every entry and every
// comment names the module (where the rules see no entry of it).
bool ForEachDllXmlSection(const char* text, size_t length, DllXmlSectionVisit visit, void* context);

struct RebuiltText {
    char* text;  // zero-terminated; owned by the caller, released with ReleaseRebuiltText
    size_t length;
};

// The new DLL.XML for an existing one: the header (under the old file's declared encoding), every
// piece of old that is not the module's (in order, one FS Copilot section held back, as
// DllXmlHold::Any picks it),
// the module entry, the held section, the document end. False, with nothing allocated, when memory for the
// new text cannot be had.
bool DllXmlRebuild(const char* old, size_t oldLength, bool loaderVariant, RebuiltText* rebuilt);
// Which FS Copilot section goes behind the module's entry: none; only one that stands right
// behind an entry of the module already (the uninstall: it leaves that one last, where the install
// holds it); or, installing, that one, else one that stands last, else the first.
enum class DllXmlHold { None, Behind, Any };
// The editor's form of a DLL.XML: the header, every piece that is not the module's own in its old
// order (an unclosed one closed), entry, the held FS Copilot section, the document end. False,
// with nothing allocated, without memory.
bool DllXmlAssemble(const char* old, size_t oldLength, const char* entry, size_t entryLength, DllXmlHold hold,
                    RebuiltText* rebuilt);
void ReleaseRebuiltText(RebuiltText* rebuilt);
