// The documents step of a pass: the slot's interface DLL, the documents and the example archive.
#include <windows.h>
#include <string.h>

#include "placement/payload_table.h"
#include "placement/placement.h"
#include "run/run_state.h"
#include "run/steps.h"
#include "shell/file_ops.h"
#include "shell/install_log.h"
#include "shell/log_files.h"
#include "shell/text.h"

static const char DocumentsTail[] = "\\Modules\\QORVEL Documents";

static void FileNotInstalled(const char* target, DWORD error)
{
    char text[WindowsTextSize];
    WindowsErrorText(error, text);
    AppendLog("Failed to install \"%s\"\r\n   Error %d reported (\"%s\")\r\n", target, (int)error, text);
    RefreshLogView();
}

// Makes the Documents folder; false when the documents must go into Modules itself.
static bool MakeDocumentsFolder(size_t folderLength)
{
    bool usable = true;
    bool fits = WorkPathWith(folderLength, DocumentsTail);
    BOOL created = fits && CreateDirectoryA(WorkPath, nullptr);
    DWORD error = created ? ERROR_SUCCESS : fits ? GetLastError() : ERROR_FILENAME_EXCED_RANGE;
    // Only a folder of that name takes the documents: a file there is in the way like any other
    // failure, and the stale copies in Modules must then stay.
    bool existingFolder = false;
    if (error == ERROR_ALREADY_EXISTS) {
        DWORD attributes = GetFileAttributesA(WorkPath);
        existingFolder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    }
    if (created) {
        AppendLog("\"Modules\\QORVEL Documents\" folder created okay!\r\n");
    } else {
        if (existingFolder) {
            AppendLog("\"Modules\\QORVEL Documents\" folder already exists.\r\n");
            if (WorkPathWith(folderLength, DocumentsTail, "\\List of FSX controls.pdf"))
                DeleteStaleFile(WorkPath);
        } else {
            char text[WindowsTextSize];
            WindowsErrorText(error, text);
            AppendLog("Error %d reported creating \"Modules\\QORVEL Documents\" folder: \"%s\"\r\n", (int)error, text);
            usable = false;
        }
    }
    RefreshLogView();
    // A file in the folder's place is someone else's: its attributes stay.
    if (usable && WorkPathWith(folderLength, DocumentsTail))
        ClearBlockingAttributes(WorkPath);
    return usable;
}

// One row: its stale copy in Modules goes, its file is written where it belongs.
static void InstallRow(size_t folderLength, int row, bool documentsUsable)
{
    const PayloadRow& entry = PayloadTable[row];
    const void* data = nullptr;
    DWORD size = 0;
    if (!OpenPayload(entry.id, entry.type, &data, &size)) {
        FileNotInstalled(entry.target, GetLastError());
        return;
    }
    if (!WorkPathWith(folderLength, "\\Modules\\", entry.target)) {
        FileNotInstalled(entry.target, ERROR_FILENAME_EXCED_RANGE);
        return;
    }
    ClearForReplacing(WorkPath);
    if (documentsUsable) {
        DeleteFileA(WorkPath);
        const char* tail = row < FirstDocumentRow ? "\\Modules\\" : "\\Modules\\QORVEL Documents\\";
        if (!WorkPathWith(folderLength, tail, entry.target)) {
            FileNotInstalled(entry.target, ERROR_FILENAME_EXCED_RANGE);
            return;
        }
    }
    // A payload file written short is no installed file: it is reported like one not created. An
    // interface DLL is code that every user's simulator loads, like the module.
    if (!WritePlacedFile(WorkPath, data, size, row < FirstDocumentRow ? PlacedKind::Code : PlacedKind::Document)) {
        FileNotInstalled(entry.target, GetLastError());
        return;
    }
    if (MakeDocTwinPath(WorkPath, sizeof WorkPath))
        DeleteStaleFile(WorkPath);
    AppendLog("   Installed \"%s\" okay\r\n", entry.target);
    RefreshLogView();
}

void InstallPayloadFiles()
{
    Pass.firstPayloadRow = PayloadStartRow(InterfaceGeneration);
    size_t folderLength = strlen(WorkPath);
    bool documentsUsable = MakeDocumentsFolder(folderLength);
    for (int row = Pass.firstPayloadRow; PayloadTable[row].id != 0; row = NextPayloadRow(row)) {
        if (row == FirstDocumentRow) {
            AppendLog("Now installing additional files into the \"Modules\\QORVEL Documents\" folder:\r\n");
            RefreshLogView();
        } else if (row < FirstDocumentRow) {
            AppendLog("Now installing the Prepar3D SimConnect interface for QORVEL4 into the \"Modules\" folder:\r\n");
            RefreshLogView();
            // The third generation's interface replaces the second's, which must not stay beside it.
            if (row == 2 && WorkPathWith(folderLength, "\\Modules\\", PayloadTable[1].target))
                DeleteStaleFile(WorkPath);
        }
        InstallRow(folderLength, row, documentsUsable);
        WorkPath[folderLength] = '\0';
    }
}
