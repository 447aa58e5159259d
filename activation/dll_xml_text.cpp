// The DLL.XML text rules and the rebuild (no Windows header: also built natively).
#include "activation/dll_xml_text.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "os/text.h"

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
static const char PathName[] = "Path";
static const char ModulePath[] = "Modules\\QORVEL4.dll";
static const char LoaderPath[] = "Modules\\QORVEL4_Loader.dll";
static const char CopilotFile[] = "FSCopilot.dll";
// What a character reference outside ASCII reads as: none of the names above holds it.
static const char NonAsciiReference = '\x80';
static const char Windows1252[] = "Windows-1252";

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

// Where the next "-->", "]]>" or "?>" stands, remembered: a text of many openers that never end
// would otherwise be searched to its end once for each of them.
struct EndMark {
    const char* word;
    size_t length;
    size_t from, at;  // no occurrence starts in [from, at); at is the next one, or the bound
};

// One reading of the text [0, n) of t. Its memory makes every pass over the text linear in its
// length, whatever the text holds.
struct Lexer {
    const char* t;
    size_t n;
    EndMark commentEnd, cdataEnd, instructionEnd;
};
}  // namespace

static Lexer MakeLexer(const char* t, size_t n)
{
    return Lexer{t, n, {CommentEnd, 3, n + 1, 0}, {"]]>", 3, n + 1, 0}, {"?>", 2, n + 1, 0}};
}

// Just past the next occurrence of the mark at or after from; 0 when there is none.
static size_t PastMark(const Lexer& x, EndMark& mark, size_t from)
{
    if (from < mark.from || from > mark.at) {
        mark.from = from;
        mark.at = FindText(x.t, x.n, from, mark.word, mark.length);
    }
    return mark.at == x.n ? 0 : mark.at + mark.length;
}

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

static bool Opens(const char* t, size_t n, size_t at, const char* word, size_t length)
{
    return n - at >= length && memcmp(t + at, word, length) == 0;
}

static Token NextToken(Lexer& x, size_t at)
{
    const char* t = x.t;
    size_t n = x.n;
    Token k{Lex::Text, at, n, 0, 0};
    if (t[at] != '<') {
        const char* next = (const char*)memchr(t + at, '<', n - at);
        k.end = next == nullptr ? n : (size_t)(next - t);
        return k;
    }
    size_t end = 0;
    if (Opens(t, n, at, "<!--", 4)) {
        end = PastMark(x, x.commentEnd, at + 4);
        k.kind = Lex::Comment;
    } else if (Opens(t, n, at, "<![CDATA[", 9)) {
        end = PastMark(x, x.cdataEnd, at + 9);
        k.kind = Lex::CData;
    } else if (Opens(t, n, at, "<?", 2)) {
        end = PastMark(x, x.instructionEnd, at + 2);
        k.kind = Lex::Instruction;
    } else if (Opens(t, n, at, "<!", 2)) {
        // A markup declaration (a DOCTYPE) ends like a tag; one with an internal subset, whose
        // declarations hold "<", is damage: no DLL.XML has one, and a subset followed to its end
        // from every opener would make the reading quadratic.
        end = TagEnd(t, n, at + 2);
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

static bool IsPathTag(const Token& k, const char* t)
{
    return IsTag(k, t, PathName, sizeof PathName - 1);
}

// Why a text is not one element tree (the first thing in it that XML refuses), and where.
namespace {
enum class DllXmlDamage {
    None,
    EntryAfterEnd,
    ElementAfterEnd,
    LoneEntry,
    UnclosedEntry,
    UnclosedElement,
    MismatchedEndTag,
    StrayEndTag,
    UnendedComment,
    UnendedCData,
    UnendedInstruction,
    UnendedDeclaration,
    UnendedTag,
    StrayOpening,
    TooDeep,
    NoElement,
};
struct DllXmlForm {
    DllXmlDamage damage;
    size_t at;  // where in the text
};
}  // namespace

static DllXmlForm Damaged(DllXmlDamage damage, size_t at)
{
    return DllXmlForm{damage, at};
}

// What a damage token is, by how it opens.
static DllXmlDamage DamageOf(const char* t, size_t n, const Token& k)
{
    if (Opens(t, n, k.start, "<!--", 4))
        return DllXmlDamage::UnendedComment;
    if (Opens(t, n, k.start, "<![CDATA[", 9))
        return DllXmlDamage::UnendedCData;
    if (Opens(t, n, k.start, "<?", 2))
        return DllXmlDamage::UnendedInstruction;
    if (Opens(t, n, k.start, "<!", 2))
        return DllXmlDamage::UnendedDeclaration;
    return k.nameLength > 0 ? DllXmlDamage::UnendedTag : DllXmlDamage::StrayOpening;
}

// Whether the text is one element tree as XML reads it: no damage, every end tag closing the
// element it names, one document element and nothing after it; else the first thing that breaks
// it, and where. Such a text is read exactly as XML reads it; any other is read leniently, where
// every entry tag counts. So is a lone entry with no document around it: it is the pilot's entry
// all the same, and is kept.
static DllXmlForm ReadForm(Lexer& x)
{
    const char* t = x.t;
    size_t n = x.n;
    const size_t MaxDepth = 1024;  // deeper trees are read leniently
    size_t open[MaxDepth];
    size_t depth = 0;
    bool rootSeen = false;
    for (size_t at = 0; at < n;) {
        Token k = NextToken(x, at);
        at = k.end;
        if (k.kind == Lex::Damage)
            return Damaged(DamageOf(t, n, k), k.start);
        if (k.kind == Lex::StartTag || k.kind == Lex::EmptyTag) {
            if (depth == 0 && rootSeen)
                return Damaged(IsEntryTag(k, t) ? DllXmlDamage::EntryAfterEnd : DllXmlDamage::ElementAfterEnd, k.start);
            if (depth == 0 && IsEntryTag(k, t))
                return Damaged(DllXmlDamage::LoneEntry, k.start);
            rootSeen = true;
            if (k.kind == Lex::EmptyTag)
                continue;
            if (depth == MaxDepth)
                return Damaged(DllXmlDamage::TooDeep, k.start);
            open[depth++] = k.start;
        } else if (k.kind == Lex::EndTag) {
            if (depth == 0)
                return Damaged(DllXmlDamage::StrayEndTag, k.start);
            Token opened = NextToken(x, open[--depth]);
            if (opened.nameLength != k.nameLength || memcmp(t + opened.nameAt, t + k.nameAt, k.nameLength) != 0)
                return IsEntryTag(opened, t) ? Damaged(DllXmlDamage::UnclosedEntry, opened.start)
                                             : Damaged(DllXmlDamage::MismatchedEndTag, k.start);
        }
    }
    if (!rootSeen)
        return Damaged(DllXmlDamage::NoElement, n);
    if (depth == 0)
        return DllXmlForm{DllXmlDamage::None, 0};
    // An entry left open says more than the document element it leaves open too.
    for (size_t i = 0; i < depth; i++) {
        Token opened = NextToken(x, open[i]);
        if (IsEntryTag(opened, t))
            return Damaged(DllXmlDamage::UnclosedEntry, opened.start);
    }
    return Damaged(DllXmlDamage::UnclosedElement, open[depth - 1]);
}

// Lines end as XML ends them: at CR LF, LF or a lone CR.
static size_t LineOf(const char* t, size_t n, size_t at)
{
    size_t line = 1;
    for (size_t i = 0; i < at; i++)
        line += t[i] == '\n' || (t[i] == '\r' && (i + 1 == n || t[i + 1] != '\n'));
    return line;
}

// The damage as the log names it.
static const char* DamageText(DllXmlDamage damage)
{
    switch (damage) {
    case DllXmlDamage::None: break;
    case DllXmlDamage::EntryAfterEnd: return "an entry after its end";
    case DllXmlDamage::ElementAfterEnd: return "an element after its end";
    case DllXmlDamage::LoneEntry: return "an entry with no document around it";
    case DllXmlDamage::UnclosedEntry: return "an unclosed entry";
    case DllXmlDamage::UnclosedElement: return "an element without its end tag";
    case DllXmlDamage::MismatchedEndTag: return "an end tag that closes another element";
    case DllXmlDamage::StrayEndTag: return "an end tag with no element open";
    case DllXmlDamage::UnendedComment: return "a comment that never ends";
    case DllXmlDamage::UnendedCData: return "a CDATA section that never ends";
    case DllXmlDamage::UnendedInstruction: return "an instruction that never ends";
    case DllXmlDamage::UnendedDeclaration: return "a declaration that never ends";
    case DllXmlDamage::UnendedTag: return "a tag without its \">\"";
    case DllXmlDamage::StrayOpening: return "a \"<\" that opens nothing";
    case DllXmlDamage::TooDeep: return "elements nested deeper than 1024";
    case DllXmlDamage::NoElement: return "no element up to its end";
    }
    return "";
}

bool DllXmlDamageLine(const char* t, size_t n, char* line, size_t size)
{
    if (size > 0)
        line[0] = '\0';
    Lexer x = MakeLexer(t, n);
    DllXmlForm form = ReadForm(x);
    if (form.damage == DllXmlDamage::None)
        return false;
    return ComposeText(line, size,
                       "... DLL.XML was not a well-formed document (%s at line %lu): read as far as it goes, its "
                       "entries kept.\r\n",
                       DamageText(form.damage), (unsigned long)LineOf(t, n, form.at < n ? form.at : n));
}

// --- The text of a Path element ---------------------------------------------------------------

// A Path's text as XML gives it: character references decoded, CDATA taken as it stands, comments
// and instructions left out, the blanks around it trimmed. Only its last characters are kept,
// which is all the rules look at; shown, when there is one, gets all of it, as far as it goes.
namespace {
const size_t PathTailLength = 32;
static_assert(sizeof LoaderPath < PathTailLength, "the tail holds the longest name and the character before it");
struct PathText {
    char tail[PathTailLength];  // the last characters taken, by their index modulo its length
    size_t length;              // characters taken; blanks still waiting not counted
    size_t blanks;              // blanks after the last other character: taken when another follows
    char* shown;
    size_t shownSize, shownUsed;
};
}  // namespace

static PathText MakePathText(char* shown, size_t shownSize)
{
    PathText p{{}, 0, 0, shown, shownSize, 0};
    if (shownSize > 0)
        shown[0] = '\0';
    return p;
}

static void PutPathChar(PathText& p, char c)
{
    p.tail[p.length++ % PathTailLength] = c;
    if (p.shown == nullptr || p.shownUsed + 1 >= p.shownSize)
        return;
    // The log is text of lines: a control character or one the text named by number shows as "?".
    unsigned char u = (unsigned char)c;
    p.shown[p.shownUsed++] = u < 0x20 || u == 0x7F || c == NonAsciiReference ? '?' : c;
    p.shown[p.shownUsed] = '\0';
}

static void TakePathChar(PathText& p, char c)
{
    if (IsBlank(c)) {
        p.blanks += p.length > 0;  // blanks before the first other character are trimmed at once
        return;
    }
    for (; p.blanks > 0; p.blanks--)
        PutPathChar(p, ' ');
    PutPathChar(p, c);
}

// The character a reference at t[at] ("&amp;", "&#92;", "&#x5C;") stands for, and its length in
// *used; 0 when it is none (its "&" is then taken as it stands).
static char Reference(const char* t, size_t n, size_t at, size_t* used)
{
    static const struct {
        const char* name;
        char c;
    } Named[] = {{"amp;", '&'}, {"lt;", '<'}, {"gt;", '>'}, {"apos;", '\''}, {"quot;", '"'}};
    for (const auto& named : Named) {
        size_t length = strlen(named.name);
        if (Opens(t, n, at + 1, named.name, length)) {
            *used = 1 + length;
            return named.c;
        }
    }
    if (at + 2 >= n || t[at + 1] != '#')
        return 0;
    bool hex = t[at + 2] == 'x';
    size_t i = at + (hex ? 3 : 2);
    unsigned long value = 0;
    size_t digits = 0;
    for (; i < n && digits < 9; i++, digits++) {
        char c = t[i];
        int d = c >= '0' && c <= '9' ? c - '0'
                : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                              : -1;
        if (d < 0)
            break;
        value = value * (hex ? 16 : 10) + (unsigned long)d;
    }
    if (digits == 0 || i >= n || t[i] != ';')
        return 0;
    *used = i + 1 - at;
    // Outside ASCII no character of the names the rules look for: one that matches none of them.
    return value > 0 && value < 0x80 ? (char)value : NonAsciiReference;
}

static void TakePathToken(PathText& p, const char* t, const Token& k)
{
    if (k.kind == Lex::CData) {
        for (size_t i = k.start + 9; i < k.end - 3; i++)
            TakePathChar(p, t[i]);
        return;
    }
    if (k.kind != Lex::Text && k.kind != Lex::Damage)
        return;  // comments, instructions and tags hold none of the element's text
    for (size_t i = k.start; i < k.end; i++) {
        size_t used = 0;
        char c = t[i] == '&' ? Reference(t, k.end, i, &used) : 0;
        if (c == 0) {
            TakePathChar(p, t[i]);
        } else {
            TakePathChar(p, c);
            i += used - 1;
        }
    }
}

// Whether the text ends in the given parts ("Modules\QORVEL4.dll"), whole: as all of it, or behind
// a backslash. Without regard to ASCII case, and "/" read as "\", as Windows reads a path.
static bool PathEndsIn(const PathText& p, const char* parts)
{
    size_t length = strlen(parts);
    if (p.length < length)
        return false;
    char tail[PathTailLength];
    for (size_t i = 0; i < length; i++) {
        char c = p.tail[(p.length - length + i) % PathTailLength];
        tail[i] = c == '/' ? '\\' : c;
    }
    if (!SameIgnoringAsciiCase(tail, parts, length))
        return false;
    if (p.length == length)
        return true;
    char before = p.tail[(p.length - length - 1) % PathTailLength];
    return before == '\\' || before == '/';
}

// The Path elements of one entry (or, outside every entry, of the text), read as their tokens come.
namespace {
struct PathWatch {
    bool open;         // inside a Path element now
    size_t depth;      // the depth its start tag opened
    size_t contentAt;  // where its content starts
    PathText text;
    size_t paths;      // Path elements read
    bool allModule, allCopilot;
    bool loader;                 // the first Path that names the module names its loader
    size_t moduleAt, moduleEnd;  // the content of that Path
};
}  // namespace

static PathWatch MakePathWatch()
{
    return PathWatch{false, 0, 0, MakePathText(nullptr, 0), 0, true, true, false, 0, 0};
}

static void OpenPath(PathWatch& w, size_t depth, size_t contentAt)
{
    w.open = true;
    w.depth = depth;
    w.contentAt = contentAt;
    w.text = MakePathText(nullptr, 0);
}

static void ClosePath(PathWatch& w, size_t contentEnd)
{
    w.open = false;
    bool loader = PathEndsIn(w.text, LoaderPath);
    bool module = loader || PathEndsIn(w.text, ModulePath);
    if (module && w.moduleEnd == 0) {  // a content ends behind its start tag: never at 0
        w.loader = loader;
        w.moduleAt = w.contentAt;
        w.moduleEnd = contentEnd;
    }
    w.paths++;
    w.allModule &= module;
    w.allCopilot &= PathEndsIn(w.text, CopilotFile);
}

// Follows one token, met at depth (the elements open before it). In one tree a Path counts only
// as a child of the element at childDepth - 1; in a damaged text at any depth, up to its first end tag.
static void WatchPath(PathWatch& w, const char* t, const Token& k, size_t depth, bool oneTree, size_t childDepth)
{
    if (w.open) {
        TakePathToken(w.text, t, k);
        if (k.kind == Lex::EndTag && IsPathTag(k, t) && (!oneTree || depth == w.depth))
            ClosePath(w, k.start);
        return;
    }
    if ((k.kind != Lex::StartTag && k.kind != Lex::EmptyTag) || !IsPathTag(k, t) || (oneTree && depth != childDepth))
        return;
    OpenPath(w, depth + 1, k.end);
    if (k.kind == Lex::EmptyTag)
        ClosePath(w, k.end);
}

static bool WatchedModule(const PathWatch& w)
{
    return w.paths > 0 && w.allModule;
}

// The entry whose tag is `first`, up to the end of the lexer's text. Read as XML reads it in one
// tree: up to its own end tag. Leniently: up to the first entry end tag, or (unclosed) up to the
// next entry tag or the document's end tag. It is the module's when it has a Path and every Path
// it has names the module; an FS Copilot entry when every one names FSCopilot.dll.
static DllXmlSection ReadEntry(Lexer& x, const Token& first, bool oneTree)
{
    const char* t = x.t;
    size_t n = x.n;
    DllXmlSection s{first.start, first.end, false, false, false, false, false, false, false, 0, 0};
    PathWatch w = MakePathWatch();
    if (first.kind == Lex::StartTag) {
        size_t depth = 1;
        size_t at = first.end;
        s.unclosed = true;
        while (at < n) {
            Token k = NextToken(x, at);
            if (!oneTree && k.kind != Lex::EndTag && IsEntryTag(k, t))
                break;
            if (!oneTree && IsDocumentEnd(k, t))
                break;
            s.openingLeft |= k.kind == Lex::Damage && k.end - k.start > 1 && (t[k.start + 1] == '!' || t[k.start + 1] == '?');
            WatchPath(w, t, k, depth, oneTree, 1);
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
        if (w.open)  // a Path the damaged entry never closes: its text as far as the entry goes
            ClosePath(w, at);
    }
    s.module = WatchedModule(w);
    s.loader = s.module && w.loader;
    s.copilot = !s.module && w.paths > 0 && w.allCopilot;
    s.pathAt = s.module ? w.moduleAt : 0;
    s.pathEnd = s.module ? w.moduleEnd : 0;
    return s;
}

// The entries a pilot's comment holds, read leniently within its text [from, to): each with
// whether it is the module's, handed to visit.
typedef void (*CommentEntryVisit)(void* context, const DllXmlSection& entry);
static void ForEachCommentEntry(const char* t, size_t from, size_t to, CommentEntryVisit visit, void* context)
{
    Lexer x = MakeLexer(t, to);
    for (size_t at = from; at < to;) {
        Token k = NextToken(x, at);
        if ((k.kind == Lex::StartTag || k.kind == Lex::EmptyTag) && IsEntryTag(k, t)) {
            DllXmlSection entry = ReadEntry(x, k, false);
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
    DllXmlSection first;  // the first of the module's entries
};
}  // namespace

static void CountCommentEntry(void* context, const DllXmlSection& entry)
{
    CommentCount& count = *(CommentCount*)context;
    if (entry.module && count.module == 0)
        count.first = entry;
    (entry.module ? count.module : count.other)++;
}

static bool CutReadsTheSame(const char* t, const DllXmlSection& comment, size_t others);

bool ForEachDllXmlSection(const char* t, size_t n, DllXmlSectionVisit visit, void* context)
{
    Lexer x = MakeLexer(t, n);
    bool oneTree = ReadForm(x).damage == DllXmlDamage::None;
    PathWatch loose = MakePathWatch();  // Paths outside every entry and comment
    bool looseMention = false;
    size_t depth = 0;  // elements open around the reading, in one tree
    for (size_t at = 0; at < n;) {
        Token k = NextToken(x, at);
        // In one tree only a child of the document element is an entry the simulator reads.
        if ((k.kind == Lex::StartTag || k.kind == Lex::EmptyTag) && IsEntryTag(k, t) && (!oneTree || depth == 1)) {
            DllXmlSection entry = ReadEntry(x, k, oneTree);
            visit(context, entry);
            at = entry.end;
            continue;
        }
        at = k.end;
        if (k.kind == Lex::Comment) {
            // A comment among the entries is kept when it holds entries of others: the pilot
            // switched them off that way, and they stay off. A mention in a comment lists nothing.
            if (oneTree && depth > 1)
                continue;
            DllXmlSection comment{k.start, k.end, false, false, false, false, true, false, false, 0, 0};
            CommentCount count{0, 0, {}};
            ForEachCommentEntry(t, k.start + sizeof CommentStart - 1, CommentTextEnd(comment), CountCommentEntry,
                                &count);
            comment.module = count.module > 0 && count.other == 0;
            // Only when the others read the same without it; else the comment stays whole, the
            // module's entry in it switched off as it was.
            comment.cutsModule = count.module > 0 && count.other > 0 && CutReadsTheSame(t, comment, count.other);
            if (comment.module || comment.cutsModule) {
                comment.loader = count.first.loader;
                comment.pathAt = count.first.pathAt;
                comment.pathEnd = count.first.pathEnd;
            }
            if (count.module > 0 || count.other > 0)
                visit(context, comment);
            continue;
        }
        // A Path outside every entry names the module where the rules see no entry of it.
        WatchPath(loose, t, k, depth, false, 0);
        if (!loose.open && loose.paths > 0) {
            looseMention |= loose.moduleEnd != 0;
            loose = MakePathWatch();
        }
        if (k.kind == Lex::StartTag)
            depth++;
        else if (k.kind == Lex::EndTag)
            depth -= depth > 0;
    }
    if (loose.open) {
        ClosePath(loose, n);
        looseMention |= loose.moduleEnd != 0;
    }
    return looseMention;
}

namespace {
struct FirstModulePiece {
    bool found;
    DllXmlSection piece;
};
}  // namespace

static void FindFirstModulePiece(void* context, const DllXmlSection& section)
{
    FirstModulePiece& first = *(FirstModulePiece*)context;
    if (!first.found && (section.module || section.cutsModule)) {
        first.found = true;
        first.piece = section;
    }
}

DllXmlModuleFound FindModuleEntry(const char* t, size_t n, char* shown, size_t shownSize)
{
    FirstModulePiece first{false, {}};
    ForEachDllXmlSection(t, n, FindFirstModulePiece, &first);
    PathText path = MakePathText(shown, shownSize);
    if (first.found) {
        // Its Path's content read again, on its own.
        Lexer x = MakeLexer(t, first.piece.pathEnd);
        for (size_t at = first.piece.pathAt; at < first.piece.pathEnd;) {
            Token k = NextToken(x, at);
            TakePathToken(path, t, k);
            at = k.end;
        }
        if (shownSize > 4 && path.shownUsed + 1 >= shownSize && path.length > path.shownUsed)
            memcpy(shown + shownSize - 4, "...", 4);
    }
    return DllXmlModuleFound{first.found, first.found && first.piece.loader};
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
    size_t pieces;  // pieces seen so far
    size_t held;    // the piece held back, or NoPiece
    DllXmlSection heldPiece;
};

const size_t NoPiece = (size_t)-1;

// The candidates for the FS Copilot piece held behind the module's entry, and what rules one out.
struct HoldChoice {
    size_t pieces;
    bool afterModule;      // the last piece was an entry of the module
    size_t first, behind;  // the first FS Copilot piece, the first right behind an entry of the module
    size_t lastKept;       // the last piece that is not the module's
    bool lastKeptIsCopilot;
    size_t lastOpening;    // the last piece (not the module's) that leaves a comment, CDATA or instruction open
};
}  // namespace

static void ChooseHeld(void* context, const DllXmlSection& section)
{
    HoldChoice& choice = *(HoldChoice*)context;
    size_t index = choice.pieces++;
    if (section.copilot) {
        if (choice.first == NoPiece)
            choice.first = index;
        if (choice.afterModule && choice.behind == NoPiece)
            choice.behind = index;
    }
    if (!section.module) {
        choice.lastKept = index;
        choice.lastKeptIsCopilot = section.copilot;
        if (section.openingLeft)
            choice.lastOpening = index;
    }
    choice.afterModule = section.module && !section.comment;
}

// The piece held, or NoPiece. The one right behind an entry of the module, if any, so that a
// second install writes the same file; else (installing) one that stands last, where the
// uninstall leaves the held one, else the first: an install after an uninstall writes the same
// file as one without it. Moved behind an entry that leaves a comment open, the FS Copilot entry's
// own "-->" could close that comment over the module's entry: none that such an entry follows.
static size_t HeldPiece(const char* old, size_t n, DllXmlHold hold)
{
    if (hold == DllXmlHold::None)
        return NoPiece;
    HoldChoice choice{0, false, NoPiece, NoPiece, NoPiece, false, NoPiece};
    ForEachDllXmlSection(old, n, ChooseHeld, &choice);
    auto movable = [&choice](size_t piece) {
        return piece != NoPiece && (choice.lastOpening == NoPiece || choice.lastOpening < piece);
    };
    if (movable(choice.behind))
        return choice.behind;
    if (hold == DllXmlHold::Behind)
        return NoPiece;
    size_t piece = choice.lastKeptIsCopilot ? choice.lastKept : choice.first;
    return movable(piece) ? piece : NoPiece;
}

static void RebuildSection(void* context, const DllXmlSection& section)
{
    RebuildState& state = *(RebuildState*)context;
    size_t index = state.pieces++;
    if (section.module) {
        // the module's own entry (plain or loader), switched on or off: a fresh one is written below
    } else if (index == state.held) {
        state.heldPiece = section;
    } else {
        PutPiece(*state.out, state.old, section);
    }
}

bool DllXmlRebuild(const char* old, size_t n, bool loaderVariant, RebuiltText* rebuilt)
{
    if (loaderVariant)
        return DllXmlAssemble(old, n, DllXmlLoaderEntry, DllXmlLoaderEntryLength, DllXmlHold::Any, rebuilt);
    return DllXmlAssemble(old, n, DllXmlPlainEntry, DllXmlPlainEntryLength, DllXmlHold::Any, rebuilt);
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

bool DllXmlAssemble(const char* old, size_t n, const char* entry, size_t entryLength, DllXmlHold hold,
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

    size_t held = HeldPiece(old, n, hold);
    RebuildState state{old, &out, 0, held, {}};
    PutHeader(out, old, n);
    ForEachDllXmlSection(old, n, RebuildSection, &state);
    Put(out, entry, entryLength);
    if (held != NoPiece)
        PutPiece(out, old, state.heldPiece);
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
