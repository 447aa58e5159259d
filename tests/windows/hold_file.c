/* Holds a file open with no sharing until told to let go, as another program that has it open. */
#include <windows.h>
#include <stdio.h>

/* hold_file PATH READY RELEASE: opens PATH, signals the event READY, waits for RELEASE (at most 60 s). */
int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    HANDLE file = CreateFileA(argv[1], GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING, 0, NULL);
    if (file == INVALID_HANDLE_VALUE) {
        fprintf(stderr, "hold_file: cannot open %s: %lu\n", argv[1], GetLastError());
        return 1;
    }
    HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[2]);
    HANDLE release = OpenEventA(SYNCHRONIZE, FALSE, argv[3]);
    if (ready == NULL || release == NULL)
        return 3;
    SetEvent(ready);
    WaitForSingleObject(release, 60000);
    CloseHandle(file);
    return 0;
}
