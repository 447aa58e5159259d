// The pilot's lines for what the door refused or could not do as asked.
#pragma once

#include "os/door.h"

// Logs the line a door result has for the pilot, if any: a link (or a part that cannot be judged)
// left alone, naming path (or the new file's name beside it); a file of other names left alone,
// naming path, or for a user's file the file's own name (DLL.XML, say) when name is given; a code
// file written without its protected access list. Nothing for any other result.
void LogDoorResult(const DoorResult& result, const char* path, const char* name = nullptr);
