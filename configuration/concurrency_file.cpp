/*
 * Fits the scheduler's concurrency budgets to the machine and moves them between the record and
 * "config/concurrency.json". Reading runs config_load, then concurrency_read_json, which takes the
 * three budgets and clamps them to this machine's ranges, then config_check_taken. Writing
 * serialises the three atomics through config_store. A change is saved later:
 * concurrency_save_tick counts save_countdown down and then writes through write_file, which
 * concurrency_bind_file binds to this file state.
 */
#include "configuration/concurrency_file.h"

#include "configuration/config_read.h"
#include "configuration/config_write.h"
#include "framework/core/json_value.h"
#include "framework/core/system_info.h"

#include <algorithm>

namespace orvane {

using namespace tessel;

concurrency_hardware concurrency_hardware::this_machine()
{
    concurrency_hardware hw;
    hw.logical = system_logical_processors;
    hw.cores = system_cores;
    hw.memory_bytes = system_physical_memory;
    return hw;
}

int32_t concurrency_hardware::memory_mb() const
{
    // Shifting by 20 divides by 2^20: 17179869184 bytes give 16384 MB.
    uint64_t mb = memory_bytes >> 20;
    return mb > uint64_t(INT32_MAX) ? INT32_MAX : int32_t(mb);
}

void concurrency_apply_hardware_defaults(concurrency_config& record, const concurrency_hardware& hw)
{
    if (record.memory_budget.load() <= 0 && hw.memory_bytes != 0) {
        int64_t m = hw.memory_mb();
        // 75% rounded up in int64, so m * 75 cannot overflow: 16384 MB gives (1228800 + 99) / 100
        // = 12288, and 1 MB gives (75 + 99) / 100 = 1.
        record.memory_budget.store(int32_t(std::max<int64_t>(1, (m * 75 + 99) / 100)));
    }
    if (record.core_budget.load() <= 0)
        record.core_budget.store(std::max(1, std::min(hw.cores, hw.logical - 3)));
    if (record.io_core_budget.load() <= 0)
        record.io_core_budget.store(std::min(hw.cores, 4));
}

budget_range concurrency_core_range(const concurrency_hardware& hw)
{
    // With one logical processor L - 1 is 0; the max keeps the range at {1, 1}.
    return {1, std::max(hw.logical - 1, 1)};
}

budget_range concurrency_memory_range(const concurrency_hardware& hw)
{
    return {1, std::max(hw.memory_mb(), 1)};
}

void concurrency_read_json(concurrency_config& record, const json_value& root, const concurrency_hardware& hw)
{
    auto take = [&root](const json_value* v, std::atomic<int32_t>& budget) {
        // The self-comparison rejects NaN and leaves the budget alone. Any other number is
        // truncated to at least 1, so a 0 or negative in the file becomes 1 and is not later
        // replaced by a hardware default.
        if (v && v->number == v->number)
            budget.store(config_truncate(v->number, 1, config_int_max));
    };
    take(config_member(root, "core_budget", json_number), record.core_budget);
    take(config_member(root, "memory_budget", json_number), record.memory_budget);
    take(config_member(root, "io_core_budget", json_number), record.io_core_budget);

    // The clamps also cover budgets the file lacked. IO cores share the core range: core_budget 64
    // on 16 logical processors becomes 15.
    budget_range cores = concurrency_core_range(hw);
    budget_range memory = concurrency_memory_range(hw);
    record.core_budget.store(std::clamp(record.core_budget.load(), cores.min, cores.max));
    record.io_core_budget.store(std::clamp(record.io_core_budget.load(), cores.min, cores.max));
    record.memory_budget.store(std::clamp(record.memory_budget.load(), memory.min, memory.max));
}

json_value concurrency_to_json(const concurrency_config& record)
{
    json_value root = json_value::make_object();
    config_put_number(root, "core_budget", record.core_budget.load());
    config_put_number(root, "memory_budget", record.memory_budget.load());
    config_put_number(root, "io_core_budget", record.io_core_budget.load());
    return root;
}

void concurrency_bind_file(concurrency_config& record, concurrency_file* file)
{
    // The lambda keeps its own strong reference, so the file state lives as long as the binding
    // holds the lambda.
    strong_ref<concurrency_file> held(file);
    record.write_file.bind_lambda(
        [held](concurrency_config& r) { concurrency_write(r, *held); });
}

void concurrency_read(concurrency_config& record, concurrency_file& file)
{
    json_document doc;
    if (!config_load(concurrency_file_name, doc, file.state))
        return;
    concurrency_read_json(record, doc.root, concurrency_hardware::this_machine());
    // values_lost compares types and array room, not numbers, so a budget changed by clamping does
    // not mark the file to be kept.
    config_check_taken(doc.root, concurrency_to_json(record), file.state);
}

bool concurrency_write(const concurrency_config& record, concurrency_file& file)
{
    return config_store(concurrency_to_json(record), concurrency_file_name, "concurrency", file.state);
}

void concurrency_save_tick(concurrency_config& record, float dt)
{
    // A countdown at 0 or below means no save is scheduled. A dt that is not positive, NaN
    // included, leaves the countdown unchanged.
    if (record.save_countdown <= 0.0f)
        return;
    if (dt > 0.0f)
        record.save_countdown -= dt;
    // exchange(0) clears the flag and returns its old value in one step, so the write runs only
    // when a change was flagged.
    if (record.save_countdown <= 0.0f && record.save_pending.exchange(0) != 0)
        record.write_file(record);
}

}  // namespace orvane
