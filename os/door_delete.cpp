// The door's deletes: through the judged object's own handle, and the marks for deletion at a restart.
#include "os/door.h"

#include <string.h>

#include "os/door_internal.h"

using namespace door;

namespace door {

DWORD DeleteThrough(HANDLE object, DWORD clear, bool oneNameOnly)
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

}  // namespace door

DoorResult DeleteOpenFile(HANDLE file)
{
    return Ended(Blank(), DeleteOpened(file));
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
