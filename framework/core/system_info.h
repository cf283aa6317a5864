// Machine facts read once at core start-up, before any worker thread exists, and only
// read afterwards: the memory budget and the worker counts are sized by them. Also
// keeps the process error mode found at start-up so that shutdown can restore it.
#pragma once

#include "framework/core/base.h"

namespace tessel {

// Total physical memory in bytes; 0 when the system would not say.
extern uint64_t system_physical_memory;
extern int32_t system_logical_processors;
extern int32_t system_cores;

// Fills the three values and sets the error mode (no critical-error boxes).
void read_system_info();
// Puts back the error mode read_system_info found.
void restore_error_mode();
// The process's current error mode (always 0 where there is none).
uint32_t process_error_mode();

struct processor_counts {
    int32_t logical;
    int32_t cores;
};

// The counting rule behind read_system_info. `system_processors` is the processor
// count the system reports; `hyper_threading` says the processor claims two threads
// per core, which halves the core count. When the topology is known
// (`core_count` > 0), it replaces both: one core per entry of `logical_per_core`,
// whose sum is the logical processor count.
processor_counts count_processors(int32_t system_processors, bool hyper_threading,
                                  const int32_t* logical_per_core, int32_t core_count);

// The platform layer (system_info_posix.cpp / system_info_win32.cpp).
namespace system_info_platform {
uint64_t physical_memory();
int32_t processor_count();
// Logical processors of each core, in a mem_alloc block the caller frees; gives the
// number of cores, or -1 when the topology cannot be read.
int32_t read_core_topology(int32_t** logical_per_core);
// Adds "no critical-error boxes" to the error mode and gives the mode it found.
uint32_t set_error_mode_quiet();
void set_error_mode(uint32_t mode);
uint32_t error_mode();
}  // namespace system_info_platform

}  // namespace tessel
