// The one door through which either run changes anything below a trusted root: pinned roots, and
// every part below opened relative to its parent's handle and judged through its own.
#pragma once
#include <windows.h>
#include <stddef.h>

// A trusted root (a simulator's folder, a user's AppData folder, the installer's own folder) is
// pinned before anything below it is read: opened by its name, links at and above it followed, and
// held without delete sharing until it is unpinned. Below it the door hands no full path to the
// system again. In every intent, path begins with a pinned root, its first rootLength characters
// (without a trailing backslash); a path whose root is not pinned is refused.
//
// A refusal logs one line naming path (unless the intent is silent) and leaves ERROR_ACCESS_DENIED:
// a part below the root that is a link, or whose handle, tag or hold cannot be had.

// Pins root (no trailing backslash; "C:" stands for the drive's root). False, with the error as
// the thread's last error, when it cannot be opened; pinning a pinned root again is harmless.
bool PinRoot(const char* root, bool* newlyPinned = nullptr);
// Lets go of the root and of every folder held below it.
void UnpinRoot(const char* root);
// Lets go of every root and held folder: at the end of a run (and between tests).
void UnpinAllRoots();

// Replaces the file at path with data: written whole as a new file beside it, flushed and checked,
// then renamed over the name through its held folder's handle, so that the name holds the old file
// or the new one at any instant (a crash included). A name with other names (a hard link planted
// under it) is only a name: the new file takes it, and the file behind keeps its bytes and marks. The
// old file's read-only and hidden marks are cleared where the way says so; a read-only file the way
// keeps is not replaced. Any failure takes the new file away and leaves the old one as it was.
// ERROR_SUCCESS, or the error that stopped it (LastNewFileStep says at which step).
struct ReplaceWay {
    const FILETIME* time;  // the times every file gets; null: the system's
    PACL protectedList;    // code: this list, protected from inheritance, set before the file takes its name
    bool report;           // false for the log files, written when the log is complete
    bool clearMarks;       // read-only and hidden cleared first; else a read-only file stays, refusing the write
    // Asked of the new file, through its handle, before a byte is written: an error makes the door
    // delete it again and return that error. Null: no question.
    DWORD (*accept)(HANDLE file);
};
DWORD ReplaceFileBelow(const char* path, size_t rootLength, const void* data, DWORD size, const ReplaceWay& way,
                       DWORD* oldAttributes = nullptr);

// The step of writing a new file at which the last replace failed (None: before one was made, or
// it did not fail).
enum class NewFileStep { None, Create, Write, Flush, Check, Rename };
NewFileStep LastNewFileStep();

// Writes the whole log text as a file below a pinned root, silently.
bool WriteLogFileBelow(const char* path, size_t rootLength, const void* text, DWORD size);

// A user's file, opened for editing without sharing (reading, writing and deleting through the
// handle), once it and every part above it passed, and with one name only; its read-only and hidden
// marks cleared through the handle. UserFile::Read opens it to look only (any number of names).
enum class UserFileWay { Read, Edit, EditOrCreate };
enum class UserFileOpen { Opened, Created, Missing, Linked, Refused, Failed };
struct UserFile {
    HANDLE handle;
    DWORD oldAttributes;  // as they were before the door cleared any (INVALID_FILE_ATTRIBUTES: unread)
    DWORD links;          // the file's names
    DWORD error;          // for Failed and Missing
};
// Linked: the file has more than one name, and for editing the line "... NAME has more than one
// name (a hard link), so it is left alone." was logged (name is the file's own, DLL.XML say).
UserFileOpen OpenUserFileBelow(const char* path, size_t rootLength, UserFileWay way, const char* name,
                               UserFile* file);
// Closes it, first putting back the marks it had (restoreMarks) through the same handle.
void CloseUserFile(UserFile* file, bool restoreMarks);

// Writes data in place of a user's file as ReplaceFileBelow does, the new file's bytes read back
// before it takes the name. old is the file as OpenUserFileBelow opened it for editing: its access
// list is read through its handle and set on the new file, and its handle is closed just before the
// rename (Windows replaces no file that is open; after a failure before that step it is still open,
// for CloseUserFile). Null old: the file is not there yet, and the new one takes only a free name.
// attributes: given to the new file (0: as made).
DWORD ReplaceUserFileBelow(const char* path, size_t rootLength, UserFile* old, const void* data, DWORD size,
                           DWORD attributes);

// Creates (create) or opens the folder at path and holds it until ReleaseFolder: it cannot be
// renamed, removed or replaced while held, and later intents below it start from its handle. Its
// read-only and hidden marks are cleared through the handle (clearMarks). The handle carries the
// rights to read and, where granted, change its access list.
enum class FolderHold { Created, Existed, Missing, NotAFolder, Refused, Failed };
FolderHold HoldFolderBelow(const char* path, size_t rootLength, bool create, bool clearMarks, HANDLE* held,
                           DWORD* error, DWORD* oldAttributes = nullptr);
void ReleaseFolder(HANDLE* held);

// Deletes the file at path through its own handle; read-only is cleared only on a file of one name
// (and put back when it stays). ERROR_SUCCESS, ERROR_FILE_NOT_FOUND when there is none, or the error
// that kept it.
DWORD DeleteFileBelow(const char* path, size_t rootLength, bool report = true);
// Deletes a file the door opened (its handle from an intent above), closing the handle.
DWORD DeleteOpenFile(HANDLE file);

// Opens the file at path, judged, to read its bytes (sharing only reading: a running program's
// image stays readable, and no one can write it while it is judged); deletable adds the right to
// delete it through the same handle (DeleteReadFile), so what is taken away is the file judged.
// ERROR_SUCCESS with *file; ERROR_FILE_NOT_FOUND when it or a folder on its way is not there;
// ERROR_DIRECTORY when it is a folder; ERROR_ACCESS_DENIED when refused (LastIntentRefused, its
// line logged when report); else the error the open met.
DWORD OpenFileToReadBelow(const char* path, size_t rootLength, bool deletable, bool report, HANDLE* file);
// Deletes a file OpenFileToReadBelow opened deletable, closing the handle: read-only is cleared only
// on a file of one name, and one of other names is refused with its line (report).
DWORD DeleteReadFile(HANDLE file, const char* path, bool report = true);

// Whether something is at path, asked of its own judged handle: ERROR_SUCCESS with its attributes,
// ERROR_FILE_NOT_FOUND, ERROR_SHARING_VIOLATION (there, held by a program that shares nothing),
// ERROR_ACCESS_DENIED (refused silently: a link, or its facts unreadable) or another error.
DWORD LookBelow(const char* path, size_t rootLength, DWORD* attributes);

// Removes the folder at path through its own handle when it is empty: ERROR_SUCCESS,
// ERROR_DIR_NOT_EMPTY, ERROR_FILE_NOT_FOUND or the error that kept it. Release a hold on it first.
DWORD RemoveEmptyFolderBelow(const char* path, size_t rootLength);

// Marks the file or empty folder at path for deletion when Windows next starts, once it and every
// part above it passed (a last part not there yet is marked once its folder passed): the system
// keeps only the name for that, so this is the one change the door hands a full path to the system
// for. ERROR_SUCCESS or the error that stopped it.
DWORD MarkForDeletionAtRestartBelow(const char* path, size_t rootLength);

// Sets the access list of a folder held through the door, on its handle, without the system
// carrying inheritable entries into the files already in it; files made in it later inherit them.
DWORD SetHeldFolderAccess(HANDLE folder, PACL list);

// Whether the file at path holds exactly data, read through its own handle (sharing all, so that a
// program looking at it does not stand in the way): Same, Gone (not there), Changed (other bytes, or
// not plainly that file), or Unreadable with the error.
enum class ReadBack { Same, Gone, Changed, Unreadable };
ReadBack ReadBackBelow(const char* path, size_t rootLength, const void* data, DWORD size, DWORD* error);

// Whether the last intent was refused (a link, or a file of other names), not merely failed.
bool LastIntentRefused();

// Whether a module found at path may be trusted as another careful install: read through its own
// handle (owner and access list). False when anything could not be read.
bool FoundModuleTrusted(const char* path, size_t rootLength);

// Whether the pinned root holds, under name (one part), the very file open as file: judged as any
// part below a root, and the same volume and file number. A root pinned by a name that was
// re-pointed since the file was opened does not.
bool PinnedRootHolds(const char* root, const char* name, HANDLE file);

// Whether the pinned root is, as the system names its handle, the folder at folder (opened by its
// name, links at and above it followed) with tail below it ("\AppData\Roaming", or ""): false when a
// link between them, or at the root itself, leads anywhere else, or a name cannot be had.
bool PinnedRootIsBelow(const char* root, const char* folder, const char* tail);
