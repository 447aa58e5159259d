// Module placement: the payload's bytes, the installed module's version, the access lists of the files.
#pragma once
#include <windows.h>

// The bytes of one of the installer's own resources, straight from its image (valid for the life of
// the process). False, with the lookup's error as the thread's last error, when it is not there.
bool OpenPayload(unsigned id, const char* type, const void** data, DWORD* size);

// The version code of the module at path; 0 when it is not a recognisable module of this product.
// Narrates the check in the install log.
unsigned ReadModuleVersionCode(const char* path);

// The folder list of Modules with the Users group's inherited write access merged in (LocalFree it).
DWORD MergeUsersWriteAccess(PACL current, PACL* merged);
// Gives the Modules folder held open as folder (with READ_CONTROL and WRITE_DAC) that inherited
// write access; the error of the call that failed. A folder without an access list (everyone may
// do anything) is left as it is.
DWORD GrantUsersWriteAccess(HANDLE folder);

// The list of a code file that other users' simulators load: SYSTEM and Administrators full control,
// Users read and execute, nothing inherited (LocalFree it).
DWORD CodeFileAcl(PACL* acl);
// Puts that list, protected from the folder's inherited entries, on the open file (which must have
// been opened with WRITE_DAC).
DWORD ProtectCodeFile(HANDLE file);

// Sets WorkPath to its first folderLength characters followed by tail and name; false, and WorkPath
// holding just the folder, when that would not fit.
bool WorkPathWith(size_t folderLength, const char* tail, const char* name = "");

// How a placed file is written.
enum class PlacedKind {
    Document,  // a file written short stays, reported as not installed
    Code,      // a DLL other users' simulators load: a short one is deleted, a whole one protected
};

// Writes a placed file afresh from data: a planted extra link under its name is taken away first,
// the file is created exclusively (replacing one there), written whole with one call and given the
// run's fixed time; code gets its protected list while the file is still held, so that no other
// program can open it in between (where the list may not be changed, it is written without and a
// line says so). Nothing below the root (path's first rootLength characters) may be a link. False,
// with the Windows error as the thread's last error, when it was refused, could not be created or
// was written short.
bool WritePlacedFile(const char* path, size_t rootLength, const void* data, DWORD size, PlacedKind kind);
