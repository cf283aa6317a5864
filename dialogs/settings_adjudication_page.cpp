/*
 * Builds and drives the adjudication settings page. The constructor takes a reference on the
 * config's adjudication record. build_rows creates the name edit, the four rule groups and the set
 * buttons, then loads the selected set. load and store copy one whole set between the record and
 * the controls. Every control's change handler calls store, and select_set loads the new set and
 * then stores it back.
 */
#include "dialogs/settings_adjudication_page.h"

#include "configuration/adjudication_config.h"
#include "configuration/config_set.h"
#include "framework/ui/checkbox.h"
#include "framework/ui/edit.h"
#include "framework/ui/label.h"
#include "framework/ui/spinbox.h"

namespace orvane {

using namespace tessel;

ui_adjudication_settings::ui_adjudication_settings(const settings_page_context& c) : settings_page(c.config)
{
    // Without a record, build_rows adds nothing and load, store and select_set return at once.
    if (config && config->adjudication) {
        record = config->adjudication;
        record->add_ref();
    }
}

ui_adjudication_settings::~ui_adjudication_settings()
{
    set_buttons.buttons.destroy();
    adjudication_config::release(record);
    // Clearing the pointer after release means any later guard sees no record.
    record = nullptr;
}

void ui_adjudication_settings::mark_record_dirty()
{
    if (record)
        record->mark_dirty();
}

checkbox* ui_adjudication_settings::rule_check(const char* text)
{
    checkbox_params p;
    p.text = string(text);
    strong_ref<checkbox> box = make_ref<checkbox>(p);
    p.destroy();
    // Toggling any rule box stores the whole shown set, not just this one flag.
    box->on_change = delegate<void()>([this] { store(); });
    add_row().add(box.get(), size_weight(1));
    return box.get();
}

spinbox* ui_adjudication_settings::rule_spin(const char* text, double min, double max, const char* suffix)
{
    layout& row = add_row();
    // The options of a rule stand indented under its check box.
    row.add(make_ref<spacer>().get(), size_px(20));
    add_label(row, text);
    spinbox* s = make_spin(row, true, min, min, max, suffix);
    // The new value is ignored because store rereads every control.
    s->on_change = delegate<void(double)>([this](double) { store(); });
    return s;
}

void ui_adjudication_settings::build_rows()
{
    if (!record)
        return;
    // selected indexes record->sets in load and store, so it is taken through settings_valid_set
    // with the set count rather than used raw from the file.
    selected = settings_valid_set(record->active_set, adjudication_config::set_count);

    layout& name_row = add_row();
    add_label(name_row, "Name:", 80);
    edit_params ep;
    strong_ref<edit> name = make_ref<edit>(ep);
    name->on_change = delegate<void()>([this] { store(); });
    name_row.add(name.get(), size_weight(1));
    name_edit = name.get();
    add_gap(10);

    draw_check = rule_check("Draw adjudication");
    draw_move_number_spin = rule_spin("Move number:", 0, 1000, nullptr);
    draw_move_count_spin = rule_spin("Move count:", 0, 1000, nullptr);
    draw_threshold_spin = rule_spin("Threshold:", 0, 1000, "cp");
    add_gap(10);
    resign_check = rule_check("Resign adjudication");
    // Unlike the other counts, the resign move count cannot go below 1.
    resign_move_count_spin = rule_spin("Move count:", 1, 1000, nullptr);
    resign_threshold_spin = rule_spin("Threshold:", 0, 1000, "cp");
    {
        layout& row = add_row();
        row.add(make_ref<spacer>().get(), size_px(20));
        checkbox_params p;
        p.text = string("Both must agree");
        strong_ref<checkbox> box = make_ref<checkbox>(p);
        p.destroy();
        box->on_change = delegate<void()>([this] { store(); });
        row.add(box.get(), size_weight(1));
        resign_both_check = box.get();
    }
    add_gap(10);
    tb_check = rule_check("Tablebase adjudication");
    tb_max_men_spin = rule_spin("Maximum men:", 3, 7, "men");
    add_gap(10);
    movecount_check = rule_check("Move count adjudication");
    movecount_spin = rule_spin("Move count:", 0, 1000, nullptr);
    movecount_threshold_spin = rule_spin("Threshold:", 0, 1000, "cp");

    trailing_space = false;
    set_buttons.build(column(), adjudication_config::set_count, 10, "click to change selected adjudication set",
                      selected, true, delegate<void(int32_t)>([this](int32_t i) { select_set(i); }));
    // Runs only after every control pointer is set, since load reads all of them.
    load();
}

void ui_adjudication_settings::load()
{
    // name_edit is null until build_rows runs, so this guards any call made before the page is
    // built.
    if (!record || !name_edit)
        return;
    const adjudication_set& s = record->sets[selected];
    name_edit->set_text(s.name.view());
    draw_check->set_checked(s.draw_enabled);
    // The silent setter avoids the spin's on_change, which would otherwise call store part way
    // through loading.
    draw_move_number_spin->set_value_silent(s.draw_move_number);
    draw_move_count_spin->set_value_silent(s.draw_move_count);
    draw_threshold_spin->set_value_silent(s.draw_threshold_cp);
    resign_check->set_checked(s.resign_enabled);
    resign_move_count_spin->set_value_silent(s.resign_move_count);
    resign_threshold_spin->set_value_silent(s.resign_threshold_cp);
    resign_both_check->set_checked(s.resign_both);
    tb_check->set_checked(s.tb_enabled);
    tb_max_men_spin->set_value_silent(s.tb_max_men);
    movecount_check->set_checked(s.movecount_enabled);
    movecount_spin->set_value_silent(s.movecount);
    movecount_threshold_spin->set_value_silent(s.movecount_threshold_cp);
}

void ui_adjudication_settings::store()
{
    if (!record || !name_edit)
        return;
    // Storing also makes the shown set the active one, so editing a set selects it for use.
    record->active_set = selected;
    adjudication_set& s = record->sets[selected];
    s.name = name_edit->text;
    // Only state 1 counts as enabled; any other checkbox state stores false.
    s.draw_enabled = draw_check->state == 1;
    s.draw_move_number = settings_round(draw_move_number_spin->value);
    s.draw_move_count = settings_round(draw_move_count_spin->value);
    s.draw_threshold_cp = settings_round(draw_threshold_spin->value);
    s.resign_enabled = resign_check->state == 1;
    s.resign_move_count = settings_round(resign_move_count_spin->value);
    s.resign_threshold_cp = settings_round(resign_threshold_spin->value);
    s.resign_both = resign_both_check->state == 1;
    s.tb_enabled = tb_check->state == 1;
    s.tb_max_men = settings_round(tb_max_men_spin->value);
    s.movecount_enabled = movecount_check->state == 1;
    s.movecount = settings_round(movecount_spin->value);
    s.movecount_threshold_cp = settings_round(movecount_threshold_spin->value);
    // Marks dirty after every store, even when no value actually changed.
    record->mark_dirty();
}

void ui_adjudication_settings::select_set(int32_t i)
{
    // An out-of-range index is ignored, leaving both the shown set and the buttons unchanged.
    if (!record || i < 0 || i >= adjudication_config::set_count)
        return;
    set_buttons.press(i);
    selected = i;
    record->active_set = i;
    // Loading before storing means the controls show set i first, and store then writes back their
    // possibly clamped values and marks the record dirty.
    load();
    store();
}

}  // namespace orvane
