// The summary box at the end of an installation pass, composed from what the pass found and did.
#include "run/pass_summary.h"

#include <stdarg.h>

#include "os/text.h"
#include "shell/notice.h"
#include "slots/catalogue.h"
#include "slots/run_state.h"

// The table's texts are literals of the installer, filled in here like any other row.
static void ComposeFrom(char* text, size_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ComposeTextV(text, size, format, args);
    va_end(args);
}

void ShowSlotSummary()
{
    if (Pass.module != ModuleOutcome::Written)
        return;
    const char* name = SimulatorCatalogue[Pass.slot].DisplayName;
    bool activated = Pass.outcome != SlotOutcomeKind::ActivationFailed;
    bool okay = activated && !Pass.placedFileLost;
    char text[512];
    char tail[256] = "";
    // The box points to the User Guide only when it is there.
    const char* format = Pass.userGuidePlaced ? NoticeTable[NoticeSummary].format : NoticeSummaryWithoutGuide;
    ComposeFrom(text, sizeof text, format, ModuleVersionText, name, okay ? " okay" : "", name);
    if (!activated) {
        ComposeFrom(tail, sizeof tail, NoticeSummaryActivationTail, name);
        AppendText(text, sizeof text, tail);
    }
    // The read-back's box is an error, whose code a summary does not lower.
    RaisePassSummary(text, activated);
}
