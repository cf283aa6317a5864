/*
 * Builds the page for the scheduler's three budgets, which are kept as atomics in the concurrency
 * record. Each spin box writes its atomic, then changed marks the record dirty and has the
 * scheduler update its limits. The spin ranges come from the hardware snapshot taken in the
 * constructor. detect_on zeroes the budgets so that concurrency_apply_hardware_defaults fills
 * them, shows the results without firing the handlers, and then calls changed once.
 */
#include "dialogs/settings_concurrency_page.h"

#include "configuration/config_set.h"
#include "framework/core/concurrency_config.h"
#include "framework/core/scheduler.h"
#include "framework/ui/button.h"
#include "framework/ui/label.h"
#include "framework/ui/spinbox.h"

#include <atomic>

namespace orvane {

using namespace tessel;

ui_concurrency::ui_concurrency(const settings_page_context& c)
    : settings_page(c.config), scheduler(c.scheduler), hardware(concurrency_hardware::this_machine())
{
    if (config && config->concurrency) {
        record = config->concurrency;
        record->add_ref();
    }
}

ui_concurrency::~ui_concurrency()
{
    concurrency_config::release(record);
    record = nullptr;
}

void ui_concurrency::mark_record_dirty()
{
    if (record)
        record->mark_dirty();
}

void ui_concurrency::changed()
{
    mark_record_dirty();
    if (scheduler)
        scheduler->update_limits();
}

void ui_concurrency::build_rows()
{
    if (!record)
        return;
    const budget_range cores = concurrency_core_range(hardware);
    const budget_range memory = concurrency_memory_range(hardware);
    // One row for each budget. The `spin` slot receives the created spin box so detect_on can
    // update it later.
    struct spin_row {
        const char* text;
        std::atomic<int32_t>* field;
        budget_range range;
        const char* suffix;
        spinbox** spin;
    };
    const spin_row rows[] = {
        {"Core budget:", &record->core_budget, cores, nullptr, &core_spin},
        {"Memory budget (MB):", &record->memory_budget, memory, "MB", &memory_spin},
        {"IO core budget:", &record->io_core_budget, cores, nullptr, &io_spin},
    };
    for (const spin_row& r : rows) {
        layout& row = add_row();
        add_label(row, r.text);
        spinbox* s = make_spin(row, true, r.field->load(), r.range.min, r.range.max, r.suffix);
        std::atomic<int32_t>* field = r.field;
        // The handler captures the field pointer from the table. A value of 12.0 is rounded to 12
        // and stored, then the scheduler is updated.
        s->on_change = delegate<void(double)>([this, field](double v) {
            field->store(settings_round(v));
            changed();
        });
        *r.spin = s;
    }
    // The button sits at the bottom of the page, under the free space.
    trailing_space = false;
    // The weighted spacer takes the free height above the Detect row. The second spacer pushes the
    // button to the right.
    column().add(make_ref<spacer>().get(), size_weight(1));
    layout& detect_row = add_row();
    detect_row.add(make_ref<spacer>().get(), size_weight(1));
    button_params bp;
    bp.caption = string("Detect");
    bp.on_click = delegate<void()>([this] { detect(); });
    strong_ref<button> b = make_ref<button>(bp);
    bp.destroy();
    b->set_tooltip("attempt to detect reasonable values automatically");
    detect_row.add(b.get(), size_px(120));
}

void ui_concurrency::detect() { detect_on(concurrency_hardware::this_machine()); }

void ui_concurrency::detect_on(const concurrency_hardware& hw)
{
    if (!record)
        return;
    // Only zeroed budgets are filled by the defaults.
    record->core_budget.store(0);
    record->io_core_budget.store(0);
    // An unknown memory size leaves the budget in force: the defaults would keep a 0.
    if (hw.memory_bytes != 0)
        record->memory_budget.store(0);
    concurrency_apply_hardware_defaults(*record, hw);
    // The spin boxes are updated silently, so each one does not call changed. The single call
    // after them stores the new limits once.
    if (io_spin)
        io_spin->set_value_silent(record->io_core_budget.load());
    if (memory_spin)
        memory_spin->set_value_silent(record->memory_budget.load());
    if (core_spin)
        core_spin->set_value_silent(record->core_budget.load());
    changed();
}

}  // namespace orvane
