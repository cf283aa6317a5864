// CRC-32 as zlib defines it (reflected polynomial 0xEDB88320, value inverted on entry
// and on exit). Guards stored data: PNG chunks, finished tournament games.
#pragma once

#include "framework/core/base.h"

namespace tessel {

// Kept for the start-up sequence; the tables are built when the program is compiled,
// so this does nothing and may be called any number of times.
void crc32_init_tables();

// The CRC-32 of size bytes at data, continued from previous (0 for a new message).
// Null data gives previous unchanged.
uint32_t crc32_update(const void* data, size_t size, uint32_t previous);

}  // namespace tessel
