#include "engines/fault_guard.h"

#include <windows.h>

namespace orvane {

namespace {

// __builtin_setjmp keeps five words and jumps back without unwinding, which is what
// leaving a vectored handler for a frame further up the same stack needs.
thread_local void** t_landing = nullptr;

LONG CALLBACK on_exception(EXCEPTION_POINTERS* exception)
{
    const DWORD code = exception->ExceptionRecord->ExceptionCode;
    void** landing = t_landing;
    if (landing && (code == EXCEPTION_ACCESS_VIOLATION || code == EXCEPTION_IN_PAGE_ERROR)) {
        t_landing = nullptr;
        __builtin_longjmp(landing, 1);
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

bool install_handler() { return AddVectoredExceptionHandler(1, &on_exception) != nullptr; }

__attribute__((noinline)) bool run_with_landing(void (*fn)(void*), void* argument)
{
    void* landing[5];
    void** outer = t_landing;
    if (__builtin_setjmp(landing) == 0) {
        t_landing = landing;
        fn(argument);
        t_landing = outer;
        return true;
    }
    t_landing = outer;
    return false;
}

}  // namespace

bool fault_guard_run(void (*fn)(void*), void* argument)
{
    static const bool installed = install_handler();
    (void)installed;
    return run_with_landing(fn, argument);
}

void fault_guard_raise() { RaiseException(EXCEPTION_ACCESS_VIOLATION, 0, 0, nullptr); }

}  // namespace orvane
