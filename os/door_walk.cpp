// The door's walk below a pinned root, one part at a time, and its judgement of every part.
#include "os/door.h"

#include <string.h>

#include "os/door_internal.h"
#include "os/door_rules.h"
#include "os/path_chars.h"

using namespace door;

namespace door {

DoorResult Blank()
{
    DoorResult result = {};
    result.outcome = DoorOutcome::Done;
    result.error = ERROR_SUCCESS;
    result.handle = INVALID_HANDLE_VALUE;
    result.attributes = INVALID_FILE_ATTRIBUTES;
    result.step = NewFileStep::None;
    return result;
}

void Refuse(DoorResult* result, DoorOutcome what)
{
    result->outcome = what;
    result->error = ERROR_ACCESS_DENIED;
    SetLastError(ERROR_ACCESS_DENIED);
}

DoorResult Ended(DoorResult result, DWORD error)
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

void LeavePlace(Place& place)
{
    if (place.ownParent && place.parent != INVALID_HANDLE_VALUE)
        CloseHandle(place.parent);
    place.parent = INVALID_HANDLE_VALUE;
    place.ownParent = false;
}

// Whether the object open as object is what its parent holds under name, and no link: its tag is
// no name surrogate, and the system's own name for it is the parent's followed by name (a link the
// system followed all the same, as Wine does with Unix links, shows its target's name there).
bool Judge(HANDLE object, const ObjectName& parentName, const WCHAR* name, USHORT nameBytes,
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

bool PartName(const char* part, size_t length, WCHAR* wide, USHORT* bytes)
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

Walk WalkTo(const PinnedRoot& value, const char* path, Place& place, DWORD* error)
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

// Deletes object (open with the right to), which an open of the door made and the judgement then
// refused, closing it. Windows deletes the object itself; Wine deletes whatever the handle's own
// name leads to, which for a refused object is another place (a link's target): so it goes only
// when that name leads to this very object, and otherwise stays where it was made.
void DeleteMade(HANDLE object)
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
Last OpenJudged(Place& place, const LastWay& way, HANDLE* object, LONG* status,
                       ULONG_PTR* information)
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
Last LookAt(Place& place, HANDLE* look, LONG* status, DWORD* attributes, DWORD* links, LARGE_INTEGER* id)
{
    Last last = OpenJudged(place, LookWay, look, status);
    if (last == Last::Judged && (!FactsOf(*look, attributes, links) || !FileIdOf(*look, id))) {
        CloseHandle(*look);
        *look = INVALID_HANDLE_VALUE;
        return Last::Refused;
    }
    return last;
}

// Walks to path and opens its last part judged (OpenJudged), the walk left behind either way.
// Opened: the handle. Refused: noted in result, ERROR_ACCESS_DENIED. WalkFailed: the walk's error,
// or the one ready gave before anything was opened. OpenFailed: the open's status.
Reach OpenLastJudged(const PinnedRoot& root, const char* path, const LastWay& way, DoorResult* result,
                            HANDLE* object, DWORD* error, LONG* status, ULONG_PTR* information,
                            DWORD (*ready)(const char* path))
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
DWORD NotFoundBelow(DWORD walkError)
{
    return walkError == ERROR_PATH_NOT_FOUND ? ERROR_FILE_NOT_FOUND : walkError;
}

// Walks to path and opens the file there judged (OpenLastJudged): ERROR_SUCCESS with the handle,
// ERROR_ACCESS_DENIED when refused, ERROR_FILE_NOT_FOUND when it or a folder on its way is not there,
// ERROR_DIRECTORY for a folder where folderApart, else the error met.
DWORD OpenFileJudged(const PinnedRoot& root, const char* path, const LastWay& way, DoorResult* result,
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

}  // namespace door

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
