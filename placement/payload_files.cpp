// The documents step of a pass: the slot's interface DLL, the documents and the example archive.
#include <windows.h>
#include <string.h>

#include "os/door.h"
#include "os/file_ops.h"
#include "os/text.h"
#include "placement/payload_table.h"
#include "placement/placement.h"
#include "shell/door_lines.h"
#include "shell/install_log.h"
#include "shell/log_files.h"
#include "shell/notice.h"
#include "slots/catalogue.h"
#include "slots/run_state.h"

static const char DocumentsTail[] = "\\Modules\\QORVEL Documents";

static void FileNotInstalled(const char* target, DWORD error)
{
    char text[WindowsTextSize];
    WindowsErrorText(error, text);
    AppendLog("Failed to install \"%s\"\r\n   Error %d reported (\"%s\")\r\n", target, (int)error, text);
    RefreshLogView();
}

// An interface DLL that could not be replaced stays for every user's simulator to load: one that
// any user could have written there goes, with its line. True when such a file stays all the same
// (a program holds it, say), with the error that kept it.
static bool DropUntrustedCode(const char* path, DWORD* kept)
{
    DoorResult looked = LookBelow(WorkRoot, path);
    if (looked.error == ERROR_FILE_NOT_FOUND || (looked.error == ERROR_SUCCESS && FoundModuleTrusted(WorkRoot, path)))
        return false;
    // A link under the name (the door neither reads nor removes one) is no file anyone vouches for.
    DWORD error = ERROR_ACCESS_DENIED;
    if (!(looked.error == ERROR_ACCESS_DENIED && WasRefused(looked))) {
        DoorResult deleted = DeleteFileBelow(WorkRoot, path);
        LogDoorResult(deleted, path);
        error = deleted.error;
    }
    if (error == ERROR_SUCCESS) {
        AppendLog("... The \"%s\" left there could have been written by any user: it is removed\r\n", path);
        RefreshLogView();
        return false;
    }
    char text[WindowsTextSize];
    WindowsErrorText(error, text);
    AppendLog("... The \"%s\" left there could have been written by any user, and could not be removed: error %lu %s\r\n",
              path, (unsigned long)error, text);
    RefreshLogView();
    *kept = error;
    return true;
}

// Where the documents go: their folder, Modules itself when the folder cannot be made, or nowhere
// when the folder is a link.
enum class DocumentsFolder { Usable, IntoModules, Refused };

// Makes the Documents folder and holds it for the rest of the step.
static DocumentsFolder MakeDocumentsFolder(size_t folderLength)
{
    DocumentsFolder state = DocumentsFolder::Usable;
    bool fits = WorkPathWith(folderLength, DocumentsTail);
    DWORD error = ERROR_FILENAME_EXCED_RANGE;
    // Made or opened, and held for the rest of the step; its marks cleared through its handle. Only
    // a folder of that name takes the documents: a file there is in the way like any other failure,
    // and the stale copies in Modules must then stay. A folder that is a link takes nothing.
    DoorResult hold = {};
    hold.outcome = DoorOutcome::Failed;
    if (fits) {
        hold = HoldFolderBelow(WorkRoot, WorkPath, HoldWay{.create = true, .clearMarks = true});
        LogDoorResult(hold, WorkPath);
        Pass.documentsFolder = hold.handle;
        error = hold.error;
    }
    if (hold.outcome == DoorOutcome::Refused)
        return DocumentsFolder::Refused;
    bool created = hold.outcome == DoorOutcome::Done && hold.created;
    bool existingFolder = hold.outcome == DoorOutcome::Done && !hold.created;
    if (created) {
        AppendLog("\"Modules\\QORVEL Documents\" folder created okay!\r\n");
    } else if (existingFolder) {
        AppendLog("\"Modules\\QORVEL Documents\" folder already exists.\r\n");
    } else {
        char text[WindowsTextSize];
        WindowsErrorText(error, text);
        AppendLog("Error %d reported creating \"Modules\\QORVEL Documents\" folder: \"%s\"\r\n", (int)error, text);
        state = DocumentsFolder::IntoModules;
    }
    RefreshLogView();
    if (existingFolder && WorkPathWith(folderLength, DocumentsTail, "\\List of FSX controls.pdf"))
        LogDoorResult(DeleteFileBelow(WorkRoot, WorkPath), WorkPath);
    return state;
}

// One row: its stale copy in Modules goes, its file is written where it belongs. True when a code
// file that any user could have written stays under its name, with the error that kept it.
static bool InstallRow(size_t folderLength, int row, DocumentsFolder documents, DWORD* kept)
{
    const PayloadRow& entry = PayloadTable[row];
    bool document = row >= FirstDocumentRow;
    if (document && documents == DocumentsFolder::Refused) {
        // The folder's own line said why; its stale copy in Modules stays, as nothing replaces it.
        FileNotInstalled(entry.target, ERROR_ACCESS_DENIED);
        return false;
    }
    const void* data = nullptr;
    DWORD size = 0;
    if (!OpenPayload(entry.id, entry.type, &data, &size)) {
        FileNotInstalled(entry.target, GetLastError());
        return false;
    }
    if (!WorkPathWith(folderLength, "\\Modules\\", entry.target)) {
        FileNotInstalled(entry.target, ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    if (documents == DocumentsFolder::Usable) {
        // The stale copy in Modules goes; one that is a link is refused with its line, and so is
        // the row, as nothing behind a link is touched.
        DoorResult stale = DeleteFileBelow(WorkRoot, WorkPath);
        LogDoorResult(stale, WorkPath);
        if (stale.error == ERROR_ACCESS_DENIED && WasRefused(stale)) {
            FileNotInstalled(entry.target, ERROR_ACCESS_DENIED);
            return !document && DropUntrustedCode(WorkPath, kept);
        }
        const char* tail = document ? "\\Modules\\QORVEL Documents\\" : "\\Modules\\";
        if (!WorkPathWith(folderLength, tail, entry.target)) {
            FileNotInstalled(entry.target, ERROR_FILENAME_EXCED_RANGE);
            return false;
        }
    }
    // A payload file written short is no installed file: it is reported like one not created. An
    // interface DLL is code that every user's simulator loads, like the module.
    if (!WritePlacedFile(WorkRoot, WorkPath, data, size, document ? PlacedKind::Document : PlacedKind::Code)) {
        FileNotInstalled(entry.target, GetLastError());
        return !document && DropUntrustedCode(WorkPath, kept);
    }
    Pass.placedRows |= 1u << row;
    if (MakeDocTwinPath(WorkPath, sizeof WorkPath))
        LogDoorResult(DeleteFileBelow(WorkRoot, WorkPath), WorkPath);
    if (row == UserGuideRow)
        Pass.userGuidePlaced = true;
    AppendLog("   Installed \"%s\" okay\r\n", entry.target);
    RefreshLogView();
    return false;
}

bool PlaceInterfaceDll()
{
    Pass.firstPayloadRow = PayloadStartRow(InterfaceGeneration);
    int row = Pass.firstPayloadRow;
    if (row >= FirstDocumentRow)
        return true;
    size_t folderLength = strlen(WorkPath);
    AppendLog("Now installing the Prepar3D SimConnect interface for QORVEL4 into the \"Modules\" folder:\r\n");
    RefreshLogView();
    // The third generation's interface replaces the second's, which must not stay beside it.
    if (row == 2 && WorkPathWith(folderLength, "\\Modules\\", PayloadTable[1].target))
        LogDoorResult(DeleteFileBelow(WorkRoot, WorkPath), WorkPath);
    DWORD kept = ERROR_SUCCESS;
    bool left = InstallRow(folderLength, row, DocumentsFolder::Usable, &kept);
    WorkPath[folderLength] = '\0';
    if (!left)
        return true;
    // Code that any user could have written would be loaded by every user's simulator: nobody is
    // activated while it stays.
    char text[WindowsTextSize];
    WindowsErrorText(kept, text);
    const char* name = SimulatorCatalogue[Pass.slot].DisplayName;
    RaiseNotice(NoticeCodeLeft, PayloadTable[row].target, name, text, name);
    Pass.outcome = SlotOutcomeKind::Abandoned;
    ReleasePassFolders();
    return false;
}

void InstallPayloadFiles()
{
    size_t folderLength = strlen(WorkPath);
    DocumentsFolder documents = MakeDocumentsFolder(folderLength);
    Pass.documentsInModules = documents == DocumentsFolder::IntoModules;
    for (int row = FirstDocumentRow; PayloadTable[row].id != 0; row = NextPayloadRow(row)) {
        if (row == FirstDocumentRow) {
            AppendLog("Now installing additional files into the \"Modules\\QORVEL Documents\" folder:\r\n");
            RefreshLogView();
        }
        DWORD kept = ERROR_SUCCESS;
        InstallRow(folderLength, row, documents, &kept);
        WorkPath[folderLength] = '\0';
    }
    // The last of the slot's writes in its folders.
    ReleasePassFolders();
}
