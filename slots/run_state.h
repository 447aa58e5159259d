// The state one installation run shares between its phases: the five slots and run-wide facts.
#pragma once
#include <windows.h>

#include "os/door.h"
#include "os/windows_version.h"
#include "slots/catalogue.h"

enum class PathSourceKind { None, MachineRegistry, UserRegistry, UserLocated };

struct SimSlot {
    char InstallPath[MAX_PATH];  // the simulator's folder; empty when none is known
    int PathLength;              // see the run: with the backslash after discovery, without it in the pass
    PathSourceKind PathSource;
    bool Accepted;  // a pass's check accepted this folder as the simulator's: only such a folder takes the log
    PinnedRoot Root;  // the folder as the pass that worked on it pinned it, to the end of the run
};

enum class DuplicatePath { None = 0, Duplicate = 1, Masquerade = -1 };
enum class SlotOutcomeKind { Clean, Abandoned, ActivationFailed };
enum class SimCheckResult {
    Accepted = 0,
    AcceptedAfterLocating = 1,
    NotLocated = 2,
    Unsuitable = -1,
    SimConnectInvalid = -2,
    LaterThanKnown = -3
};
enum class ModuleOutcome { Absent, Written, NewerKept, Failed };

extern SimSlot Slots[SlotCount];
extern unsigned FoundMask;  // bit i: slot i has a folder to work on
extern DuplicatePath DuplicatePathState;
extern FILETIME FixedFileTime;
extern char (&WorkPath)[MAX_PATH];  // the passes' one path buffer; holds the folder between steps
extern PinnedRoot WorkRoot;         // the folder WorkPath holds, pinned from the pass's start to the run's end
extern bool ModuleStepDone;      // some pass placed the module or kept a newer one
extern bool LaterModuleKept;     // some pass kept a later module than this installer's
extern unsigned short LastExeBuild;  // build part of the simulator executable whose version was read last
extern int InterfaceGeneration;      // 0 to 3: which Prepar3D interface DLL the pass's slot gets

// What one pass keeps while it works on a slot.
struct PassState {
    int slot;  // the current slot; the FSX/FSX-SE corrections may change it
    SimCheckResult check;
    SlotOutcomeKind outcome;
    ModuleOutcome module;
    bool loaderVariant;  // something named QORVEL4_Loader.DLL is in the slot's Modules folder
    int firstPayloadRow;
    bool userGuidePlaced;  // the documents step wrote the User Guide, which the summary box points to
    // The Modules and Documents folders, held from their check to the pass's end (null: not held).
    HANDLE modulesFolder;
    HANDLE documentsFolder;
    // What the pass placed, read back once its last file is in: bit r for payload row r written, and
    // whether the documents went into Modules itself (their folder could not be made).
    unsigned placedRows;
    bool documentsInModules;
    bool placedFileLost;  // a placed file was gone or changed when it was read back
};
extern PassState Pass;

extern const char ModuleVersionText[];

// Empties every slot and the run-wide state, as at the start of a run.
void ClearRunState();
// False once anything was written just before or just after WorkPath.
bool WorkPathGuardsIntact();

