// The version of a module already installed, read from its version resource.
#include "placement/placement.h"

#include <stdlib.h>
#include <string.h>

#include "placement/version_code.h"
#include "shell/install_log.h"
#include "shell/log_files.h"
#include "shell/system_libraries.h"
#include "shell/text.h"

static unsigned NotFound()
{
    AppendLog("... No previous valid version found.\r\n");
    RefreshLogView();
    return 0;
}

// The version of the module in the resource block read.
static unsigned VersionCodeOf(const void* versionInfo);

unsigned ReadModuleVersionCode(const char* path)
{
    AppendLog("Checking if there's already a version of QORVEL4 installed in:\r\n       %s\r\n", path);
    RefreshLogView();
    // As large as the system says the resource is: a fixed buffer would cut a long one (a module
    // with a long Comments text, say) before the strings the version is read from.
    DWORD size = ReadFileVersionInfoSize(path);
    if (size == 0)
        return NotFound();
    void* versionInfo = calloc(size, 1);
    if (versionInfo == nullptr)
        return NotFound();
    unsigned code = ReadFileVersionInfo(path, size, versionInfo) ? VersionCodeOf(versionInfo) : NotFound();
    free(versionInfo);
    return code;
}

static unsigned VersionCodeOf(const void* versionInfo)
{
    void* value = nullptr;
    UINT length = 0;
    if (!QueryVersionValue(versionInfo, "\\VarFileInfo\\Translation", &value, &length) || length < 4)
        return NotFound();
    const WORD* pairs = (const WORD*)value;
    char query[256];
    const char* version = nullptr;
    for (UINT pair = 0; pair < length / 4 && version == nullptr; pair++) {
        WORD language = pairs[2 * pair], codePage = pairs[2 * pair + 1];
        void* name = nullptr;
        UINT nameLength = 0;
        ComposeText(query, sizeof query, "\\StringFileInfo\\%04x%04x\\OriginalFilename", language, codePage);
        if (!QueryVersionValue(versionInfo, query, &name, &nameLength) || nameLength == 0 ||
            !NamesThisProduct((const char*)name))
            continue;
        void* product = nullptr;
        UINT productLength = 0;
        ComposeText(query, sizeof query, "\\StringFileInfo\\%04x%04x\\ProductVersion", language, codePage);
        if (!QueryVersionValue(versionInfo, query, &product, &productLength))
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
