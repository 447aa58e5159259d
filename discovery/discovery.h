// Finding the simulators: the registry lookups of every slot, and asking the user when none is found.
#pragma once
#include <stddef.h>

#include "slots/run_state.h"

// Looks the slot up in the registry, narrating every lookup; true when it was found.
bool DiscoverSlot(int slot);

// Slots 0 to 4; afterFirstFound, when given, is done right after the first slot found, before the
// next slot's lookup.
void DiscoverSimulators(void (*afterFirstFound)() = nullptr);

struct ProductVersion;
struct PinnedRoot;
// The product version from the fixed part of the version resource of the file at path, read
// through the door below root; false when the file, its resource or the fixed part cannot be had.
bool ReadProductVersion(const PinnedRoot& root, const char* path, ProductVersion* version);

// Shows the open dialog for the named simulator, WorkPath holding the starting name and,
// on true, the picked file.
bool LocateExeDialog(const char* name);

// The step taken when the registry named no simulator; false when the user cancelled, which leaves
// the not-located code as the exit status without a box. A picked file that names no simulator is
// told in the log and by the not-located box, and the run goes on without a slot.
bool LocateAnySimulator();

// Length of the folder in WorkPath whose executable the pass's last version check read: the folder
// the registry gave or the one the user picked.
extern int CheckedFolderLength;
// That last check read a folder the user picked in it, not the one the registry led to.
extern bool CheckedFolderLocated;

// A path spelt with '?' for a part that this code page cannot write and that has no short name
// (no Windows path holds a '?') gets one line saying the folder cannot be used; true when it did.
bool LogUnusableFolder(const char* path);

// The steps of a pass that are discovery's: the check of the slot's folder and the registry pointer
// corrections before it, and the offer to repair the pointer after it.
SimCheckResult CheckSimulator(int slot);
void CorrectFsxSePointer();
void CorrectMasquerade();
void OfferPointerRepair();
