// What the door's files share: the native calls, the held roots and folders, and the walk below them.
#pragma once
#include <windows.h>
#include <winternl.h>
#include <stddef.h>

#include "os/door.h"
#include "os/system_calls.h"

namespace door {

// The native calls exist alike from Windows XP to 10 and come from the table of late-bound calls,
// taken once, at the first use: one way of opening serves every Windows.
struct NativeTable {
    bool looked;
    NtCreateFileCall create;
    NtQueryInformationFileCall query;
    NtSetInformationFileCall set;
    NtQueryObjectCall queryObject;
    RtlNtStatusToDosErrorCall toError;
    RtlEqualUnicodeStringCall equalNames;
};
extern NativeTable Nt;
// Looks them up at the first use; false when any is missing (every intent is then refused).
bool NativeCalls();

const LONG StatusObjectNameNotFound = (LONG)0xC0000034;
const LONG StatusObjectNameCollision = (LONG)0xC0000035;
const LONG StatusObjectPathNotFound = (LONG)0xC000003A;
const LONG StatusNoSuchFile = (LONG)0xC000000F;  // Wine's answer for a link that leads nowhere
const LONG StatusAccessDenied = (LONG)0xC0000022;
const LONG StatusNotADirectory = (LONG)0xC0000103;
const LONG StatusFileIsADirectory = (LONG)0xC00000BA;
const ULONG OpenExisting = 1, CreateNew = 2, OpenOrCreate = 3;              // dispositions
const ULONG DirectoryFile = 0x1, SynchronousIo = 0x20, NonDirectoryFile = 0x40;  // create options
const ULONG OpenReparsePoint = 0x200000, BackupIntent = 0x4000;
const ULONG_PTR FileCreated = 2;
const int BasicInformationClass = 4, StandardInformationClass = 5, InternalInformationClass = 6,
          DispositionInformationClass = 13, AttributeTagInformationClass = 35;
const int ObjectNameInformationClass = 1;
const DWORD ShareReadWrite = FILE_SHARE_READ | FILE_SHARE_WRITE;

struct BasicFacts {
    LARGE_INTEGER creation, lastAccess, lastWrite, change;  // 0: left as they are
    ULONG attributes;
};
struct StandardFacts {
    LARGE_INTEGER allocation, endOfFile;
    ULONG links;
    BOOLEAN deletePending, directory;
};
struct TagFacts {
    ULONG attributes;
    ULONG tag;
};

// The Windows error for a failed native status (never ERROR_SUCCESS).
DWORD ErrorOf(LONG status);

// A file system name as the system gives it back for a handle, in a buffer that holds any path the
// installer works with; a longer one is not judged at all (refused).
const ULONG NameRoom = 2048;
struct ObjectName {
    UNICODE_STRING name;
    WCHAR room[NameRoom];
};

bool NameOf(HANDLE object, ObjectName* name);

// Opens name relative to parent (no link followed, identification only for a pipe planted there).
LONG OpenIn(HANDLE parent, const WCHAR* name, USHORT nameBytes, ACCESS_MASK access, DWORD share, ULONG disposition,
            ULONG options, HANDLE* object, ULONG_PTR* information = nullptr);
bool FactsOf(HANDLE object, DWORD* attributes, DWORD* links);
bool FileIdOf(HANDLE object, LARGE_INTEGER* id);
bool SetAttributesThrough(HANDLE object, DWORD attributes);
LONG MarkForDeletion(HANDLE object);

// What the door holds: the pinned roots, and the folders held below them.
struct Held {
    char path[MAX_PATH];
    size_t length;
    size_t rootLength;
    HANDLE handle;  // INVALID_HANDLE_VALUE for a root that could not be pinned
    DWORD error;    // why it could not be
    bool root;
    unsigned serial;  // a root's pin, as its values carry it
};
const size_t HeldSlots = 24;
extern Held HeldTable[HeldSlots];
// The entry a value stands for, while that pin lasts; null when it is not (or no longer) pinned.
Held* RootOf(const PinnedRoot& root);

// A result before its intent has come to anything.
DoorResult Blank();
// Notes a refusal (a link, or a part that cannot be judged; or a file of other names) in result.
void Refuse(DoorResult* result, DoorOutcome what = DoorOutcome::Refused);
// The result of an intent that ended with error: a refusal noted stands; else done, a name not
// there, or a failure.
DoorResult Ended(DoorResult result, DWORD error);

// Where an intent works: the folder that holds its object, held and judged, and the object's name.
struct Place {
    HANDLE parent;
    bool ownParent;  // opened by the walk (closed by it), or a held folder's handle (kept)
    ObjectName parentName;
    WCHAR last[MAX_PATH];
    USHORT lastLength;  // in bytes
};
void LeavePlace(Place& place);

// Whether the object open as object is what its parent holds under name, and no link.
bool Judge(HANDLE object, const ObjectName& parentName, const WCHAR* name, USHORT nameBytes, ObjectName* ownName);
// One part of a path as a wide name; false for no part, "." or "..", a stream or a second path syntax.
bool PartName(const char* part, size_t length, WCHAR* wide, USHORT* bytes);

enum class Walk { Ready, Refused, Failed };

// Opens every folder between the root (or the deepest held folder on the way) and the object one
// part at a time, each relative to its parent's handle and judged before the next is opened.
// Failed carries the error (a part not there, the root not pinned for a reason of its own).
Walk WalkTo(const PinnedRoot& root, const char* path, Place& place, DWORD* error);

const DWORD Marks = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN;

// How an intent opens the last part of its path: the rights tried in turn while one is denied, its
// sharing, file or folder, and the disposition. An intent that changes marks asks the right to first
// and goes on without it: some systems (Wine) refuse it on a read-only file while they let the
// attributes change without it.
struct LastWay {
    ACCESS_MASK tries[3];
    int tryCount;
    DWORD share;
    ULONG options;
    ULONG disposition;
};

// A look at a file's marks, names and id: no data rights, so that a program holding the file without
// sharing does not keep it from telling them.
const LastWay LookWay = {{FILE_WRITE_ATTRIBUTES, 0}, 2, ShareReadWrite | FILE_SHARE_DELETE, NonDirectoryFile,
                         OpenExisting};

enum class Last { Judged, Refused, Failed };

// Deletes object, which an open of the door made and the judgement then refused, closing it.
void DeleteMade(HANDLE object);
// Opens the last part of a walked place the way says and judges it through its handle.
Last OpenJudged(Place& place, const LastWay& way, HANDLE* object, LONG* status, ULONG_PTR* information = nullptr);
// The look, judged, with the file's marks, names and id.
Last LookAt(Place& place, HANDLE* look, LONG* status, DWORD* attributes, DWORD* links, LARGE_INTEGER* id);

enum class Reach { Opened, Refused, WalkFailed, OpenFailed };
// Walks to path and opens its last part judged (OpenJudged), the walk left behind either way.
Reach OpenLastJudged(const PinnedRoot& root, const char* path, const LastWay& way, DoorResult* result, HANDLE* object,
                     DWORD* error, LONG* status, ULONG_PTR* information = nullptr,
                     DWORD (*ready)(const char* path) = nullptr);
// A part missing on the way to a file is that file not found.
DWORD NotFoundBelow(DWORD walkError);
// Walks to path and opens the file there judged.
DWORD OpenFileJudged(const PinnedRoot& root, const char* path, const LastWay& way, DoorResult* result,
                     bool folderApart, HANDLE* file);

// Deletes the object through its handle, closing it: the marks in clear that it has are cleared first
// (on a file of one name only, where oneNameOnly) and put back when it stays.
DWORD DeleteThrough(HANDLE object, DWORD clear, bool oneNameOnly);

// A new file is written under its final name with this added, and renamed over that name once whole:
// at any instant the name holds the old file or the new one. No run leaves one behind, so one found
// there is what a crash left half made.
const WCHAR NewSuffix[] = L".qv-new";
const USHORT NewSuffixBytes = sizeof NewSuffix - sizeof(WCHAR);
const int RenameInformationClass = 10;
// What of an old file's attributes its new file carries on.
// (A new file is marked for archiving as made.)
const DWORD CarriedAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

struct RenameFacts {
    BOOLEAN replace;
    HANDLE root;
    ULONG nameBytes;
    WCHAR name[MAX_PATH];
};

// How a new file is finished before it takes its name.
struct Finish {
    const FILETIME* time;  // every time of the file; null: the system's
    PACL list;             // set on the new file; null: what it inherits from its folder
    bool protectList;      // the list protected from inheritance, or taking its inherited entries anew
    DWORD attributes;      // given to the new file before the rename (0: as made)
    bool readBack;         // the bytes read back and compared, not only the size
    bool replace;          // an old file stands under the name, oldId, and the new one takes its place
    LARGE_INTEGER oldId;
    DWORD (*accept)(HANDLE file);
    // The old file's own handle, open until the rename (Windows replaces no file that is open): closed
    // then, and set to INVALID_HANDLE_VALUE; left open when a step before failed. Null: none.
    HANDLE* oldOpen;
};

// Writes data as a new file beside the place's last part and renames it over that name.
DWORD WriteNewAndRename(Place& place, DoorResult* result, const void* data, DWORD size, const Finish& finish,
                        bool* protectable);
// Notes at which step the new file's writing failed.
DWORD Failing(DoorResult* result, NewFileStep step, DWORD error);

}  // namespace door
