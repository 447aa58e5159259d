// A DLL.XML read by a real XML parser (expat), for the tests and the fuzzer: which Launch.Addon
// elements the simulator would read, their bytes and whether their Paths name the module, so that
// the rules can be held to XML itself.
#pragma once
#include <expat.h>

#include <algorithm>
#include <string>
#include <vector>

namespace reading {

struct XmlReading {
    bool parsed = false;             // a well-formed document, without a DOCTYPE
    std::string root;                // the document element's name
    std::vector<std::string> live;   // each Launch.Addon child of the document element, as it stands
    std::vector<bool> module;        // for each: it has a Path child, and every one names the module
};

// Whether a Path's text as XML gives it names the module: blanks around it trimmed, ASCII case and
// the slash's direction set aside, its last two parts those of the module's file or its loader's.
inline bool PathNamesModule(std::string path)
{
    const char* blanks = " \t\r\n";
    size_t first = path.find_first_not_of(blanks);
    path = first == std::string::npos ? "" : path.substr(first, path.find_last_not_of(blanks) + 1 - first);
    for (char& c : path) {
        c = c == '/' ? '\\' : c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c;
    }
    for (std::string file : {"modules\\qorvel4.dll", "modules\\qorvel4_loader.dll"}) {
        if (path == file || (path.size() > file.size() && path.compare(path.size() - file.size() - 1, std::string::npos,
                                                                      "\\" + file) == 0))
            return true;
    }
    return false;
}

namespace detail {
struct State {
    XML_Parser parser;
    const std::string* text;
    XmlReading* out;
    int depth = 0;
    size_t entryStart = 0;
    bool doctype = false;
    std::vector<std::string> paths;  // the texts of the entry's Path children so far
    bool inPath = false;
};

inline void Start(void* data, const XML_Char* name, const XML_Char**)
{
    State& s = *(State*)data;
    if (++s.depth == 1)
        s.out->root = name;
    if (s.depth == 2 && std::string(name) == "Launch.Addon") {
        s.entryStart = (size_t)XML_GetCurrentByteIndex(s.parser);
        s.paths.clear();
    }
    if (s.depth == 3 && std::string(name) == "Path") {
        s.inPath = true;
        s.paths.push_back("");
    }
}

// Character data, references decoded and CDATA included, of a Path and the elements inside it.
inline void Text(void* data, const XML_Char* text, int length)
{
    State& s = *(State*)data;
    if (s.inPath)
        s.paths.back().append(text, (size_t)length);
}

inline void End(void* data, const XML_Char* name)
{
    State& s = *(State*)data;
    if (s.depth == 3 && std::string(name) == "Path")
        s.inPath = false;
    if (s.depth-- == 2 && std::string(name) == "Launch.Addon") {
        // An empty element's end event stands on its start tag, whose bytes it reports.
        size_t at = (size_t)XML_GetCurrentByteIndex(s.parser);
        size_t end = at + (size_t)XML_GetCurrentByteCount(s.parser);
        if (at == s.entryStart && end == at)
            end = s.text->find('>', at) + 1;
        s.out->live.push_back(s.text->substr(s.entryStart, end - s.entryStart));
        s.out->module.push_back(!s.paths.empty() && std::all_of(s.paths.begin(), s.paths.end(), PathNamesModule));
    }
}

inline void Doctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int)
{
    // Entities declared there could make elements out of text elsewhere: no DLL.XML has one.
    ((State*)data)->doctype = true;
}

// Any single-byte encoding a file declares (Windows-1252, say) is read byte for byte: the
// structure does not depend on which characters the bytes above 127 are.
inline int AnyEncoding(void*, const XML_Char*, XML_Encoding* info)
{
    for (int i = 0; i < 256; i++)
        info->map[i] = i;
    info->data = nullptr;
    info->convert = nullptr;
    info->release = nullptr;
    return XML_STATUS_OK;
}
}  // namespace detail

inline XmlReading ReadXml(const std::string& text)
{
    XmlReading out;
    XML_Parser parser = XML_ParserCreate(nullptr);
    detail::State state{parser, &text, &out};
    XML_SetUserData(parser, &state);
    XML_SetElementHandler(parser, detail::Start, detail::End);
    XML_SetCharacterDataHandler(parser, detail::Text);
    XML_SetStartDoctypeDeclHandler(parser, detail::Doctype);
    XML_SetUnknownEncodingHandler(parser, detail::AnyEncoding, nullptr);
    bool ok = XML_Parse(parser, text.data(), (int)text.size(), 1) == XML_STATUS_OK;
    XML_ParserFree(parser);
    out.parsed = ok && !state.doctype;
    if (!out.parsed) {
        out.live.clear();
        out.module.clear();
    }
    return out;
}

}  // namespace reading
