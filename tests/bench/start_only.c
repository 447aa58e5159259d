/* Benchmark reference: a Windows program that does nothing (no argument), or only creates, shows and
   destroys a window of the installer's size (argument "window"), so its run time is Wine's share. */
#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR arguments, int showCommand)
{
    (void)previous;
    if (arguments[0] != 'w')
        return 0;
    WNDCLASSA windowClass = {0};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = instance;
    windowClass.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
    windowClass.lpszClassName = "start_only_bench";
    RegisterClassA(&windowClass);
    HWND window = CreateWindowExA(0, "start_only_bench", "start only", WS_OVERLAPPEDWINDOW, 0, 0, 800, 500, NULL,
                                  NULL, instance, NULL);
    if (window == NULL)
        return 1;
    ShowWindow(window, showCommand);
    UpdateWindow(window);
    DestroyWindow(window);
    return 0;
}
