/*
 * Windows platform layer: total physical memory, processor count, logical processors per core from
 * GetLogicalProcessorInformation, and the process error mode.
 */
#include "framework/core/system_info.h"

#include "framework/core/heap.h"

#include <windows.h>

namespace tessel::system_info_platform {

uint64_t physical_memory()
{
    MEMORYSTATUSEX status;
    // dwLength must hold the structure size before the call.
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status))
        return 0;
    return status.ullTotalPhys;
}

int32_t processor_count()
{
    SYSTEM_INFO info;
    info.dwNumberOfProcessors = 1;  // in case the call leaves it alone
    GetSystemInfo(&info);
    return int32_t(info.dwNumberOfProcessors);
}

int32_t read_core_topology(int32_t** logical_per_core)
{
    *logical_per_core = nullptr;
    // Looked up at run time: older systems do not have it.
    using query_fn = BOOL(WINAPI*)(PSYSTEM_LOGICAL_PROCESSOR_INFORMATION, PDWORD);
    HMODULE kernel = GetModuleHandleA("kernel32");
    if (!kernel)
        return -1;
    auto query = reinterpret_cast<query_fn>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "GetLogicalProcessorInformation")));
    if (!query)
        return -1;

    DWORD bytes = 0;
    // The first call, with no buffer, only reports the byte size the records need.
    query(nullptr, &bytes);
    if (bytes == 0)
        return -1;
    auto* records = static_cast<SYSTEM_LOGICAL_PROCESSOR_INFORMATION*>(mem_alloc(bytes));
    if (!records)
        return -1;
    if (!query(records, &bytes)) {
        mem_free(records);
        return -1;
    }
    // The record count comes from the bytes the second call filled.
    DWORD record_count = bytes / sizeof(SYSTEM_LOGICAL_PROCESSOR_INFORMATION);
    // Sized for every record, which bounds the number of core records.
    auto* out = static_cast<int32_t*>(mem_alloc(sizeof(int32_t) * (record_count + 1)));
    if (!out) {
        mem_free(records);
        return -1;
    }
    int32_t cores = 0;
    for (DWORD i = 0; i < record_count; ++i) {
        if (records[i].Relationship != RelationProcessorCore)
            continue;
        // Each set bit of a core record's processor mask is one logical processor of that core.
        int32_t logical = __builtin_popcountll(uint64_t(records[i].ProcessorMask));
        out[cores++] = logical;
    }
    mem_free(records);
    *logical_per_core = out;
    return cores;
}

uint32_t set_error_mode_quiet()
{
    UINT mode = GetErrorMode();
    // Adds SEM_FAILCRITICALERRORS to the flags already set and returns the mode found.
    SetErrorMode(mode | SEM_FAILCRITICALERRORS);
    return mode;
}

void set_error_mode(uint32_t mode)
{
    SetErrorMode(mode);
}

uint32_t error_mode()
{
    return GetErrorMode();
}

}  // namespace tessel::system_info_platform
