/*
 * A form that edits a started tournament: it shows the settings read only, lets the user change
 * the cycles, the SPRT set, the option overrides and the players, and applies everything only when
 * Ok is pressed. The form tree is built on the first resize, arrange or focus call, once both the
 * configuration and the tournament are set. Each player row carries a tag that holds the
 * tournament's participant index, or -1 for an engine added here. Remove, add and replace change
 * only the listbox, then refresh the label and the pairing preview. accept() collects the names
 * with their tags, checks the engine paths and hands both to the tournament.
 */
#include "dialogs/ui_edit_tournament.h"

#include "configuration/config_set.h"
#include "configuration/engine_list.h"
#include "configuration/sprt_config.h"
#include "dialogs/pairing_preview.h"
#include "framework/ui/button.h"
#include "framework/ui/combobox.h"
#include "framework/ui/edit.h"
#include "framework/ui/label.h"
#include "framework/ui/layout.h"
#include "framework/ui/listbox.h"
#include "framework/ui/spinbox.h"
#include "games/tournament.h"

#include <cmath>

namespace orvane {

using namespace tessel;

// The overrides are edited on settings_copy, not on the tournament, so Cancel leaves the
// tournament untouched; new_cycles starts at the tournament's own value, so an untouched spinbox
// applies the same count.
ui_edit_tournament::ui_edit_tournament(config_set* c, tournament* t) : config(c), tour(t)
{
    add_flags(flag_fill_window);
    if (config)
        config->add_ref();
    if (tour) {
        tour->add_ref();
        settings_copy = tour->settings;
        new_cycles = tour->settings.cycles;
    }
}

ui_edit_tournament::~ui_edit_tournament()
{
    // The delegate is dropped first, then the two references taken in the constructor are
    // released.
    on_applied.reset();
    if (tour)
        tour->release();
    if (config)
        config_set::release(config);
}

string ui_edit_tournament::child_name(const char* suffix) const
{
    return form_child_name(*this, "edit-tournament", suffix);
}

// Only round robins and gauntlets may add or remove players; every type may still use Replace.
bool ui_edit_tournament::changes_entrants() const { return tour && tour->settings.is_round_robin_or_gauntlet(); }

void ui_edit_tournament::on_resize(const rect&)
{
    // The form is built lazily, so a resize that comes before the first arrange still has a tree
    // to size.
    if (!root)
        build();
    if (root)
        root->set_size(width(), height());
}

void ui_edit_tournament::arrange()
{
    if (!root)
        build();
    if (root)
        root->set_size(width(), height());
    layout_children();
}

void ui_edit_tournament::set_focus()
{
    if (!root)
        build();
    if (ok_button && ok_button->is_enabled())
        ok_button->set_focus();
    else
        widget::set_focus();
}

void ui_edit_tournament::build()
{
    // Building happens once; without a configuration or a tournament nothing is built, root stays
    // null and every later call tries again.
    if (root || !config || !tour)
        return;
    strong_ref<layout> r = form_root();

    strong_ref<layout> bottom = form_row(4);
    bottom->add(make_ref<spacer>().get(), size_weight(1));
    // The Ok button pointer is kept because show_pairing_preview receives it, and accept() and
    // set_focus() check whether it is enabled.
    ok_button = add_form_button(*bottom, "Ok", size_px(92), child_name(".ok"), delegate<void()>([this] { accept(); }));
    add_form_button(*bottom, "Cancel", size_px(92), child_name(".cancel"), delegate<void()>([this] { close_window(); }));
    r->add(bottom.get(), size_px(20));

    strong_ref<layout> columns = form_row(8);
    columns->add(build_settings_column().get(), size_weight(1));
    columns->add(build_players_column().get(), size_weight(1));
    columns->add(build_installed_column(lists, child_name("")).get(), size_weight(1));
    r->add(columns.get(), size_weight(1));

    // The double-click handlers are bound only when entrants may change, so for other types the
    // lists serve only Replace.
    if (changes_entrants()) {
        lists.players->set_tooltip("double click to remove engine (note that gauntlet seeds cannot be removed)");
        lists.installed->set_tooltip("double click to add engine");
        lists.players->on_double_click = delegate<void(int32_t)>([this](int32_t row) { remove_player(row); });
        lists.installed->on_double_click = delegate<void(int32_t)>([this](int32_t row) { add_installed(row); });
    }
    // The tag is the row's index in the tournament's participants; apply_settings uses it to keep
    // each remaining player's games.
    for (int32_t i = 0; i < tour->participants.count; ++i) {
        listbox_row row;
        row.text = tour->participants[i];
        row.tag = i;
        lists.players->add_row(row);
    }

    root = r.get();
    add_child(r.get());
    r->set_size(width(), height());

    // These run after the tree is attached, because the label, the Elo details and the preview all
    // read the filled player list.
    update_players_label();
    fill_installed_engines(*lists.installed, config->engines);
    refresh_elo();
    update_preview();
}

strong_ref<layout> ui_edit_tournament::build_settings_column()
{
    const tournament_settings& s = tour->settings;
    strong_ref<layout> column = form_column();

    auto shown = [&](const char* caption, const string& text, const char* name) {
        edit_params ep;
        ep.text = text;
        strong_ref<edit> e = make_ref<edit>(ep);
        e->set_name(child_name(name));
        e->set_enabled(false);
        add_labelled_row(*column, caption, e.get());
    };
    shown("Event:", tour->name, ".event");
    shown("Site:", s.site, ".site");
    shown("File:", tour->tour_file, ".file");
    add_form_space(*column, size_px(4));

    strong_ref<combobox> type = make_type_chooser(child_name(".type"));
    // A stored type above the Swiss value is shown as the first entry.
    type->list->select_silent(s.type <= tournament_swiss ? s.type : 0);
    chooser_selection(*type);
    type->set_enabled(false);
    add_labelled_row(*column, "Type:", type.get());

    // The seeds spinbox exists only for gauntlets; otherwise seeds_spin stays null and
    // update_preview falls back to the stored seeds.
    if (s.type == tournament_gauntlet) {
        // Read only: the tournament keeps its seeds.
        strong_ref<spinbox> seeds = make_count_spin(s.seeds, 1000, false, child_name(".seeds"));
        seeds->set_enabled(false);
        seeds_spin = seeds.get();
        add_labelled_row(*column, "Seeds:", seeds.get());
    }
    add_form_space(*column, size_px(4));

    strong_ref<spinbox> cycles = make_count_spin(s.cycles, 100000, true, child_name(".cycles"));
    // The spinbox value is rounded to the nearest integer, so 3.0 gives 3. The caption turns bold
    // while the count differs from the tournament's, for example 3 against a stored 2.
    cycles->on_change = delegate<void(double)>([this](double v) {
        new_cycles = int32_t(std::lround(v));
        set_bold(*cycles_label, new_cycles != tour->settings.cycles);
        update_preview();
    });
    cycles_spin = cycles.get();
    strong_ref<layout> cycles_row = form_row(0);
    strong_ref<label> cycles_caption = form_label("Cycles:");
    cycles_caption->set_name(child_name(".cycles_label"));
    cycles_label = cycles_caption.get();
    cycles_row->add(cycles_caption.get(), size_px(56));
    cycles_row->add(cycles.get(), size_weight(1));
    column->add(cycles_row.get(), size_px(20));

    preview_label = add_preview_label(*column, child_name(".preview"));

    // The SPRT chooser exists only for SPRT tournaments; for other types sprt_choice and
    // sprt_label stay null.
    if (s.type == tournament_sprt) {
        strong_ref<label> caption = form_label("Sprt:");
        caption->set_name(child_name(".sprt_label"));
        sprt_label = caption.get();
        column->add(caption.get(), size_px(20));
        strong_ref<combobox> sprt = make_ref<combobox>(combobox_params());
        sprt->set_name(child_name(".sprt"));
        fill_sprt_chooser(*sprt, config->sprt);
        sprt_choice = sprt.get();
        sprt->on_change = delegate<void(int32_t)>([this](int32_t) {
            const int32_t r = chooser_selection(*sprt_choice);
            // A negative selection means no row is chosen and is ignored, so new_sprt_set keeps
            // its last value.
            if (r < 0)
                return;
            new_sprt_set = r;
            set_bold(*sprt_label, r != tour->settings.sprt_set);
            update_preview();
        });
        column->add(sprt.get(), size_px(20));
        // The chooser starts on the tournament's own set when that is set, else on the
        // configuration's active set, else on set 0.
        sprt->list->select(s.sprt_set >= 0 ? s.sprt_set : (config->sprt ? config->sprt->active_set : 0));
    }
    column->add(make_ref<spacer>().get(), size_weight(1));
    // The panel writes only into settings_copy; nothing needs to react at once, so the change
    // delegate is empty, and accept() copies the overrides over.
    overrides = build_override_panel(*column, settings_copy, delegate<void()>([] {}), child_name(""));
    return column;
}

strong_ref<layout> ui_edit_tournament::build_players_column()
{
    strong_ref<layout> column = form_column();
    strong_ref<label> caption = form_label("Players:");
    caption->set_name(child_name(".players_label"));
    lists.players_label = caption.get();
    column->add(caption.get(), size_px(20));
    strong_ref<listbox> players = make_player_list(child_name(".players"));
    lists.players = players.get();
    column->add(players.get(), size_weight(1));
    strong_ref<layout> buttons = form_row(4);
    add_form_button(*buttons, "Replace", size_weight(1), child_name(".replace"),
                    delegate<void()>([this] { replace_player(); }));
    add_form_button(*buttons, "Options", size_weight(1), child_name(".options"), delegate<void()>([this] {
                        // After the engine details are saved, the Elo details are refreshed and
                        // the label is recomputed, since the average Elo may have moved.
                        open_selected_player_details(*this, config, lists, delegate<void()>([this] {
                                                         refresh_elo();
                                                         update_players_label();
                                                     }));
                    }));
    column->add(buttons.get(), size_px(20));
    return column;
}

void ui_edit_tournament::update_preview()
{
    // Until the form is built these widgets are null, so calls made before build() do nothing.
    if (!preview_label || !ok_button || !lists.players)
        return;
    const tournament_settings& s = tour->settings;
    pairing_request r;
    r.type = s.type;
    r.repeat_reverse = s.repeat_reverse;
    r.repeat_same_round = s.repeat_same_round;
    // The live spinbox values are used when the spinboxes exist; for example, a cycles value of
    // 3.6 rounds to 4 players' worth of cycles in the preview.
    r.cycles = cycles_spin ? int32_t(std::lround(cycles_spin->value)) : new_cycles;
    r.seeds = seeds_spin ? int32_t(std::lround(seeds_spin->value)) : s.seeds;
    r.participant_count = lists.players->get_row_count();
    const sprt_set* set = nullptr;
    // A set is passed only for SPRT tournaments with an index inside the configuration's set
    // array; otherwise the preview gets null.
    if (s.type == tournament_sprt && config->sprt && new_sprt_set >= 0 && new_sprt_set < sprt_config::set_count)
        set = &config->sprt->sets[new_sprt_set];
    show_pairing_preview(r, s.rounds, set, *ok_button, *preview_label);
}

void ui_edit_tournament::update_players_label()
{
    if (!lists.players || !lists.players_label)
        return;
    const array<string> names = list_texts(*lists.players);
    lists.players_label->set_text(players_label_text(names, config->engines, tour->settings.type, tour->settings.seeds));
    // The label turns bold when the player count differs from the tournament's; a Replace keeps
    // the count, so it does not make it bold.
    set_bold(*lists.players_label, names.count != tour->participants.count);
}

void ui_edit_tournament::refresh_elo() { refresh_columns_elo(lists, config->engines); }

void ui_edit_tournament::remove_player(int32_t row)
{
    // Besides the type, the row index is checked, since the double-click may report a row outside
    // the list.
    if (!changes_entrants() || row < 0 || row >= lists.players->get_row_count())
        return;
    // At least two players must remain: with two rows left, every removal is refused with a
    // message.
    if (lists.players->get_row_count() <= 2) {
        post_user_message(1, text_ref::literal("cannot remove last two participants"));
        return;
    }
    // The first `seeds` rows of a gauntlet are the seeds: with seeds set to 2, rows 0 and 1 cannot
    // be removed.
    if (tour->settings.type == tournament_gauntlet && row < tour->settings.seeds) {
        post_user_message(1, text_ref::literal("cannot remove gauntlet seeds (can only replace them)"));
        return;
    }
    lists.players->remove_row(row);
    update_players_label();
    update_preview();
}

void ui_edit_tournament::add_installed(int32_t row)
{
    const listbox_row* r = lists.installed ? lists.installed->row(row) : nullptr;
    // An engine that is already a player is not added twice.
    if (!changes_entrants() || !r || lists.players->find_row(r->text.view()) >= 0)
        return;
    listbox_row added;
    added.text = r->text;
    added.tag = -1;
    // A former participant added back takes its old games back, unless another row
    // holds its place already.
    for (int32_t i = 0; i < tour->participants.count; ++i) {
        if (tour->participants[i] != r->text)
            continue;
        // The row counts as taken when any current row has tag i. Example: participant 3 was
        // removed and is added back, no row holds tag 3, so the new row gets 3. If row 3 was
        // replaced by another engine, it still has tag 3, so the engine comes back as -1.
        bool taken = false;
        for (int32_t k = 0; k < lists.players->get_row_count(); ++k)
            taken = taken || lists.players->row(k)->tag == i;
        if (!taken)
            added.tag = i;
    }
    lists.players->add_row(added);
    update_players_label();
    update_preview();
}

void ui_edit_tournament::replace_player()
{
    const int32_t p = lists.players ? lists.players->selected_row() : -1;
    const int32_t i = lists.installed ? lists.installed->selected_row() : -1;
    // Replace needs a selected player and a selected installed engine.
    if (p < 0 || i < 0)
        return;
    const string name = lists.installed->row(i)->text;
    // Nothing happens when the new name equals the replaced one or is already a player, so names
    // stay unique.
    if (name == lists.players->row(p)->text || lists.players->find_row(name.view()) >= 0)
        return;
    listbox_row row = *lists.players->row(p);  // keeps its place in the map
    row.text = name;
    // The old engine's Elo detail is cleared, and refresh_elo then fills it for the new engine.
    row.detail.clear();
    lists.players->set_row(p, row);
    update_players_label();
    refresh_elo();
}

void ui_edit_tournament::accept()
{
    // A disabled Ok means the preview refused the current setup, so an accept from any other path
    // is ignored as well.
    if (!ok_button || !ok_button->is_enabled() || !lists.players)
        return;
    // names and origins are parallel: origins[i] is the tag of names[i], which is the map
    // apply_settings needs.
    array<string> names;
    array<int32_t> origins;
    for (int32_t i = 0; i < lists.players->get_row_count(); ++i) {
        names.push(lists.players->row(i)->text);
        origins.push(lists.players->row(i)->tag);
    }
    // The engine paths are checked before anything is written, so a failing check leaves the
    // tournament unchanged.
    if (!check_engine_paths(*this, names, config->engines))
        return;
    tour->settings.copy_overrides(settings_copy);
    tour->apply_settings(names, origins, new_cycles, new_sprt_set);
    // The extra reference keeps the dialog alive while on_applied runs and the window closes, in
    // case either of them drops the last other reference.
    strong_ref<widget> hold(this);
    on_applied();
    close_window();
}

}  // namespace orvane
