// The version of a module already installed, read from its version resource.
#include "placement/placement.h"

#include <string.h>

#include "placement/version_code.h"
#include "shell/install_log.h"
#include "shell/log_files.h"
#include "shell/system_libraries.h"
#include "shell/text.h"

// Filled without asking for the size first: a larger version resource is cut to it by the system.
static char VersionInfo[16384];

static unsigned NotFound()
{
    AppendLog("... No previous valid version found.\r\n");
    RefreshLogView();
    return 0;
}

unsigned ReadModuleVersionCode(const char* path)
{
    AppendLog("Checking if there's already a version of QORVEL4 installed in:\r\n       %s\r\n", path);
    RefreshLogView();
    if (!ReadFileVersionInfo(path, sizeof VersionInfo, VersionInfo))
        return NotFound();
    void* value = nullptr;
    UINT length = 0;
    if (!QueryVersionValue(VersionInfo, "\\VarFileInfo\\Translation", &value, &length) || length < 4)
        return NotFound();
    const WORD* pairs = (const WORD*)value;
    char query[256];
    const char* version = nullptr;
    for (UINT pair = 0; pair < length / 4 && version == nullptr; pair++) {
        WORD language = pairs[2 * pair], codePage = pairs[2 * pair + 1];
        void* name = nullptr;
        UINT nameLength = 0;
        ComposeText(query, sizeof query, "\\StringFileInfo\\%04x%04x\\OriginalFilename", language, codePage);
        if (!QueryVersionValue(VersionInfo, query, &name, &nameLength) || nameLength == 0 ||
            !NamesThisProduct((const char*)name))
            continue;
        void* product = nullptr;
        UINT productLength = 0;
        ComposeText(query, sizeof query, "\\StringFileInfo\\%04x%04x\\ProductVersion", language, codePage);
        if (!QueryVersionValue(VersionInfo, query, &product, &productLength))
            return NotFound();
        version = (const char*)product;
    }
    if (version == nullptr)
        return NotFound();
    char shown[ModuleVersionShownSize];
    unsigned code = ModuleVersionCodeOf(version, shown);
    AppendLog("... Version %s found.\r\n", shown);
    RefreshLogView();
    return code;
}
