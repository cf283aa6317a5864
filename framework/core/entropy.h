// System entropy for the seeds of the random generators: an entropy pool of system
// random bytes plus process, thread and time values, condensed by SHA-512.
#pragma once

#include "framework/core/base.h"

namespace tessel {

class memory_stream;

// Fills `size` bytes from the operating system's random source. False when no source
// is available (nothing is then written to the pool).
using entropy_source = bool (*)(uint8_t* buffer, int32_t size);
bool system_random_bytes(uint8_t* buffer, int32_t size);

// Writes the entropy pool into `out`: 4096 random bytes when the source is available,
// then a process-wide call counter, the process id, the thread id, the clock's reading
// and the UTC time (32 bytes, little-endian). True when every write wrote all its bytes.
bool collect_entropy(memory_stream& out);
bool collect_entropy(memory_stream& out, entropy_source source);

// The SHA-512 digest of a fresh entropy pool.
void entropy_digest(uint8_t digest[64]);

// Platform identities for the pool (entropy_posix.cpp / entropy_win32.cpp).
uint32_t entropy_process_id();
uint64_t entropy_thread_id();

}  // namespace tessel
