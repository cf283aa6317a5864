/*
 * Builds the time-control page over one reference to the shared time_control_config and shows the
 * set at index active. The fixed rows (info, name, mode buttons and four limit spins) are made
 * once. The period rows live in period_box, and build_periods tears them down and rebuilds them
 * from the shown set. Every handler writes into shown_set and ends in store_values, which copies
 * the limits and the name back, refreshes the info line and marks the record dirty. Period
 * handlers carry a row index and check it against the current period count.
 */
#include "dialogs/settings_time_control_page.h"

#include "configuration/config_set.h"
#include "configuration/time_control_config.h"
#include "framework/core/main_thread_queue.h"
#include "framework/core/string_builder.h"
#include "framework/ui/app_base.h"
#include "framework/ui/button.h"
#include "framework/ui/edit.h"
#include "framework/ui/label.h"
#include "framework/ui/spinbox.h"

#include <cmath>
#include <utility>

namespace orvane {

using namespace tessel;

namespace {

// Seconds per minute: on_base multiplies the shown value by the spin's unit scale, so 2 shown in
// minutes stores 120 seconds.
constexpr double minutes_scale = 60;

strong_ref<label> text_label(const char* text, uint32_t align)
{
    label_params p;
    p.text = string(text);
    p.flags = align | flag_text_center_y;
    return make_ref<label>(p);
}

// A spin box from 0 to max with step 1 and page step 10. Its starting value is set silently, so
// building a row stores nothing.
strong_ref<spinbox> period_spin(bool integer, double value, double max, const char* suffix)
{
    spinbox_params p;
    p.integer = integer ? 1 : 0;
    p.step = 1;
    p.page_step = 10;
    p.min = 0;
    p.max = max;
    if (suffix)
        p.suffix = string(suffix);
    strong_ref<spinbox> s = make_ref<spinbox>(p);
    p.destroy();
    s->set_value_silent(value);
    return s;
}

strong_ref<button> toggle(const char* caption)
{
    button_params p;
    p.caption = string(caption);
    strong_ref<button> b = make_ref<button>(p);
    p.destroy();
    return b;
}

layout_params row_params(int32_t margin)
{
    layout_params p;
    p.spacing = 4;
    p.margin = margin;
    return p;
}

}  // namespace

ui_tc_settings::ui_tc_settings(const settings_page_context& c) : settings_page(c.config)
{
    if (config && config->time_control) {
        record = config->time_control;
        record->add_ref();
    }
}

ui_tc_settings::~ui_tc_settings()
{
    set_buttons.buttons.destroy();
    time_control_config::release(record);
    record = nullptr;
}

void ui_tc_settings::mark_record_dirty()
{
    if (record)
        record->mark_dirty();
}

// Null until a record is present; every handler checks this before touching a set.
time_control_set* ui_tc_settings::shown_set() const { return record ? &record->sets[active] : nullptr; }

void ui_tc_settings::build_rows()
{
    if (!record)
        return;
    // An out-of-range active_set shows set 0.
    active = settings_valid_set(record->active_set, time_control_config::set_count);

    // Top to bottom: info, name, mode, the four limits, the periods, the set buttons.
    layout& info_row = add_row();
    info_row.add(text_label("Info:", flag_text_left).get(), size_px(80));
    strong_ref<label> info = text_label("", flag_text_left);
    info->set_tooltip("time control description");
    info_row.add(info.get(), size_weight(1));
    info_label = info.get();
    add_gap(10);

    layout& name_row = add_row();
    name_row.add(text_label("Name:", flag_text_left).get(), size_px(80));
    edit_params ep;
    ep.commit_on_focus_loss = 1;
    strong_ref<edit> name = make_ref<edit>(ep);
    name->set_tooltip("user-defined name");
    // The name is written only on commit, and together with all the limits through store_values.
    name->on_commit = delegate<void()>([this] { store_values(); });
    name_row.add(name.get(), size_weight(1));
    name_edit = name.get();
    add_gap(10);

    layout& mode_row = add_row();
    const char* const modes[3] = {"Tournament", "Fixed time", "Infinite"};
    for (int32_t m = 0; m < 3; ++m) {
        strong_ref<button> b = toggle(modes[m]);
        // on_mode stores m as the set's mode as it stands, so the button order must match the mode
        // values that update_mode compares against.
        b->on_click = delegate<void()>([this, m] { on_mode(m); });
        mode_row.add(b.get(), size_px(120));
        mode_buttons[m] = b.get();
    }

    struct limit_row {
        const char* text;
        bool integer;
        double step;
        double max;
        const char* suffix;
        bool off_at_zero;
        const char* tooltip;
        spinbox** spin;
    };
    // Each limit spin starts at 0; load then sets its value from the shown set.
    const limit_row limits[] = {
        {"Fixed time:", false, 1, 1000000, "s", false, "fixed time per move in seconds", &fixed_time_spin},
        {"Node limit:", true, 1000, 1000000000, nullptr, true, "node limit, 0 = off", &node_spin},
        {"Depth limit:", true, 1, 1000, nullptr, true, "depth limit, 0 = off", &depth_spin},
        {"Timeout margin:", false, 10, 1000000, "ms", false, "timeout margin in milliseconds to use", &margin_spin},
    };
    for (const limit_row& l : limits) {
        layout& row = add_row();
        add_label(row, l.text);
        spinbox* s = make_spin(row, l.integer, 0, 0, l.max, l.suffix);
        s->step = l.step;
        s->page_step = 10 * l.step;
        // Node and depth limits show "Off" at 0, the value their tooltips give for no limit.
        if (l.off_at_zero)
            s->set_special_text(0, string("Off"));
        s->set_tooltip(l.tooltip);
        s->on_change = delegate<void(double)>([this](double) { store_values(); });
        *l.spin = s;
    }

    layout_params bp = row_params(0);
    // Period rows stack from the top of the box, and the box takes the remaining height with
    // weight 1.
    bp.stack_from_top = 1;
    strong_ref<layout> box = layout::vertical(bp);
    column().add(box.get(), size_weight(1));
    period_box = box.get();

    trailing_space = false;
    set_buttons.build(column(), time_control_config::set_count, 10, "click to change selected time control set",
                      active, false, delegate<void(int32_t)>([this](int32_t i) { select_set(i); }));

    // Shown as chosen, without storing: opening the page changes nothing.
    load();
}

void ui_tc_settings::load()
{
    const time_control_set& s = record->sets[active];
    // The record keeps the margin in seconds while the spin shows milliseconds: 0.05 s shows as
    // 50.
    margin_spin->set_value_silent(s.margin * 1000);
    fixed_time_spin->set_value_silent(s.fixed_time);
    depth_spin->set_value_silent(s.depth);
    node_spin->set_value_silent(double(s.nodes));
    name_edit->set_text(s.name.view());
    press_mode(s.mode);
    // Both steps refresh the info line; update_mode also hides the period box unless the mode is
    // tournament.
    build_periods();
    update_mode();
}

void ui_tc_settings::press_mode(int32_t mode)
{
    for (int32_t m = 0; m < 3; ++m)
        if (mode_buttons[m])
            mode_buttons[m]->set_checked(m == mode);
}

void ui_tc_settings::select_set(int32_t a)
{
    if (!record || !name_edit || a < 0 || a >= time_control_config::set_count)
        return;
    set_buttons.press(a);
    active = a;
    record->active_set = a;
    // load writes only the controls and not the set, so choosing a set changes the record only in
    // active_set.
    load();
    record->mark_dirty();
}

void ui_tc_settings::store_values()
{
    time_control_set* s = shown_set();
    if (!s || !name_edit)
        return;
    // Read back from the spin, so 50 shown stores 0.05 seconds.
    s->margin = margin_spin->value / 1000;
    s->fixed_time = fixed_time_spin->value;
    s->name = name_edit->text;
    // Nodes are truncated toward zero into a 64-bit count; depth is rounded with settings_round.
    s->nodes = int64_t(std::trunc(node_spin->value));
    s->depth = settings_round(depth_spin->value);
    update_info();
    record->mark_dirty();
}

void ui_tc_settings::update_info()
{
    const time_control_set* s = shown_set();
    if (!s || !info_label)
        return;
    string_builder text;
    s->format(text);
    info_label->set_text(string::from_text_ref(text.view()));
}

void ui_tc_settings::update_mode()
{
    const time_control_set* s = shown_set();
    if (!s || !margin_spin)
        return;
    // The margin is disabled only in infinite mode, the fixed time is enabled only in fixed-time
    // mode, and the period box shows only in tournament mode; node and depth limits stay enabled
    // in every mode.
    margin_spin->set_enabled(s->mode != time_control_infinite);
    fixed_time_spin->set_enabled(s->mode == time_control_fixed_time);
    period_box->set_visible(s->mode == time_control_tournament);
    node_spin->set_enabled(true);
    depth_spin->set_enabled(true);
    update_info();
}

void ui_tc_settings::on_mode(int32_t mode)
{
    time_control_set* s = shown_set();
    // Only the three mode buttons' indexes 0 to 2 are accepted.
    if (!s || mode < 0 || mode > 2)
        return;
    // The mode is written before update_mode and build_periods, because both read it from the
    // shown set.
    press_mode(mode);
    s->mode = mode;
    update_mode();
    build_periods();
    store_values();
}

void ui_tc_settings::build_periods()
{
    const time_control_set* s = shown_set();
    if (!s || !period_box)
        return;
    // Children are removed from the last one down, so each index stays valid while the count
    // shrinks.
    for (int32_t n = period_box->child_count(); n > 0; --n)
        period_box->remove_child(period_box->child(n - 1));
    // Box layout: a 10-pixel gap, the heading, one row per period, then a weighted spacer that
    // takes the remaining height.
    period_box->add(make_ref<spacer>().get(), size_px(10));
    period_box->add(text_label("Time control:", flag_text_left).get(), size_px(20));
    for (int32_t i = 0; i < s->periods.count; ++i)
        add_period_row(i);
    period_box->add(make_ref<spacer>().get(), size_weight(1));
    update_info();
}

void ui_tc_settings::add_period_row(int32_t i)
{
    // Called only from build_periods, after it has checked shown_set and bounded i by the period
    // count.
    const time_control_period& p = shown_set()->periods[i];
    strong_ref<layout> row = layout::horizontal(row_params(5));
    period_box->add(row.get(), size_px(20));

    row->add(text_label("Moves:", flag_text_right).get(), size_px(48));
    strong_ref<spinbox> moves = period_spin(true, p.moves, 999, nullptr);
    moves->set_special_text(0, string("All"));
    moves->on_change = delegate<void(double)>([this, i](double v) { on_moves(i, v); });
    row->add(moves.get(), size_px(32));

    row->add(text_label("Base:", flag_text_right).get(), size_px(48));
    strong_ref<spinbox> base = period_spin(false, p.base, 9999, "s");
    spinbox* base_spin = base.get();
    // The handler keeps the spin pointer so it can read the spin's current unit scale when
    // converting back to seconds.
    base->on_change = delegate<void(double)>([this, i, base_spin](double v) { on_base(i, base_spin, v); });
    row->add(base.get(), size_px(64));
    strong_ref<button> minutes = toggle("min");
    button* minutes_button = minutes.get();
    minutes->on_click =
        delegate<void()>([this, i, base_spin, minutes_button] { on_minutes(i, base_spin, minutes_button); });
    row->add(minutes.get(), size_auto());
    if (p.gui_base_minutes) {
        // Shown in minutes from the start; nothing is stored.
        minutes->set_checked(true);
        base->set_unit_scale(minutes_scale);
        base->set_suffix(string("m"));
    }

    row->add(text_label("Inc:", flag_text_right).get(), size_px(48));
    strong_ref<spinbox> inc = period_spin(false, p.increment, 999, "s");
    inc->on_change = delegate<void(double)>([this, i](double v) { on_increment(i, v); });
    row->add(inc.get(), size_px(48));

    strong_ref<button> plus = toggle("+");
    plus->on_click = delegate<void()>([this, i] { on_insert_period(i); });
    // "+" is disabled on the last allowed row: with four periods allowed, only rows 0 to 2 can
    // insert.
    plus->set_enabled(i < time_control_set::max_periods - 1);
    row->add(plus.get(), size_px(24));
    strong_ref<button> minus = toggle("-");
    minus->on_click = delegate<void()>([this, i] { on_remove_period(i); });
    // "-" is disabled on row 0, the period that on_remove_period keeps.
    minus->set_enabled(i > 0);
    row->add(minus.get(), size_px(24));
}

// A period handler may outlive its period (a rebuild is pending after "-"): an index
// out of range does nothing.
void ui_tc_settings::on_moves(int32_t i, double value)
{
    time_control_set* s = shown_set();
    if (!s || i < 0 || i >= s->periods.count)
        return;
    // The count of moves is rounded to a whole number.
    s->periods[i].moves = settings_round(value);
    store_values();
}

void ui_tc_settings::on_base(int32_t i, spinbox* base, double value)
{
    time_control_set* s = shown_set();
    if (!s || i < 0 || i >= s->periods.count)
        return;
    // Converts the shown value back to seconds: 1.5 shown in minutes stores 90.
    s->periods[i].base = value * base->unit_scale;
    store_values();
}

void ui_tc_settings::on_increment(int32_t i, double value)
{
    time_control_set* s = shown_set();
    if (!s || i < 0 || i >= s->periods.count)
        return;
    s->periods[i].increment = value;
    store_values();
}

void ui_tc_settings::on_minutes(int32_t i, spinbox* base, button* minutes)
{
    time_control_set* s = shown_set();
    if (!s || i < 0 || i >= s->periods.count)
        return;
    // The stored base stays in seconds; only the display unit and the gui_base_minutes flag
    // change.
    const bool on = !minutes->checked;
    minutes->set_checked(on);
    base->set_unit_scale(on ? minutes_scale : 1);
    base->set_suffix(string(on ? "m" : "s"));
    s->periods[i].gui_base_minutes = on;
    store_values();
}

void ui_tc_settings::on_insert_period(int32_t i)
{
    time_control_set* s = shown_set();
    if (!s || i < 0 || i > s->periods.count)
        return;
    // The new default period goes in at index i. With four periods, "+" on row 1 makes five, and
    // the resize drops the old last period.
    s->periods.insert_at(i, time_control_period());
    if (s->periods.count > time_control_set::max_periods)
        s->periods.resize(time_control_set::max_periods);
    store_values();
    post_rebuild();
}

void ui_tc_settings::on_remove_period(int32_t i)
{
    time_control_set* s = shown_set();
    // The first period stays: a tournament set keeps at least one.
    if (!s || i < 1 || i >= s->periods.count)
        return;
    s->periods.remove_at(i);
    // The period list is already changed, so store_values only refreshes the limits, the info line
    // and the dirty mark.
    store_values();
    post_rebuild();
}

void ui_tc_settings::post_rebuild()
{
    // The weak reference lets the rebuild do nothing if the page is destroyed before the queue
    // runs.
    weak_ref self(this);
    main_thread_callable rebuild([self]() mutable {
        strong_ref<ui_tc_settings> page = self.lock_as<ui_tc_settings>();
        if (page)
            page->build_periods();
    });
    // Posts through the page's app when one is found, otherwise to the global main-thread queue.
    if (app_base* a = get_app())
        a->post_main_thread(std::move(rebuild));
    else
        main_thread_post(std::move(rebuild));
}

}  // namespace orvane
