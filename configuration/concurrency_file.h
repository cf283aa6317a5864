// The file of the scheduler's concurrency budgets ("config/concurrency.json"): the
// configuration layer's half of tessel::concurrency_config, which lives in the core
// because the scheduler reads it. Defaults come from the hardware, and every budget
// read from the file is clamped to what the hardware offers.
#pragma once

#include "configuration/config_record.h"
#include "framework/core/concurrency_config.h"

namespace orvane {

inline constexpr const char* concurrency_file_name = "config/concurrency.json";

// The machine the budgets are fitted to: logical processors (L), physical cores (P)
// and memory in bytes (0: unknown).
struct concurrency_hardware {
    int32_t logical = 1;
    int32_t cores = 1;
    uint64_t memory_bytes = 0;

    // The figures core start-up read (system_info.h).
    static concurrency_hardware this_machine();
    // The memory in whole MB (bytes >> 20), within the int32 range.
    int32_t memory_mb() const;
};

struct budget_range {
    int32_t min;
    int32_t max;
};

// Fills every budget that is 0 or less: memory 75% of the MB rounded up (at least 1,
// only when the memory is known), cores min(P, L - 3) (at least 1), IO cores
// min(P, 4).
void concurrency_apply_hardware_defaults(tessel::concurrency_config& record, const concurrency_hardware& hw);
// The ranges the settings page offers: cores and IO cores {1, max(L - 1, 1)}, memory
// {1, max(M, 1)}.
budget_range concurrency_core_range(const concurrency_hardware& hw);
budget_range concurrency_memory_range(const concurrency_hardware& hw);

// The budgets of a file's object: truncated, at least 1, then clamped to the ranges.
void concurrency_read_json(tessel::concurrency_config& record, const tessel::json_value& root,
                           const concurrency_hardware& hw);
tessel::json_value concurrency_to_json(const tessel::concurrency_config& record);

// What the configuration layer keeps beside the record: the state of its file. Held by
// the record's write_file binding and by the config_set.
class concurrency_file : public tessel::ref_counted {
public:
    config_file_state state;
};

// Binds the record's write_file to concurrency_write with this file state.
void concurrency_bind_file(tessel::concurrency_config& record, concurrency_file* file);
// Reads the file (with this machine's limits); nothing changes when it cannot be read.
void concurrency_read(tessel::concurrency_config& record, concurrency_file& file);
bool concurrency_write(const tessel::concurrency_config& record, concurrency_file& file);
// One frame of the deferred save; the write runs through write_file.
void concurrency_save_tick(tessel::concurrency_config& record, float dt);

}  // namespace orvane
