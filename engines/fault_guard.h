// fault_guard: runs a call that may hit a processor fault (an access violation in
// the tablebase kit reading a damaged or vanished table file) and survives it. A
// fault inside the call abandons the call and gives false; the program goes on. Only
// the tablebase probe of the adjudicator runs under it: abandoning arbitrary code
// can leave its locks and memory behind, which that probe does not hold.
//
// Linux: SIGSEGV and SIGBUS handlers (installed at the first guarded call) jump back
// with siglongjmp when the faulting thread is inside a guard and pass every other
// fault on to the handler that was there before. Windows: a vectored exception
// handler does the same for access violations and in-page errors.
#pragma once

namespace orvane {

// Calls fn(argument); false when a fault ended the call.
bool fault_guard_run(void (*fn)(void*), void* argument);

// Raises the fault a damaged table file causes (tests and stubs).
void fault_guard_raise();

}  // namespace orvane
