// The one door through which either run changes anything below a trusted root: pinned roots, and
// every part below opened relative to its parent's handle and judged through its own.
#pragma once
#include <windows.h>
#include <stddef.h>

// A trusted root (a simulator's folder, a user's AppData folder, the installer's own folder) is
// pinned before anything below it is read: opened by its name, links at and above it followed, and
// held without delete sharing until it is let go. The caller keeps the value PinRoot gives and hands
// it to every intent, with a path that begins with the root's own text and a backslash; below it the
// door hands no full path to the system again. A path not below the root it comes with, or a root
// let go since, is refused.
//
// The door writes no line: what it refused is in the result, for the caller to tell the pilot
// (shell/door_lines.h), or not, as that caller's step wants.

// The door's entry for a pinned root. A zero value is no root.
struct PinnedRoot {
    unsigned entry;   // 1-based; 0: none
    unsigned serial;  // which pin of that entry: a root let go and its entry used again is another
    bool newly;       // this pin made it (ReleaseRoot lets it go); false: it was pinned already
    bool open;        // its folder is held; false, with error, when it could not be opened
    DWORD error;
};

// Pins root (no trailing backslash; "C:" stands for the drive's root) unless it is pinned already,
// or opens it again when an earlier pin of it could not. A root that cannot be opened is still an
// entry (open false): below it every part is a path not found.
PinnedRoot PinRoot(const char* root);
// Pins root anew: what was pinned under its name, and every folder held below it, is let go first
// (a folder the user picked may lead elsewhere now). Values of the old pin stand for the new one.
PinnedRoot PinRootAnew(const char* root);
// Lets go of the root and every folder held below it when this pin made it; clears the value.
void ReleaseRoot(PinnedRoot* root);
// Lets go of every root and held folder: at the end of a run (and between tests).
void UnpinAllRoots();

// A root pinned for one scope, let go at its end when the scope pinned it.
struct ScopedPin {
    PinnedRoot root;
    explicit ScopedPin(const char* path) : root(PinRoot(path)) {}
    ~ScopedPin() { ReleaseRoot(&root); }
    ScopedPin(const ScopedPin&) = delete;
    ScopedPin& operator=(const ScopedPin&) = delete;
};

// The step of writing a new file at which a replace failed (None: before one was made, or it did not).
enum class NewFileStep { None, Create, Write, Flush, Check, Rename };

// What an intent came to.
enum class DoorOutcome {
    Done,
    Missing,     // it, or a folder on its way, is not there (error says which)
    Refused,     // a link (a junction or symbolic link), or a part whose handle, tag or name cannot be had
    OtherNames,  // a file of more than one name (a hard link), left alone
    Failed,      // error says why
};

// Every intent's result. error is ERROR_SUCCESS when done, ERROR_ACCESS_DENIED when refused, else
// the error met; the other fields are filled where the intent says so.
struct DoorResult {
    DoorOutcome outcome;
    DWORD error;
    HANDLE handle;       // a file opened, or a folder held (INVALID_HANDLE_VALUE: none)
    bool created;        // the folder or file was made by this intent
    DWORD attributes;    // as found, before the door cleared any mark (INVALID_FILE_ATTRIBUTES: unread)
    NewFileStep step;    // a replace: the step of the new file's writing that failed
    bool atNewName;      // the refused part is the new file's name beside path (path + ".qv-new")
    bool unprotected;    // written, but without the protected access list asked for
    bool otherBytes;     // a read-back: the file there is not what was written
};

// A link or a file of other names: what a refusal line tells, not a mere failure.
inline bool WasRefused(const DoorResult& result)
{
    return result.outcome == DoorOutcome::Refused || result.outcome == DoorOutcome::OtherNames;
}

// Replaces the file at path with data: written whole as a new file beside it, flushed and checked,
// then renamed over the name through its held folder's handle, so that the name holds the old file
// or the new one at any instant (a crash included). A name with other names (a hard link planted
// under it) is only a name: the new file takes it, and the file behind keeps its bytes and marks. The
// old file's read-only and hidden marks are cleared where the way says so; a read-only file the way
// keeps is not replaced (Failed, ERROR_ACCESS_DENIED). Any failure takes the new file away and leaves
// the old one as it was. Fills attributes (the old file's), step, atNewName, unprotected.
struct ReplaceWay {
    const FILETIME* time;  // the times every file gets; null: the system's
    PACL protectedList;    // code: this list, protected from inheritance, set before the file takes its name
    bool clearMarks;       // read-only and hidden cleared first; else a read-only file stays, refusing the write
    // Asked of the new file, through its handle, before a byte is written: an error makes the door
    // delete it again and fail with that error. Null: no question.
    DWORD (*accept)(HANDLE file);
};
DoorResult ReplaceFileBelow(const PinnedRoot& root, const char* path, const void* data, DWORD size,
                            const ReplaceWay& way);

// Writes the whole log text as a file below a pinned root.
bool WriteLogFileBelow(const PinnedRoot& root, const char* path, const void* text, DWORD size);

// Writes data as the file the user named in a dialog, by that name as asked (opening it is the job),
// made anew or emptied first.
DoorResult WriteChosenFile(const char* path, const void* data, DWORD size);

// A user's file, opened for editing without sharing (reading, writing and deleting through the
// handle), once it and every part above it passed, and with one name only; its read-only and hidden
// marks cleared through the handle. UserFileWay::Read opens it to look only (any number of names).
enum class UserFileWay { Read, Edit, EditOrCreate };
struct UserFile {
    HANDLE handle;
    DWORD oldAttributes;  // as they were before the door cleared any (INVALID_FILE_ATTRIBUTES: unread)
    DWORD links;          // the file's names
    DWORD error;          // for Failed and Missing
};
// Done (created: made by EditOrCreate), Missing, Refused, OtherNames (for editing: more than one
// name), Failed; the result's error as file->error, but for OtherNames (file->error stays ERROR_SUCCESS).
DoorResult OpenUserFileBelow(const PinnedRoot& root, const char* path, UserFileWay way, UserFile* file);
// Closes it, first putting back the marks it had (restoreMarks) through the same handle.
void CloseUserFile(UserFile* file, bool restoreMarks);

// Writes data in place of a user's file as ReplaceFileBelow does, the new file's bytes read back
// before it takes the name. old is the file as OpenUserFileBelow opened it for editing: its access
// list is read through its handle and set on the new file, and its handle is closed just before the
// rename (Windows replaces no file that is open; after a failure before that step it is still open,
// for CloseUserFile). Null old: the file is not there yet, and the new one takes only a free name.
// attributes: given to the new file (0: as made). Fills step.
DoorResult ReplaceUserFileBelow(const PinnedRoot& root, const char* path, UserFile* old, const void* data,
                                DWORD size, DWORD attributes);

// Creates (create) or opens the folder at path and holds it until ReleaseFolder: it cannot be
// renamed, removed or replaced while held, and later intents below it start from its handle. Its
// read-only and hidden marks are cleared through the handle (clearMarks). The handle carries the
// rights to read and, where granted, change its access list. Done with handle (created: made now)
// and attributes; Missing; Refused; Failed (ERROR_ALREADY_EXISTS: a file is in the way).
struct HoldWay {
    bool create;
    bool clearMarks;
};
DoorResult HoldFolderBelow(const PinnedRoot& root, const char* path, const HoldWay& way);
void ReleaseFolder(HANDLE* held);

// Deletes the file at path through its own handle; read-only is cleared only on a file of one name
// (and put back when it stays); a read-only file of other names is refused (OtherNames). error:
// ERROR_SUCCESS, ERROR_FILE_NOT_FOUND when there is none, or the error that kept it.
DoorResult DeleteFileBelow(const PinnedRoot& root, const char* path);
// Deletes a file the door opened (its handle from an intent above), closing the handle.
DoorResult DeleteOpenFile(HANDLE file);

// Opens the file at path, judged, to read its bytes (sharing only reading: a running program's
// image stays readable, and no one can write it while it is judged); deletable adds the right to
// delete it through the same handle (DeleteReadFile), so what is taken away is the file judged.
// Done with handle; error ERROR_FILE_NOT_FOUND when it or a folder on its way is not there;
// ERROR_DIRECTORY when it is a folder; ERROR_ACCESS_DENIED when refused; else the error the open met.
struct ReadWay {
    bool deletable;
};
DoorResult OpenFileToReadBelow(const PinnedRoot& root, const char* path, const ReadWay& way);
// Deletes a file OpenFileToReadBelow opened deletable, closing the handle: read-only is cleared only
// on a file of one name, and a read-only file of other names is refused (OtherNames); a writable
// one loses only the name it was opened by.
DoorResult DeleteReadFile(HANDLE file);

// Whether something is at path, asked of its own judged handle: Done with its attributes; error
// ERROR_FILE_NOT_FOUND, ERROR_SHARING_VIOLATION (there, held by a program that shares nothing),
// ERROR_ACCESS_DENIED (Refused: a link; Failed: its facts unreadable) or another error.
DoorResult LookBelow(const PinnedRoot& root, const char* path);

// Removes the folder at path through its own handle when it is empty: error ERROR_SUCCESS,
// ERROR_DIR_NOT_EMPTY, ERROR_FILE_NOT_FOUND or the error that kept it. Release a hold on it first.
DoorResult RemoveEmptyFolderBelow(const PinnedRoot& root, const char* path);

// Marks the file or empty folder at path for deletion when Windows next starts, once it and every
// part above it passed (a last part not there yet is marked once its folder passed): the system
// keeps only the name for that, so this is the one change the door hands a full path to the system
// for. error ERROR_SUCCESS or the error that stopped it.
DoorResult MarkForDeletionAtRestartBelow(const PinnedRoot& root, const char* path);

// Sets the access list of a folder held through the door, on its handle, without the system
// carrying inheritable entries into the files already in it; files made in it later inherit them.
DoorResult SetHeldFolderAccess(HANDLE folder, PACL list);

// Whether the file at path holds exactly data, read through its own handle (sharing all, so that a
// program looking at it does not stand in the way): Done (the same bytes), Missing (gone), Refused or
// otherBytes (not plainly that file, or other bytes), else Failed with the error.
DoorResult ReadBackBelow(const PinnedRoot& root, const char* path, const void* data, DWORD size);

// Whether a module found at path may be trusted as another careful install: read through its own
// handle (owner and access list). False when anything could not be read.
bool FoundModuleTrusted(const PinnedRoot& root, const char* path);

// Whether the pinned root holds, under name (one part), the very file open as file: judged as any
// part below a root, and the same volume and file number. A root pinned by a name that was
// re-pointed since the file was opened does not.
bool PinnedRootHolds(const PinnedRoot& root, const char* name, HANDLE file);

// Whether the pinned root is, as the system names its handle, the folder at folder (opened by its
// name, links at and above it followed) with tail below it ("\AppData\Roaming", or ""): false when a
// link between them, or at the root itself, leads anywhere else, or a name cannot be had.
bool PinnedRootIsBelow(const PinnedRoot& root, const char* folder, const char* tail);
