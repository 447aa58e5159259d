/* Test helper: holds a file open without sharing, as a running simulator holds its module.
   hold_file PATH NAME [sharing] opens PATH with share mode 0 (or, with "sharing", sharing reading,
   writing and deleting, as a program that looks at a file without locking it), signals the event
   NAME.ready and keeps the file until the event NAME.release is signalled (or a minute has passed).
   Exit 0 when it held it. */
#include <windows.h>
#include <stdio.h>

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4)
        return 2;
    DWORD share = argc == 4 ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE : 0;
    char ready[200], release[200];
    snprintf(ready, sizeof ready, "%s.ready", argv[2]);
    snprintf(release, sizeof release, "%s.release", argv[2]);
    HANDLE readyEvent = CreateEventA(NULL, TRUE, FALSE, ready);
    HANDLE releaseEvent = CreateEventA(NULL, TRUE, FALSE, release);
    HANDLE file = CreateFileA(argv[1], GENERIC_READ, share, NULL, OPEN_EXISTING, 0, NULL);
    if (file == INVALID_HANDLE_VALUE || readyEvent == NULL || releaseEvent == NULL)
        return 1;
    SetEvent(readyEvent);
    WaitForSingleObject(releaseEvent, 60000);
    CloseHandle(file);
    return 0;
}
