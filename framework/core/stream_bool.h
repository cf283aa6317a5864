// One-byte booleans on streams, as the tournament and configuration records store them.
#pragma once

#include "framework/core/base.h"

namespace tessel {

class stream;

// Reads one byte; true when exactly one byte was read, value then being true for any
// byte but 0. On failure value is left unchanged.
bool stream_read_bool(stream& s, bool& value);
// Writes 0 or 1; true when exactly one byte was written.
bool stream_write_bool(stream& s, bool value);

}  // namespace tessel
