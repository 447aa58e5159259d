// A program built and linked as the installer is, for the stack cookie tests. "seed FILE" writes the
// cookie's value into FILE; "overrun FILE" writes past a buffer on its stack and, only if the run went
// on, writes "survived" into FILE.
#include <windows.h>
#include <stdio.h>
#include <string.h>

extern "C" UINT_PTR __stack_chk_guard;

static void WriteResult(const char* path, const char* text)
{
    HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(file, text, (DWORD)strlen(text), &written, nullptr);
    CloseHandle(file);
}

// The length comes from outside, so the compiler can neither see nor stop the write past the end.
__attribute__((noinline)) static void Overrun(volatile int length)
{
    char buffer[16];
    for (int i = 0; i < length; i++)
        buffer[i] = 'x';
    volatile char sink = buffer[0];
    (void)sink;
}

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    if (strcmp(argv[1], "overrun") == 0) {
        Overrun(64);
        WriteResult(argv[2], "survived");
        return 0;
    }
    static char text[32];
    snprintf(text, sizeof text, "guard=%08lx", (unsigned long)__stack_chk_guard);
    WriteResult(argv[2], text);
    return 0;
}
