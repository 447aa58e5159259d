/* Test helper: holds a file open without sharing, as a running simulator holds its module or another
   program its DLL.XML, until told to let go (or a minute has passed). Exit 0 when it held it.
   hold_file PATH NAME            signals the event NAME.ready, waits for NAME.release
   hold_file PATH READY RELEASE   signals the event READY, waits for RELEASE */
#include <windows.h>
#include <stdio.h>

int main(int argc, char** argv)
{
    char ready[200], release[200];
    if (argc == 3) {
        snprintf(ready, sizeof ready, "%s.ready", argv[2]);
        snprintf(release, sizeof release, "%s.release", argv[2]);
    } else if (argc == 4) {
        snprintf(ready, sizeof ready, "%s", argv[2]);
        snprintf(release, sizeof release, "%s", argv[3]);
    } else {
        return 2;
    }
    /* Made here or opened when the caller made them first. */
    HANDLE readyEvent = CreateEventA(NULL, TRUE, FALSE, ready);
    HANDLE releaseEvent = CreateEventA(NULL, TRUE, FALSE, release);
    if (readyEvent == NULL || releaseEvent == NULL)
        return 3;
    /* Writing too where the file allows it; a read-only file is held for reading. */
    HANDLE file = CreateFileA(argv[1], GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING, 0, NULL);
    if (file == INVALID_HANDLE_VALUE)
        file = CreateFileA(argv[1], GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
    if (file == INVALID_HANDLE_VALUE) {
        fprintf(stderr, "hold_file: cannot open %s: %lu\n", argv[1], GetLastError());
        return 1;
    }
    SetEvent(readyEvent);
    WaitForSingleObject(releaseEvent, 60000);
    CloseHandle(file);
    return 0;
}
