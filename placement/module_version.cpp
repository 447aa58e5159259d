// The version of a module already installed, read from the version resource in its bytes.
#include "placement/placement.h"

#include "os/door.h"
#include "os/file_ops.h"
#include "os/text.h"
#include "placement/version_code.h"
#include "shell/install_log.h"
#include "shell/log_files.h"

static unsigned NotFound()
{
    AppendLog("... No previous valid version found.\r\n");
    RefreshLogView();
    return 0;
}

// The version of the module in the resource block read: the first listed translation whose
// OriginalFilename names this product gives its ProductVersion.
static unsigned VersionCodeOf(const VersionBlock& block)
{
    unsigned short language = 0, codePage = 0;
    if (!ReadVersionTranslation(block, 0, &language, &codePage))
        return NotFound();
    // A value longer than these is cut by the system's own reading only at the buffer's end, and
    // only the first six characters of a version count.
    char name[256], version[256];
    for (size_t pair = 0; ReadVersionTranslation(block, pair, &language, &codePage); pair++) {
        if (!ReadVersionString(block, language, codePage, "OriginalFilename", name, sizeof name) || name[0] == '\0' ||
            !NamesThisProduct(name))
            continue;
        if (!ReadVersionString(block, language, codePage, "ProductVersion", version, sizeof version))
            return NotFound();
        char shown[ModuleVersionShownSize];
        unsigned code = ModuleVersionCodeOf(version, shown);
        AppendLog("... Version %s found.\r\n", shown);
        RefreshLogView();
        return code;
    }
    return NotFound();
}

static void CheckingLine(const char* path)
{
    AppendLog("Checking if there's already a version of QORVEL4 installed in:\r\n       %s\r\n", path);
    RefreshLogView();
}

unsigned ReadModuleVersionCodeOf(HANDLE file, const char* path)
{
    CheckingLine(path);
    const void* view = nullptr;
    VersionBlock block;
    unsigned code = MapVersionBlock(file, &view, &block) ? VersionCodeOf(block) : NotFound();
    UnmapFileBytes(view);
    return code;
}

unsigned ReadModuleVersionCode(const PinnedRoot& root, const char* path)
{
    DoorResult opened = OpenFileToReadBelow(root, path, ReadWay{.deletable = false});
    if (opened.error != ERROR_SUCCESS) {
        CheckingLine(path);
        return NotFound();
    }
    HANDLE file = opened.handle;
    unsigned code = ReadModuleVersionCodeOf(file, path);
    CloseHandle(file);
    return code;
}
