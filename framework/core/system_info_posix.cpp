// Linux: sysconf for memory and processors, /sys/devices/system/cpu/cpuN/topology for
// the cores (one core per distinct package and core id among the online processors).
#include "framework/core/system_info.h"

#include "framework/core/heap.h"

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace tessel::system_info_platform {

namespace {

// Reads a small decimal file; -1 when it is missing or unreadable.
long read_number_file(const char* name)
{
    FILE* f = fopen(name, "r");
    if (!f)
        return -1;
    long value = -1;
    // If fscanf cannot read a number, value stays at -1.
    if (fscanf(f, "%ld", &value) != 1)
        value = -1;
    fclose(f);
    return value;
}

uint64_t meminfo_total()
{
    FILE* f = fopen("/proc/meminfo", "r");
    if (!f)
        return 0;
    char line[256];
    unsigned long long kib = 0;
    while (fgets(line, sizeof line, f))
        if (sscanf(line, "MemTotal: %llu kB", &kib) == 1)
            break;
    fclose(f);
    return uint64_t(kib) * 1024;
}

// One distinct package and core id pair, with the number of online logical processors found in it.
struct core_key {
    long package;
    long core;
    int32_t logical;
};

}  // namespace

uint64_t physical_memory()
{
    long pages = sysconf(_SC_PHYS_PAGES);
    long page_size = sysconf(_SC_PAGESIZE);
    // sysconf's page count times page size comes first; /proc/meminfo is the fallback.
    if (pages > 0 && page_size > 0)
        return uint64_t(pages) * uint64_t(page_size);
    return meminfo_total();
}

int32_t processor_count()
{
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    // At least 1, even when sysconf fails.
    return n > 0 ? int32_t(n) : 1;
}

int32_t read_core_topology(int32_t** logical_per_core)
{
    *logical_per_core = nullptr;
    DIR* dir = opendir("/sys/devices/system/cpu");
    if (!dir)
        return -1;
    int32_t capacity = 0, count = 0;
    core_key* cores = nullptr;
    bool failed = false;
    while (dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        // Takes only "cpu" followed by digits, so entries such as "cpufreq" and "cpuidle" are
        // skipped.
        if (strncmp(name, "cpu", 3) != 0 || name[3] < '0' || name[3] > '9')
            continue;
        char* end;
        long cpu = strtol(name + 3, &end, 10);
        if (*end != '\0')
            continue;
        char path[128];
        snprintf(path, sizeof path, "/sys/devices/system/cpu/cpu%ld/online", cpu);
        // A 0 in the online file means offline. A missing file reads as -1, so that processor is
        // counted.
        if (read_number_file(path) == 0)  // absent (cpu0) means online
            continue;
        snprintf(path, sizeof path, "/sys/devices/system/cpu/cpu%ld/topology/physical_package_id", cpu);
        // A missing package id (-1) is still used as a key. A missing core id gives up on the
        // whole topology.
        long package = read_number_file(path);
        snprintf(path, sizeof path, "/sys/devices/system/cpu/cpu%ld/topology/core_id", cpu);
        long core = read_number_file(path);
        if (core < 0) {
            failed = true;
            break;
        }
        int32_t i = 0;
        // Linear search for a core already seen. Processors sharing a package and core id add to
        // that entry.
        while (i < count && !(cores[i].package == package && cores[i].core == core))
            ++i;
        if (i == count) {
            if (count == capacity) {
                // Capacity starts at 64 entries and doubles; the old entries are copied and the
                // old block freed.
                int32_t grown = capacity ? capacity * 2 : 64;
                auto* bigger = static_cast<core_key*>(mem_alloc(sizeof(core_key) * size_t(grown)));
                if (!bigger) {
                    failed = true;
                    break;
                }
                if (count)
                    memcpy(bigger, cores, sizeof(core_key) * size_t(count));
                mem_free(cores);
                cores = bigger;
                capacity = grown;
            }
            // A new core starts at 0 logical processors. i equals the old count, which is the new
            // entry's index, so the line below counts this processor.
            cores[count++] = {package, core, 0};
        }
        cores[i].logical += 1;
    }
    closedir(dir);
    // On failure or when no core was found, the function returns -1 and the caller keeps its
    // sysconf-based counts.
    auto* out = failed || count == 0 ? nullptr : static_cast<int32_t*>(mem_alloc(sizeof(int32_t) * size_t(count)));
    if (out)
        for (int32_t i = 0; i < count; ++i)
            out[i] = cores[i].logical;
    mem_free(cores);
    if (!out)
        return -1;
    *logical_per_core = out;
    return count;
}

// Linux has no process error mode.
uint32_t set_error_mode_quiet()
{
    return 0;
}

void set_error_mode(uint32_t mode)
{
    (void)mode;
}

uint32_t error_mode()
{
    return 0;
}

}  // namespace tessel::system_info_platform
