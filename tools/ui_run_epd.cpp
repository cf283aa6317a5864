/*
 * Builds the EPD suite window the first time it is resized or arranged, and hands its settings and
 * commands to an epd_runner. Each setting control writes its value straight into the recent record
 * and marks that record dirty, so nothing is read back when a run starts except the engine, time
 * and minimum ply. The runner reports back through four delegates bound in the constructor, which
 * refresh one row, the summary line and the enabled state. update pumps the runner every frame and
 * asks for more frames while it runs. The destructor stops the runner and unbinds those delegates
 * before releasing it.
 */
#include "tools/ui_run_epd.h"

#include "chess/indexed_file.h"
#include "configuration/analysis_config.h"
#include "configuration/config_set.h"
#include "configuration/engine_list.h"
#include "configuration/general_config.h"
#include "configuration/recent_config.h"
#include "framework/ui/button.h"
#include "framework/ui/checkbox.h"
#include "framework/ui/combobox.h"
#include "framework/ui/label.h"
#include "framework/ui/layout.h"
#include "framework/ui/listbox.h"
#include "framework/ui/spinbox.h"
#include "framework/ui/window.h"
#include "tools/epd_runner.h"
#include "tools/ui_tool_rows.h"

#include <cmath>

using namespace tessel;

namespace orvane {

namespace {

// Width of the left-hand captions, so the first control of every row starts at the same x.
constexpr int32_t epd_caption_width = 100;

// A fixed-width label, left aligned and vertically centred in the row.
void add_caption(layout& row, const char* text, int32_t width)
{
    label_params lp;
    lp.flags = flag_text_left | flag_text_center_y;
    lp.text = string(text);
    strong_ref<label> l = make_ref<label>(lp);
    lp.destroy();
    row.add(l.get(), size_px(float(width)));
}

// The weight-1 spacer takes the row's leftover width, pushing the controls added after it to the
// right end.
void add_gap(layout& row) { row.add(make_ref<spacer>().get(), size_weight(1)); }

// Buttons are a fixed 96 px wide; the tooltip is set only when one is given.
void add_button(layout& row, const char* caption, const char* tooltip, delegate<void()> on_click)
{
    button_params bp;
    bp.caption = string(caption);
    bp.on_click = std::move(on_click);
    strong_ref<button> b = make_ref<button>(bp);
    bp.destroy();
    if (tooltip)
        b->set_tooltip(tooltip);
    row.add(b.get(), size_px(96));
}

// Spin boxes hand back doubles even when they are integer-only; lround rounds halves away from
// zero, so 2.5 becomes 3.
int32_t rounded(double v) { return int32_t(std::lround(v)); }

}  // namespace

// The view takes its own reference on the configuration here and drops it with config_set::release
// in the destructor.
ui_run_epd::ui_run_epd(config_set* c, epd_file* s, tessel::scheduler* scheduler, engine_unloader* unloader)
    : config(c), suite(s)
{
    set_wants_frames(true);
    add_flags(flag_fill_window);
    if (config)
        config->add_ref();
    runner = make_ref<epd_runner>(config ? config->recent : nullptr, scheduler, unloader);
    // The configured timeout is in seconds and the runner wants milliseconds, so 30 becomes 30000.
    if (config && config->general)
        runner->load_timeout_ms = config->general->engine_load_timeout_sec * 1000;
    // The view owns the runner and unbinds these before it goes, so `this` is safe.
    runner->row_changed.bind_lambda([this](int32_t i) { show_row(i); });
    runner->summary_changed.bind_lambda([this](text_ref t) {
        if (summary_label)
            summary_label->set_text(string::from_text_ref(t));
    });
    runner->running_changed.bind_lambda([this](bool) { update_enabling(); });
    runner->user_message.bind_lambda([this](int32_t level, text_ref t) { post_user_message(level, t); });
}

// Stopping comes first, and the delegates are reset before the runner is dropped, so no callback
// can reach this view while it is half destroyed.
ui_run_epd::~ui_run_epd()
{
    if (runner) {
        runner->stop_all();
        runner->row_changed.reset();
        runner->summary_changed.reset();
        runner->running_changed.reset();
        runner->user_message.reset();
        runner.reset();
    }
    suite.reset();
    if (config)
        config_set::release(config);
    config = nullptr;
}

// root acts as the built flag, so later calls return at once; without a configuration or a recent
// record nothing is built and update_enabling never runs.
void ui_run_epd::build()
{
    if (root || !config || !config->recent)
        return;
    recent_config& recent = *config->recent;
    layout_params rp;
    rp.spacing = 4;
    rp.margin = 5;
    strong_ref<layout> r = layout::horizontal(rp);
    layout_params cp;
    cp.spacing = 4;
    cp.margin = 5;
    cp.stack_from_top = 1;
    strong_ref<layout> column = layout::vertical(cp);
    r->add(column.get(), size_weight(1));

    // Makes a spin box, gives it the store delegate as its change handler and returns the raw
    // pointer for the member field.
    auto spin = [&](layout& row, double value, double min, double max, bool whole, const char* suffix, int32_t width,
                    const char* tooltip, delegate<void(double)> store) {
        spinbox_params sp;
        sp.integer = whole ? 1 : 0;
        sp.value = value;
        sp.min = min;
        sp.max = max;
        sp.step = 1;
        if (suffix)
            sp.suffix = string(suffix);
        strong_ref<spinbox> s = make_ref<spinbox>(sp);
        sp.destroy();
        if (tooltip)
            s->set_tooltip(tooltip);
        s->on_change = std::move(store);
        row.add(s.get(), size_px(float(width)));
        return s.get();
    };
    // The handler reads the box's state back through the captured raw pointer (1 means checked)
    // and writes the bool in the recent record directly.
    auto check = [&](layout& row, bool value, bool* field) {
        checkbox_params kp;
        kp.state = value ? 1 : 0;
        strong_ref<checkbox> k = make_ref<checkbox>(kp);
        kp.destroy();
        checkbox* raw = k.get();
        k->on_change = delegate<void()>([this, raw, field] {
            *field = raw->state == 1;
            config->recent->mark_dirty();
        });
        row.add(k.get(), size_px(20));
        return raw;
    };
    // The store lambdas capture this pointer by value; the `recent` reference itself is local to
    // build.
    recent_config* rec = &recent;

    layout& engine_row = add_tool_row(*column);
    add_caption(engine_row, "Engine:", epd_caption_width);
    strong_ref<combobox> combo = make_ref<combobox>(combobox_params());
    if (config->engines)
        for (const engine_entry& e : config->engines->entries) {
            listbox_row row;
            row.text = e.name;
            combo->list->add_row(row);
        }
    // The rows are sorted after filling, so the preselection below looks the name up with find_row
    // instead of using its index in the engine list.
    combo->list->sort_rows();
    engine_row.add(combo.get(), size_weight(1));
    engine_combo = combo.get();
    if (config->analysis) {
        const analysis_config& a = *config->analysis;
        // Only an in-range, non-empty active set preselects its first engine; a name missing from
        // the list leaves nothing selected.
        if (a.active_set >= 0 && a.active_set < analysis_config::set_count && a.sets[a.active_set].count > 0) {
            const int32_t found = combo->list->find_row(a.sets[a.active_set][0].view());
            if (found >= 0)
                combo->list->select(found);
        }
    }

    layout& ply_row = add_tool_row(*column);
    add_caption(ply_row, "Minimum ply:", epd_caption_width);
    // Whole plies from 1 to 1000, rounded before storing.
    min_ply_spin = spin(ply_row, recent.run_epd_min_ply, 1, 1000, true, nullptr, 100, nullptr,
                        delegate<void(double)>([rec](double v) {
                            rec->run_epd_min_ply = rounded(v);
                            rec->mark_dirty();
                        }));
    add_gap(ply_row);
    hash_check = check(ply_row, recent.run_epd_hash_override_enable, &recent.run_epd_hash_override_enable);
    add_caption(ply_row, "Hash", 100);
    // Hash override in MB, from 1 to 1048576; it applies only while the checkbox beside it is
    // ticked.
    hash_spin = spin(ply_row, recent.run_epd_hash_override, 1, 1048576, true, nullptr, 80,
                     "override default engine hash size (MB)", delegate<void(double)>([rec](double v) {
                         rec->run_epd_hash_override = rounded(v);
                         rec->mark_dirty();
                     }));

    layout& time_row = add_tool_row(*column);
    add_caption(time_row, "Max time:", epd_caption_width);
    // Fractional seconds from 0.01 to 1000, stored unrounded.
    max_time_spin = spin(time_row, recent.run_epd_time, 0.01, 1000, false, "s", 100, nullptr,
                         delegate<void(double)>([rec](double v) {
                             rec->run_epd_time = v;
                             rec->mark_dirty();
                         }));
    add_gap(time_row);
    threads_check = check(time_row, recent.run_epd_threads_override_enable, &recent.run_epd_threads_override_enable);
    add_caption(time_row, "Threads", 100);
    threads_spin = spin(time_row, recent.run_epd_threads_override, 1, 1000000, true, nullptr, 80,
                        "override default engine threads", delegate<void(double)>([rec](double v) {
                            rec->run_epd_threads_override = rounded(v);
                            rec->mark_dirty();
                        }));

    layout& delay_row = add_tool_row(*column);
    add_caption(delay_row, "Init delay:", epd_caption_width);
    init_delay_spin = spin(delay_row, recent.run_epd_init_delay, 0, 60, false, "s", 100,
                           "initial engine startup delay before starting analysis",
                           delegate<void(double)>([rec](double v) {
                               rec->run_epd_init_delay = v;
                               rec->mark_dirty();
                           }));
    add_caption(delay_row, "Delay rnd:", 80);
    delay_rnd_spin = spin(delay_row, recent.run_epd_init_delay_random, 0, 60, false, "s", 100,
                          "initial engine startup addional delay (random)", delegate<void(double)>([rec](double v) {
                              rec->run_epd_init_delay_random = v;
                              rec->mark_dirty();
                          }));
    add_gap(delay_row);

    listbox_params lp;
    strong_ref<listbox> list = make_ref<listbox>(lp);
    list->set_name(string("positions"));
    column->add(list.get(), size_weight(1));
    position_list = list.get();

    label_params sp;
    sp.flags = flag_text_left | flag_text_center_y;
    strong_ref<label> summary = make_ref<label>(sp);
    sp.destroy();
    summary->set_name(string("summary"));
    // The summary line is one tool row high.
    column->add(summary.get(), size_px(tool_row_height));
    summary_label = summary.get();

    layout& buttons = add_tool_row(*column);
    // The only difference between the two run buttons is the serial flag passed to start_run.
    add_button(buttons, "Run serial", "run in serial mode (i.e. with concurrency disabled)",
               delegate<void()>([this] { start_run(true); }));
    add_gap(buttons);
    add_button(buttons, "Run", nullptr, delegate<void()>([this] { start_run(false); }));
    add_button(buttons, "Stop", nullptr, delegate<void()>([this] { stop(); }));

    // root is set before the layout is sized, so update_enabling below sees the window as built.
    root = r.get();
    add_child(r.get());
    r->set_size(width(), height());

    // The positions, once.
    if (runner && suite) {
        // Each row starts with the runner's text only; show_row adds the verdicts later.
        runner->load(*suite);
        for (int32_t i = 0; i < runner->position_count(); ++i) {
            listbox_row row;
            row.text = runner->row(i).text;
            position_list->add_row(row);
        }
        summary_label->set_text(runner->summary());
    }
    // Sets the controls for the runner's current state, in case it is already running.
    update_enabling();
}

// Copies the existing row to keep its text, then replaces only the verdict and picks the bold font
// when the runner marks the row bold; it does nothing before build or for an index outside the
// list.
void ui_run_epd::show_row(int32_t index)
{
    if (!position_list || !runner || index < 0 || index >= position_list->get_row_count())
        return;
    const listbox_row* old = position_list->row(index);
    if (!old)
        return;
    listbox_row row = *old;
    const epd_row& r = runner->row(index);
    row.detail = r.verdict;
    row.detail_font = r.bold ? 1 : 0;
    position_list->set_row(index, row);
}

void ui_run_epd::start_run(bool serial)
{
    if (!runner || !engine_combo)
        return;
    // The engine is chosen by the combo's text; entry is null when that name is not in the engine
    // list or there is no list, and the runner still gets the name.
    const string name = engine_combo->text;
    const engine_entry* entry = config && config->engines ? config->engines->find(name.view()) : nullptr;
    // The time goes over in raw seconds, while the minimum ply is rounded to a whole number.
    runner->start_run(entry, name.view(), max_time_spin->value, rounded(min_ply_spin->value), serial);
    update_enabling();
}

void ui_run_epd::stop()
{
    if (runner)
        runner->stop();
    update_enabling();
}

void ui_run_epd::update_enabling()
{
    if (!root)
        return;
    // Controls are enabled only while no run is in progress, and set_enabled is called only for
    // those whose state differs.
    const bool idle = !runner || !runner->running();
    widget* controls[] = {hash_check,     threads_check, hash_spin,       threads_spin,  engine_combo,
                          min_ply_spin,   max_time_spin, init_delay_spin, delay_rnd_spin};
    for (widget* w : controls)
        if (w && w->is_enabled() != idle)
            w->set_enabled(idle);
}

void ui_run_epd::update(const frame_time&)
{
    if (runner) {
        runner->update();
        // Frames are requested only while a run is going on, so an idle window does not keep
        // drawing.
        if (runner->running())
            ask_frame();
    }
}

bool ui_run_epd::on_close()
{
    if (runner)
        runner->on_close();
    // The window may always close; the runner is told first.
    return true;
}

void ui_run_epd::on_resize(const rect&)
{
    // The first resize builds the window; later ones only resize the root to the view.
    build();
    if (root)
        root->set_size(width(), height());
}

void ui_run_epd::arrange()
{
    build();
    if (root)
        root->set_size(width(), height());
    layout_children();
}

}  // namespace orvane
