// The framework's printf: the C format language as the Windows C runtime reads it,
// implemented here so that both builds print the same bytes.
//
// Size prefixes: hh, h, l, ll, L, q, j, z, t and the Microsoft ones I (pointer-sized),
// I32 and I64; w, l with c/s and the upper-case C/S take wide characters. glibc would
// read "%I64d" as a 64-wide field, so these formats never reach the C library.
// Conversions d i u o x X c s p f F e E g G a A and %%; %p prints 16 upper-case hex
// digits as the Windows runtime does; %n is accepted and writes nothing. Floating-point
// digits come from std::to_chars, identical on both builds.
#pragma once

#include "framework/core/base.h"

#include <cstdarg>

namespace tessel {

// Formatted text is cut to this many bytes by string, string_builder and the logger.
constexpr int32_t format_max_length = 63999;

// Formats into out[0 .. size - 1], zero-terminated when size > 0 (out may be null when
// size is 0). Returns the length of the whole formatted text, which exceeds size - 1
// when the output was cut; clamped at INT32_MAX.
int32_t format_text(char* out, int32_t size, const char* format, ...);
int32_t format_text_v(char* out, int32_t size, const char* format, va_list args);

}  // namespace tessel
