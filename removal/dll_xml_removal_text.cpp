// The DLL.XML text rule of the uninstall run (no Windows header: also built natively).
#include "removal/dll_xml_removal_text.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

namespace {
struct RemovalState {
    const char* old;
    char* text;  // null while only counting
    size_t used;
    DllXmlRemoval counts;
};
}  // namespace

static void Put(RemovalState& state, const char* piece, size_t length)
{
    memcpy(state.text + state.used, piece, length);
    state.used += length;
}

static void CountSection(void* context, const DllXmlSection& section)
{
    RemovalState& state = *(RemovalState*)context;
    if (section.module)
        state.counts.dropped++;
    else
        state.counts.kept++;
}

static void KeepSection(void* context, const DllXmlSection& section)
{
    static const char CloseTag[] = "</Launch.Addon>";
    RemovalState& state = *(RemovalState*)context;
    if (section.module)
        return;
    // The form the editor gives every kept section, so that an uninstall after an install gives
    // back the file as the install found it when the editor had written that one too.
    Put(state, "  ", 2);
    Put(state, state.old + section.start, section.end - section.start);
    if (section.unclosed)
        Put(state, CloseTag, sizeof CloseTag - 1);
    Put(state, "\r\n", 2);
}

bool DllXmlRemoveModule(const char* old, size_t n, RebuiltText* rebuilt, DllXmlRemoval* removal)
{
    rebuilt->text = nullptr;
    rebuilt->length = 0;
    RemovalState state{old, nullptr, 0, {0, 0}};
    ForEachDllXmlSection(old, n, CountSection, &state);
    *removal = state.counts;
    if (state.counts.dropped == 0 || state.counts.kept == 0)
        return true;

    // Each kept section of at least 14 bytes gains at most 19 (two spaces, a closing tag, CR LF):
    // four times the old text and the fixed pieces always hold the result.
    uint64_t capacity = 4 * (uint64_t)n + DllXmlHeaderLength + DllXmlDocumentEndLength + 1;
    if (capacity > SIZE_MAX)
        return false;
    state.text = (char*)calloc((size_t)capacity, 1);
    if (state.text == nullptr)
        return false;
    Put(state, DllXmlHeader, DllXmlHeaderLength);
    ForEachDllXmlSection(old, n, KeepSection, &state);
    Put(state, DllXmlDocumentEnd, DllXmlDocumentEndLength);
    rebuilt->text = state.text;
    rebuilt->length = state.used;
    return true;
}
