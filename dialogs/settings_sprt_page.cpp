/*
 * Builds the SPRT page over one reference to the shared sprt_config and shows one set at a time,
 * the one at index active. build_rows makes a name edit, four spin boxes, a warning label and the
 * set buttons, all filled from that set. Every edit goes through store_set, which writes all five
 * fields into the set at active. select_set moves active and reloads the fields with silent
 * setters.
 */
#include "dialogs/settings_sprt_page.h"

#include "configuration/config_set.h"
#include "configuration/sprt_config.h"
#include "framework/ui/edit.h"
#include "framework/ui/label.h"
#include "framework/ui/spinbox.h"

namespace orvane {

using namespace tessel;

ui_sprt_settings::ui_sprt_settings(const settings_page_context& c) : settings_page(c.config)
{
    if (config && config->sprt) {
        record = config->sprt;
        record->add_ref();
    }
}

ui_sprt_settings::~ui_sprt_settings()
{
    set_buttons.buttons.destroy();
    sprt_config::release(record);
    record = nullptr;
}

void ui_sprt_settings::mark_record_dirty()
{
    if (record)
        record->mark_dirty();
}

void ui_sprt_settings::build_rows()
{
    if (!record)
        return;
    // An active_set out of range is shown as set 0; record->active_set itself is left unchanged
    // here.
    active = settings_valid_set(record->active_set, sprt_config::set_count);
    const sprt_set& set = record->sets[active];

    layout& name_row = add_row();
    add_label(name_row, "Name:");
    edit_params ep;
    ep.text = set.name;
    ep.commit_on_focus_loss = 1;
    strong_ref<edit> name = make_ref<edit>(ep);
    ep.destroy();
    name->on_commit = delegate<void()>([this] { store_set(); });
    name_row.add(name.get(), size_weight(1));
    name_edit = name.get();

    struct spin_row {
        const char* text;
        double value;
        double min;
        double max;
        double step;
        spinbox** spin;
    };
    // Each entry's last field points at the member that receives the spin box made for it.
    const spin_row rows[] = {
        {"Elo0:", set.elo0, elo_min, elo_max, 1, &elo0_spin},
        {"Elo1:", set.elo1, elo_min, elo_max, 1, &elo1_spin},
        {"Alpha:", set.alpha, error_min, error_max, 0.01, &alpha_spin},
        {"Beta:", set.beta, error_min, error_max, 0.01, &beta_spin},
    };
    for (const spin_row& r : rows) {
        layout& row = add_row();
        add_label(row, r.text);
        spinbox* s = make_spin(row, false, r.value, r.min, r.max, nullptr);
        s->step = r.step;
        // The page step is ten steps: 10 for the Elo fields and 0.1 for alpha and beta.
        s->page_step = 10 * r.step;
        s->on_change = delegate<void(double)>([this](double) { store_set(); });
        *r.spin = s;
    }

    layout& warning_row = add_row();
    // An empty label takes the label position so that the warning sits under the fields.
    add_label(warning_row, "", 160);
    label_params lp;
    lp.text = string("Elo0 must be below Elo1");
    lp.flags = flag_text_left | flag_text_center_y;
    strong_ref<label> w = make_ref<label>(lp);
    warning_row.add(w.get(), size_weight(1));
    warning = w.get();
    update_warning();

    trailing_space = false;
    set_buttons.build(column(), sprt_config::set_count, 10, "click to change selected sprt set", active, true,
                      delegate<void(int32_t)>([this](int32_t i) { select_set(i); }));
}

void ui_sprt_settings::update_warning()
{
    if (warning && elo0_spin && elo1_spin)
        warning->set_visible(!(elo0_spin->value < elo1_spin->value));
}

void ui_sprt_settings::select_set(int32_t a)
{
    if (!record || !name_edit || a < 0 || a >= sprt_config::set_count)
        return;
    set_buttons.press(a);
    active = a;
    record->active_set = a;
    const sprt_set& set = record->sets[a];
    name_edit->set_text(set.name.view());
    // Silent setters keep on_change from firing; otherwise setting Elo0 would run store_set and
    // write the previous set's Elo1, alpha and beta into the newly chosen set.
    elo0_spin->set_value_silent(set.elo0);
    elo1_spin->set_value_silent(set.elo1);
    alpha_spin->set_value_silent(set.alpha);
    beta_spin->set_value_silent(set.beta);
    update_warning();
    record->mark_dirty();
}

void ui_sprt_settings::store_set()
{
    if (!record || !name_edit)
        return;
    // The whole set is rewritten from the controls, so a value from the file outside a spin range
    // is replaced by its clamped display as soon as any field changes.
    sprt_set& set = record->sets[active];
    set.name = name_edit->text;
    set.elo0 = elo0_spin->value;
    set.elo1 = elo1_spin->value;
    set.alpha = alpha_spin->value;
    set.beta = beta_spin->value;
    update_warning();
    record->mark_dirty();
}

}  // namespace orvane
