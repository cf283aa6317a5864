// Adler-32 (the checksum of zlib data): two sums modulo 65521 over the bytes.
#pragma once

#include "framework/core/base.h"

namespace tessel {

// The Adler-32 of `previous` (1 for a new message) extended by size bytes at data.
// Null data gives previous unchanged.
uint32_t adler32_update(const void* data, size_t size, uint32_t previous);

}  // namespace tessel
