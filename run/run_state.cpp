// Storage of the run's shared state.
#include "run/run_state.h"

#include <string.h>

#include "resources/version.h"

SimSlot Slots[SlotCount];
unsigned FoundMask;
DuplicatePath DuplicatePathState;
bool VistaOrLater;
FILETIME FixedFileTime;
char WorkPath[MAX_PATH];
bool ModuleStepDone;
bool RepairsPending = true;
unsigned short LastExeBuild;
int InterfaceGeneration;
PassState Pass;

const char ModuleVersionText[] = QORVEL_MODULE_VERSION_TEXT;

void ClearRunState()
{
    memset(Slots, 0, sizeof Slots);
    FoundMask = 0;
    DuplicatePathState = DuplicatePath::None;
    VistaOrLater = false;
    memset(&FixedFileTime, 0, sizeof FixedFileTime);
    WorkPath[0] = '\0';
    ModuleStepDone = false;
    RepairsPending = true;
    LastExeBuild = 0;
    InterfaceGeneration = 0;
    memset(&Pass, 0, sizeof Pass);
}
