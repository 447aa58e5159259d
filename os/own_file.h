// The installer's own file: opened by its module name as the process starts, proven to be the
// running image, and held until the process ends.
#pragma once
#include <windows.h>

enum class OwnFileState { NotOpened, Held, Unreadable, NotTheImage };

// Opens the program's own file without write or delete sharing and keeps the handle for the rest of
// the process: while held, the file cannot be renamed, replaced or written. It then proves that the
// file it holds is the image that runs: another file put under the name before the open is not.
// Called first thing, before the window; a second call does nothing.
void HoldOwnFile();

// What the hold found; Held only for the running image's own file.
OwnFileState OwnFile();
// The held file (the running image), or INVALID_HANDLE_VALUE when it is not held and proven.
HANDLE OwnFileHandle();
// The Windows error that kept the file from being opened or proven (Unreadable).
DWORD OwnFileError();

