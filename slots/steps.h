// The steps of one installation pass, each owned by its own part of the installer.
#pragma once
#include "slots/run_state.h"

SimCheckResult CheckSimulator(int slot);
void CorrectFsxSePointer();
void CorrectMasquerade();
ModuleOutcome PlaceModule();
// The slot's Prepar3D interface DLL, placed before anyone is activated; false when a code file that
// any user could have written stays in its place: the box is up and the pass is given up.
bool PlaceInterfaceDll();
void ActivateModule();
void GrantModulesFolderAccess();
// The documents and the example archive.
void InstallPayloadFiles();
// Reads back every file the pass placed, after its last one.
void CheckPlacedFiles();
// Lets go of the folders the pass held open.
void ReleasePassFolders();
void OfferPointerRepair();
