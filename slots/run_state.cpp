// Storage of the run's shared state.
#include "slots/run_state.h"

#include <string.h>

#include "os/door.h"
#include "resources/version.h"

SimSlot Slots[SlotCount];
unsigned FoundMask;
DuplicatePath DuplicatePathState;
FILETIME FixedFileTime;
// The path buffer sits between two guard blocks that nothing writes, so that a write past its end
// (or before its start) is seen: WorkPathGuardsIntact checks them.
static struct {
    char before[16];
    char path[MAX_PATH];
    char after[16];
} GuardedWorkPath;
char (&WorkPath)[MAX_PATH] = GuardedWorkPath.path;
PinnedRoot WorkRoot;
bool ModuleStepDone;
bool LaterModuleKept;
unsigned short LastExeBuild;
int InterfaceGeneration;
PassState Pass;

const char ModuleVersionText[] = QORVEL_MODULE_VERSION_TEXT;

bool WorkPathGuardsIntact()
{
    for (size_t i = 0; i < sizeof GuardedWorkPath.before; i++)
        if (GuardedWorkPath.before[i] != 0 || GuardedWorkPath.after[i] != 0)
            return false;
    return true;
}

void ClearRunState()
{
    memset(Slots, 0, sizeof Slots);
    FoundMask = 0;
    DuplicatePathState = DuplicatePath::None;
    VistaOrLater = false;
    memset(&FixedFileTime, 0, sizeof FixedFileTime);
    WorkPath[0] = '\0';
    memset(&WorkRoot, 0, sizeof WorkRoot);
    ModuleStepDone = false;
    LaterModuleKept = false;
    LastExeBuild = 0;
    InterfaceGeneration = 0;
    memset(&Pass, 0, sizeof Pass);
    UnpinAllRoots();
}
