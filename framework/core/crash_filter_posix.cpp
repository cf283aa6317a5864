#include "framework/core/crash_filter.h"

#include <signal.h>
#include <ucontext.h>
#include <unistd.h>

namespace tessel {

namespace {

// The handler runs here so that a stack overflow can still be reported.
constexpr size_t k_alternate_stack_size = 64 * 1024;
alignas(16) char g_alternate_stack[k_alternate_stack_size];

constexpr int k_fault_signals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};

uint32_t exception_code(int signal_number, int code)
{
    switch (signal_number) {
    case SIGBUS:
        return code == BUS_ADRALN ? exception_datatype_misalignment : exception_in_page_error;
    case SIGILL:
        return code == ILL_PRVOPC || code == ILL_PRVREG ? exception_privileged_instruction
                                                        : exception_illegal_instruction;
    case SIGFPE:
        switch (code) {
        case FPE_INTDIV: return exception_int_divide_by_zero;
        case FPE_INTOVF: return exception_int_overflow;
        case FPE_FLTDIV: return exception_flt_divide_by_zero;
        case FPE_FLTOVF: return exception_flt_overflow;
        case FPE_FLTUND: return exception_flt_underflow;
        case FPE_FLTRES: return exception_flt_inexact_result;
        case FPE_FLTSUB: return exception_array_bounds_exceeded;
        default: return exception_flt_invalid_operation;
        }
    default:
        return exception_access_violation;
    }
}

uintptr_t code_address(const siginfo_t* info, void* context)
{
#if defined(__x86_64__)
    if (context)
        return uintptr_t(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
#endif
    return uintptr_t(info->si_addr);
}

void write_all(const char* text, size_t length)
{
    while (length > 0) {
        ssize_t written = write(STDERR_FILENO, text, length);
        if (written <= 0)
            return;
        text += written;
        length -= size_t(written);
    }
}

// Only async-signal-safe calls from here on: write, signal, raise.
void fault_handler(int signal_number, siginfo_t* info, void* context)
{
    char message[96];
    int length = crash_message_format(message, int(sizeof message) - 1,
                                      exception_code(signal_number, info->si_code),
                                      code_address(info, context));
    message[length++] = '\n';
    static const char caption[] = "app crash:\n";
    write_all(caption, sizeof caption - 1);
    write_all(message, size_t(length));
    // SA_RESETHAND already restored the default action. A fault raised by the
    // hardware repeats when the handler returns; one sent by kill or raise would not,
    // so send it again: it is delivered once the handler returns.
    signal(signal_number, SIG_DFL);
    raise(signal_number);
}

}  // namespace

void crash_filter_install()
{
    stack_t alternate{};
    alternate.ss_sp = g_alternate_stack;
    alternate.ss_size = k_alternate_stack_size;
    sigaltstack(&alternate, nullptr);

    struct sigaction action{};
    action.sa_sigaction = fault_handler;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int s : k_fault_signals)
        sigaction(s, &action, nullptr);

    // A write to a pipe whose reader has gone must fail with EPIPE, not end us.
    signal(SIGPIPE, SIG_IGN);
}

}  // namespace tessel
