// The door's replace: a new file written whole beside the old name, then renamed over it.
#include "os/door.h"

#include <aclapi.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include "os/door_internal.h"
#include "os/file_ops.h"

using namespace door;

namespace door {

// For the lines its callers write.
DWORD Failing(DoorResult* result, NewFileStep step, DWORD error)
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
DWORD WriteNewAndRename(Place& place, DoorResult* result, const void* data, DWORD size, const Finish& finish,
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

}  // namespace door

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
        *error = ErrorOf(status);
        result.outcome = status == StatusObjectNameNotFound || status == StatusObjectPathNotFound ? DoorOutcome::Missing
                                                                                                  : DoorOutcome::Failed;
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
