/* Benchmark reference: a Windows program that does nothing, so its run time is Wine's start alone. */
#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR arguments, int showCommand)
{
    (void)instance;
    (void)previous;
    (void)arguments;
    (void)showCommand;
    return 0;
}
