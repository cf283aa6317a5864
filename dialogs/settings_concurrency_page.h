// ui_concurrency: the "Concurrency" page of the settings dialog. It edits the limits of
// the resource scheduler kept in the core's concurrency_config
// ("config/concurrency.json"): the core budget, the memory budget in MB and the IO core
// budget. Every change is stored, marked for the deferred save and handed to the
// running scheduler at once (scheduler::update_limits), so new work is admitted
// against the new limits; work already running goes on.
//
// "Detect" recomputes all three from the machine (concurrency_apply_hardware_defaults:
// cores min(physical cores, logical processors - 3) but at least 1, IO cores
// min(physical cores, 4), memory 75 % of the MB rounded up). When the system reports no
// memory size the memory budget in force is kept: a budget of 0 would let the
// scheduler admit no game with a hash.
//
// The spin boxes range 1 to max(1, logical processors - 1) for the two core budgets and
// 1 to max(1, memory MB) for the memory; a budget outside its range shows clamped and
// stays in the record until its spin box is changed. Main thread only.
#pragma once

#include "configuration/concurrency_file.h"
#include "dialogs/settings_page.h"

namespace tessel {
class concurrency_config;
}

namespace orvane {

class ui_concurrency : public settings_page {
public:
    TESSEL_POOLED_CLASS("ui_concurrency", 4);

    explicit ui_concurrency(const settings_page_context& c);
    ~ui_concurrency() override;

    tessel::text_ref type_name() const override { return tessel::text_ref::literal("ui_concurrency"); }

    // The "Detect" button, for this machine or (tests) the one given.
    void detect();
    void detect_on(const concurrency_hardware& hw);

    tessel::concurrency_config* record = nullptr;  // one strong reference
    tessel::scheduler* scheduler = nullptr;        // not owned; may be null
    // The machine the ranges were made for (tests set it before the page is built).
    concurrency_hardware hardware;
    tessel::spinbox* core_spin = nullptr;
    tessel::spinbox* memory_spin = nullptr;
    tessel::spinbox* io_spin = nullptr;

protected:
    void build_rows() override;
    void mark_record_dirty() override;

private:
    // Dirty mark, then the scheduler takes the record's limits.
    void changed();
};

}  // namespace orvane
