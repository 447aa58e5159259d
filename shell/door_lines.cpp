// The pilot's lines for what the door refused or could not do as asked.
#include "shell/door_lines.h"

#include "os/text.h"
#include "shell/install_log.h"
#include "shell/log_files.h"

// Turns a door result into at most one log line, and asks for a view refresh only when a line was
// appended.
void LogDoorResult(const DoorResult& result, const char* path, const char* name)
{
    if (result.outcome == DoorOutcome::Refused) {
        // Declared outside the inner block because path may point into it until the line is
        // logged. A path of 259 characters, the 7 of the suffix and the terminator take 267 of its
        // 276 bytes.
        char newName[MAX_PATH + 16];
        if (result.atNewName) {
            ComposeText(newName, sizeof newName, "%s.qv-new", path);
            path = newName;
        }
        AppendLog("... \"%s\" is a link (a junction or symbolic link) that the installer does not follow: left alone\r\n",
                  path);
    } else if (result.outcome == DoorOutcome::OtherNames && name != nullptr) {
        AppendLog("... %s has more than one name (a hard link), so it is left alone.\r\n", name);
    } else if (result.outcome == DoorOutcome::OtherNames) {
        AppendLog("... \"%s\" has more than one name (a hard link): left alone\r\n", path);
    } else if (result.outcome == DoorOutcome::Done && result.unprotected) {
        AppendLog("... The access list of \"%s\" could not be changed (access denied): it is written without its protection\r\n",
                  path);
    } else {
        // Any other result, such as Done with unprotected false, leaves here with the log
        // untouched.
        return;
    }
    RefreshLogView();
}
