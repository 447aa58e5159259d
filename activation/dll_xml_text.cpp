// The DLL.XML text rules and the rebuild (no Windows header: also built natively).
#include "activation/dll_xml_text.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "shell/text.h"

const char DllXmlHeader[] =
    "<?xml version=\"1.0\" encoding=\"Windows-1252\"?>\r\n"
    "\r\n"
    "<SimBase.Document Type=\"Launch\" version=\"1,0\">\r\n"
    "  <Descr>Launch</Descr>\r\n"
    "  <Filename>dll.xml</Filename>\r\n"
    "  <Disabled>False</Disabled>\r\n"
    "  <Launch.ManualLoad>False</Launch.ManualLoad>\r\n";
const char DllXmlPlainEntry[] =
    "  <Launch.Addon>\r\n"
    "        <Name>QORVEL 4</Name>\r\n"
    "        <Disabled>False</Disabled>\r\n"
    "        <Path>Modules\\QORVEL4.dll</Path>\r\n"
    "    </Launch.Addon>\r\n";
const char DllXmlLoaderEntry[] =
    "  <Launch.Addon>\r\n"
    "        <Name>QORVEL 4</Name>\r\n"
    "        <Disabled>False</Disabled>\r\n"
    "        <Path>Modules\\QORVEL4_Loader.dll</Path>\r\n"
    "    </Launch.Addon>\r\n";
const char DllXmlDocumentEnd[] = "</SimBase.Document>\r\n";

static_assert(sizeof DllXmlHeader - 1 == DllXmlHeaderLength, "header length");
static_assert(sizeof DllXmlPlainEntry - 1 == DllXmlPlainEntryLength, "plain entry length");
static_assert(sizeof DllXmlLoaderEntry - 1 == DllXmlLoaderEntryLength, "loader entry length");
static_assert(sizeof DllXmlDocumentEnd - 1 == DllXmlDocumentEndLength, "document end length");

static const char OpenTag[] = "<Launch.Addon>";
static const char CloseTag[] = "</Launch.Addon>";
static const char DocumentClose[] = "</SimBase.Document>";
static const char ModuleMention[] = "Modules\\QORVEL4";
static const char ModuleMentionLower[] = "modules\\QORVEL4";
static const char CopilotMention[] = "FSCopilot.dll";

size_t FindModuleMention(const char* text, size_t length)
{
    size_t at = FindText(text, length, 0, ModuleMention, sizeof ModuleMention - 1);
    if (at == length)
        at = FindText(text, length, 0, ModuleMentionLower, sizeof ModuleMentionLower - 1);
    return at == length ? NoMention : at;
}

bool MentionIsLoader(const char* text, size_t length, size_t at)
{
    static const char Loader[] = "QORVEL4_LOADER";
    const size_t folderLength = sizeof "Modules\\" - 1;
    if (at > length || length - at < folderLength + sizeof Loader - 1)
        return false;
    size_t from = at + folderLength;
    for (size_t i = 0; i < sizeof Loader - 1; i++) {
        char c = text[from + i];
        if (c >= 'a' && c <= 'z')
            c = (char)(c - 'a' + 'A');
        if (c != Loader[i])
            return false;
    }
    return true;
}

// Remembers the last occurrence found, so that searches from rising positions cover the text once:
// the rebuild stays one pass however many sections the file holds and however they are damaged.
struct Finder {
    const char* pattern;
    size_t patternLength;
    size_t searchedFrom;
    size_t found;  // first occurrence at or after searchedFrom; the text's length when none
    bool valid;
};

static Finder MakeFinder(const char* pattern)
{
    return Finder{pattern, strlen(pattern), 0, 0, false};
}

static size_t NextFrom(Finder& finder, const char* text, size_t length, size_t from)
{
    if (finder.valid && finder.searchedFrom <= from && finder.found >= from)
        return finder.found;
    finder.found = FindText(text, length, from, finder.pattern, finder.patternLength);
    finder.searchedFrom = from;
    finder.valid = true;
    return finder.found;
}

struct Output {
    char* text;
    size_t used;
    size_t capacity;
    bool overflowed;
};

static void Put(Output& out, const char* piece, size_t length)
{
    if (out.overflowed || length >= out.capacity - out.used) {
        out.overflowed = true;
        return;
    }
    memcpy(out.text + out.used, piece, length);
    out.used += length;
}

static void PutSection(Output& out, const char* start, size_t length, bool unclosed)
{
    Put(out, "  ", 2);
    Put(out, start, length);
    if (unclosed)
        Put(out, CloseTag, sizeof CloseTag - 1);
    Put(out, "\r\n", 2);
}

void ForEachDllXmlSection(const char* old, size_t n, DllXmlSectionVisit visit, void* context)
{
    Finder open = MakeFinder(OpenTag);
    Finder close = MakeFinder(CloseTag);
    Finder documentClose = MakeFinder(DocumentClose);
    Finder module = MakeFinder(ModuleMention);
    Finder moduleLower = MakeFinder(ModuleMentionLower);
    Finder copilot = MakeFinder(CopilotMention);
    const size_t openLength = sizeof OpenTag - 1;
    const size_t closeLength = sizeof CloseTag - 1;

    for (size_t start = NextFrom(open, old, n, 0); start < n; start = NextFrom(open, old, n, start)) {
        size_t closing = NextFrom(close, old, n, start);
        size_t next = NextFrom(open, old, n, start + openLength);
        DllXmlSection section{start, 0, true, false, false};
        if (closing < n && !(next < closing)) {
            section.end = closing + closeLength;
            section.unclosed = false;
        } else if (next < n) {
            section.end = next;
        } else {
            section.end = NextFrom(documentClose, old, n, start);
        }

        size_t mention = NextFrom(module, old, n, start);
        if (mention == n)
            mention = NextFrom(moduleLower, old, n, start);
        section.module = mention < section.end;
        section.copilot = !section.module && NextFrom(copilot, old, n, start) < section.end;
        visit(context, section);
        start = section.end;
    }
}

namespace {
struct RebuildState {
    const char* old;
    Output* out;
    bool holdCopilot;
    bool holding;
    DllXmlSection held;
};
}  // namespace

static void RebuildSection(void* context, const DllXmlSection& section)
{
    RebuildState& state = *(RebuildState*)context;
    if (section.module) {
        // the module's own entry (plain or loader): a fresh one is written below
    } else if (state.holdCopilot && !state.holding && section.copilot) {
        state.holding = true;
        state.held = section;
    } else {
        PutSection(*state.out, state.old + section.start, section.end - section.start, section.unclosed);
    }
}

bool DllXmlRebuild(const char* old, size_t n, bool loaderVariant, RebuiltText* rebuilt)
{
    if (loaderVariant)
        return DllXmlAssemble(old, n, DllXmlLoaderEntry, DllXmlLoaderEntryLength, true, rebuilt);
    return DllXmlAssemble(old, n, DllXmlPlainEntry, DllXmlPlainEntryLength, true, rebuilt);
}

bool DllXmlAssemble(const char* old, size_t n, const char* entry, size_t entryLength, bool holdCopilot,
                    RebuiltText* rebuilt)
{
    rebuilt->text = nullptr;
    rebuilt->length = 0;
    // Four times the old text plus room for the fixed pieces always holds the result: each section
    // of at least 14 bytes gains at most 19 (two spaces, a closing tag, CR LF).
    uint64_t capacity = 4 * (uint64_t)n + 1024;
    if (capacity > SIZE_MAX)
        return false;
    Output out{(char*)calloc((size_t)capacity, 1), 0, (size_t)capacity, false};
    if (out.text == nullptr)
        return false;

    RebuildState state{old, &out, holdCopilot, false, {}};
    Put(out, DllXmlHeader, DllXmlHeaderLength);
    ForEachDllXmlSection(old, n, RebuildSection, &state);
    Put(out, entry, entryLength);
    if (state.holding)
        PutSection(out, old + state.held.start, state.held.end - state.held.start, state.held.unclosed);
    Put(out, DllXmlDocumentEnd, DllXmlDocumentEndLength);

    if (out.overflowed) {  // cannot happen within the bound above; refused rather than cut short
        free(out.text);
        return false;
    }
    rebuilt->text = out.text;
    rebuilt->length = out.used;
    return true;
}

void ReleaseRebuiltText(RebuiltText* rebuilt)
{
    free(rebuilt->text);
    rebuilt->text = nullptr;
    rebuilt->length = 0;
}
