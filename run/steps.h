// The steps of one installation pass, each owned by its own part of the installer.
#pragma once
#include "run/run_state.h"

SimCheckResult CheckSimulator(int slot);
void CorrectFsxSePointer();
void CorrectMasquerade();
ModuleOutcome PlaceModule();
void ActivateModule();
void GrantModulesFolderAccess();
void InstallPayloadFiles();
// Reads back every file the pass placed, after its last one.
void CheckPlacedFiles();
void ShowSlotSummary();
// Lets go of the folders the pass held open.
void ReleasePassFolders();
void OfferPointerRepair();
