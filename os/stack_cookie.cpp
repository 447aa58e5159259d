// The stack cookies' value and their failure: seeded at start-up without any crypto provider.
#include <windows.h>

// The static runtime's own seed asks CryptGenRandom, which loads three crypto libraries at every start
// for a value that needs only to be unknown to a remote attacker. Defining the value and the failure
// here keeps that runtime piece out of the link; the seed mixes what Windows' own compilers mix for
// their /GS cookie: the time, the process and thread ids, the tick count and the performance counter.
extern "C" {
UINT_PTR __stack_chk_guard;
void __stack_chk_fail(void) __attribute__((noreturn));
}

// A frame is corrupt: nothing on the stack can be trusted, so the process ends at once, with the code
// Windows gives a failed cookie check, running no handler and no destructor.
extern "C" void __stack_chk_fail(void)
{
    TerminateProcess(GetCurrentProcess(), STATUS_STACK_BUFFER_OVERRUN);
    __builtin_trap();
}

// Runs among the static constructors, while no function with a cookie is on the stack; it has no
// cookie itself, since its check would span the change of the value.
__attribute__((constructor, no_stack_protector)) static void SeedStackCookie()
{
    FILETIME now = {};
    GetSystemTimeAsFileTime(&now);
    LARGE_INTEGER counter = {};
    QueryPerformanceCounter(&counter);
    UINT_PTR seed = now.dwLowDateTime ^ now.dwHighDateTime;
    seed ^= GetCurrentProcessId();
    seed ^= GetCurrentThreadId();
    seed ^= GetTickCount();
    seed ^= counter.LowPart ^ counter.HighPart;
    // The address of a local differs from run to run where the stack is placed at random.
    seed ^= (UINT_PTR)&counter;
    // Zero would be the value functions saw before the seed; any other value will do.
    if (seed == 0)
        seed = 0xBB40E64E;
    __stack_chk_guard = seed;
}
