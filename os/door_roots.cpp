// The door's pinned roots and held folders: the values callers keep, and what the door holds for them.
#include "os/door.h"

#include <string.h>

#include "os/door_internal.h"
#include "os/path_chars.h"
#include "os/text.h"

using namespace door;

namespace door {

Held HeldTable[HeldSlots];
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
Held* RootOf(const PinnedRoot& root)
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

// Whether a hold on path could be kept, asked before the folder is opened (or made).
static DWORD RoomToHold(const char* path)
{
    return FreeSlot() != nullptr && strlen(path) < sizeof HeldTable[0].path ? ERROR_SUCCESS : ERROR_TOO_MANY_OPEN_FILES;
}

}  // namespace door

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
