#include "framework/core/system_info.h"

#include <gtest/gtest.h>

using namespace tessel;

TEST(system_info, counting_rule)
{
    const int32_t two_each[] = {2, 2, 2, 2};
    const int32_t mixed[] = {2, 2, 1, 1};
    struct {
        int32_t processors;
        bool hyper_threading;
        const int32_t* per_core;
        int32_t core_count;
        int32_t logical, cores;
    } cases[] = {
        {8, true, two_each, 4, 8, 4},   // topology read
        {8, true, nullptr, -1, 8, 4},   // topology failed: the hyper-threading rule
        {8, false, nullptr, -1, 8, 8},  // neither: one core per processor
        {1, true, nullptr, -1, 1, 1},   // halving never goes below one core
        {8, false, mixed, 4, 6, 4},     // topology wins over the reported count
        {6, true, nullptr, 0, 6, 3},    // an empty topology is ignored
    };
    for (auto& c : cases) {
        processor_counts counts = count_processors(c.processors, c.hyper_threading, c.per_core, c.core_count);
        EXPECT_EQ(counts.logical, c.logical) << c.processors << " " << c.core_count;
        EXPECT_EQ(counts.cores, c.cores) << c.processors << " " << c.core_count;
    }
}

TEST(system_info, reads_this_machine_and_restores_the_error_mode)
{
    uint32_t mode_before = process_error_mode();
    read_system_info();
    read_system_info();  // a second read keeps the original mode for the restore
    EXPECT_GT(system_physical_memory, uint64_t(16) << 20);
    EXPECT_GE(system_cores, 1);
    EXPECT_GE(system_logical_processors, system_cores);
    restore_error_mode();
    EXPECT_EQ(process_error_mode(), mode_before);
}
