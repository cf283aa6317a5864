/*
 * Turns a SIGSEGV or SIGBUS raised inside a guarded call into a false return on the thread that
 * faulted. fault_guard_run installs the handlers at its first call and records a per-thread
 * landing buffer; on_fault jumps to that buffer when one is set, and otherwise hands the fault to
 * the handler that was installed before, or lets the default action end the process.
 */
#include "engines/fault_guard.h"

#include <setjmp.h>
#include <signal.h>

namespace orvane {

namespace {

// The innermost landing of this thread, null outside any guard; nested guards save the outer one
// and restore it on both exits.
thread_local sigjmp_buf* t_landing = nullptr;
struct sigaction g_previous_segv;
struct sigaction g_previous_bus;

void pass_on(int sig, siginfo_t* info, void* context)
{
    const struct sigaction& previous = sig == SIGBUS ? g_previous_bus : g_previous_segv;
    if ((previous.sa_flags & SA_SIGINFO) && previous.sa_sigaction) {
        previous.sa_sigaction(sig, info, context);
        return;
    }
    if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN && previous.sa_handler) {
        previous.sa_handler(sig);
        return;
    }
    // No handler before ours: die of the signal as the program would have.
    signal(sig, SIG_DFL);
    raise(sig);
}

void on_fault(int sig, siginfo_t* info, void* context)
{
    sigjmp_buf* landing = t_landing;
    if (landing) {
        // Cleared before the jump, so a further fault before the landing is passed on instead of
        // jumping into the same frame again.
        t_landing = nullptr;
        siglongjmp(*landing, 1);
    }
    pass_on(sig, info, context);
}

bool install_handlers()
{
    struct sigaction action = {};
    action.sa_sigaction = &on_fault;
    // SA_NODEFER leaves the signal unblocked while the handler runs.
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    sigaction(SIGSEGV, &action, &g_previous_segv);
    sigaction(SIGBUS, &action, &g_previous_bus);
    return true;
}

}  // namespace

bool fault_guard_run(void (*fn)(void*), void* argument)
{
    // A function-local static runs the installation once, at the first guarded call.
    static const bool installed = install_handlers();
    (void)installed;
    sigjmp_buf landing;
    sigjmp_buf* outer = t_landing;
    // The saved signal mask (second argument 1) is restored by siglongjmp when the handler is
    // left.
    if (sigsetjmp(landing, 1) == 0) {
        t_landing = &landing;
        fn(argument);
        t_landing = outer;
        return true;
    }
    t_landing = outer;
    return false;
}

void fault_guard_raise() { raise(SIGSEGV); }

}  // namespace orvane
