// The demo's fixture maker: a simulator executable with a product version, or a SimConnect assembly in WinSxS.
//   make_sim_fixture exe FOLDER SLOT MAJOR.MINOR.BUILD.REVISION
//   make_sim_fixture simconnect VERSION-TEXT
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "sim_bench.h"
#include "slots/catalogue.h"

// Makes one fixture per call and tells the caller how it went by exit code: 0 when the fixture is
// in place, 1 when it could not be written, 2 with the usage text when the arguments fit neither
// form. main picks the form by argument count and first word and leaves the writing to the bench's
// helpers.
static int Usage()
{
    fprintf(stderr, "usage: make_sim_fixture exe FOLDER SLOT MAJOR.MINOR.BUILD.REVISION\n"
                    "       make_sim_fixture simconnect VERSION-TEXT\n");
    return 2;
}

int main(int argc, char** argv)
{
    if (argc == 5 && strcmp(argv[1], "exe") == 0) {
        int slot = atoi(argv[3]);
        unsigned v[4];
        if (slot < 0 || slot >= SlotCount || sscanf(argv[4], "%u.%u.%u.%u", &v[0], &v[1], &v[2], &v[3]) != 4)
            return Usage();
        if (!WriteSimulatorExe(argv[2], slot, (WORD)v[0], (WORD)v[1], (WORD)v[2], (WORD)v[3])) {
            fprintf(stderr, "make_sim_fixture: could not write the executable in %s\n", argv[2]);
            return 1;
        }
        return 0;
    }
    if (argc == 3 && strcmp(argv[1], "simconnect") == 0) {
        std::string folder = WriteSimConnectAssembly(argv[2]);
        std::string dll = folder + "\\SimConnect.dll";
        // The helper hands back a folder and no success flag, so the DLL itself is looked up to
        // learn whether the write worked.
        if (GetFileAttributesA(dll.c_str()) == INVALID_FILE_ATTRIBUTES) {
            fprintf(stderr, "make_sim_fixture: could not write %s\n", dll.c_str());
            return 1;
        }
        return 0;
    }
    return Usage();
}
