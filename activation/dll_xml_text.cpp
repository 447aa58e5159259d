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

static const char OpenTag[] = "<Launch.Addon";  // then ">", a blank or a line break
static const char CloseTag[] = "</Launch.Addon";  // then blanks and ">"
static const char WrittenCloseTag[] = "</Launch.Addon>";
static const char CommentStart[] = "<!--";
static const char CommentEnd[] = "-->";
static const char DocumentClose[] = "</SimBase.Document>";
static const char ModuleMention[] = "Modules\\QORVEL4";
static const char ModuleMentionLower[] = "modules\\QORVEL4";
static const char CopilotMention[] = "FSCopilot.dll";
static const char Windows1252[] = "Windows-1252";

size_t FindModuleMention(const char* text, size_t length)
{
    size_t at = FindText(text, length, 0, ModuleMention, sizeof ModuleMention - 1);
    if (at == length)
        at = FindText(text, length, 0, ModuleMentionLower, sizeof ModuleMentionLower - 1);
    return at == length ? NoMention : at;
}

static char Upper(char c)
{
    return c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c;
}

static bool SameIgnoringCase(const char* a, const char* b, size_t length)
{
    for (size_t i = 0; i < length; i++) {
        if (Upper(a[i]) != Upper(b[i]))
            return false;
    }
    return true;
}

bool MentionIsLoader(const char* text, size_t length, size_t at)
{
    static const char Loader[] = "QORVEL4_LOADER";
    const size_t folderLength = sizeof "Modules\\" - 1;
    if (at > length || length - at < folderLength + sizeof Loader - 1)
        return false;
    return SameIgnoringCase(text + at + folderLength, Loader, sizeof Loader - 1);
}

static bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

static bool IsNameLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

DllXmlDeclaration FindDllXmlDeclaration(const char* text, size_t n)
{
    DllXmlDeclaration found{0, 0, 0};
    size_t bom = n >= 3 && memcmp(text, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
    size_t at = bom;
    static const char Opening[] = "<?xml";
    if (n - at <= sizeof Opening - 1 || memcmp(text + at, Opening, sizeof Opening - 1) != 0 ||
        !IsBlank(text[at + sizeof Opening - 1]))
        return found;
    // A declaration is short; one that runs on is no declaration the rule trusts.
    size_t limit = n - at < 256 ? n : at + 256;
    size_t close = FindText(text, limit, at, "?>", 2);
    if (close == limit)
        return found;
    static const char Encoding[] = "encoding";
    size_t name = FindText(text, close, at, Encoding, sizeof Encoding - 1);
    if (name == close || !IsBlank(text[name - 1]))
        return found;
    at = name + sizeof Encoding - 1;
    while (at < close && IsBlank(text[at]))
        at++;
    if (at == close || text[at] != '=')
        return found;
    at++;
    while (at < close && IsBlank(text[at]))
        at++;
    if (at == close || (text[at] != '"' && text[at] != '\''))
        return found;
    char quote = text[at++];
    size_t from = at;
    // Only a well-formed encoding name is copied into the new header.
    while (at < close && at - from < DllXmlEncodingNameMax &&
           (IsNameLetter(text[at]) || (at > from && ((text[at] >= '0' && text[at] <= '9') || text[at] == '.' ||
                                                     text[at] == '_' || text[at] == '-'))))
        at++;
    if (at == from || at == close || text[at] != quote)
        return found;
    size_t length = at - from;
    if (length == sizeof Windows1252 - 1 && SameIgnoringCase(text + from, Windows1252, length))
        return found;
    found.bom = bom;
    found.nameAt = from;
    found.nameLength = length;
    return found;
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

// A Launch.Addon tag as XML writes it: the opening one with a blank, a line break or attributes
// before its ">", the closing one with blanks before it. Remembers its last answer like Finder, so
// that the blanks of one tag are not walked again for every section that asks.
struct TagFinder {
    Finder raw;
    bool closing;
    size_t searchedFrom;
    size_t found;
    bool valid;
};

static TagFinder MakeTagFinder(const char* pattern, bool closing)
{
    return TagFinder{MakeFinder(pattern), closing, 0, 0, false};
}

static bool IsTagAt(const TagFinder& tag, const char* text, size_t n, size_t at)
{
    size_t after = at + tag.raw.patternLength;
    if (!tag.closing)
        return after < n && (text[after] == '>' || IsBlank(text[after]));
    while (after < n && IsBlank(text[after]))
        after++;
    return after < n && text[after] == '>';
}

static size_t NextTag(TagFinder& tag, const char* text, size_t n, size_t from)
{
    if (tag.valid && tag.searchedFrom <= from && tag.found >= from)
        return tag.found;
    size_t at = NextFrom(tag.raw, text, n, from);
    while (at < n && !IsTagAt(tag, text, n, at))
        at = NextFrom(tag.raw, text, n, at + 1);
    tag.searchedFrom = from;
    tag.found = at;
    tag.valid = true;
    return at;
}

// Just past the ">" of the closing tag at `at`.
static size_t ClosingTagEnd(const char* text, size_t at)
{
    size_t end = at + sizeof CloseTag - 1;
    while (text[end] != '>')
        end++;
    return end + 1;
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

static void PutPiece(Output& out, const char* old, const DllXmlSection& piece)
{
    Put(out, "  ", 2);
    Put(out, old + piece.start, piece.end - piece.start);
    if (piece.unclosed && piece.comment)
        Put(out, CommentEnd, sizeof CommentEnd - 1);
    else if (piece.unclosed)
        Put(out, WrittenCloseTag, sizeof WrittenCloseTag - 1);
    Put(out, "\r\n", 2);
}

namespace {
struct Mentions {
    Finder upper;
    Finder lower;
};
}  // namespace

// Whether the module is mentioned from `from` up to `end`, in either spelling of its folder.
static bool MentionedBefore(Mentions& m, const char* text, size_t n, size_t from, size_t end)
{
    return NextFrom(m.upper, text, n, from) < end || NextFrom(m.lower, text, n, from) < end;
}

bool ForEachDllXmlSection(const char* old, size_t n, DllXmlSectionVisit visit, void* context)
{
    TagFinder open = MakeTagFinder(OpenTag, false);
    TagFinder close = MakeTagFinder(CloseTag, true);
    Finder commentStart = MakeFinder(CommentStart);
    Finder commentEnd = MakeFinder(CommentEnd);
    Finder documentClose = MakeFinder(DocumentClose);
    Mentions mentions{MakeFinder(ModuleMention), MakeFinder(ModuleMentionLower)};
    Finder copilot = MakeFinder(CopilotMention);
    const size_t openLength = sizeof "<Launch.Addon>" - 1;
    bool looseMention = false;

    size_t at = 0;
    for (;;) {
        size_t start = NextTag(open, old, n, at);
        size_t comment = NextFrom(commentStart, old, n, at);
        size_t piece = comment < start ? comment : start;
        looseMention |= MentionedBefore(mentions, old, n, at, piece);
        if (piece == n)
            break;

        if (comment < start) {
            // A comment between sections: kept whole only when an entry lies inside it, which the
            // pilot switched off that way and which must stay off.
            DllXmlSection section{comment, 0, false, false, false, true};
            size_t ending = NextFrom(commentEnd, old, n, comment + sizeof CommentStart - 1);
            if (ending < n) {
                section.end = ending + sizeof CommentEnd - 1;
            } else {
                section.end = NextFrom(documentClose, old, n, comment);
                section.unclosed = true;
            }
            if (start < section.end) {
                section.module = MentionedBefore(mentions, old, n, comment, section.end);
                visit(context, section);
            }
            at = section.end;
            continue;
        }

        size_t closing = NextTag(close, old, n, start);
        size_t next = NextTag(open, old, n, start + openLength);
        DllXmlSection section{start, 0, true, false, false, false};
        if (closing < n && !(next < closing)) {
            section.end = ClosingTagEnd(old, closing);
            section.unclosed = false;
        } else if (next < n) {
            section.end = next;
        } else {
            section.end = NextFrom(documentClose, old, n, start);
        }
        section.module = MentionedBefore(mentions, old, n, start, section.end);
        section.copilot = !section.module && NextFrom(copilot, old, n, start) < section.end;
        visit(context, section);
        at = section.end;
    }
    return looseMention;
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
        // the module's own entry (plain or loader), switched on or off: a fresh one is written below
    } else if (state.holdCopilot && !state.holding && section.copilot) {
        state.holding = true;
        state.held = section;
    } else {
        PutPiece(*state.out, state.old, section);
    }
}

bool DllXmlRebuild(const char* old, size_t n, bool loaderVariant, RebuiltText* rebuilt)
{
    if (loaderVariant)
        return DllXmlAssemble(old, n, DllXmlLoaderEntry, DllXmlLoaderEntryLength, true, rebuilt);
    return DllXmlAssemble(old, n, DllXmlPlainEntry, DllXmlPlainEntryLength, true, rebuilt);
}

// The fixed header; under the encoding the old file declared when that is another one, so that its
// other entries' names and paths keep their characters.
static void PutHeader(Output& out, const char* old, size_t n)
{
    DllXmlDeclaration declared = FindDllXmlDeclaration(old, n);
    if (declared.nameLength == 0) {
        Put(out, DllXmlHeader, DllXmlHeaderLength);
        return;
    }
    // The fixed header as it stands, but for the name between its encoding's quotes.
    const size_t nameAt = sizeof "<?xml version=\"1.0\" encoding=\"" - 1;
    const size_t nameEnd = nameAt + sizeof Windows1252 - 1;
    Put(out, old, declared.bom);
    Put(out, DllXmlHeader, nameAt);
    Put(out, old + declared.nameAt, declared.nameLength);
    Put(out, DllXmlHeader + nameEnd, DllXmlHeaderLength - nameEnd);
}

bool DllXmlAssemble(const char* old, size_t n, const char* entry, size_t entryLength, bool holdCopilot,
                    RebuiltText* rebuilt)
{
    rebuilt->text = nullptr;
    rebuilt->length = 0;
    // Four times the old text plus room for the fixed pieces always holds the result: each section
    // of at least 14 bytes gains at most 19 (two spaces, a closing tag, CR LF), each kept comment of
    // at least 18 at most 7, and the header's encoding name is one the old text spelled.
    uint64_t capacity = 4 * (uint64_t)n + 1024;
    if (capacity > SIZE_MAX)
        return false;
    Output out{(char*)calloc((size_t)capacity, 1), 0, (size_t)capacity, false};
    if (out.text == nullptr)
        return false;

    RebuildState state{old, &out, holdCopilot, false, {}};
    PutHeader(out, old, n);
    ForEachDllXmlSection(old, n, RebuildSection, &state);
    Put(out, entry, entryLength);
    if (state.holding)
        PutPiece(out, old, state.held);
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
