// The DLL.XML rules read the plain way, for the tests and the fuzzer: every search from its own
// position with std::string, nothing remembered, so that the one-pass rebuild can be held to it.
#pragma once
#include <algorithm>
#include <string>
#include <vector>

namespace reading {

const size_t none = std::string::npos;

struct Piece {
    std::string text;  // from its opening tag or "<!--" to its end, as it stands
    bool unclosed, module, copilot, comment;
};

inline bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

inline size_t OpenTag(const std::string& t, size_t from)
{
    for (size_t at = t.find("<Launch.Addon", from); at != none; at = t.find("<Launch.Addon", at + 1))
        if (at + 13 < t.size() && (t[at + 13] == '>' || Blank(t[at + 13])))
            return at;
    return none;
}

// The first closing tag from `from`; *end just past its ">".
inline size_t CloseTag(const std::string& t, size_t from, size_t* end)
{
    for (size_t at = t.find("</Launch.Addon", from); at != none; at = t.find("</Launch.Addon", at + 1)) {
        size_t after = t.find_first_not_of(" \t\r\n", at + 14);
        if (after != none && t[after] == '>') {
            *end = after + 1;
            return at;
        }
    }
    return none;
}

inline bool Mentions(const std::string& t, size_t from, size_t end)
{
    return std::min(t.find("Modules\\QORVEL4", from), t.find("modules\\QORVEL4", from)) < end;
}

inline size_t DocumentEnd(const std::string& t, size_t from)
{
    return std::min(t.find("</SimBase.Document>", from), t.size());
}

// The pieces the rebuild carries or drops; *loose when the module is named outside all of them
// (comments that hold no section included).
inline std::vector<Piece> Pieces(const std::string& t, bool* loose = nullptr)
{
    std::vector<Piece> pieces;
    bool outside = false;
    size_t at = 0;
    for (;;) {
        size_t start = OpenTag(t, at), comment = t.find("<!--", at);
        size_t piece = std::min(std::min(start, comment), t.size());
        outside |= Mentions(t, at, piece);
        if (piece == t.size())
            break;
        if (comment < start) {
            size_t close = t.find("-->", comment + 4);
            size_t end = close != none ? close + 3 : DocumentEnd(t, comment);
            if (start < end)
                pieces.push_back({t.substr(comment, end - comment), close == none, Mentions(t, comment, end), false, true});
            at = end;
            continue;
        }
        size_t closeEnd = 0;
        size_t close = CloseTag(t, start, &closeEnd);
        size_t next = OpenTag(t, start + 14);
        size_t end;
        bool unclosed = true;
        if (close != none && (next == none || next > close)) {
            end = closeEnd;
            unclosed = false;
        } else if (next != none) {
            end = next;
        } else {
            end = DocumentEnd(t, start);
        }
        bool module = Mentions(t, start, end);
        pieces.push_back({t.substr(start, end - start), unclosed, module,
                          !module && t.find("FSCopilot.dll", start) < end, false});
        at = end;
    }
    if (loose)
        *loose = outside;
    return pieces;
}

inline std::string Written(const Piece& p)
{
    return "  " + p.text + (p.unclosed ? (p.comment ? "-->" : "</Launch.Addon>") : "") + "\r\n";
}

// The header the rebuild writes: the fixed one, or under the encoding the old text declares.
inline std::string Header(const std::string& t, const std::string& fixed)
{
    size_t bom = t.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    if (t.compare(bom, 5, "<?xml") != 0 || t.size() <= bom + 5 || !Blank(t[bom + 5]))
        return fixed;
    size_t close = t.find("?>", bom);
    if (close == none || close + 2 > bom + 256)
        return fixed;
    size_t enc = t.find("encoding", bom);
    if (enc == none || enc + 8 > close || !Blank(t[enc - 1]))
        return fixed;
    size_t at = t.find_first_not_of(" \t\r\n", enc + 8);
    if (at >= close || t[at] != '=')
        return fixed;
    at = t.find_first_not_of(" \t\r\n", at + 1);
    if (at >= close || (t[at] != '"' && t[at] != '\''))
        return fixed;
    size_t end = t.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._-", at + 1);
    std::string name = t.substr(at + 1, end == none ? none : end - at - 1);
    if (end >= close || t[end] != t[at] || name.empty() || name.size() > 40 || !isalpha((unsigned char)name[0]))
        return fixed;
    std::string upper = name;
    for (char& c : upper)
        c = (char)toupper((unsigned char)c);
    if (upper == "WINDOWS-1252")
        return fixed;
    return t.substr(0, bom) + "<?xml version=\"1.0\" encoding=\"" + name + "\"?>\r\n" + fixed.substr(47);
}

// The rebuild's text: the header, every piece but the module's in order with the first FS Copilot
// section held behind the entry, the document end; *copilots counts the FS Copilot sections.
inline std::string Rebuilt(const std::string& t, const std::string& fixedHeader, const std::string& entry,
                           const std::string& documentEnd, size_t* copilots = nullptr)
{
    std::string out = Header(t, fixedHeader), held;
    size_t seen = 0;
    for (const Piece& p : Pieces(t)) {
        seen += p.copilot;
        if (p.module)
            continue;
        if (p.copilot && held.empty())
            held = Written(p);
        else
            out += Written(p);
    }
    if (copilots)
        *copilots = seen;
    return out + entry + held + documentEnd;
}

}  // namespace reading
