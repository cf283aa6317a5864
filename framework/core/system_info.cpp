/*
 * Fills the machine globals and manages the process error mode. count_processors combines the
 * platform's processor count, the CPUID hyper-threading flag and the per-core topology into
 * logical and core counts. read_system_info quiets the error mode and keeps the first mode it
 * found, which restore_error_mode later puts back.
 */
#include "framework/core/system_info.h"

#include "framework/core/heap.h"

#include <cpuid.h>

namespace tessel {

uint64_t system_physical_memory = 0;
int32_t system_logical_processors = 1;
int32_t system_cores = 1;

namespace {

uint32_t g_saved_error_mode = 0;
bool g_error_mode_saved = false;

// CPUID: a highest standard leaf of at least 2 and leaf 1 EDX bit 28.
bool cpu_reports_hyper_threading()
{
    unsigned eax, ebx, ecx, edx;
    if (!__get_cpuid(0, &eax, &ebx, &ecx, &edx) || eax < 2)
        return false;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx))
        return false;
    return (edx >> 28) & 1;
}

}  // namespace

processor_counts count_processors(int32_t system_processors, bool hyper_threading,
                                  const int32_t* logical_per_core, int32_t core_count)
{
    processor_counts counts{system_processors, system_processors};
    if (hyper_threading) {
        // Halved but at least 1: one processor flagged as hyper-threaded gives 0 cores, which is
        // raised to 1.
        counts.cores = counts.logical / 2;
        if (counts.cores < 1)
            counts.cores = 1;
    }
    // A topology without a single core says nothing; the counts above stay.
    if (core_count > 0) {
        counts.logical = 0;
        counts.cores = 0;
        // Each entry is one core. Entries {2, 2, 1} give 3 cores and 5 logical processors.
        for (int32_t i = 0; i < core_count; ++i) {
            counts.cores += 1;
            counts.logical += logical_per_core[i];
        }
    }
    return counts;
}

void read_system_info()
{
    system_physical_memory = system_info_platform::physical_memory();
    int32_t processors = system_info_platform::processor_count();
    bool hyper_threading = cpu_reports_hyper_threading();
    // A second read before the restore must not take the quiet mode for the original.
    uint32_t found = system_info_platform::set_error_mode_quiet();
    // Only the mode found by the first read is kept until restore_error_mode runs.
    if (!g_error_mode_saved) {
        g_saved_error_mode = found;
        g_error_mode_saved = true;
    }

    int32_t* logical_per_core = nullptr;
    int32_t core_count = system_info_platform::read_core_topology(&logical_per_core);
    processor_counts counts = count_processors(processors, hyper_threading, logical_per_core, core_count);
    // The per-core array is needed only for the count.
    mem_free(logical_per_core);
    system_logical_processors = counts.logical;
    system_cores = counts.cores;
}

void restore_error_mode()
{
    if (!g_error_mode_saved)
        return;
    system_info_platform::set_error_mode(g_saved_error_mode);
    // Cleared so that a later read_system_info saves the mode afresh.
    g_error_mode_saved = false;
}

uint32_t process_error_mode()
{
    return system_info_platform::error_mode();
}

}  // namespace tessel
