// Fuzzes the SimConnect.XML edit: one block in the documented place, or nothing, and then a fixed point.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "activation/dll_xml_text.h"
#include "activation/simconnect_xml_text.h"
#include "os/text.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// The edit as the editor makes it, into a buffer of exactly outSize bytes so that ASan sees any
// byte written past it; the bytes the edit does not own are checked to stay as they were.
std::string Edit(const std::string& text, size_t outSize, bool* refused)
{
    std::vector<char> out(outSize, '#');
    size_t length = AddLocalScopeBlock(text.data(), text.size(), out.data(), outSize);
    *refused = length == 0;
    if (*refused) {
        Check(std::string(out.begin(), out.end()) == std::string(outSize, '#'), "a refused edit writes nothing");
        return text;
    }
    Check(length < outSize && out[length] == '\0', "the new text is terminated inside the buffer");
    Check(std::string(out.begin() + (long)length + 1, out.end()) == std::string(outSize - length - 1, '#'),
          "nothing is written behind the terminator");
    return std::string(out.data(), length);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text((const char*)data, size);
    // The editor leaves a file with NUL bytes alone, and an empty one is never read.
    if (size == 0 || HoldsNulByte(text.data(), text.size()))
        return 0;
    bool local = text.find("<Scope>local</Scope>") != std::string::npos ||
                 text.find("<Scope>Local</Scope>") != std::string::npos;
    Check(HasLocalScope(text.data(), text.size()) == local, "the local scope is found exactly when it is there");
    if (local)
        return 0;  // the editor leaves the file as it is

    std::string expected = text.substr(0, text.find("</SimBase.Document>")) + LocalScopeBlock;
    bool refused;
    // The room the editor gives: behind the old text in a buffer of twice its size and 280 bytes.
    std::string edited = Edit(text, size + 279, &refused);
    Check(!refused && edited == expected, "the block replaces everything from the first document end");
    Check(Edit(text, expected.size() + 1, &refused) == expected && !refused, "an exact fit is enough");
    Edit(text, expected.size(), &refused);
    Check(refused, "one byte short is refused");
    Check(HasLocalScope(edited.data(), edited.size()), "the edited text has its local scope: a second run leaves it");
    return 0;
}
