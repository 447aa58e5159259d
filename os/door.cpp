// The door: pinned roots and held folders, and every change below them made relative to a handle.
#include "os/door.h"

#include <winternl.h>
#include <aclapi.h>
#include <sddl.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include "os/door_rules.h"
#include "os/file_ops.h"
#include "os/path_chars.h"
#include "os/text.h"

// The native calls exist alike from Windows XP to 10 and are looked up once, at the first use: one
// way of opening serves every Windows.
typedef LONG(WINAPI* NtCreateFileCall)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK, PLARGE_INTEGER,
                                       ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);
typedef LONG(WINAPI* NtQueryInformationFileCall)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, int);
typedef LONG(WINAPI* NtSetInformationFileCall)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, int);
typedef LONG(WINAPI* NtQueryObjectCall)(HANDLE, int, PVOID, ULONG, PULONG);
typedef ULONG(WINAPI* RtlNtStatusToDosErrorCall)(LONG);
typedef BOOLEAN(WINAPI* RtlEqualUnicodeStringCall)(const UNICODE_STRING*, const UNICODE_STRING*, BOOLEAN);

static struct {
    bool looked;
    NtCreateFileCall create;
    NtQueryInformationFileCall query;
    NtSetInformationFileCall set;
    NtQueryObjectCall queryObject;
    RtlNtStatusToDosErrorCall toError;
    RtlEqualUnicodeStringCall equalNames;
} Nt;

static bool NativeCalls()
{
    if (!Nt.looked) {
        Nt.looked = true;
        HMODULE ntdll = GetModuleHandleA("ntdll.dll");
        if (ntdll != nullptr) {
            Nt.create = (NtCreateFileCall)(void*)GetProcAddress(ntdll, "NtCreateFile");
            Nt.query = (NtQueryInformationFileCall)(void*)GetProcAddress(ntdll, "NtQueryInformationFile");
            Nt.set = (NtSetInformationFileCall)(void*)GetProcAddress(ntdll, "NtSetInformationFile");
            Nt.queryObject = (NtQueryObjectCall)(void*)GetProcAddress(ntdll, "NtQueryObject");
            Nt.toError = (RtlNtStatusToDosErrorCall)(void*)GetProcAddress(ntdll, "RtlNtStatusToDosError");
            Nt.equalNames = (RtlEqualUnicodeStringCall)(void*)GetProcAddress(ntdll, "RtlEqualUnicodeString");
        }
    }
    return Nt.create != nullptr && Nt.query != nullptr && Nt.set != nullptr && Nt.queryObject != nullptr &&
           Nt.toError != nullptr && Nt.equalNames != nullptr;
}

const LONG StatusObjectNameNotFound = (LONG)0xC0000034;
const LONG StatusObjectNameCollision = (LONG)0xC0000035;
const LONG StatusObjectPathNotFound = (LONG)0xC000003A;
const LONG StatusNoSuchFile = (LONG)0xC000000F;  // Wine's answer for a link that leads nowhere
const LONG StatusAccessDenied = (LONG)0xC0000022;
const LONG StatusNotADirectory = (LONG)0xC0000103;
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

static DWORD ErrorOf(LONG status)
{
    DWORD error = Nt.toError(status);
    return error != ERROR_SUCCESS ? error : ERROR_ACCESS_DENIED;
}

// A file system name as the system gives it back for a handle, in a buffer that holds any path the
// installer works with; a longer one is not judged at all (refused).
const ULONG NameRoom = 2048;
struct ObjectName {
    UNICODE_STRING name;
    WCHAR room[NameRoom];
};

static bool NameOf(HANDLE object, ObjectName* name)
{
    ULONG returned = 0;
    return Nt.queryObject(object, ObjectNameInformationClass, name, sizeof *name, &returned) >= 0 &&
           name->name.Buffer != nullptr;
}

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
static Held HeldTable[HeldSlots];
static unsigned LastSerial;

static Held* FreeSlot()
{
    for (Held& h : HeldTable) {
        if (h.length == 0)
            return &h;
    }
    return nullptr;
}

static void Forget(Held& h)
{
    if (h.handle != INVALID_HANDLE_VALUE && h.handle != nullptr)
        CloseHandle(h.handle);
    memset(&h, 0, sizeof h);
}

static Held* FindRoot(const char* path, size_t rootLength)
{
    for (Held& h : HeldTable) {
        if (h.length != 0 && h.root && h.length == rootLength && SameIgnoringCase(h.path, path, rootLength))
            return &h;
    }
    return nullptr;
}

// The entry a value stands for, while that pin lasts.
static Held* RootOf(const PinnedRoot& root)
{
    if (root.entry == 0 || root.entry > HeldSlots)
        return nullptr;
    Held& h = HeldTable[root.entry - 1];
    return h.length != 0 && h.root && h.serial == root.serial ? &h : nullptr;
}

static PinnedRoot ValueOf(const Held& h, bool newly)
{
    PinnedRoot value = {};
    value.entry = (unsigned)(&h - HeldTable) + 1;
    value.serial = h.serial;
    value.newly = newly;
    value.open = h.handle != INVALID_HANDLE_VALUE;
    value.error = h.error;
    return value;
}

// Lets go of the folders held below the root h, and the root too unless keepRoot.
static void ForgetBelow(Held& root, bool keepRoot)
{
    size_t length = root.length;
    char path[MAX_PATH];
    CopyText(path, sizeof path, root.path);
    for (Held& h : HeldTable) {
        if (h.length != 0 && h.rootLength == length && SameIgnoringCase(h.path, path, length) &&
            !(keepRoot && &h == &root))
            Forget(h);
    }
}

static PinnedRoot Pin(const char* root, bool anew)
{
    PinnedRoot value = {};
    size_t length = strlen(root);
    if (length == 0 || length >= MAX_PATH - 1) {
        value.error = ERROR_FILENAME_EXCED_RANGE;
        SetLastError(value.error);
        return value;
    }
    Held* slot = FindRoot(root, length);
    if (slot != nullptr && slot->handle != INVALID_HANDLE_VALUE && !anew)
        return ValueOf(*slot, false);
    if (slot != nullptr) {
        // Opened again in its own entry, so that the values of the earlier pin stand for this one.
        ForgetBelow(*slot, true);
        if (slot->handle != INVALID_HANDLE_VALUE && slot->handle != nullptr)
            CloseHandle(slot->handle);
        slot->handle = INVALID_HANDLE_VALUE;
    } else {
        slot = FreeSlot();
        if (slot == nullptr) {
            value.error = ERROR_TOO_MANY_OPEN_FILES;
            SetLastError(value.error);
            return value;
        }
        CopyText(slot->path, sizeof slot->path, root);
        slot->length = length;
        slot->rootLength = length;
        slot->root = true;
        if (++LastSerial == 0)
            ++LastSerial;
        slot->serial = LastSerial;
    }
    char name[MAX_PATH + 1];
    // "D:" alone would name the current folder of drive D.
    ComposeText(name, sizeof name, "%s%s", root, root[length - 1] == ':' ? "\\" : "");
    // Links at and above a root are the user's and are followed; without delete sharing the folder
    // cannot be renamed or replaced while pinned. Identification only: a pipe planted under the
    // name cannot act as the administrator.
    HANDLE handle = CreateFileA(name, FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                ShareReadWrite, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION,
                                nullptr);
    DWORD error = handle == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
    BY_HANDLE_FILE_INFORMATION facts;
    if (handle != INVALID_HANDLE_VALUE &&
        (!GetFileInformationByHandle(handle, &facts) || !(facts.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))) {
        CloseHandle(handle);
        handle = INVALID_HANDLE_VALUE;
        error = ERROR_DIRECTORY;
    }
    slot->handle = handle;
    slot->error = error;
    SetLastError(error);
    return ValueOf(*slot, true);
}

PinnedRoot PinRoot(const char* root)
{
    return Pin(root, false);
}

PinnedRoot PinRootAnew(const char* root)
{
    return Pin(root, true);
}

void ReleaseRoot(PinnedRoot* root)
{
    Held* pinned = root->newly ? RootOf(*root) : nullptr;
    if (pinned != nullptr)
        ForgetBelow(*pinned, false);
    memset(root, 0, sizeof *root);
}

void UnpinAllRoots()
{
    for (Held& h : HeldTable) {
        if (h.length != 0)
            Forget(h);
    }
}

// A result before its intent has come to anything.
static DoorResult Blank()
{
    DoorResult result = {};
    result.outcome = DoorOutcome::Done;
    result.error = ERROR_SUCCESS;
    result.handle = INVALID_HANDLE_VALUE;
    result.attributes = INVALID_FILE_ATTRIBUTES;
    result.step = NewFileStep::None;
    return result;
}

// Notes a refusal (a link, or a part that cannot be judged; or a file of other names) in result.
static void Refuse(DoorResult* result, DoorOutcome what = DoorOutcome::Refused)
{
    result->outcome = what;
    result->error = ERROR_ACCESS_DENIED;
    SetLastError(ERROR_ACCESS_DENIED);
}

// The result of an intent that ended with error: a refusal noted stands; else done, a name not
// there, or a failure.
static DoorResult Ended(DoorResult result, DWORD error)
{
    if (WasRefused(result))
        return result;
    result.error = error;
    if (error == ERROR_SUCCESS)
        result.outcome = DoorOutcome::Done;
    else if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
        result.outcome = DoorOutcome::Missing;
    else
        result.outcome = DoorOutcome::Failed;
    return result;
}

// Where an intent works: the folder that holds its object, held and judged, and the object's name.
struct Place {
    HANDLE parent;
    bool ownParent;  // opened by the walk (closed by it), or a held folder's handle (kept)
    ObjectName parentName;
    WCHAR last[MAX_PATH];
    USHORT lastLength;  // in bytes
};

static void LeavePlace(Place& place)
{
    if (place.ownParent && place.parent != INVALID_HANDLE_VALUE)
        CloseHandle(place.parent);
    place.parent = INVALID_HANDLE_VALUE;
    place.ownParent = false;
}

static LONG OpenIn(HANDLE parent, const WCHAR* name, USHORT nameBytes, ACCESS_MASK access, DWORD share,
                   ULONG disposition, ULONG options, HANDLE* object, ULONG_PTR* information = nullptr)
{
    UNICODE_STRING text;
    text.Buffer = (PWSTR)name;
    text.Length = nameBytes;
    text.MaximumLength = nameBytes;
    SECURITY_QUALITY_OF_SERVICE quality = {sizeof quality, SecurityIdentification, SECURITY_STATIC_TRACKING, TRUE};
    OBJECT_ATTRIBUTES attributes;
    memset(&attributes, 0, sizeof attributes);
    attributes.Length = sizeof attributes;
    attributes.RootDirectory = parent;
    attributes.ObjectName = &text;
    attributes.Attributes = OBJ_CASE_INSENSITIVE;
    attributes.SecurityQualityOfService = &quality;
    IO_STATUS_BLOCK status;
    memset(&status, 0, sizeof status);
    *object = INVALID_HANDLE_VALUE;
    HANDLE opened = nullptr;
    LONG result = Nt.create(&opened, access | SYNCHRONIZE | FILE_READ_ATTRIBUTES, &attributes, &status, nullptr,
                            FILE_ATTRIBUTE_NORMAL, share, disposition,
                            options | OpenReparsePoint | SynchronousIo | BackupIntent, nullptr, 0);
    if (result >= 0) {
        *object = opened;
        if (information != nullptr)
            *information = status.Information;
    }
    return result;
}

// Whether the object open as object is what its parent holds under name, and no link: its tag is
// no name surrogate, and the system's own name for it is the parent's followed by name (a link the
// system followed all the same, as Wine does with Unix links, shows its target's name there).
static bool Judge(HANDLE object, const ObjectName& parentName, const WCHAR* name, USHORT nameBytes,
                  ObjectName* ownName)
{
    IO_STATUS_BLOCK status;
    TagFacts tag = {};
    if (Nt.query(object, &status, &tag, sizeof tag, AttributeTagInformationClass) < 0)
        return false;
    if (IsLinkTag(tag.attributes, tag.tag))
        return false;
    if (!NameOf(object, ownName))
        return false;
    USHORT parentBytes = parentName.name.Length;
    const WCHAR* p = parentName.name.Buffer;
    bool slash = parentBytes >= 2 && p[parentBytes / 2 - 1] == L'\\';
    size_t expected = parentBytes + (slash ? 0 : 2) + nameBytes;
    if (ownName->name.Length != expected)
        return false;
    UNICODE_STRING head = {parentBytes, parentBytes, (PWSTR)p};
    UNICODE_STRING ownHead = {parentBytes, parentBytes, ownName->name.Buffer};
    if (!Nt.equalNames(&head, &ownHead, TRUE))
        return false;
    const WCHAR* rest = ownName->name.Buffer + parentBytes / 2;
    if (!slash) {
        if (rest[0] != L'\\')
            return false;
        rest++;
    }
    UNICODE_STRING tail = {nameBytes, nameBytes, (PWSTR)name};
    UNICODE_STRING ownTail = {nameBytes, nameBytes, (PWSTR)rest};
    return Nt.equalNames(&tail, &ownTail, TRUE) != FALSE;
}

static bool PartName(const char* part, size_t length, WCHAR* wide, USHORT* bytes)
{
    if (length == 0 || (length == 1 && part[0] == '.') || (length == 2 && part[0] == '.' && part[1] == '.'))
        return false;
    for (size_t i = 0; i < length; i++) {
        // A stream or a second path syntax is never a part of the installer's own names.
        if (part[i] == ':' || part[i] == '/')
            return false;
    }
    int n = MultiByteToWideChar(CP_ACP, 0, part, (int)length, wide, MAX_PATH - 1);
    if (n <= 0)
        return false;
    *bytes = (USHORT)(n * sizeof(WCHAR));
    return true;
}

enum class Walk { Ready, Refused, Failed };

// Opens every folder between the root (or the deepest held folder on the way) and the object one
// part at a time, each relative to its parent's handle and judged before the next is opened.
// Failed carries the error (a part not there, the root not pinned for a reason of its own).
static Walk WalkTo(const PinnedRoot& value, const char* path, Place& place, DWORD* error)
{
    place.parent = INVALID_HANDLE_VALUE;
    place.ownParent = false;
    *error = ERROR_ACCESS_DENIED;
    if (!NativeCalls())
        return Walk::Refused;
    Held* root = RootOf(value);
    if (root == nullptr)
        return Walk::Refused;
    size_t rootLength = root->length;
    size_t pathLength = strlen(path);
    if (pathLength <= rootLength + 1 || !BackslashAt(path, rootLength) || !SameIgnoringCase(root->path, path, rootLength))
        return Walk::Refused;
    if (root->handle == INVALID_HANDLE_VALUE) {
        // Nothing can be below a root that is not there (its last part missing, or a file): for what
        // lies below, that is a path not found, as Windows itself says of a file in a missing folder.
        DWORD pinned = root->error;
        *error = pinned == ERROR_SUCCESS || pinned == ERROR_FILE_NOT_FOUND || pinned == ERROR_PATH_NOT_FOUND ||
                         pinned == ERROR_DIRECTORY
                     ? ERROR_PATH_NOT_FOUND
                     : pinned;
        return Walk::Failed;
    }
    const Held* start = root;
    for (const Held& h : HeldTable) {
        if (h.length != 0 && !h.root && h.rootLength == rootLength && h.length > start->length &&
            h.length < pathLength && BackslashAt(path, h.length) && SameIgnoringCase(h.path, path, h.length) &&
            SameIgnoringCase(root->path, h.path, rootLength))
            start = &h;
    }
    place.parent = start->handle;
    if (!NameOf(place.parent, &place.parentName))
        return Walk::Refused;
    size_t at = start->length + 1;
    for (;;) {
        size_t end = NextBackslash(path, at);
        if (!PartName(path + at, end - at, place.last, &place.lastLength)) {
            LeavePlace(place);
            return Walk::Refused;
        }
        if (path[end] == '\0')
            return Walk::Ready;
        HANDLE folder = INVALID_HANDLE_VALUE;
        LONG status = OpenIn(place.parent, place.last, place.lastLength, FILE_LIST_DIRECTORY | FILE_TRAVERSE,
                             ShareReadWrite, OpenExisting, DirectoryFile, &folder);
        if (status < 0) {
            LeavePlace(place);
            *error = ErrorOf(status);
            if (status == StatusObjectNameNotFound || status == StatusNotADirectory)
                *error = ERROR_PATH_NOT_FOUND;
            return Walk::Failed;
        }
        ObjectName own;
        bool plain = Judge(folder, place.parentName, place.last, place.lastLength, &own);
        LeavePlace(place);
        place.parent = folder;
        place.ownParent = true;
        if (!plain) {
            LeavePlace(place);
            return Walk::Refused;
        }
        place.parentName.name.Length = own.name.Length;
        place.parentName.name.MaximumLength = own.name.MaximumLength;
        memcpy(place.parentName.room, own.name.Buffer, own.name.Length);
        place.parentName.name.Buffer = place.parentName.room;
        at = end + 1;
    }
}

static bool FactsOf(HANDLE object, DWORD* attributes, DWORD* links)
{
    IO_STATUS_BLOCK status;
    BasicFacts basic = {};
    StandardFacts standard = {};
    if (Nt.query(object, &status, &basic, sizeof basic, BasicInformationClass) < 0 ||
        Nt.query(object, &status, &standard, sizeof standard, StandardInformationClass) < 0)
        return false;
    *attributes = basic.attributes;
    *links = standard.links;
    return true;
}

static bool FileIdOf(HANDLE object, LARGE_INTEGER* id)
{
    IO_STATUS_BLOCK status;
    return Nt.query(object, &status, id, sizeof *id, InternalInformationClass) >= 0;
}

static bool SetAttributesThrough(HANDLE object, DWORD attributes)
{
    IO_STATUS_BLOCK status;
    BasicFacts basic = {};
    basic.attributes = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
    return Nt.set(object, &status, &basic, sizeof basic, BasicInformationClass) >= 0;
}

static LONG MarkForDeletion(HANDLE object)
{
    IO_STATUS_BLOCK status;
    BOOLEAN remove = TRUE;
    return Nt.set(object, &status, &remove, sizeof remove, DispositionInformationClass);
}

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

// Deletes object (open with the right to), which an open of the door made and the judgement then
// refused, closing it. Windows deletes the object itself; Wine deletes whatever the handle's own
// name leads to, which for a refused object is another place (a link's target): so it goes only
// when that name leads to this very object, and otherwise stays where it was made.
static void DeleteMade(HANDLE object)
{
    ObjectName name;
    LARGE_INTEGER madeId = {}, id = {};
    HANDLE named = INVALID_HANDLE_VALUE;
    if (NameOf(object, &name) && FileIdOf(object, &madeId) &&
        OpenIn(nullptr, name.name.Buffer, name.name.Length, 0, ShareReadWrite | FILE_SHARE_DELETE, OpenExisting, 0,
               &named) >= 0) {
        if (FileIdOf(named, &id) && id.QuadPart == madeId.QuadPart)
            MarkForDeletion(object);
        CloseHandle(named);
    }
    CloseHandle(object);
}

// What an open made and the judgement then refused goes again, so that a refusal leaves nothing: a
// folder is held without the right to delete it (that right would keep others' opens of it out), so
// it is opened once more under its name with that right, and deleted only as the very object made.
static void RemoveCreated(Place& place, ULONG options, HANDLE made)
{
    LARGE_INTEGER madeId = {}, id = {};
    bool known = FileIdOf(made, &madeId);
    CloseHandle(made);
    HANDLE again = INVALID_HANDLE_VALUE;
    if (known && OpenIn(place.parent, place.last, place.lastLength, DELETE, ShareReadWrite | FILE_SHARE_DELETE,
                        OpenExisting, options, &again) >= 0) {
        if (FileIdOf(again, &id) && id.QuadPart == madeId.QuadPart)
            DeleteMade(again);
        else
            CloseHandle(again);
    }
}

// Opens the last part of a walked place the way says and judges it through its handle: Judged with
// the handle, Refused (the handle closed) when it is not plainly what its parent holds under that
// name, or Failed with the status of the open.
static Last OpenJudged(Place& place, const LastWay& way, HANDLE* object, LONG* status,
                       ULONG_PTR* information = nullptr)
{
    *object = INVALID_HANDLE_VALUE;
    *status = StatusAccessDenied;
    for (int i = 0; i < way.tryCount; i++) {
        *status = OpenIn(place.parent, place.last, place.lastLength, way.tries[i], way.share, way.disposition,
                         way.options, object, information);
        if (*status != StatusAccessDenied)
            break;
    }
    if (*status < 0)
        return Last::Failed;
    ObjectName own;
    if (!Judge(*object, place.parentName, place.last, place.lastLength, &own)) {
        if (information != nullptr && *information == FileCreated)
            RemoveCreated(place, way.options, *object);
        else
            CloseHandle(*object);
        *object = INVALID_HANDLE_VALUE;
        return Last::Refused;
    }
    return Last::Judged;
}

// The look, judged, with the file's marks, names and id: Refused (closed) when any of them cannot be had.
static Last LookAt(Place& place, HANDLE* look, LONG* status, DWORD* attributes, DWORD* links, LARGE_INTEGER* id)
{
    Last last = OpenJudged(place, LookWay, look, status);
    if (last == Last::Judged && (!FactsOf(*look, attributes, links) || !FileIdOf(*look, id))) {
        CloseHandle(*look);
        *look = INVALID_HANDLE_VALUE;
        return Last::Refused;
    }
    return last;
}

enum class Reach { Opened, Refused, WalkFailed, OpenFailed };

// Walks to path and opens its last part judged (OpenJudged), the walk left behind either way.
// Opened: the handle. Refused: noted in result, ERROR_ACCESS_DENIED. WalkFailed: the walk's error,
// or the one ready gave before anything was opened. OpenFailed: the open's status.
static Reach OpenLastJudged(const PinnedRoot& root, const char* path, const LastWay& way, DoorResult* result,
                            HANDLE* object, DWORD* error, LONG* status, ULONG_PTR* information = nullptr,
                            DWORD (*ready)(const char* path) = nullptr)
{
    *object = INVALID_HANDLE_VALUE;
    *status = StatusAccessDenied;
    Place place;
    Walk walk = WalkTo(root, path, place, error);
    if (walk == Walk::Failed)
        return Reach::WalkFailed;
    Last last = Last::Refused;
    if (walk == Walk::Ready) {
        if (ready != nullptr && (*error = ready(path)) != ERROR_SUCCESS) {
            LeavePlace(place);
            return Reach::WalkFailed;
        }
        last = OpenJudged(place, way, object, status, information);
        LeavePlace(place);
    }
    if (last == Last::Refused) {
        Refuse(result);
        *error = ERROR_ACCESS_DENIED;
        return Reach::Refused;
    }
    return last == Last::Judged ? Reach::Opened : Reach::OpenFailed;
}

// A part missing on the way to a file is that file not found.
static DWORD NotFoundBelow(DWORD walkError)
{
    return walkError == ERROR_PATH_NOT_FOUND ? ERROR_FILE_NOT_FOUND : walkError;
}

// Deletes the object through its handle, closing it: the marks in clear that it has are cleared first
// (on a file of one name only, where oneNameOnly) and put back when it stays.
static DWORD DeleteThrough(HANDLE object, DWORD clear, bool oneNameOnly)
{
    DWORD old = 0, links = 0;
    bool cleared = FactsOf(object, &old, &links) && (old & clear) && (!oneNameOnly || links == 1) &&
                   SetAttributesThrough(object, old & ~clear);
    LONG status = MarkForDeletion(object);
    DWORD error = status >= 0 ? ERROR_SUCCESS : ErrorOf(status);
    if (error != ERROR_SUCCESS && cleared)
        SetAttributesThrough(object, old);
    CloseHandle(object);
    return error;
}

static DWORD DeleteOpened(HANDLE file)
{
    if (!NativeCalls()) {
        CloseHandle(file);
        return ERROR_ACCESS_DENIED;
    }
    // Read-only belongs to the file, not the name: it is cleared only on a file that has no other.
    return DeleteThrough(file, FILE_ATTRIBUTE_READONLY, true);
}

DoorResult DeleteOpenFile(HANDLE file)
{
    return Ended(Blank(), DeleteOpened(file));
}

// Deletes a judged file opened with the right to, closing it: a read-only file of other names keeps
// every name (its mark belongs to the file behind them all).
static DWORD DeleteJudgedFile(HANDLE file, DoorResult* result)
{
    DWORD attributes = 0, links = 0;
    if (!FactsOf(file, &attributes, &links)) {
        CloseHandle(file);
        Refuse(result);
        return ERROR_ACCESS_DENIED;
    }
    if ((attributes & FILE_ATTRIBUTE_READONLY) && links > 1) {
        CloseHandle(file);
        Refuse(result, DoorOutcome::OtherNames);
        return ERROR_ACCESS_DENIED;
    }
    return DeleteOpened(file);
}

const LONG StatusFileIsADirectory = (LONG)0xC00000BA;

// Walks to path and opens the file there judged (OpenLastJudged): ERROR_SUCCESS with the handle,
// ERROR_ACCESS_DENIED when refused, ERROR_FILE_NOT_FOUND when it or a folder on its way is not there,
// ERROR_DIRECTORY for a folder where folderApart, else the error met.
static DWORD OpenFileJudged(const PinnedRoot& root, const char* path, const LastWay& way, DoorResult* result,
                            bool folderApart, HANDLE* file)
{
    DWORD error;
    LONG status;
    switch (OpenLastJudged(root, path, way, result, file, &error, &status)) {
    case Reach::Refused:
        return ERROR_ACCESS_DENIED;
    case Reach::WalkFailed:
        return NotFoundBelow(error);
    case Reach::OpenFailed:
        if (folderApart && status == StatusFileIsADirectory)
            return ERROR_DIRECTORY;
        return status == StatusObjectNameNotFound || status == StatusObjectPathNotFound ? ERROR_FILE_NOT_FOUND
                                                                                        : ErrorOf(status);
    case Reach::Opened:
        break;
    }
    return ERROR_SUCCESS;
}

DoorResult DeleteFileBelow(const PinnedRoot& root, const char* path)
{
    // No delete sharing: the name cannot be moved away between the judgement and the delete.
    const LastWay way = {{DELETE | FILE_WRITE_ATTRIBUTES, DELETE}, 2, ShareReadWrite, NonDirectoryFile, OpenExisting};
    DoorResult result = Blank();
    HANDLE file;
    DWORD error = OpenFileJudged(root, path, way, &result, false, &file);
    return Ended(result, error == ERROR_SUCCESS ? DeleteJudgedFile(file, &result) : error);
}

DoorResult OpenFileToReadBelow(const PinnedRoot& root, const char* path, const ReadWay& how)
{
    // Reading shared only with readers: a running program's image stays readable, and no writer can
    // change the bytes between their judgement and what is done with the file.
    const LastWay read = {{GENERIC_READ}, 1, FILE_SHARE_READ, NonDirectoryFile, OpenExisting};
    const LastWay readToDelete = {{GENERIC_READ | DELETE | FILE_WRITE_ATTRIBUTES, GENERIC_READ | DELETE},
                                  2,
                                  FILE_SHARE_READ,
                                  NonDirectoryFile,
                                  OpenExisting};
    DoorResult result = Blank();
    HANDLE file = INVALID_HANDLE_VALUE;
    DWORD error = OpenFileJudged(root, path, how.deletable ? readToDelete : read, &result, true, &file);
    result = Ended(result, error);
    if (error == ERROR_SUCCESS)
        result.handle = file;
    return result;
}

DoorResult DeleteReadFile(HANDLE file)
{
    DoorResult result = Blank();
    if (!NativeCalls()) {
        CloseHandle(file);
        return Ended(result, ERROR_ACCESS_DENIED);
    }
    DWORD error = DeleteJudgedFile(file, &result);
    return Ended(result, error);
}

DoorResult LookBelow(const PinnedRoot& root, const char* path)
{
    // A file or a folder alike, with no data rights: a program holding it without sharing does not
    // keep it from being seen.
    const LastWay way = {{0}, 1, ShareReadWrite | FILE_SHARE_DELETE, 0, OpenExisting};
    DoorResult result = Blank();
    HANDLE look;
    DWORD error = OpenFileJudged(root, path, way, &result, false, &look);
    if (error != ERROR_SUCCESS)
        return Ended(result, error);
    DWORD links = 0;
    bool read = FactsOf(look, &result.attributes, &links);
    CloseHandle(look);
    if (!read)
        result.attributes = INVALID_FILE_ATTRIBUTES;
    return Ended(result, read ? ERROR_SUCCESS : ERROR_ACCESS_DENIED);
}

DoorResult RemoveEmptyFolderBelow(const PinnedRoot& root, const char* path)
{
    const LastWay way = {{DELETE | FILE_LIST_DIRECTORY | FILE_WRITE_ATTRIBUTES, DELETE | FILE_LIST_DIRECTORY},
                         2,
                         ShareReadWrite,
                         DirectoryFile,
                         OpenExisting};
    DoorResult result = Blank();
    HANDLE folder;
    DWORD error;
    LONG status;
    switch (OpenLastJudged(root, path, way, &result, &folder, &error, &status)) {
    case Reach::Refused:
        return result;
    case Reach::WalkFailed:
        return Ended(result, NotFoundBelow(error));
    case Reach::OpenFailed:
        return Ended(result, status == StatusObjectNameNotFound ? ERROR_FILE_NOT_FOUND : ErrorOf(status));
    case Reach::Opened:
        break;
    }
    return Ended(result, DeleteThrough(folder, Marks, false));
}

// Whether a hold on path could be kept, asked before the folder is opened (or made).
static DWORD RoomToHold(const char* path)
{
    return FreeSlot() != nullptr && strlen(path) < sizeof HeldTable[0].path ? ERROR_SUCCESS : ERROR_TOO_MANY_OPEN_FILES;
}

DoorResult HoldFolderBelow(const PinnedRoot& root, const char* path, const HoldWay& hold)
{
    DoorResult result = Blank();
    bool create = hold.create;
    DWORD* error = &result.error;
    // Listing access makes the hold count against other opens; without delete sharing no one can
    // open the folder to rename or remove it. The access list rights where they are granted.
    const LastWay way = {{FILE_LIST_DIRECTORY | FILE_TRAVERSE | READ_CONTROL | WRITE_DAC | FILE_WRITE_ATTRIBUTES,
                          FILE_LIST_DIRECTORY | FILE_TRAVERSE | READ_CONTROL, FILE_LIST_DIRECTORY | FILE_TRAVERSE},
                         3,
                         ShareReadWrite,
                         DirectoryFile,
                         create ? OpenOrCreate : OpenExisting};
    HANDLE folder;
    LONG status;
    ULONG_PTR information = 0;
    switch (OpenLastJudged(root, path, way, &result, &folder, error, &status, &information, RoomToHold)) {
    case Reach::Refused:
        return result;
    case Reach::WalkFailed:
        result.outcome = *error == ERROR_PATH_NOT_FOUND ? DoorOutcome::Missing : DoorOutcome::Failed;
        return result;
    case Reach::OpenFailed:
        *error = ErrorOf(status);
        result.outcome = DoorOutcome::Failed;
        if (status == StatusObjectNameNotFound)
            result.outcome = DoorOutcome::Missing;
        else if (status == StatusNotADirectory || status == StatusObjectNameCollision)
            *error = ERROR_ALREADY_EXISTS;  // a file is in the way
        return result;
    case Reach::Opened:
        break;
    }
    Held* slot = FreeSlot();  // there is one: RoomToHold found it, and nothing was held since
    DWORD attributes = 0, links = 0;
    if (FactsOf(folder, &attributes, &links)) {
        result.attributes = attributes;
        if (hold.clearMarks && (attributes & Marks))
            SetAttributesThrough(folder, attributes & ~Marks);
    }
    CopyText(slot->path, sizeof slot->path, path);
    slot->length = strlen(path);
    slot->rootLength = RootOf(root)->length;  // the walk found it
    slot->handle = folder;
    slot->error = ERROR_SUCCESS;
    slot->root = false;
    result.handle = folder;
    result.created = information == FileCreated;
    return Ended(result, ERROR_SUCCESS);
}

void ReleaseFolder(HANDLE* held)
{
    if (*held == nullptr || *held == INVALID_HANDLE_VALUE) {
        *held = nullptr;
        return;
    }
    for (Held& h : HeldTable) {
        if (h.length != 0 && !h.root && h.handle == *held) {
            Forget(h);
            *held = nullptr;
            return;
        }
    }
    CloseHandle(*held);
    *held = nullptr;
}

DoorResult MarkForDeletionAtRestartBelow(const PinnedRoot& root, const char* path)
{
    const LastWay way = {{0}, 1, ShareReadWrite | FILE_SHARE_DELETE, 0, OpenExisting};
    DoorResult result = Blank();
    HANDLE object;
    DWORD error;
    LONG status;
    switch (OpenLastJudged(root, path, way, &result, &object, &error, &status)) {
    case Reach::Refused:
        return result;
    case Reach::WalkFailed:
        return Ended(result, error);
    case Reach::OpenFailed:
        // A name not there yet (a log written as the run ends) is marked all the same: the folder that
        // will hold it was walked and judged, and what comes to stand there is deleted by name alike.
        if (status != StatusObjectNameNotFound)
            return Ended(result, ErrorOf(status));
        break;
    case Reach::Opened:
        CloseHandle(object);
        break;
    }
    // Windows deletes by this name as it starts, before any user can log on to swap it.
    if (!MoveFileExA(path, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT))
        return Ended(result, GetLastError());
    return Ended(result, ERROR_SUCCESS);
}

DoorResult SetHeldFolderAccess(HANDLE folder, PACL list)
{
    // The low-level call sets the list on this one object: SetSecurityInfo would also carry its
    // inheritable entries into every file already in the folder, other add-ons' files among them.
    SECURITY_DESCRIPTOR descriptor;
    if (!InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&descriptor, TRUE, list, FALSE))
        return Ended(Blank(), GetLastError());
    if (!SetKernelObjectSecurity(folder, DACL_SECURITY_INFORMATION, &descriptor))
        return Ended(Blank(), GetLastError());
    return Ended(Blank(), ERROR_SUCCESS);
}

// A new file is written under its final name with this added, and renamed over that name once whole:
// at any instant the name holds the old file or the new one. No run leaves one behind, so one found
// there is what a crash left half made.
static const WCHAR NewSuffix[] = L".qv-new";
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

// Notes at which step the new file's writing failed, for the lines its callers write.
static DWORD Failing(DoorResult* result, NewFileStep step, DWORD error)
{
    result->step = step;
    return error != ERROR_SUCCESS ? error : ERROR_WRITE_FAULT;
}

// The file is what was written: its size, and its bytes read back where the caller asks.
static DWORD CheckWritten(HANDLE file, const void* data, DWORD size, bool readBack)
{
    IO_STATUS_BLOCK status;
    StandardFacts standard = {};
    if (Nt.query(file, &status, &standard, sizeof standard, StandardInformationClass) < 0)
        return ERROR_READ_FAULT;
    if (standard.endOfFile.QuadPart != (LONGLONG)size)
        return ERROR_FILE_CORRUPT;
    if (!readBack || size == 0)
        return ERROR_SUCCESS;
    char* back = (char*)malloc(size);
    if (back == nullptr)
        return ERROR_NOT_ENOUGH_MEMORY;
    DWORD got = 0;
    LONG high = 0;
    DWORD error = ERROR_SUCCESS;
    if (SetFilePointer(file, 0, &high, FILE_BEGIN) == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR)
        error = GetLastError();
    else if (!ReadFile(file, back, size, &got, nullptr))
        error = GetLastError();
    else if (got != size || memcmp(back, data, size) != 0)
        error = ERROR_FILE_CORRUPT;
    free(back);
    return error;
}

// Whether the name the new file is to take still holds the file that was judged (oldId), and no
// other program has it open in a way that keeps it from being replaced: Windows refuses to replace a
// file that another program holds without delete sharing, and Wine is told the same through this open.
static DWORD NameStillHolds(Place& place, DoorResult* result, const LARGE_INTEGER& oldId)
{
    const LastWay way = {{DELETE}, 1, ShareReadWrite | FILE_SHARE_DELETE, NonDirectoryFile, OpenExisting};
    HANDLE old;
    LONG status;
    Last last = OpenJudged(place, way, &old, &status);
    if (last == Last::Failed)
        return status == StatusObjectNameNotFound ? ERROR_SUCCESS : ErrorOf(status);
    LARGE_INTEGER id = {};
    bool same = last == Last::Judged && FileIdOf(old, &id) && id.QuadPart == oldId.QuadPart;
    if (last == Last::Judged)
        CloseHandle(old);
    if (!same) {
        Refuse(result);
        return ERROR_ACCESS_DENIED;
    }
    return ERROR_SUCCESS;
}

// Writes data as a new file beside the place's last part and renames it over that name through the
// folder's handle. Any failure takes the new file away again and leaves the name as it was;
// ERROR_SUCCESS or the error, with the step in result. *protectable: the new file's list could be set.
static DWORD WriteNewAndRename(Place& place, DoorResult* result, const void* data, DWORD size, const Finish& finish,
                               bool* protectable)
{
    *protectable = false;
    result->step = NewFileStep::None;
    RenameFacts rename;
    if ((size_t)place.lastLength + NewSuffixBytes > sizeof rename.name - sizeof(WCHAR))
        return Failing(result, NewFileStep::Create, ERROR_FILENAME_EXCED_RANGE);
    WCHAR newName[MAX_PATH];
    memcpy(newName, place.last, place.lastLength);
    memcpy((char*)newName + place.lastLength, NewSuffix, NewSuffixBytes);
    USHORT newBytes = (USHORT)(place.lastLength + NewSuffixBytes);

    // A half-made file of a crashed run goes first, through its own handle once it passed.
    HANDLE left = INVALID_HANDLE_VALUE;
    LONG status = OpenIn(place.parent, newName, newBytes, DELETE | FILE_WRITE_ATTRIBUTES, ShareReadWrite, OpenExisting,
                         NonDirectoryFile, &left);
    if (status >= 0) {
        ObjectName own;
        if (!Judge(left, place.parentName, newName, newBytes, &own)) {
            CloseHandle(left);
            Refuse(result);
            result->atNewName = true;
            return Failing(result, NewFileStep::Create, ERROR_ACCESS_DENIED);
        }
        DWORD error = DeleteThrough(left, FILE_ATTRIBUTE_READONLY, true);
        if (error != ERROR_SUCCESS)
            return Failing(result, NewFileStep::Create, error);
    } else if (status != StatusObjectNameNotFound) {
        return Failing(result, NewFileStep::Create, ErrorOf(status));
    }

    // Made new, held without sharing from here to its rename: no other program opens it half written.
    const ACCESS_MASK tries[2] = {GENERIC_READ | GENERIC_WRITE | DELETE | READ_CONTROL | WRITE_DAC,
                                  GENERIC_READ | GENERIC_WRITE | DELETE | READ_CONTROL};
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int i = 0; i < 2; i++) {
        status = OpenIn(place.parent, newName, newBytes, tries[i], 0, CreateNew, NonDirectoryFile, &file);
        *protectable = i == 0;
        if (status != StatusAccessDenied)
            break;
    }
    if (status < 0) {
        *protectable = false;
        return Failing(result, NewFileStep::Create,
                       status == StatusObjectNameCollision ? ERROR_ACCESS_DENIED : ErrorOf(status));
    }
    NewFileStep step = NewFileStep::Write;
    DWORD error = finish.accept != nullptr ? finish.accept(file) : ERROR_SUCCESS;
    if (error == ERROR_SUCCESS && !WriteWhole(file, data, size))
        error = GetLastError();
    if (error == ERROR_SUCCESS) {
        if (finish.time != nullptr)
            SetFileTime(file, finish.time, finish.time, finish.time);
        // Silent: a file system without lists keeps none.
        if (finish.list != nullptr && *protectable)
            SetSecurityInfo(file, SE_FILE_OBJECT,
                            DACL_SECURITY_INFORMATION |
                                (finish.protectList ? PROTECTED_DACL_SECURITY_INFORMATION : UNPROTECTED_DACL_SECURITY_INFORMATION),
                            nullptr, nullptr, finish.list, nullptr);
        step = NewFileStep::Flush;
        if (!FlushFileBuffers(file))
            error = GetLastError();
    }
    if (error == ERROR_SUCCESS) {
        step = NewFileStep::Check;
        error = CheckWritten(file, data, size, finish.readBack);
    }
    if (error == ERROR_SUCCESS && finish.attributes != 0)
        SetAttributesThrough(file, finish.attributes);
    if (error == ERROR_SUCCESS) {
        step = NewFileStep::Rename;
        if (finish.oldOpen != nullptr && *finish.oldOpen != INVALID_HANDLE_VALUE) {
            CloseHandle(*finish.oldOpen);
            *finish.oldOpen = INVALID_HANDLE_VALUE;
        }
        if (finish.replace)
            error = NameStillHolds(place, result, finish.oldId);
    }
    if (error == ERROR_SUCCESS) {
        rename.replace = finish.replace ? TRUE : FALSE;
        rename.root = place.parent;
        rename.nameBytes = place.lastLength;
        memcpy(rename.name, place.last, place.lastLength);
        IO_STATUS_BLOCK io;
        status = Nt.set(file, &io, &rename, (ULONG)(offsetof(RenameFacts, name) + place.lastLength), RenameInformationClass);
        if (status < 0)
            error = status == StatusObjectNameCollision ? ERROR_ALREADY_EXISTS : ErrorOf(status);
    }
    if (error != ERROR_SUCCESS) {
        DeleteThrough(file, Marks, true);
        return Failing(result, step, error);
    }
    CloseHandle(file);
    return ERROR_SUCCESS;
}

DoorResult ReplaceFileBelow(const PinnedRoot& root, const char* path, const void* data, DWORD size,
                            const ReplaceWay& way)
{
    DoorResult result = Blank();
    Place place;
    DWORD error;
    Walk walk = WalkTo(root, path, place, &error);
    if (walk == Walk::Refused) {
        Refuse(&result);
        return result;
    }
    if (walk == Walk::Failed)
        return Ended(result, error);

    // The name as it is: judged, its other names looked at, its marks cleared, all through its handle.
    // A program holding the file without sharing does not keep the look from telling its marks (the
    // rename then fails with that program's sharing violation).
    HANDLE look;
    LONG status;
    DWORD lookAttributes = 0, lookLinks = 0;
    Finish finish = {way.time, way.protectedList, true, 0, false, false, {}, way.accept, nullptr};
    Last last = LookAt(place, &look, &status, &lookAttributes, &lookLinks, &finish.oldId);
    if (last == Last::Refused) {
        LeavePlace(place);
        Refuse(&result);
        return result;
    }
    if (last == Last::Judged) {
        // Windows replaces no read-only file: the marks are cleared where the way says so, on a file
        // of one name only.
        if (way.clearMarks && lookLinks == 1 && (lookAttributes & Marks))
            SetAttributesThrough(look, lookAttributes & ~Marks);
        CloseHandle(look);
        result.attributes = lookAttributes;
        // A second name of a file elsewhere is only a name: the new file takes it, and the file behind
        // keeps its bytes and marks. A read-only file keeps every name: its mark is never cleared for
        // a name of it.
        if (lookLinks > 1 && (lookAttributes & FILE_ATTRIBUTE_READONLY)) {
            LeavePlace(place);
            Refuse(&result, DoorOutcome::OtherNames);
            return result;
        }
        // Windows does not replace a read-only file: where its mark is the user's to keep, it stays.
        if ((lookAttributes & FILE_ATTRIBUTE_READONLY) && !way.clearMarks) {
            LeavePlace(place);
            return Ended(result, ERROR_ACCESS_DENIED);
        }
        finish.replace = true;
        if (lookLinks == 1)
            finish.attributes = lookAttributes & CarriedAttributes & ~(way.clearMarks ? Marks : 0);
    } else if (status != StatusObjectNameNotFound) {
        LeavePlace(place);
        return Ended(result, ErrorOf(status));
    }
    bool protectable = false;
    error = WriteNewAndRename(place, &result, data, size, finish, &protectable);
    LeavePlace(place);
    result.unprotected = error == ERROR_SUCCESS && way.protectedList != nullptr && !protectable;
    return Ended(result, error);
}

bool WriteLogFileBelow(const PinnedRoot& root, const char* path, const void* text, DWORD size)
{
    ReplaceWay way = {};
    way.clearMarks = true;
    return ReplaceFileBelow(root, path, text, size, way).outcome == DoorOutcome::Done;
}

DoorResult WriteChosenFile(const char* path, const void* data, DWORD size)
{
    DoorResult result = Blank();
    HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return Ended(result, GetLastError());
    bool whole = WriteWhole(file, data, size);
    DWORD error = whole ? ERROR_SUCCESS : GetLastError();
    CloseHandle(file);
    return Ended(result, whole ? ERROR_SUCCESS : (error != ERROR_SUCCESS ? error : ERROR_WRITE_FAULT));
}

// The user's file refused: its result, with the file's error.
static DoorResult RefusedUserFile(DoorResult result, UserFile* file)
{
    Refuse(&result);
    file->error = ERROR_ACCESS_DENIED;
    return result;
}

DoorResult OpenUserFileBelow(const PinnedRoot& root, const char* path, UserFileWay way, UserFile* file)
{
    DoorResult result = Blank();
    file->handle = INVALID_HANDLE_VALUE;
    file->oldAttributes = INVALID_FILE_ATTRIBUTES;
    file->links = 0;
    file->error = ERROR_SUCCESS;
    Place place;
    DWORD error;
    Walk walk = WalkTo(root, path, place, &error);
    if (walk == Walk::Refused)
        return RefusedUserFile(result, file);
    if (walk == Walk::Failed) {
        file->error = error;
        result.error = error;
        result.outcome = error == ERROR_PATH_NOT_FOUND ? DoorOutcome::Missing : DoorOutcome::Failed;
        return result;
    }
    bool edit = way != UserFileWay::Read;
    ACCESS_MASK access = edit ? GENERIC_READ | GENERIC_WRITE | DELETE : GENERIC_READ;
    HANDLE opened = INVALID_HANDLE_VALUE;
    ULONG_PTR information = 0;
    LARGE_INTEGER lookedId = {};
    bool looked = false;
    LONG status = OpenIn(place.parent, place.last, place.lastLength, access, 0, OpenExisting, NonDirectoryFile, &opened,
                         &information);
    // A name that is there yet opens nothing is a link that leads nowhere (so Wine answers for one):
    // refused as any link, before an edit could make the file at its end.
    if (status == StatusNoSuchFile && edit) {
        LeavePlace(place);
        return RefusedUserFile(result, file);
    }
    if (status == StatusObjectNameNotFound && way == UserFileWay::EditOrCreate) {
        // Made only as a new name: an open that may create would follow a link that leads nowhere
        // yet (Wine follows one even so) and make the file at its end.
        status = OpenIn(place.parent, place.last, place.lastLength, access, 0, CreateNew, NonDirectoryFile, &opened,
                        &information);
        // Made by another in between: that file, judged as any. A name there that opens nothing
        // is a link that leads nowhere.
        if (status == StatusObjectNameCollision)
            status = OpenIn(place.parent, place.last, place.lastLength, access, 0, OpenExisting, NonDirectoryFile,
                            &opened, &information);
        if (status == StatusObjectNameNotFound || status == StatusNoSuchFile) {
            LeavePlace(place);
            return RefusedUserFile(result, file);
        }
    }
    if (status == StatusAccessDenied && edit) {
        // Read-only, perhaps: the marks are cleared through a handle of their own once it passed, on a
        // file of one name only, and the file opened again must be that same file.
        HANDLE look;
        LONG lookStatus;
        DWORD attributes = 0, links = 0;
        Last last = LookAt(place, &look, &lookStatus, &attributes, &links, &lookedId);
        if (last != Last::Failed) {
            if (last == Last::Refused) {
                LeavePlace(place);
                return RefusedUserFile(result, file);
            }
            if (links > 1) {
                CloseHandle(look);
                LeavePlace(place);
                file->links = links;
                Refuse(&result, DoorOutcome::OtherNames);
                result.error = file->error;
                return result;
            }
            file->oldAttributes = attributes;
            // The look holds no data rights, so it does not stand in the way of the open without sharing.
            if ((attributes & Marks) && SetAttributesThrough(look, attributes & ~Marks)) {
                looked = true;
                status = OpenIn(place.parent, place.last, place.lastLength, access, 0, OpenExisting,
                                NonDirectoryFile, &opened, &information);
                if (status < 0)
                    SetAttributesThrough(look, attributes);
            }
            CloseHandle(look);
        }
    }
    if (status < 0) {
        LeavePlace(place);
        file->error = ErrorOf(status);
        result.error = file->error;
        result.outcome = status == StatusObjectNameNotFound || status == StatusObjectPathNotFound ? DoorOutcome::Missing
                                                                                                  : DoorOutcome::Failed;
        return result;
    }
    ObjectName own;
    DWORD attributes = 0, links = 0;
    LARGE_INTEGER id = {};
    bool plain = Judge(opened, place.parentName, place.last, place.lastLength, &own) &&
                 FactsOf(opened, &attributes, &links) && FileIdOf(opened, &id);
    LeavePlace(place);
    if (!plain || (looked && id.QuadPart != lookedId.QuadPart)) {
        if (information == FileCreated)
            DeleteMade(opened);
        else
            CloseHandle(opened);
        return RefusedUserFile(result, file);
    }
    file->handle = opened;
    file->links = links;
    if (!looked)
        file->oldAttributes = attributes;
    if (edit && links > 1) {
        CloseHandle(opened);
        file->handle = INVALID_HANDLE_VALUE;
        Refuse(&result, DoorOutcome::OtherNames);
        result.error = file->error;
        return result;
    }
    if (edit && (attributes & Marks))
        SetAttributesThrough(opened, attributes & ~Marks);
    result.created = information == FileCreated;
    result.handle = opened;
    result.attributes = file->oldAttributes;
    return result;
}

void CloseUserFile(UserFile* file, bool restoreMarks)
{
    if (file->handle == INVALID_HANDLE_VALUE || file->handle == nullptr)
        return;
    if (restoreMarks && file->oldAttributes != INVALID_FILE_ATTRIBUTES && (file->oldAttributes & Marks))
        SetAttributesThrough(file->handle, file->oldAttributes);
    CloseHandle(file->handle);
    file->handle = INVALID_HANDLE_VALUE;
}

DoorResult ReplaceUserFileBelow(const PinnedRoot& root, const char* path, UserFile* old, const void* data,
                                DWORD size, DWORD attributes)
{
    DoorResult result = Blank();
    Finish finish = {nullptr, nullptr, false, attributes & CarriedAttributes, true, false, {}, nullptr, nullptr};
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    bool open = old != nullptr && old->handle != INVALID_HANDLE_VALUE && old->handle != nullptr;
    if (open) {
        // The pilot's system may rely on the file's list: the new file gets it as it stands, its
        // inherited entries taken anew from the folder unless the list is protected.
        PACL list = nullptr;
        SECURITY_DESCRIPTOR_CONTROL control = 0;
        DWORD revision = 0;
        if (GetSecurityInfo(old->handle, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &list, nullptr,
                            &descriptor) == ERROR_SUCCESS &&
            list != nullptr && GetSecurityDescriptorControl(descriptor, &control, &revision)) {
            finish.list = list;
            finish.protectList = (control & SE_DACL_PROTECTED) != 0;
        }
        finish.replace = FileIdOf(old->handle, &finish.oldId);
        finish.oldOpen = &old->handle;
    }
    Place place;
    DWORD error;
    Walk walk = WalkTo(root, path, place, &error);
    if (walk == Walk::Ready && open && !finish.replace) {
        LeavePlace(place);
        walk = Walk::Refused;
    }
    if (walk == Walk::Refused) {
        Refuse(&result);
        error = Failing(&result, NewFileStep::Create, ERROR_ACCESS_DENIED);
    } else if (walk == Walk::Failed) {
        error = Failing(&result, NewFileStep::Create, error);
    } else {
        bool protectable = false;
        error = WriteNewAndRename(place, &result, data, size, finish, &protectable);
        LeavePlace(place);
    }
    if (descriptor != nullptr)
        LocalFree(descriptor);
    return Ended(result, error);
}

// The string SID of sid; false when it cannot be made.
static bool SidText(PSID sid, char* text, size_t size)
{
    char* made = nullptr;
    if (sid == nullptr || !ConvertSidToStringSidA(sid, &made))
        return false;
    bool fits = CopyText(text, size, made);
    LocalFree(made);
    return fits;
}

static bool RunnerSid(char* text, size_t size)
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return false;
    union {
        TOKEN_USER user;
        BYTE room[256];
    } facts;
    DWORD length = 0;
    bool got = GetTokenInformation(token, TokenUser, &facts, sizeof facts, &length) &&
               SidText(facts.user.User.Sid, text, size);
    CloseHandle(token);
    return got;
}

bool FoundModuleTrusted(const PinnedRoot& root, const char* path)
{
    Place place;
    DWORD error;
    if (WalkTo(root, path, place, &error) != Walk::Ready)
        return false;
    const LastWay way = {{READ_CONTROL}, 1, ShareReadWrite | FILE_SHARE_DELETE, NonDirectoryFile, OpenExisting};
    HANDLE file;
    LONG status;
    Last last = OpenJudged(place, way, &file, &status);
    LeavePlace(place);
    if (last != Last::Judged)
        return false;
    PSID owner = nullptr;
    PACL list = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    DWORD result = GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                   &owner, nullptr, &list, nullptr, &descriptor);
    CloseHandle(file);
    if (result != ERROR_SUCCESS)
        return false;
    char ownerText[192], runnerText[192];
    const size_t MaxEntries = 32;
    AccessEntry entries[MaxEntries];
    char sids[MaxEntries][192];
    FileTrustFacts facts = {nullptr, nullptr, true, list == nullptr, entries, 0};
    if (SidText(owner, ownerText, sizeof ownerText))
        facts.ownerSid = ownerText;
    if (RunnerSid(runnerText, sizeof runnerText))
        facts.runnerSid = runnerText;
    for (DWORD i = 0; list != nullptr && i < list->AceCount; i++) {
        ACE_HEADER* header = nullptr;
        if (i >= MaxEntries || !GetAce(list, i, (void**)&header)) {
            facts.listRead = false;  // more than can be judged: not trusted
            break;
        }
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE && header->AceType != ACCESS_DENIED_ACE_TYPE)
            continue;
        ACCESS_ALLOWED_ACE* ace = (ACCESS_ALLOWED_ACE*)header;  // a denied entry has the same layout
        AccessEntry& e = entries[facts.entryCount];
        if (!SidText((PSID)&ace->SidStart, sids[facts.entryCount], sizeof sids[0])) {
            facts.listRead = false;
            break;
        }
        e.allow = header->AceType == ACCESS_ALLOWED_ACE_TYPE;
        e.inheritOnly = (header->AceFlags & INHERIT_ONLY_ACE) != 0;
        e.sid = sids[facts.entryCount];
        e.mask = ace->Mask;
        facts.entryCount++;
    }
    bool trusted = TrustFoundModule(facts);
    LocalFree(descriptor);
    return trusted;
}

DoorResult ReadBackBelow(const PinnedRoot& root, const char* path, const void* data, DWORD size)
{
    DoorResult result = Blank();
    DWORD* error = &result.error;
    // The right to set its times where granted: reading is no change, its last access included.
    const LastWay way = {{GENERIC_READ | FILE_WRITE_ATTRIBUTES, GENERIC_READ}, 2, ShareReadWrite | FILE_SHARE_DELETE,
                         NonDirectoryFile, OpenExisting};
    HANDLE file;
    LONG status;
    switch (OpenLastJudged(root, path, way, &result, &file, error, &status)) {
    case Reach::Refused:
        return result;
    case Reach::WalkFailed:
        result.outcome = *error == ERROR_PATH_NOT_FOUND || *error == ERROR_FILE_NOT_FOUND ? DoorOutcome::Missing
                                                                                          : DoorOutcome::Failed;
        return result;
    case Reach::OpenFailed:
        if (status == StatusObjectNameNotFound || status == StatusObjectPathNotFound) {
            result.outcome = DoorOutcome::Missing;
            return result;
        }
        *error = ErrorOf(status);
        result.outcome = DoorOutcome::Failed;
        return result;
    case Reach::Opened:
        break;
    }
    IO_STATUS_BLOCK io;
    BasicFacts times = {};
    bool timed = Nt.query(file, &io, &times, sizeof times, BasicInformationClass) >= 0;
    *error = CheckWritten(file, data, size, true);
    if (timed) {
        times.change.QuadPart = 0;
        times.attributes = 0;
        Nt.set(file, &io, &times, sizeof times, BasicInformationClass);
    }
    CloseHandle(file);
    if (*error == ERROR_FILE_CORRUPT) {
        *error = ERROR_SUCCESS;
        result.otherBytes = true;
        result.outcome = DoorOutcome::Failed;
        return result;
    }
    result.outcome = *error == ERROR_SUCCESS ? DoorOutcome::Done : DoorOutcome::Failed;
    return result;
}

bool PinnedRootHolds(const PinnedRoot& root, const char* name, HANDLE file)
{
    Held* pinned = RootOf(root);
    WCHAR wide[MAX_PATH];
    USHORT bytes = 0;
    ObjectName rootName, own;
    if (!NativeCalls() || pinned == nullptr || pinned->handle == INVALID_HANDLE_VALUE ||
        !PartName(name, strlen(name), wide, &bytes) || !NameOf(pinned->handle, &rootName))
        return false;
    // Attributes only: the held file's own sharing does not stand in the way.
    HANDLE object = INVALID_HANDLE_VALUE;
    if (OpenIn(pinned->handle, wide, bytes, 0, ShareReadWrite | FILE_SHARE_DELETE, OpenExisting, NonDirectoryFile,
               &object) < 0)
        return false;
    BY_HANDLE_FILE_INFORMATION found, mine;
    bool same = Judge(object, rootName, wide, bytes, &own) && GetFileInformationByHandle(object, &found) &&
                GetFileInformationByHandle(file, &mine) && found.dwVolumeSerialNumber == mine.dwVolumeSerialNumber &&
                found.nFileIndexHigh == mine.nFileIndexHigh && found.nFileIndexLow == mine.nFileIndexLow;
    CloseHandle(object);
    return same;
}

bool PinnedRootIsBelow(const PinnedRoot& root, const char* folder, const char* tail)
{
    Held* pinned = RootOf(root);
    ObjectName rootName, folderName;
    WCHAR wideTail[MAX_PATH];
    int tailLength = tail[0] == '\0' ? 1 : MultiByteToWideChar(CP_ACP, 0, tail, -1, wideTail, MAX_PATH);
    if (!NativeCalls() || pinned == nullptr || pinned->handle == INVALID_HANDLE_VALUE || tailLength <= 0 ||
        !NameOf(pinned->handle, &rootName))
        return false;
    USHORT tailBytes = (USHORT)((tailLength - 1) * sizeof(WCHAR));
    // Identification only, as a root is opened.
    HANDLE other = CreateFileA(folder, FILE_READ_ATTRIBUTES, ShareReadWrite | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
    if (other == INVALID_HANDLE_VALUE)
        return false;
    bool named = NameOf(other, &folderName);
    CloseHandle(other);
    if (!named)
        return false;
    USHORT headBytes = folderName.name.Length;
    if (tailBytes > 0 && headBytes >= 2 && folderName.name.Buffer[headBytes / 2 - 1] == L'\\')
        headBytes -= 2;  // a drive's root keeps its backslash in its name
    if (rootName.name.Length != headBytes + tailBytes)
        return false;
    UNICODE_STRING head = {headBytes, headBytes, folderName.name.Buffer};
    UNICODE_STRING rootHead = {headBytes, headBytes, rootName.name.Buffer};
    UNICODE_STRING below = {tailBytes, tailBytes, wideTail};
    UNICODE_STRING rootBelow = {tailBytes, tailBytes, rootName.name.Buffer + headBytes / 2};
    return Nt.equalNames(&head, &rootHead, TRUE) && (tailBytes == 0 || Nt.equalNames(&below, &rootBelow, TRUE));
}
