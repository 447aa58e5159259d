// The SimConnect.XML text rules (no Windows header: also built natively).
#include "activation/simconnect_xml_text.h"

#include <string.h>

#include "os/text.h"

// Tests SimConnect.XML text for a local scope and builds a copy with one added; the test has to
// come first, since the builder would add a second block without noticing.
const char LocalScopeBlock[] =
    "\r\n"
    "<SimConnect.Comm>\r\n"
    "<Disabled>False</Disabled>\r\n"
    "<Protocol>Auto</Protocol>\r\n"
    "<Scope>local</Scope>\r\n"
    "</SimConnect.Comm>\r\n"
    "</SimBase.Document>\r\n";
static_assert(sizeof LocalScopeBlock - 1 == LocalScopeBlockLength, "block length");

static bool Occurs(const char* text, size_t length, const char* word, size_t* at)
{
    *at = FindText(text, length, 0, word, strlen(word));
    // A result of length or more means no match, so *at is a position only on true.
    return *at < length;
}

bool HasLocalScope(const char* text, size_t length)
{
    size_t at;
    return Occurs(text, length, "<Scope>local</Scope>", &at) || Occurs(text, length, "<Scope>Local</Scope>", &at);
}

size_t AddLocalScopeBlock(const char* text, size_t length, char* out, size_t outSize)
{
    size_t cut = length;
    size_t at;
    if (Occurs(text, length, "</SimBase.Document>", &at))
        cut = at;
    // The first test keeps the unsigned subtraction from wrapping; the second reserves the
    // terminator: with outSize 240, cut may reach 100 (100 + 139 + 1).
    if (outSize <= LocalScopeBlockLength || cut >= outSize - LocalScopeBlockLength)
        return 0;
    memmove(out, text, cut);
    memcpy(out + cut, LocalScopeBlock, LocalScopeBlockLength + 1);
    return cut + LocalScopeBlockLength;
}
