// Module placement: the payload's bytes, the installed module's version, the access lists of the files.
#pragma once
#include <windows.h>

#include "slots/run_state.h"

// The bytes of one of the installer's own resources, straight from its image (valid for the life of
// the process). False, with the lookup's error as the thread's last error, when it is not there.
bool OpenPayload(unsigned id, const char* type, const void** data, DWORD* size);

// The version code of the module at path, read through the door below root; 0 when it is not a
// recognisable module of this product. Narrates the check in the install log.
unsigned ReadModuleVersionCode(const PinnedRoot& root, const char* path);
// The same of the module open as file (with read rights), named path in the log.
unsigned ReadModuleVersionCodeOf(HANDLE file, const char* path);

// The folder list of Modules with the Users group's inherited write access merged in (LocalFree it).
DWORD MergeUsersWriteAccess(PACL current, PACL* merged);
// Gives the Modules folder held open as folder (with READ_CONTROL and WRITE_DAC) that inherited
// write access; the error of the call that failed. A folder without an access list (everyone may
// do anything) is left as it is.
DWORD GrantUsersWriteAccess(HANDLE folder);

// The list of a code file that other users' simulators load: SYSTEM and Administrators full control,
// Users read and execute, nothing inherited (LocalFree it).
DWORD CodeFileAcl(PACL* acl);

// Sets WorkPath to its first folderLength characters followed by tail and name; false, and WorkPath
// holding just the folder, when that would not fit.
bool WorkPathWith(size_t folderLength, const char* tail, const char* name = "");

// How a placed file is written.
enum class PlacedKind {
    Document,  // a document the user made read-only keeps it, and is reported as not installed
    Code,      // a DLL other users' simulators load: its marks cleared, and made with its protected list
};

// Writes a placed file afresh from data through the door (see ReplaceFileBelow: a new file renamed
// over the old name once whole, so that a later run or the simulator never meets half a file), with
// the run's fixed time; code gets its protected list before it takes the name, while no other
// program can open it (where the list may not be changed, it is written without and a line says so).
// False, with the Windows error as the thread's last error, when it was refused, could not be made,
// written, flushed or renamed: the old file is then as it was. The attributes the file had before.
bool WritePlacedFile(const PinnedRoot& root, const char* path, const void* data, DWORD size, PlacedKind kind,
                     DWORD* oldAttributes = nullptr);

// The steps of a pass that are placement's, in the order the run takes them.
ModuleOutcome PlaceModule();
// The slot's Prepar3D interface DLL, placed before anyone is activated; false when a code file that
// any user could have written stays in its place: the box is up and the pass is given up.
bool PlaceInterfaceDll();
void GrantModulesFolderAccess();
// The documents and the example archive.
void InstallPayloadFiles();
// Reads back every file the pass placed, after its last one.
void CheckPlacedFiles();
// Lets go of the folders the pass held open.
void ReleasePassFolders();
