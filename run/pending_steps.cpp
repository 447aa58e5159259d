// Pass steps that are not built yet: each leaves the pass as it found it, so a pass today logs
// its header and nothing is installed. Each moves to its own folder when it is built.
#include "run/steps.h"
