// The DLL.XML step for one user folder: create the file, or rewrite it to list the module once.
#include <windows.h>
#include <stdlib.h>
#include <string.h>

#include "activation/activation.h"
#include "activation/dll_xml_text.h"
#include "activation/user_file.h"
#include "shell/file_ops.h"
#include "shell/install_log.h"
#include "shell/door.h"
#include "shell/log_files.h"
#include "shell/text.h"

// After the header or the entry of a new file fell short: the file held nothing of the user's, and
// a half-written one would stop the simulator from starting, so it goes again.
static void RemoveUnfinishedFile(HANDLE file)
{
    DWORD error = DeleteOpenFile(file);
    if (error == ERROR_SUCCESS) {
        LogLine("... The unfinished DLL.XML was removed again.\r\n");
        return;
    }
    LogErrorLine("The unfinished DLL.XML could not be removed", error);
}

static unsigned CreateNewFile(HANDLE file, bool loaderVariant)
{
    AppendLog("... No previous DLL.XML found, creating new one%s.\r\n",
              loaderVariant ? " (with QORVEL4_Loader entry)" : " (for QORVEL4 only)");
    RefreshLogView();
    const char* entry = loaderVariant ? DllXmlLoaderEntry : DllXmlPlainEntry;
    DWORD entryLength = (DWORD)(loaderVariant ? DllXmlLoaderEntryLength : DllXmlPlainEntryLength);
    if (!WriteWhole(file, DllXmlHeader, (DWORD)DllXmlHeaderLength) || !WriteWhole(file, entry, entryLength)) {
        RemoveUnfinishedFile(file);
        return 0;
    }
    // The module is listed now; a document end that falls short does not undo that.
    WriteWhole(file, DllXmlDocumentEnd, (DWORD)DllXmlDocumentEndLength);
    CloseHandle(file);
    return DllXmlCreated;
}

static unsigned RewriteFile(HANDLE file, DWORD size, bool loaderVariant)
{
    // Sized as the editor has always sized it, twice the file and 466 bytes; worked out in 64 bits so
    // that a file near 4 GiB asks for more memory than there is instead of wrapping round.
    char* old = ZeroedBuffer(2ull * size + 466);
    LogLine("... There is a previous DLL.XML, checking for QORVEL4 section.\r\n");
    if (old == nullptr)
        return 0;
    DWORD got = 0;
    if (!ReadFile(file, old, size, &got, nullptr) || got < size) {
        LogLine("... Failed to read DLL.XML correctly!\r\n");
        free(old);
        return 0;
    }
    if (HoldsNulByte(old, size)) {
        LogLine("... DLL.XML holds NUL bytes, so it is not plain text (UTF-16, perhaps): left unchanged.\r\n");
        free(old);
        return 0;
    }

    size_t mention = FindModuleMention(old, size);
    if (mention == NoMention) {
        LogLine("No previous QORVEL4 entry found, so adding it now ...\r\n");
    } else {
        AppendLog("... QORVEL4%s section already exists but will be replaced.\r\n     %s\r\n",
                  MentionIsLoader(old, size, mention) ? "_Loader" : "",
                  loaderVariant ? "(with QORVEL4_Loader entry)" : "(for QORVEL4, without Loader)");
        RefreshLogView();
    }

    unsigned outcome = 0;
    RebuiltText rebuilt;  // the old text stays until the new one is in place: it may have to go back
    if (!DllXmlRebuild(old, size, loaderVariant, &rebuilt)) {
        LogLine("... QORVEL4 section of DLL.XML failed to write!\r\n");
        free(old);
        return 0;
    }
    DWORD length = (DWORD)rebuilt.length;
    if (ReplaceFileText(file, rebuilt.text, length)) {
        outcome = DllXmlRewritten;
        LogLine("... QORVEL4 section of DLL.XML written okay\r\n");
    } else {
        LogLine("... QORVEL4 section of DLL.XML failed to write!\r\n");
        // A part of the new text over the old would break the user's simulator: the old goes back.
        PutOriginalBack(file, old, size, "DLL.XML");
    }
    ReleaseRebuiltText(&rebuilt);
    free(old);
    return outcome;
}

// The file could be neither opened nor made: the line says why, as every failure line does (a
// simulator that holds it open, a folder gone, a disk out of names all call for another remedy).
static void LogNotOpened(DWORD error)
{
    char reason[WindowsTextSize];
    WindowsErrorText(error, reason);
    AppendLog("... Couldn't open or create the DLL.XML file! error %lu %s\r\n", (unsigned long)error, reason);
    RefreshLogView();
}

static unsigned EditPinnedDllXml(const char* appData, const char* vendor, const char* profileFolder, bool loaderVariant)
{
    char path[MAX_PATH];
    if (!ComposeText(path, sizeof path, "%s\\%s\\%s\\DLL.XML", appData, vendor, profileFolder)) {
        LogNotOpened(ERROR_FILENAME_EXCED_RANGE);
        return 0;
    }
    // The installer edits other users' files with an administrator's rights: the door opens it only
    // when neither it nor a part above it is a link, and it has no second name through which the
    // edit (or the clearing of its marks) would change a file anywhere on the disk. DELETE: a new
    // file that could not be written in full goes again through this same handle.
    UserFile user;
    UserFileOpen opened = OpenUserFileBelow(path, strlen(appData), UserFileWay::EditOrCreate, "DLL.XML", &user);
    if (opened == UserFileOpen::Linked || opened == UserFileOpen::Refused)
        return 0;
    if (opened != UserFileOpen::Opened && opened != UserFileOpen::Created) {
        LogNotOpened(user.error);
        return 0;
    }
    HANDLE file = user.handle;
    DWORD high = 0;
    SetLastError(NO_ERROR);
    DWORD size = GetFileSize(file, &high);
    if ((size == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) || high != 0) {
        CloseHandle(file);
        return 0;
    }
    if (size == 0)
        return CreateNewFile(file, loaderVariant);
    unsigned outcome = RewriteFile(file, size, loaderVariant);
    CloseHandle(file);
    return outcome;
}

unsigned EditDllXml(const char* appData, const char* vendor, const char* profileFolder, bool loaderVariant)
{
    // The scan pinned the user's folder before it read the CFG file; an editor started on its own
    // pins it for the time of its edit.
    bool pinned = false;
    PinRoot(appData, &pinned);
    unsigned outcome = EditPinnedDllXml(appData, vendor, profileFolder, loaderVariant);
    if (pinned)
        UnpinRoot(appData);
    return outcome;
}
