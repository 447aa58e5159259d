// Loads DLLs by their bare names, as Windows does on demand; with --harden first restricts the
// search the way the installer does at start-up. Exit code: how many loaded.
#include <windows.h>
#include <string.h>

#include "os/system_calls.h"

int main(int argc, char** argv)
{
    int first = 1;
    if (argc > 1 && strcmp(argv[1], "--harden") == 0) {
        HardenLibrarySearch();
        first = 2;
    }
    int loaded = 0;
    for (int i = first; i < argc; i++)
        if (LoadLibraryA(argv[i]) != nullptr)
            loaded++;
    return loaded;
}
