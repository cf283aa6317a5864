// The crash filter: when the program faults, it reports the fault code and the code
// address as "exception %08x near code ptr 0x%Ix" under the caption "app crash:", then
// lets the process end the way it would have without the filter. Windows shows the
// text in a message box; elsewhere it goes to standard error and the process dies by
// the signal, with the Windows exception code that matches the signal.
#pragma once

#include "framework/core/base.h"

namespace tessel {

// Installed by the first core_init. Also makes writes to a closed pipe fail with an
// error instead of ending the program (a write to an engine that has exited).
void crash_filter_install();

// Formats "exception %08x near code ptr 0x%Ix" (code as 8 lower-case hex digits, the
// address in lower-case hex without leading zeros) into out, zero-terminated and cut to
// size. Uses nothing but the stack, so a signal handler may call it. Returns the
// length written.
int crash_message_format(char* out, int size, uint32_t code, uintptr_t address);

// Windows exception codes the signal handler reports.
constexpr uint32_t exception_access_violation = 0xC0000005;
constexpr uint32_t exception_in_page_error = 0xC0000006;
constexpr uint32_t exception_datatype_misalignment = 0x80000002;
constexpr uint32_t exception_illegal_instruction = 0xC000001D;
constexpr uint32_t exception_privileged_instruction = 0xC0000096;
constexpr uint32_t exception_flt_denormal_operand = 0xC000008D;
constexpr uint32_t exception_flt_divide_by_zero = 0xC000008E;
constexpr uint32_t exception_flt_inexact_result = 0xC000008F;
constexpr uint32_t exception_flt_invalid_operation = 0xC0000090;
constexpr uint32_t exception_flt_overflow = 0xC0000091;
constexpr uint32_t exception_flt_underflow = 0xC0000093;
constexpr uint32_t exception_int_divide_by_zero = 0xC0000094;
constexpr uint32_t exception_int_overflow = 0xC0000095;
constexpr uint32_t exception_array_bounds_exceeded = 0xC000008C;

}  // namespace tessel
