// The payload table and its row walk (no Windows header: also built natively).
#include "placement/payload_table.h"

#include <string.h>

#include "os/path_chars.h"

// Maps each embedded resource to the file name it is installed under, and sets the order of
// installation. A walk takes its start row from the interface generation, then steps until it
// meets id 0, so it visits at most one interface DLL.
const char ModuleResourceType[] = "QORVEL4DLL";
const char DocumentsFolderName[] = "QORVEL Documents";

// Positions matter: the interface DLLs stay in generation order before the documents, and the user
// guide stays at row 3.
const PayloadRow PayloadTable[PayloadRowCount + 1] = {
    {128, "SIMP3D", "SimConnectP3D.dll"},
    {131, "SIMP3D2", "SimConnectP3D2.dll"},
    {135, "SIMP3D3", "SimConnectP3D3.dll"},
    {114, "USRDOC", "QORVEL4 User Guide.pdf"},
    {116, "ADVDOC", "QORVEL4 for Advanced Users.pdf"},
    {118, "HSTDOC", "QORVEL4 History.pdf"},
    {111, "CONLIST", "List of FSX and P3D controls.pdf"},
    {121, "LUADOC1", "QORVEL Lua Library.pdf"},
    {122, "LUADOC2", "QORVEL Lua Plug-Ins.pdf"},
    {123, "LUADOC3", "Lua License.pdf"},
    {126, "LUADOC4", "Lua Plugins for VRInsight Devices.pdf"},
    {127, "LUADOC5", "LuaFileSystem.pdf"},
    {124, "LUAZIP1", "Example LUA plugins.zip"},
    {132, "WXRADAR", "ASN WX Radar facilities in QORVEL4.pdf"},
    {129, "PMDGOFFS", "Offset Mapping for PMDG 737NGX.pdf"},
    {134, "PMDGOFFS2", "Offset Mapping for PMDG 777X.pdf"},
    {130, "OFFSETS", "QORVEL4 Offsets Status.pdf"},
    {133, "PROFILES", "Profiles in Separate Files.pdf"},
    {0, nullptr, nullptr},
};

int PayloadStartRow(int interfaceGeneration)
{
    // Generation 2 gives row 1; 0 or 4 gives row 3.
    if (interfaceGeneration >= 1 && interfaceGeneration <= 3)
        return interfaceGeneration - 1;
    return FirstDocumentRow;
}

int NextPayloadRow(int row)
{
    // Rows 0 to 2 lead to 3; row 17 leads to 18, the end row, where the caller must stop.
    return row + 1 < FirstDocumentRow ? FirstDocumentRow : row + 1;
}

bool MakeDocTwinPath(char* path, size_t size)
{
    // Only the file name's own full stop counts: a dotted folder name must not turn into the twin.
    char* dot = strrchr(path + (LastPart(path) - path), '.');
    if (dot == nullptr)
        return false;
    size_t keep = (size_t)(dot - path);
    // The sizeof includes the terminator: "QORVEL4 History.pdf" keeps 15 characters and needs 20
    // bytes.
    if (keep + sizeof ".doc" > size)
        return false;
    memcpy(dot, ".doc", sizeof ".doc");
    return true;
}
