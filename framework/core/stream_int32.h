// 32-bit little-endian integers on streams, as the tournament and configuration
// records store them.
#pragma once

#include "framework/core/base.h"

namespace tessel {

class stream;

// Reads four bytes; true when all four were read. On failure value is left unchanged.
bool stream_read_i32(stream& s, int32_t& value);
// True when all four bytes were written.
bool stream_write_i32(stream& s, int32_t value);

}  // namespace tessel
