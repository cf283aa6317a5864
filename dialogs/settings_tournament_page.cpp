/*
 * Edits the tournament record of the configuration set, holding one strong reference to it for the
 * page's lifetime. The constructor takes that reference only when both the set and its record
 * exist, and the destructor drops it. Without a record, build_rows creates no controls, which
 * leaves every control pointer null. The three combos and the anomalies check are given a delegate
 * that forwards to on_changed. The unfair-opening check box and its two spin boxes all route
 * through store_unfair_opening, which rewrites the group and marks the record dirty.
 */
#include "dialogs/settings_tournament_page.h"

#include "configuration/config_set.h"
#include "configuration/tournament_config.h"
#include "framework/ui/checkbox.h"
#include "framework/ui/combobox.h"
#include "framework/ui/label.h"
#include "framework/ui/listbox.h"
#include "framework/ui/spinbox.h"

namespace orvane {

using namespace tessel;

// The record belongs to the configuration set, so add_ref keeps it alive while the page exists;
// the release in the destructor balances it.
ui_tournament_settings::ui_tournament_settings(const settings_page_context& c) : settings_page(c.config)
{
    if (config && config->tournament) {
        record = config->tournament;
        record->add_ref();
    }
}

ui_tournament_settings::~ui_tournament_settings()
{
    // record is nulled after the release, so a later mark_record_dirty or store_unfair_opening
    // returns early instead of touching the released object.
    tournament_config::release(record);
    record = nullptr;
    on_changed.reset();
}

void ui_tournament_settings::mark_record_dirty()
{
    if (record)
        record->mark_dirty();
}

// Returns early until build_rows has created all three controls, and always when there is no
// record.
void ui_tournament_settings::store_unfair_opening()
{
    if (!record || !unfair_box || !unfair_moves_spin || !unfair_threshold_spin)
        return;
    // Only state 1 counts as checked; any other check box state stores false.
    record->unfair_opening = unfair_box->state == 1;
    record->unfair_opening_movecount = settings_round(unfair_moves_spin->value);
    record->unfair_opening_threshold = settings_round(unfair_threshold_spin->value);
    record->mark_dirty();
}

// With no record it returns before creating anything, so the store path stays inert.
void ui_tournament_settings::build_rows()
{
    if (!record)
        return;
    tournament_config& t = *record;
    // The lambda reads the on_changed member when it runs, so a handler the dialog moves in after
    // build_rows still receives the calls.
    delegate<void()> changed([this] { on_changed(); });

    static const char* const types[] = {"simple", "compact", "full"};
    layout& type_row = add_row();
    add_label(type_row, "Crosstable type:");
    type_choice = add_combo(type_row, types, 3, t.crosstable_type, changed);

    static const char* const sorts[] = {"winrate", "points"};
    static const char* const sort_details[] = {"winrate > S-B", "points > winrate > S-B"};
    layout& sort_row = add_row();
    add_label(sort_row, "Crosstable sorting:");
    sort_choice = add_combo(sort_row, sorts, 2, t.crosstable_sort_type, changed);
    // Each of the two rows is copied, given a dimmed small detail naming its sort keys, and
    // written back; the bound matches the two entries of sorts.
    for (int32_t i = 0; i < 2; ++i) {
        listbox_row r = *sort_choice->list->row(i);
        r.detail = string(sort_details[i]);
        r.detail_alpha = 128;
        r.detail_font = 4;
        sort_choice->list->set_row(i, r);
    }

    static const char* const compacts[] = {"score", "points", "wld"};
    layout& compact_row = add_row();
    add_label(compact_row, "Compact info:");
    compact_choice = add_combo(compact_row, compacts, 3, t.crosstable_compact_type, changed);

    const size_spec full = size_weight(1);
    add_check(add_row(), "Show anomalies in crosstable", t.show_anomalies, full, nullptr, changed);
    // These four checks get no changed delegate, so they only store.
    add_check(add_row(), "Save tournament crosstable", t.save_crosstable, full);
    add_check(add_row(), "Save tournament crosstable (html)", t.save_crosstable_html, full);
    add_check(add_row(), "Automatically load last active tournaments", t.auto_load_tours, full);
    add_check(add_row(), "Save engine elo in tournament pgn", t.save_pgn_elo, full);
    add_check(add_row(), "Show event name in crosstable footer", t.event_name_in_crosstable, full,
              "note: you need to start a new tournament for this to take effect");

    // The group: made empty, bound, then given the record's values silently.
    add_gap(10);
    checkbox_params cp;
    cp.text = string("Unfair opening");
    // The check box is made here rather than through add_check, so it starts with no binding to
    // the record.
    strong_ref<checkbox> box = make_ref<checkbox>(cp);
    cp.destroy();
    unfair_box = box.get();
    add_row().add(box.get(), full);
    layout& moves_row = add_row();
    // The 20-pixel spacer indents the spin rows under the check box.
    moves_row.add(make_ref<spacer>().get(), size_px(20));
    add_label(moves_row, "Unfair move count:");
    unfair_moves_spin = make_spin(moves_row, true, 1, 1, 1000, "");
    layout& threshold_row = add_row();
    threshold_row.add(make_ref<spacer>().get(), size_px(20));
    add_label(threshold_row, "Unfair threshold:");
    unfair_threshold_spin = make_spin(threshold_row, true, 0, 0, 1000, "cp");

    // set_checked comes last, so if it fires on_change, both spin boxes already show the record's
    // values and the store writes back the loaded group, not the boxes' start values.
    unfair_box->on_change = delegate<void()>([this] { store_unfair_opening(); });
    unfair_moves_spin->on_change = delegate<void(double)>([this](double) { store_unfair_opening(); });
    unfair_threshold_spin->on_change = delegate<void(double)>([this](double) { store_unfair_opening(); });
    unfair_threshold_spin->set_value_silent(t.unfair_opening_threshold);
    unfair_moves_spin->set_value_silent(t.unfair_opening_movecount);
    unfair_box->set_checked(t.unfair_opening);
}

}  // namespace orvane
