// The real Windows box and file-dialog calls, as the shipped installer uses them.
#include "shell/ui_calls.h"

UiCallTable Ui = {MessageBoxA, GetOpenFileNameA, GetSaveFileNameA};
