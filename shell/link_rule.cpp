// The link rule on the disk: the facts the decision needs, read by name and through handles.
#include "shell/link_rule.h"

#include <string.h>

#include "run/run_state.h"
#include "shell/file_ops.h"
#include "shell/install_log.h"
#include "shell/link_rule_text.h"
#include "shell/log_files.h"
#include "shell/text.h"

typedef DWORD(WINAPI* FinalPathCall)(HANDLE, LPSTR, DWORD, DWORD);
typedef BOOL(WINAPI* FileInformationCall)(HANDLE, int, LPVOID, DWORD);

// Windows XP has neither call, so both are looked up at run time, and only where the run found a
// later Windows (a system that reports XP gets XP's ways even where it has the calls).
static FARPROC VistaCall(const char* name)
{
    return VistaOrLater ? GetProcAddress(GetModuleHandleA("kernel32.dll"), name) : nullptr;
}

static FinalPathCall FinalPathByHandle()
{
    return (FinalPathCall)(void*)VistaCall("GetFinalPathNameByHandleA");
}

static FileInformationCall FileInformationByHandle()
{
    return (FileInformationCall)(void*)VistaCall("SetFileInformationByHandle");
}

// The layouts of the two classes used here (FileBasicInfo 0, FileDispositionInfo 4).
struct BasicInformation {
    LARGE_INTEGER creation, lastAccess, lastWrite, change;  // 0: left as they are
    DWORD attributes;
};
struct DispositionInformation {
    BOOLEAN deleteFile;
};

const size_t MaxParts = 8;  // the installer's deepest path below a root has three
const DWORD FinalPathSize = 2 * MAX_PATH;

static void RefuseLink(const char* path, bool report)
{
    SetLastError(ERROR_ACCESS_DENIED);
    if (!report)
        return;
    AppendLog("... \"%s\" is a link (a junction or symbolic link) that the installer does not follow: left alone\r\n",
              path);
    RefreshLogView();
    SetLastError(ERROR_ACCESS_DENIED);
}

// The final path of an open object; false when the system gives none or it does not fit.
static bool FinalPathOf(HANDLE object, char (&final)[FinalPathSize])
{
    FinalPathCall call = FinalPathByHandle();
    if (call == nullptr)
        return false;
    DWORD n = call(object, final, FinalPathSize, 0);
    return n != 0 && n < FinalPathSize;
}

// Opens without any access to the object's data, so that another program holding it is no hindrance.
static HANDLE OpenToLook(const char* path, DWORD flags)
{
    return CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
}

// The roots' own final paths, each asked once a run: every check below a root compares with it,
// and asking costs an open and a query each time (about half a millisecond under Wine). A root
// moved during the run then no longer matches what is below it, and its writes are refused.
struct KnownRoot {
    char root[MAX_PATH];
    char final[FinalPathSize];
};
const size_t KnownRootSlots = 8;  // the simulators' folders, the installer's, a user's AppData at a time
static KnownRoot KnownRoots[KnownRootSlots];
static size_t KnownRootCount;
static size_t NextKnownRoot;

void ForgetKnownRoots()
{
    KnownRootCount = 0;
    NextKnownRoot = 0;
}

// The root's own final path; false when it cannot be had (then the attributes alone decide).
static bool RootFinalPath(const char* path, size_t rootLength, char (&final)[FinalPathSize])
{
    char root[MAX_PATH];
    if (rootLength + 2 > sizeof root)
        return false;
    memcpy(root, path, rootLength);
    root[rootLength] = '\0';
    // "D:" alone would name the current folder of drive D.
    if (rootLength > 0 && root[rootLength - 1] == ':')
        AppendText(root, sizeof root, "\\");
    for (size_t i = 0; i < KnownRootCount; i++) {
        if (strcmp(KnownRoots[i].root, root) == 0)
            return CopyText(final, sizeof final, KnownRoots[i].final);
    }
    HANDLE folder = OpenToLook(root, 0);
    if (folder == INVALID_HANDLE_VALUE)
        return false;
    bool got = FinalPathOf(folder, final);
    CloseHandle(folder);
    if (got) {
        KnownRoot& known = KnownRoots[NextKnownRoot];
        NextKnownRoot = (NextKnownRoot + 1) % KnownRootSlots;
        if (KnownRootCount < KnownRootSlots)
            KnownRootCount++;
        CopyText(known.root, sizeof known.root, root);
        CopyText(known.final, sizeof known.final, final);
    }
    return got;
}

// The facts by name: the attributes of each part below the root in turn, up to the first that is
// not there. Gives the number of parts read, or MaxParts + 1 when path has too many to judge.
static size_t ReadPartAttributes(const char* path, size_t rootLength, unsigned long (&attributes)[MaxParts],
                                 char (&deepest)[MAX_PATH])
{
    if (!CopyText(deepest, sizeof deepest, path) || strlen(path) < rootLength)
        return MaxParts + 1;
    size_t read = 0;
    size_t at = rootLength;
    while (deepest[at] == '\\') {
        size_t end = at + 1;
        while (path[end] != '\0' && path[end] != '\\')
            end++;
        if (read == MaxParts)
            return MaxParts + 1;
        deepest[end] = '\0';
        DWORD seen = GetFileAttributesA(deepest);
        if (seen == INVALID_FILE_ATTRIBUTES) {
            // The deepest part there is the one before; "D:" alone would name drive D's current folder.
            deepest[at] = '\0';
            if (at > 0 && deepest[at - 1] == ':')
                AppendText(deepest, sizeof deepest, "\\");
            return read;
        }
        attributes[read++] = seen;
        deepest[end] = path[end];
        at = end;
    }
    if (rootLength > 0 && deepest[rootLength - 1] == ':' && deepest[rootLength] == '\0')
        AppendText(deepest, sizeof deepest, "\\");
    return read;
}

static bool Judge(const char* path, size_t rootLength, HANDLE object, const char* below, const unsigned long* attributes,
                  size_t parts, bool report)
{
    char rootFinal[FinalPathSize];
    char objectFinal[FinalPathSize];
    LinkFacts facts = {below, attributes, parts, UnreadAttributes, nullptr, nullptr};
    if (object != INVALID_HANDLE_VALUE) {
        DWORD objectAttributes = 0, links = 0;
        if (HandleFileFacts(object, &objectAttributes, &links))
            facts.objectAttributes = objectAttributes;
        // Without the object's final path there is nothing to compare; the attributes decide.
        if (FinalPathOf(object, objectFinal) && RootFinalPath(path, rootLength, rootFinal)) {
            facts.rootFinal = rootFinal;
            facts.objectFinal = objectFinal;
        }
    }
    if (FollowsNoLink(facts))
        return true;
    RefuseLink(path, report);
    return false;
}

static const char* BelowRoot(const char* path, size_t rootLength)
{
    return path[rootLength] == '\\' ? path + rootLength + 1 : path + rootLength;
}

bool NoLinkBelow(const char* path, size_t rootLength, bool report)
{
    unsigned long attributes[MaxParts];
    char deepest[MAX_PATH];
    size_t parts = ReadPartAttributes(path, rootLength, attributes, deepest);
    if (parts > MaxParts) {
        RefuseLink(path, report);
        return false;
    }
    if (parts == 0)
        return true;  // nothing below the root is there yet; the root may be a link of the user's
    // The deepest part itself is opened, not what it may point to.
    HANDLE object = OpenToLook(deepest, FILE_FLAG_OPEN_REPARSE_POINT);
    bool plain = Judge(path, rootLength, object, BelowRoot(deepest, rootLength), attributes, parts, report);
    if (object != INVALID_HANDLE_VALUE)
        CloseHandle(object);
    if (!plain)
        SetLastError(ERROR_ACCESS_DENIED);
    return plain;
}

bool OpenObjectFollowsNoLink(HANDLE object, const char* path, size_t rootLength, bool report)
{
    unsigned long attributes[MaxParts];
    char deepest[MAX_PATH];
    size_t parts = ReadPartAttributes(path, rootLength, attributes, deepest);
    if (parts > MaxParts || strcmp(deepest, path) != 0) {
        // The open object's name is gone or too deep to judge: it is not the object named.
        RefuseLink(path, report);
        return false;
    }
    if (Judge(path, rootLength, object, BelowRoot(path, rootLength), attributes, parts, report))
        return true;
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
}

bool TruncateAfterCheck(HANDLE file, const char* path, size_t rootLength, bool report)
{
    if (!OpenObjectFollowsNoLink(file, path, rootLength, report))
        return false;
    DWORD attributes = 0, links = 0;
    if (HandleFileFacts(file, &attributes, &links) && links > 1) {
        if (report) {
            AppendLog("... \"%s\" has more than one name (a hard link): left alone\r\n", path);
            RefreshLogView();
        }
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    // A new or empty file has nothing to cut (and some file systems refuse even that on a full disk).
    DWORD high = 0;
    if (GetFileSize(file, &high) == 0 && high == 0)
        return true;
    if (SetFilePointer(file, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER || !SetEndOfFile(file)) {
        DWORD error = GetLastError();
        SetLastError(error != ERROR_SUCCESS ? error : ERROR_ACCESS_DENIED);
        return false;
    }
    return true;
}

HANDLE CreateFileBelow(const char* path, size_t rootLength, DWORD access, DWORD share, DWORD disposition, bool report)
{
    if (!NoLinkBelow(path, rootLength, report))
        return INVALID_HANDLE_VALUE;
    bool replacing = disposition == CREATE_ALWAYS;
    // By name, so only once the name passed: a read-only file would refuse the write open.
    if (replacing)
        ClearForReplacing(path);
    HANDLE file = CreateFileA(path, access, share, nullptr, replacing ? OPEN_ALWAYS : disposition,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return file;
    if (replacing ? TruncateAfterCheck(file, path, rootLength, report)
                  : OpenObjectFollowsNoLink(file, path, rootLength, report))
        return file;
    CloseHandle(file);
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
}

bool HoldFolderBelow(const char* path, size_t rootLength, HANDLE* held)
{
    *held = INVALID_HANDLE_VALUE;
    if (!NoLinkBelow(path, rootLength))
        return false;
    // Listing access makes the hold count against other opens; without delete sharing no one can
    // open the folder to rename or remove it. The access list rights where they are granted.
    const DWORD tries[3] = {FILE_LIST_DIRECTORY | READ_CONTROL | WRITE_DAC, FILE_LIST_DIRECTORY | READ_CONTROL,
                            FILE_LIST_DIRECTORY};
    for (DWORD access : tries) {
        *held = CreateFileA(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (*held != INVALID_HANDLE_VALUE || GetLastError() != ERROR_ACCESS_DENIED)
            break;
    }
    if (*held == INVALID_HANDLE_VALUE)
        return true;  // not there, or not to be opened: what is made in it reports its own failure
    if (OpenObjectFollowsNoLink(*held, path, rootLength))
        return true;
    CloseHandle(*held);
    *held = INVALID_HANDLE_VALUE;
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
}

// Read-only stops a delete; the other attributes stay as they are.
static bool SetHandleAttributes(HANDLE file, DWORD attributes)
{
    BasicInformation basic = {};
    basic.attributes = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
    return FileInformationByHandle()(file, 0, &basic, sizeof basic) != 0;
}

DWORD DeleteOpenFile(HANDLE file, const char* path, size_t rootLength)
{
    if (FileInformationByHandle() == nullptr) {
        // Windows XP: no disposition by handle. The name was judged by its attributes, which is all
        // XP can tell; it is deleted on close of a handle to the name itself.
        CloseHandle(file);
        HANDLE last = CreateFileA(path, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_DELETE_ON_CLOSE,
                                  nullptr);
        if (last == INVALID_HANDLE_VALUE)
            return GetLastError();
        (void)rootLength;
        CloseHandle(last);
        return ERROR_SUCCESS;
    }
    DWORD old = INVALID_FILE_ATTRIBUTES, links = 0;
    if (!HandleFileFacts(file, &old, &links))
        old = INVALID_FILE_ATTRIBUTES;
    bool cleared = old != INVALID_FILE_ATTRIBUTES && (old & FILE_ATTRIBUTE_READONLY) &&
                   SetHandleAttributes(file, old & ~(DWORD)FILE_ATTRIBUTE_READONLY);
    DispositionInformation disposition = {TRUE};
    DWORD error = ERROR_SUCCESS;
    if (!FileInformationByHandle()(file, 4, &disposition, sizeof disposition)) {
        error = GetLastError();
        if (error == ERROR_SUCCESS)
            error = ERROR_ACCESS_DENIED;
        if (cleared)
            SetHandleAttributes(file, old);
    }
    CloseHandle(file);
    return error;
}

DWORD DeleteFileBelow(const char* path, size_t rootLength)
{
    bool xp = FileInformationByHandle() == nullptr;
    if (xp && !NoLinkBelow(path, rootLength))
        return ERROR_ACCESS_DENIED;
    // XP changes no attributes through a handle: read-only is cleared by name, the name having passed.
    DWORD old = xp ? GetFileAttributesA(path) : INVALID_FILE_ATTRIBUTES;
    bool clearedByName = old != INVALID_FILE_ATTRIBUTES && (old & FILE_ATTRIBUTE_READONLY);
    if (clearedByName)
        SetFileAttributesA(path, old & ~(DWORD)FILE_ATTRIBUTE_READONLY);
    // No delete sharing: the name cannot be moved away between the check and the delete. Clearing
    // read-only needs the attribute right, which some systems (Wine) refuse on a read-only file while
    // they let the attributes change without it.
    HANDLE file = INVALID_HANDLE_VALUE;
    const DWORD tries[2] = {DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, DELETE | FILE_READ_ATTRIBUTES};
    for (DWORD access : tries) {
        file = CreateFileA(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_ACCESS_DENIED)
            break;
    }
    if (file == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        if (clearedByName)
            SetFileAttributesA(path, old);
        return error;
    }
    if (!xp && !OpenObjectFollowsNoLink(file, path, rootLength)) {
        CloseHandle(file);
        return ERROR_ACCESS_DENIED;
    }
    DWORD error = DeleteOpenFile(file, path, rootLength);
    if (error != ERROR_SUCCESS && clearedByName)
        SetFileAttributesA(path, old);
    return error;
}
