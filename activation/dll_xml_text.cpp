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

static const char EntryName[] = "Launch.Addon";
static const char DocumentName[] = "SimBase.Document";
static const char WrittenCloseTag[] = "</Launch.Addon>";
static const char CommentStart[] = "<!--";
static const char CommentEnd[] = "-->";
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

bool MentionIsLoader(const char* text, size_t length, size_t at)
{
    static const char Loader[] = "QORVEL4_LOADER";
    const size_t folderLength = sizeof "Modules\\" - 1;
    if (at > length || length - at < folderLength + sizeof Loader - 1)
        return false;
    return SameIgnoringAsciiCase(text + at + folderLength, Loader, sizeof Loader - 1);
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
    DllXmlDeclaration found{0, 0, 0, false};
    size_t bom = n >= 3 && memcmp(text, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
    size_t at = bom;
    static const char Opening[] = "<?xml";
    if (n - at <= sizeof Opening - 1 || memcmp(text + at, Opening, sizeof Opening - 1) != 0 ||
        !IsBlank(text[at + sizeof Opening - 1])) {
        found.bom = bom;
        found.undeclared = true;
        return found;
    }
    // A declaration is short; one that runs on is no declaration the rule trusts.
    size_t limit = n - at < 256 ? n : at + 256;
    size_t close = FindText(text, limit, at, "?>", 2);
    if (close == limit)
        return found;
    static const char Encoding[] = "encoding";
    size_t name = FindText(text, close, at, Encoding, sizeof Encoding - 1);
    if (name == close) {
        found.bom = bom;
        found.undeclared = true;
        return found;
    }
    if (!IsBlank(text[name - 1]))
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
    if (length == sizeof Windows1252 - 1 && SameIgnoringAsciiCase(text + from, Windows1252, length))
        return found;
    found.bom = bom;
    found.nameAt = from;
    found.nameLength = length;
    return found;
}

// XML's lexical pieces, as far as the rules need them. A construct that XML would refuse (a tag
// with no ">" before the next "<", a comment, CDATA section or instruction that never ends) is
// damage: its "<" is read as text and the reading goes on, so the entries behind it are still found.
namespace {
enum class Lex { Text, Damage, Comment, CData, Instruction, Declaration, StartTag, EmptyTag, EndTag };
struct Token {
    Lex kind;
    size_t start, end;
    size_t nameAt, nameLength;  // of a tag
};
}  // namespace

static bool IsNameStart(char c)
{
    return IsNameLetter(c) || c == '_' || c == ':' || (unsigned char)c >= 0x80;
}

static bool EndsName(char c)
{
    return IsBlank(c) || c == '/' || c == '>' || c == '<' || c == '=' || c == '"' || c == '\'';
}

// Just past the ">" that ends a tag, outside quoted attribute values; 0 when a "<" (which XML
// allows nowhere in a tag) or the end of the text comes first.
static size_t TagEnd(const char* t, size_t n, size_t from)
{
    char quote = 0;
    for (size_t i = from; i < n; i++) {
        char c = t[i];
        if (c == '<')
            return 0;
        if (quote != 0) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i + 1;
        }
    }
    return 0;
}

// Just past the ">" of a markup declaration (a DOCTYPE, with its bracketed internal subset); 0 when
// it does not end.
static size_t DeclarationEnd(const char* t, size_t n, size_t from)
{
    char quote = 0;
    size_t brackets = 0;
    for (size_t i = from; i < n; i++) {
        char c = t[i];
        if (quote != 0) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '[') {
            brackets++;
        } else if (c == ']' && brackets > 0) {
            brackets--;
        } else if (c == '<' && brackets == 0) {
            return 0;
        } else if (c == '>' && brackets == 0) {
            return i + 1;
        }
    }
    return 0;
}

static bool Opens(const char* t, size_t n, size_t at, const char* word, size_t length)
{
    return n - at >= length && memcmp(t + at, word, length) == 0;
}

static Token NextToken(const char* t, size_t n, size_t at)
{
    Token k{Lex::Text, at, n, 0, 0};
    if (t[at] != '<') {
        const char* next = (const char*)memchr(t + at, '<', n - at);
        k.end = next == nullptr ? n : (size_t)(next - t);
        return k;
    }
    size_t end = 0;
    if (Opens(t, n, at, "<!--", 4)) {
        end = FindText(t, n, at + 4, CommentEnd, 3);
        k.kind = Lex::Comment;
        end = end == n ? 0 : end + 3;
    } else if (Opens(t, n, at, "<![CDATA[", 9)) {
        end = FindText(t, n, at + 9, "]]>", 3);
        k.kind = Lex::CData;
        end = end == n ? 0 : end + 3;
    } else if (Opens(t, n, at, "<?", 2)) {
        end = FindText(t, n, at + 2, "?>", 2);
        k.kind = Lex::Instruction;
        end = end == n ? 0 : end + 2;
    } else if (Opens(t, n, at, "<!", 2)) {
        end = DeclarationEnd(t, n, at + 2);
        k.kind = Lex::Declaration;
    } else {
        bool closing = n - at >= 2 && t[at + 1] == '/';
        size_t name = at + (closing ? 2 : 1);
        if (name < n && IsNameStart(t[name])) {
            size_t nameEnd = name;
            while (nameEnd < n && !EndsName(t[nameEnd]))
                nameEnd++;
            end = TagEnd(t, n, nameEnd);
            k.nameAt = name;
            k.nameLength = nameEnd - name;
            k.kind = closing ? Lex::EndTag : end >= 2 && t[end - 2] == '/' ? Lex::EmptyTag : Lex::StartTag;
        }
    }
    if (end != 0) {
        k.end = end;
        return k;
    }
    k.kind = Lex::Damage;
    const char* next = (const char*)memchr(t + at + 1, '<', n - at - 1);
    k.end = next == nullptr ? n : (size_t)(next - t);
    return k;
}

static bool IsTag(const Token& k, const char* t, const char* name, size_t length)
{
    return k.nameLength == length && memcmp(t + k.nameAt, name, length) == 0;
}

static bool IsEntryTag(const Token& k, const char* t)
{
    return (k.kind == Lex::StartTag || k.kind == Lex::EmptyTag || k.kind == Lex::EndTag) &&
           IsTag(k, t, EntryName, sizeof EntryName - 1);
}

static bool IsDocumentEnd(const Token& k, const char* t)
{
    return k.kind == Lex::EndTag && IsTag(k, t, DocumentName, sizeof DocumentName - 1);
}

// Whether the text is one element tree as XML reads it: no damage, every end
// tag closing the element it names, one document element and nothing after it. Such a text is read
// exactly as XML reads it; any other is read leniently, where every entry tag counts. So is a lone
// entry with no document around it: it is the pilot's entry all the same, and is kept.
static bool IsOneTree(const char* t, size_t n)
{
    const size_t MaxDepth = 1024;  // deeper trees are read leniently
    size_t open[MaxDepth];
    size_t depth = 0;
    bool rootSeen = false;
    for (size_t at = 0; at < n;) {
        Token k = NextToken(t, n, at);
        at = k.end;
        if (k.kind == Lex::Damage)
            return false;
        if (k.kind == Lex::StartTag || k.kind == Lex::EmptyTag) {
            if (depth == 0 && (rootSeen || IsEntryTag(k, t)))
                return false;
            rootSeen = true;
            if (k.kind == Lex::EmptyTag)
                continue;
            if (depth == MaxDepth)
                return false;
            open[depth++] = k.start;
        } else if (k.kind == Lex::EndTag) {
            if (depth == 0)
                return false;
            Token opened = NextToken(t, n, open[--depth]);
            if (opened.nameLength != k.nameLength || memcmp(t + opened.nameAt, t + k.nameAt, k.nameLength) != 0)
                return false;
        }
    }
    return rootSeen && depth == 0;
}

static bool Holds(const char* t, const Token& k, const char* word, size_t length)
{
    return FindText(t, k.end, k.start, word, length) < k.end;
}

static bool MentionsModule(const char* t, const Token& k)
{
    return Holds(t, k, ModuleMention, sizeof ModuleMention - 1) ||
           Holds(t, k, ModuleMentionLower, sizeof ModuleMentionLower - 1);
}

// The entry whose tag is `first`, up to the end of the text n. Read as XML reads it in one tree:
// up to its own end tag. Leniently: up to the first entry end tag, or (unclosed) up to the next
// entry tag or the document's end tag. The module and FS Copilot are looked for outside comments.
static DllXmlSection ReadEntry(const char* t, size_t n, const Token& first, bool oneTree)
{
    DllXmlSection s{first.start, first.end, false, false, false, false, false, false};
    bool module = MentionsModule(t, first);
    bool copilot = Holds(t, first, CopilotMention, sizeof CopilotMention - 1);
    if (first.kind == Lex::StartTag) {
        size_t depth = 1;
        size_t at = first.end;
        s.unclosed = true;
        while (at < n) {
            Token k = NextToken(t, n, at);
            if (!oneTree && k.kind != Lex::EndTag && IsEntryTag(k, t))
                break;
            if (!oneTree && IsDocumentEnd(k, t))
                break;
            s.openingLeft |= k.kind == Lex::Damage && k.end - k.start > 1 && (t[k.start + 1] == '!' || t[k.start + 1] == '?');
            if (k.kind != Lex::Comment) {
                module |= MentionsModule(t, k);
                copilot |= Holds(t, k, CopilotMention, sizeof CopilotMention - 1);
            }
            at = k.end;
            if (k.kind == Lex::StartTag)
                depth++;
            else if (k.kind == Lex::EndTag)
                depth--;
            if (oneTree ? depth == 0 : IsEntryTag(k, t)) {
                s.unclosed = false;
                break;
            }
        }
        s.end = at;
    }
    s.module = module;
    s.copilot = !module && copilot;
    return s;
}

// The entries a pilot's comment holds, read leniently within its text [from, to): each with
// whether it is the module's, handed to visit.
typedef void (*CommentEntryVisit)(void* context, const DllXmlSection& entry);
static void ForEachCommentEntry(const char* t, size_t from, size_t to, CommentEntryVisit visit, void* context)
{
    for (size_t at = from; at < to;) {
        Token k = NextToken(t, to, at);
        if ((k.kind == Lex::StartTag || k.kind == Lex::EmptyTag) && IsEntryTag(k, t)) {
            DllXmlSection entry = ReadEntry(t, to, k, false);
            visit(context, entry);
            at = entry.end;
        } else {
            at = k.end;
        }
    }
}

static size_t CommentTextEnd(const DllXmlSection& comment)
{
    return comment.end - (sizeof CommentEnd - 1);
}

namespace {
struct CommentCount {
    size_t module, other;
};
}  // namespace

static void CountCommentEntry(void* context, const DllXmlSection& entry)
{
    CommentCount& count = *(CommentCount*)context;
    (entry.module ? count.module : count.other)++;
}

static bool CutReadsTheSame(const char* t, const DllXmlSection& comment, size_t others);

bool ForEachDllXmlSection(const char* t, size_t n, DllXmlSectionVisit visit, void* context)
{
    bool oneTree = IsOneTree(t, n);
    bool looseMention = false;
    size_t depth = 0;  // elements open around the reading, in one tree
    for (size_t at = 0; at < n;) {
        Token k = NextToken(t, n, at);
        // In one tree only a child of the document element is an entry the simulator reads.
        if ((k.kind == Lex::StartTag || k.kind == Lex::EmptyTag) && IsEntryTag(k, t) && (!oneTree || depth == 1)) {
            DllXmlSection entry = ReadEntry(t, n, k, oneTree);
            visit(context, entry);
            at = entry.end;
            continue;
        }
        at = k.end;
        if (k.kind == Lex::StartTag) {
            depth++;
        } else if (k.kind == Lex::EndTag) {
            depth -= depth > 0;
        } else if (k.kind == Lex::Comment) {
            // A comment among the entries is kept when it holds entries of others: the pilot
            // switched them off that way, and they stay off. A mention in a comment lists nothing.
            if (oneTree && depth > 1)
                continue;
            DllXmlSection comment{k.start, k.end, false, false, false, true, false, false};
            CommentCount count{0, 0};
            ForEachCommentEntry(t, k.start + sizeof CommentStart - 1, CommentTextEnd(comment), CountCommentEntry,
                                &count);
            comment.module = count.module > 0 && count.other == 0;
            // Only when the others read the same without it; else the comment stays whole, the
            // module's entry in it switched off as it was.
            comment.cutsModule = count.module > 0 && count.other > 0 && CutReadsTheSame(t, comment, count.other);
            if (count.module > 0 || count.other > 0)
                visit(context, comment);
            continue;
        }
        looseMention |= MentionsModule(t, k);
    }
    return looseMention;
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

namespace {
struct CommentCopy {
    Output* out;
    const char* t;
    size_t copied;  // the comment's text is written up to here
};
}  // namespace

static void Copy(CommentCopy& copy, size_t to)
{
    Put(*copy.out, copy.t + copy.copied, to - copy.copied);
    copy.copied = to;
}

// Leaves out one of the module's entries; two hyphens that would meet where it stood are kept
// apart, as a comment may not hold "--".
static void CutCommentEntry(void* context, const DllXmlSection& entry)
{
    CommentCopy& copy = *(CommentCopy*)context;
    if (!entry.module)
        return;
    Copy(copy, entry.start);
    copy.copied = entry.end;
    Output& out = *copy.out;
    if (!out.overflowed && out.used > 0 && out.text[out.used - 1] == '-' && copy.t[entry.end] == '-')
        Put(out, " ", 1);
}

static void PutComment(Output& out, const char* old, const DllXmlSection& comment)
{
    CommentCopy copy{&out, old, comment.start};
    ForEachCommentEntry(old, comment.start + sizeof CommentStart - 1, CommentTextEnd(comment), CutCommentEntry, &copy);
    Copy(copy, comment.end);
}

// Whether the comment without the module's entries holds the same others and none of the module's:
// an unclosed entry that ended where the module's began would now run on over what follows.
static bool CutReadsTheSame(const char* t, const DllXmlSection& comment, size_t others)
{
    size_t length = comment.end - comment.start;
    Output cut{(char*)malloc(length + 1), 0, length + 1, false};
    if (cut.text == nullptr)
        return false;
    PutComment(cut, t, comment);
    CommentCount count{0, 0};
    bool same = !cut.overflowed && cut.used >= 7;
    if (same) {
        ForEachCommentEntry(cut.text, 4, cut.used - 3, CountCommentEntry, &count);
        same = count.module == 0 && count.other == others;
    }
    free(cut.text);
    return same;
}

static void PutPiece(Output& out, const char* old, const DllXmlSection& piece)
{
    Put(out, "  ", 2);
    if (piece.cutsModule) {
        PutComment(out, old, piece);
    } else {
        Put(out, old + piece.start, piece.end - piece.start);
    }
    if (piece.unclosed)
        Put(out, WrittenCloseTag, sizeof WrittenCloseTag - 1);
    Put(out, "\r\n", 2);
}

namespace {
struct RebuildState {
    const char* old;
    Output* out;
    bool holdCopilot;
    bool holding;
    DllXmlSection held;
};

struct HoldCheck {
    bool copilotSeen;
    bool openingAfter;  // an entry after the first FS Copilot one leaves a comment, CDATA or instruction open
};
}  // namespace

static void CheckHold(void* context, const DllXmlSection& section)
{
    HoldCheck& check = *(HoldCheck*)context;
    if (section.module)
        return;
    if (check.copilotSeen)
        check.openingAfter |= section.openingLeft;
    check.copilotSeen |= section.copilot;
}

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
// other entries' names and paths keep their characters. A file that declares no encoding is UTF-8
// to XML (or what its byte-order mark says): it keeps its mark and gets a declaration without one.
static void PutHeader(Output& out, const char* old, size_t n)
{
    DllXmlDeclaration declared = FindDllXmlDeclaration(old, n);
    const size_t firstLine = sizeof "<?xml version=\"1.0\" encoding=\"Windows-1252\"?>\r\n" - 1;
    if (declared.undeclared) {
        static const char Plain[] = "<?xml version=\"1.0\"?>\r\n";
        Put(out, old, declared.bom);
        Put(out, Plain, sizeof Plain - 1);
        Put(out, DllXmlHeader + firstLine, DllXmlHeaderLength - firstLine);
        return;
    }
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

    if (holdCopilot) {
        // Moved behind an entry that leaves a comment open, the FS Copilot entry's own "-->" could
        // close that comment over the module's entry: it stays in place then.
        HoldCheck check{false, false};
        ForEachDllXmlSection(old, n, CheckHold, &check);
        holdCopilot = !check.openingAfter;
    }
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
