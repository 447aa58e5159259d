// The door's way with users' own files: opened for an edit without sharing, and written anew in place.
#include "os/door.h"

#include <aclapi.h>
#include <string.h>

#include "os/door_internal.h"

using namespace door;

namespace door {

// The user's file refused: its result, with the file's error.
static DoorResult RefusedUserFile(DoorResult result, UserFile* file)
{
    Refuse(&result);
    file->error = ERROR_ACCESS_DENIED;
    return result;
}

}  // namespace door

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
