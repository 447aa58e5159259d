// The DLL.XML step for one user folder: create the file, or rewrite it to list the module once.
#include <windows.h>
#include <stdlib.h>
#include <string.h>

#include "activation/activation.h"
#include "activation/dll_xml_text.h"
#include "activation/user_file.h"
#include "os/door.h"
#include "os/file_ops.h"
#include "os/text.h"
#include "shell/door_lines.h"
#include "shell/install_log.h"
#include "shell/log_files.h"

// The file could be neither opened nor made: the line says why, as every failure line does (a
// simulator that holds it open, a folder gone, a disk out of names all call for another remedy).
static void LogNotOpened(DWORD error)
{
    char reason[WindowsTextSize];
    WindowsErrorText(error, reason);
    AppendLog("... Couldn't open or create the DLL.XML file! error %lu %s\r\n", (unsigned long)error, reason);
    RefreshLogView();
}

// The whole new file, made in memory: a crash or a full disk leaves no DLL.XML at all rather than a
// part of one, which would stop the simulator from loading any add-on.
// An empty file (old, open for editing) is handled as one that is not there (old null).
static unsigned CreateNewFile(const PinnedRoot& root, const char* path, UserFile* old, bool loaderVariant)
{
    AppendLog("... No previous DLL.XML found, creating new one%s.\r\n",
              loaderVariant ? " (with QORVEL4_Loader entry)" : " (for QORVEL4 only)");
    RefreshLogView();
    const char* entry = loaderVariant ? DllXmlLoaderEntry : DllXmlPlainEntry;
    size_t entryLength = loaderVariant ? DllXmlLoaderEntryLength : DllXmlPlainEntryLength;
    char text[DllXmlHeaderLength + DllXmlLoaderEntryLength + DllXmlDocumentEndLength];
    memcpy(text, DllXmlHeader, DllXmlHeaderLength);
    memcpy(text + DllXmlHeaderLength, entry, entryLength);
    memcpy(text + DllXmlHeaderLength + entryLength, DllXmlDocumentEnd, DllXmlDocumentEndLength);
    DWORD length = (DWORD)(DllXmlHeaderLength + entryLength + DllXmlDocumentEndLength);
    DWORD attributes = old != nullptr ? old->oldAttributes & ~(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN) : 0;
    DoorResult written = ReplaceUserFileBelow(root, path, old, text, length, attributes);
    LogDoorResult(written, path, "DLL.XML");
    if (written.error == ERROR_SUCCESS)
        return DllXmlCreated;
    if (!WasRefused(written)) {
        if (written.step == NewFileStep::Create)
            LogNotOpened(written.error);
        else
            LogLine("... The unfinished DLL.XML was removed again.\r\n");
    }
    return 0;
}

void LogDllXmlForm(const char* text, size_t length)
{
    char line[DllXmlDamageLineSize];
    if (DllXmlDamageLine(text, length, line, sizeof line))
        LogLine(line);
}

static unsigned RewriteFile(const PinnedRoot& root, UserFile& user, const char* path, DWORD size, bool loaderVariant)
{
    // Sized as the editor has always sized it, twice the file and 466 bytes; worked out in 64 bits so
    // that a file near 4 GiB asks for more memory than there is instead of wrapping round.
    char* old = ZeroedBuffer(2ull * size + 466);
    LogLine("... There is a previous DLL.XML, checking for QORVEL4 section.\r\n");
    if (old == nullptr)
        return 0;
    DWORD got = 0;
    if (!ReadFile(user.handle, old, size, &got, nullptr) || got < size) {
        LogLine("... Failed to read DLL.XML correctly!\r\n");
        free(old);
        return 0;
    }
    if (HoldsNulByte(old, size)) {
        LogLine("... DLL.XML holds NUL bytes, so it is not plain text (UTF-16, perhaps): left unchanged.\r\n");
        free(old);
        return 0;
    }

    LogDllXmlForm(old, size);
    char entryPath[DllXmlPathShownSize];
    DllXmlModuleFound found = FindModuleEntry(old, size, entryPath, sizeof entryPath);
    if (!found.found) {
        LogLine("No previous QORVEL4 entry found, so adding it now ...\r\n");
    } else {
        AppendLog("... QORVEL4%s section already exists but will be replaced (Path \"%s\").\r\n     %s\r\n",
                  found.loader ? "_Loader" : "", entryPath,
                  loaderVariant ? "(with QORVEL4_Loader entry)" : "(for QORVEL4, without Loader)");
        RefreshLogView();
    }

    unsigned outcome = 0;
    RebuiltText rebuilt;
    bool made = DllXmlRebuild(old, size, loaderVariant, &rebuilt);
    free(old);
    if (!made) {
        LogLine("... QORVEL4 section of DLL.XML failed to write!\r\n");
        return 0;
    }
    // The new text goes to a new file that takes the name once whole: the old file stays as it is
    // until then, so a failure or a crash at any step leaves it byte for byte. Its marks stay
    // cleared, as the editor has always left them.
    DoorResult written = ReplaceUserFileBelow(root, path, &user, rebuilt.text, (DWORD)rebuilt.length,
                                              user.oldAttributes & ~(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    LogDoorResult(written, path, "DLL.XML");
    if (written.error == ERROR_SUCCESS) {
        outcome = DllXmlRewritten;
        LogLine("... QORVEL4 section of DLL.XML written okay\r\n");
    } else {
        LogLine("... QORVEL4 section of DLL.XML failed to write!\r\n");
    }
    ReleaseRebuiltText(&rebuilt);
    return outcome;
}

static unsigned EditPinnedDllXml(const PinnedRoot& root, const char* appData, const char* vendor,
                                 const char* profileFolder, bool loaderVariant)
{
    char path[MAX_PATH];
    if (!ComposeText(path, sizeof path, "%s\\%s\\%s\\DLL.XML", appData, vendor, profileFolder)) {
        LogNotOpened(ERROR_FILENAME_EXCED_RANGE);
        return 0;
    }
    // The installer edits other users' files with an administrator's rights: the door opens it only
    // when neither it nor a part above it is a link, and it has no second name through which the
    // edit (or the clearing of its marks) would change a file anywhere on the disk.
    UserFile user;
    DoorResult opened = OpenUserFileBelow(root, path, UserFileWay::Edit, &user);
    LogDoorResult(opened, path, "DLL.XML");
    if (WasRefused(opened))
        return 0;
    // Its folder is there and the file is not: a new one.
    if (opened.outcome == DoorOutcome::Missing && user.error == ERROR_FILE_NOT_FOUND)
        return CreateNewFile(root, path, nullptr, loaderVariant);
    if (opened.outcome != DoorOutcome::Done) {
        LogNotOpened(user.error);
        return 0;
    }
    DWORD high = 0;
    SetLastError(NO_ERROR);
    DWORD size = GetFileSize(user.handle, &high);
    if ((size == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) || high != 0) {
        CloseUserFile(&user, false);
        return 0;
    }
    unsigned outcome = size == 0 ? CreateNewFile(root, path, &user, loaderVariant)
                                 : RewriteFile(root, user, path, size, loaderVariant);
    CloseUserFile(&user, false);
    return outcome;
}

unsigned EditDllXml(const char* appData, const char* vendor, const char* profileFolder, bool loaderVariant)
{
    // The scan pinned the user's folder before it read the CFG file; an editor started on its own
    // pins it for the time of its edit.
    ScopedPin pin(appData);
    return EditPinnedDllXml(pin.root, appData, vendor, profileFolder, loaderVariant);
}
