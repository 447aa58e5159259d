// The uninstall run's DLL.XML step: every user's file given back without the module's sections.
#include <windows.h>
#include <stdlib.h>
#include <string.h>

#include "activation/activation.h"
#include "activation/dll_xml_text.h"
#include "activation/user_file.h"
#include "os/door.h"
#include "os/file_ops.h"
#include "os/text.h"
#include "removal/dll_xml_removal_text.h"
#include "removal/removal.h"
#include "shell/door_lines.h"
#include "shell/install_log.h"
#include "shell/log_files.h"
#include "shell/notice.h"
#include "slots/catalogue.h"
#include "slots/run_state.h"

// What one user's file came to; the scan collects them over its folders.
enum RemovalFlag : unsigned {
    DllXmlCleaned = 1u,     // rewritten without the module's sections
    DllXmlDeleted = 2u,     // it was the installer's own new file, and is gone
    DllXmlStillLists = 8u,  // it may still list the module: it could not be read, judged or rewritten
};

static int PassSlot;  // the pass whose simulator the boxes name

// What the pilot can do about a file that still lists the module.
enum class Remedy {
    RunAgain,    // it was in use, or its write or delete failed: closing the simulator may let it go
    EditByHand,  // another run would meet the same file (UTF-16, a second name, an entry the rules cannot take out)
};

static unsigned StillLists(const char* path, Remedy remedy)
{
    const char* name = SimulatorCatalogue[PassSlot].DisplayName;
    if (remedy == Remedy::RunAgain)
        RaiseNotice(NoticeDllXmlNotCleaned, path, name, name);
    else
        RaiseNotice(NoticeDllXmlEditByHand, path, name);
    return DllXmlStillLists;
}

// A file another program holds open may be free once the simulator is closed.
static Remedy RemedyForOpenError(DWORD error)
{
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ? Remedy::RunAgain : Remedy::EditByHand;
}

// The whole file into a zero-terminated buffer; null, with its line, when it cannot be had.
static char* ReadWholeFile(HANDLE file, DWORD* size)
{
    DWORD high = 0;
    SetLastError(NO_ERROR);
    *size = GetFileSize(file, &high);
    if ((*size == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) || high != 0) {
        LogLine("... DLL.XML is too large to be read.\r\n");
        return nullptr;
    }
    char* text = ZeroedBuffer(*size + 1ull);
    if (text == nullptr) {
        LogLine("... There is no memory to read DLL.XML.\r\n");
        return nullptr;
    }
    DWORD got = 0;
    if (!MoveTo(file, 0) || !ReadFile(file, text, *size, &got, nullptr) || got < *size) {
        LogLine("... Failed to read DLL.XML correctly!\r\n");
        free(text);
        return nullptr;
    }
    return text;
}

// What a file's text asks of the uninstall.
enum class Verdict {
    Untouched,   // the module is not listed: nothing to do
    Remove,      // the module's pieces go (the file, when it is the installer's own new one)
    StillLists,  // the module is listed, and the rules cannot take it out: the user must be told
};

// Judges the text read; the lines say why a file is left. A text with NUL bytes is squeezed.
static Verdict JudgeText(char* text, DWORD size, DllXmlRemoval* removal, RebuiltText* rebuilt)
{
    if (HoldsNulByte(text, size)) {
        if (NulTextNamesModule(text, size)) {
            LogLine("... DLL.XML holds NUL bytes, so it is not plain text (UTF-16, perhaps): left unchanged, "
                    "and it still names QORVEL4.\r\n");
            return Verdict::StillLists;
        }
        LogLine("... DLL.XML holds NUL bytes, so it is not plain text (UTF-16, perhaps): left unchanged.\r\n");
        return Verdict::Untouched;
    }
    if (!DllXmlRemoveModule(text, size, rebuilt, removal)) {
        LogLine("... There is no memory for the new DLL.XML: left unchanged.\r\n");
        return Verdict::StillLists;
    }
    if (removal->dropped > 0)
        return Verdict::Remove;
    if (removal->looseMention) {
        LogLine("... DLL.XML names QORVEL4 outside every entry that can be taken out: left unchanged.\r\n");
        return Verdict::StillLists;
    }
    LogLine("... No QORVEL4 section in DLL.XML: left unchanged.\r\n");
    return Verdict::Untouched;
}

// A file with a second name is not changed through this one; it is reported when it lists the module.
static unsigned LeaveLinkedFile(const char* path, Verdict verdict)
{
    if (verdict == Verdict::Untouched) {
        LogLine("... DLL.XML has more than one name (a hard link), so it is left alone.\r\n");
        return 0;
    }
    LogLine("... DLL.XML has more than one name (a hard link), so it is left alone, and it still lists QORVEL4.\r\n");
    return StillLists(path, Remedy::EditByHand);
}

// Writes the text without the module's pieces in place of the file, or deletes a file that is the
// installer's own new one.
static unsigned TakeModuleOut(const PinnedRoot& root, UserFile& user, const char* path, const DllXmlRemoval& removal,
                              const RebuiltText& rebuilt)
{
    HANDLE file = user.handle;
    if (removal.newFile) {
        // Through the handle the file was checked and read under, never again by name.
        user.handle = INVALID_HANDLE_VALUE;
        DWORD error = DeleteOpenFile(file).error;
        if (error == ERROR_SUCCESS) {
            AppendLog("... DLL.XML listed only QORVEL4 (%lu %s), so it is deleted.\r\n",
                      (unsigned long)removal.dropped, removal.dropped == 1 ? "section" : "sections");
            RefreshLogView();
            return DllXmlDeleted;
        }
        LogErrorLine("Couldn't delete the DLL.XML file", error);
        return StillLists(path, Remedy::RunAgain);
    }
    // A new file that takes the name once whole, so the old one stays byte for byte until then. The
    // user's own read-only or hidden marks go onto it.
    DoorResult written = ReplaceUserFileBelow(root, path, &user, rebuilt.text, (DWORD)rebuilt.length, user.oldAttributes);
    LogDoorResult(written, path, "DLL.XML");
    if (written.error == ERROR_SUCCESS) {
        AppendLog("... QORVEL4 taken out of DLL.XML (%lu %s), %lu other %s kept.\r\n",
                  (unsigned long)removal.dropped, removal.dropped == 1 ? "section" : "sections",
                  (unsigned long)removal.kept, removal.kept == 1 ? "entry" : "entries");
        RefreshLogView();
        return DllXmlCleaned;
    }
    LogLine("... DLL.XML failed to write!\r\n");
    return StillLists(path, Remedy::RunAgain);
}

static unsigned RemoveFromUserFolder(const char* appData, const char* vendor, const char* profileFolder, bool)
{
    char path[MAX_PATH];
    if (!ComposeText(path, sizeof path, "%s\\%s\\%s\\DLL.XML", appData, vendor, profileFolder))
        return 0;  // cannot happen: the scan passes over folders whose paths would not fit
    // Pinned by the scan already, which lets it go.
    ScopedPin pin(appData);

    // A first look, reading only: a file that needs no change keeps even its attributes, and one
    // with a second name is only read, to tell whether its user must hear of it. A link the user
    // planted at the file or above it would lead the edit, or the delete, elsewhere: refused.
    UserFile user;
    DoorResult opened = OpenUserFileBelow(pin.root, path, UserFileWay::Read, &user);
    LogDoorResult(opened, path, "DLL.XML");
    if (opened.outcome == DoorOutcome::Refused)
        return StillLists(path, Remedy::EditByHand);
    if (opened.outcome == DoorOutcome::Missing) {
        LogLine("... No DLL.XML there, so nothing to take out.\r\n");
        return 0;
    }
    if (opened.outcome != DoorOutcome::Done) {
        LogErrorLine("Couldn't open the DLL.XML file", user.error);
        return StillLists(path, RemedyForOpenError(user.error));
    }
    LogLine("... There is a DLL.XML, checking for QORVEL4 sections.\r\n");
    DWORD size = 0;
    char* old = ReadWholeFile(user.handle, &size);
    // Asked of the file just read, not of the name again.
    bool linked = old != nullptr && user.links > 1;
    CloseUserFile(&user, false);
    if (old == nullptr)
        return StillLists(path, Remedy::EditByHand);
    if (!HoldsNulByte(old, size))
        LogDllXmlForm(old, size);
    DllXmlRemoval removal = {0, 0, false, false};
    RebuiltText rebuilt = {nullptr, 0};  // stays empty when the text is not looked at
    Verdict verdict = JudgeText(old, size, &removal, &rebuilt);
    ReleaseRebuiltText(&rebuilt);
    free(old);
    // Through a second name the edit would change a file elsewhere on the disk.
    if (linked)
        return LeaveLinkedFile(path, verdict);
    if (verdict != Verdict::Remove)
        return verdict == Verdict::StillLists ? StillLists(path, Remedy::EditByHand) : 0;

    // Now for writing, without sharing from here to the end, and the text read again under this
    // handle: what is written is made from what the file holds at that moment. DELETE: the
    // installer's own new file goes through this same handle.
    opened = OpenUserFileBelow(pin.root, path, UserFileWay::Edit, &user);
    LogDoorResult(opened, path, "DLL.XML");
    if (WasRefused(opened))
        return StillLists(path, Remedy::EditByHand);
    if (opened.outcome != DoorOutcome::Done) {
        LogErrorLine("Couldn't open the DLL.XML file", user.error);
        return StillLists(path, RemedyForOpenError(user.error));
    }
    unsigned outcome = 0;
    old = nullptr;
    if ((old = ReadWholeFile(user.handle, &size)) == nullptr) {
        outcome = StillLists(path, Remedy::EditByHand);
    } else if ((verdict = JudgeText(old, size, &removal, &rebuilt)) != Verdict::Remove) {
        outcome = verdict == Verdict::StillLists ? StillLists(path, Remedy::EditByHand) : 0;
    } else {
        outcome = TakeModuleOut(pin.root, user, path, removal, rebuilt);
    }
    ReleaseRebuiltText(&rebuilt);
    free(old);
    // A file left as it was keeps the user's own read-only or hidden marks, put back through its handle.
    CloseUserFile(&user, true);
    return outcome;
}

// A user folder the scan could not look at may hold a DLL.XML that lists the module: the simulator is
// not called clean, and the pilot is asked to look at that file.
static unsigned LeavePassedOverFolder(const char* appData, const char* vendor, const char* profileFolder)
{
    char path[4 * MAX_PATH];
    ComposeText(path, sizeof path, "%s\\%s\\%s\\DLL.XML", appData, vendor, profileFolder);
    AppendLog("... Its DLL.XML could not be looked at, so it may still list QORVEL4: \"%s\"\r\n", path);
    RefreshLogView();
    return StillLists(path, Remedy::EditByHand);
}

bool RemoveDllXmlEntries(int slot)
{
    PassSlot = slot;
    const SimulatorRow& row = SimulatorCatalogue[slot];
    // Every user folder, CFG or not: a user who reset the simulator (its CFG deleted) keeps the DLL.XML
    // an installation gave them, and the simulator would still load the module from it.
    unsigned result =
        ScanUserFolders(row.ProfileFolder, nullptr, row.Vendor, false, RemoveFromUserFolder, LeavePassedOverFolder);
    // The folder FSX-SE shares with the boxed edition was activated for the users of both: the boxed
    // edition's folders too, FSX-SE's own being done above.
    if (slot == 1 && DuplicatePathState != DuplicatePath::None)
        result |= ScanUserFolders("FSX", nullptr, "Microsoft", false, RemoveFromUserFolder, LeavePassedOverFolder);
    return (result & DllXmlStillLists) == 0;
}
