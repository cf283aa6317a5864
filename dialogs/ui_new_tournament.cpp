/*
 * Builds the "New tournament" form as a widget with three columns: the general settings, the
 * ordered players list with its override panel, and the installed engines, plus save/load and
 * Ok/Cancel along the bottom. It builds lazily on its first resize, layout or focus. Every control
 * writes its choice into the recent record's new_tour settings and marks the record dirty. Changes
 * that affect the schedule call update_preview, which passes a pairing request, the Ok button and
 * the preview label to show_pairing_preview, and update_players, which copies the players list
 * back into the settings. accept turns everything into a tournament_setup, checks engine paths and
 * the can_start hook, then passes the setup to on_start and closes the window.
 */
#include "dialogs/ui_new_tournament.h"

#include "configuration/adjudication_config.h"
#include "configuration/book_config.h"
#include "configuration/config_set.h"
#include "configuration/engine_list.h"
#include "configuration/recent_config.h"
#include "configuration/sprt_config.h"
#include "configuration/time_control_config.h"
#include "configuration/tournament_settings.h"
#include "dialogs/pairing_preview.h"
#include "framework/core/logger.h"
#include "framework/core/string_builder.h"
#include "framework/ui/button.h"
#include "framework/ui/checkbox.h"
#include "framework/ui/combobox.h"
#include "framework/ui/edit.h"
#include "framework/ui/file_dialog.h"
#include "framework/ui/key_codes.h"
#include "framework/ui/label.h"
#include "framework/ui/layout.h"
#include "framework/ui/listbox.h"
#include "framework/ui/multi_edit.h"
#include "framework/ui/spinbox.h"
#include "framework/ui/window.h"

#include <cmath>
#include <utility>

namespace orvane {

using namespace tessel;

namespace {

// Rounds the spin value to the nearest integer, halves away from zero; e.g. 2.5 gives 3, and a
// null spin gives 0.
int32_t spin_int(const spinbox* s) { return s ? int32_t(std::lround(s->value)) : 0; }

}  // namespace

// The dialog takes its own reference on the config set, and the destructor releases it.
ui_new_tournament::ui_new_tournament(config_set* c) : config(c)
{
    add_flags(flag_fill_window);
    if (config)
        config->add_ref();
}

ui_new_tournament::~ui_new_tournament()
{
    // Clears both delegates before the config reference is released.
    on_start.reset();
    can_start.reset();
    if (config)
        config_set::release(config);
}

tournament_settings& ui_new_tournament::settings() const { return config->recent->new_tour; }

void ui_new_tournament::mark_dirty() const { config->recent->mark_dirty(); }

string ui_new_tournament::child_name(const char* suffix) const
{
    return form_child_name(*this, "new-tournament", suffix);
}

void ui_new_tournament::on_resize(const rect&)
{
    if (!root)
        build();
    if (root)
        root->set_size(width(), height());
}

void ui_new_tournament::arrange()
{
    if (!root)
        build();
    if (root)
        root->set_size(width(), height());
    layout_children();
}

void ui_new_tournament::set_focus()
{
    if (!root)
        build();
    // Focuses Ok only while it is enabled, and the view itself otherwise.
    if (ok_button && ok_button->is_enabled())
        ok_button->set_focus();
    else
        widget::set_focus();
}

// Makes a named checkbox with its tooltip and handler, adds it to the row at weight 1 and returns
// its raw pointer.
checkbox* ui_new_tournament::add_check(layout& row, const char* text, const char* tooltip, bool state,
                                       const char* name, delegate<void()> on_change)
{
    checkbox_params p;
    p.text = string(text);
    p.state = state ? 1 : 0;
    strong_ref<checkbox> box = make_ref<checkbox>(p);
    box->set_name(child_name(name));
    box->set_tooltip(tooltip);
    box->on_change = std::move(on_change);
    row.add(box.get(), size_weight(1));
    return box.get();
}

void ui_new_tournament::build()
{
    // Does nothing when a tree already exists or there is no recent record; callers check root
    // afterwards.
    if (root || !config || !config->recent)
        return;
    strong_ref<layout> r = form_root();

    // The bottom row first: a vertical layout places its first child lowest.
    strong_ref<layout> bottom = form_row(4);
    save_button = add_form_button(*bottom, "Save engines", size_px(128), child_name(".save_engines"),
                                  delegate<void()>([this] { choose_list_file(false); }));
    load_button = add_form_button(*bottom, "Load engines", size_px(128), child_name(".load_engines"),
                                  delegate<void()>([this] { choose_list_file(true); }));
    load_button->set_tooltip("load saved engines and append to current list of participants");
    bottom->add(make_ref<spacer>().get(), size_weight(1));
    ok_button = add_form_button(*bottom, "Ok", size_px(92), child_name(".ok"), delegate<void()>([this] { accept(); }));
    add_form_button(*bottom, "Cancel", size_px(92), child_name(".cancel"), delegate<void()>([this] { close_window(); }));
    r->add(bottom.get(), size_px(20));

    strong_ref<layout> columns = form_row(8);
    columns->add(build_settings_column().get(), size_weight(1));
    columns->add(build_players_column().get(), size_weight(1));
    // build_installed_column fills lists with the installed list and its label, which the lines
    // below use.
    columns->add(build_installed_column(lists, child_name("")).get(), size_weight(1));
    r->add(columns.get(), size_weight(1));

    lists.installed->set_tooltip("double-click to select engine");
    lists.installed_label->set_tooltip("double-click to add all engines that pass filter");
    lists.installed->on_double_click = delegate<void(int32_t)>([this](int32_t row) { add_installed(row); });
    lists.installed_label->on_double_click = delegate<void()>([this] { add_all_installed(); });
    fill_installed_engines(*lists.installed, config->engines);

    // The players named in "new_tour" that are still installed, each once.
    const array<string> stored = settings().participants;
    for (const string& name : stored) {
        // Names missing from the engine list are reported and skipped, so the update_players call
        // below drops them from the settings.
        if (!config->engines || config->engines->index_of(name.view()) < 0) {
            report_participant_error(*this, string::format("engine in list doesn't exist: %s", name.c_str()));
            continue;
        }
        add_player_row(*lists.players, name, string());
    }

    root = r.get();
    add_child(r.get());
    r->set_size(width(), height());

    // Log is available only while concurrency is disabled, the same rule the concurrency handler
    // keeps.
    log_box->set_enabled(settings().disable_concurrency);
    reuse_box->set_enabled(false);
    // The type rules, Elo, preview and players label need all three columns, so they run only
    // after the tree is in place.
    apply_type_rules();
    refresh_elo();
    update_preview();
    update_players();
}

strong_ref<layout> ui_new_tournament::build_settings_column()
{
    tournament_settings& s = settings();
    strong_ref<layout> column = form_column();

    // Makes an edit whose commit writes its text into the given string member through a pointer to
    // member; e.g. &tournament_settings::site sends Site commits to settings().site.
    auto text_edit = [&](const char* label_text, const string& text, const char* name, string tournament_settings::*field) {
        edit_params ep;
        ep.text = text;
        ep.commit_on_focus_loss = 1;
        strong_ref<edit> e = make_ref<edit>(ep);
        e->set_name(child_name(name));
        edit* raw = e.get();
        e->on_commit = delegate<void()>([this, raw, field] {
            settings().*field = raw->text;
            mark_dirty();
        });
        add_labelled_row(*column, label_text, e.get());
        return raw;
    };
    event_edit = text_edit("Event:", s.event, ".event", &tournament_settings::event);
    site_edit = text_edit("Site:", s.site, ".site", &tournament_settings::site);
    file_edit = text_edit("File:", s.file, ".file", &tournament_settings::file);
    add_form_space(*column, size_px(4));

    strong_ref<combobox> type = make_type_chooser(child_name(".type"));
    type_choice = type.get();
    add_labelled_row(*column, "Type:", type.get());

    // Each spin stores its rounded value in the given int member and refreshes the preview and
    // players label; row_out receives the row so that apply_type_rules can show or hide it.
    auto int_spin = [&](const char* label_text, double value, double max, const char* name, layout** row_out,
                        int32_t tournament_settings::*field, bool even) {
        strong_ref<spinbox> spin = make_count_spin(value, max, even, child_name(name));
        spin->on_change = delegate<void(double)>([this, field](double v) {
            settings().*field = int32_t(std::lround(v));
            mark_dirty();
            update_preview();
            update_players();
        });
        strong_ref<layout> row = form_row(0);
        row->add(form_label(label_text).get(), size_px(56));
        row->add(spin.get(), size_weight(1));
        column->add(row.get(), size_px(20));
        *row_out = row.get();
        return spin.get();
    };
    rounds_spin = int_spin("Rounds:", s.rounds, 1000, ".rounds", &rounds_row, &tournament_settings::rounds, false);
    seeds_spin = int_spin("Seeds:", s.seeds, 1000, ".seeds", &seeds_row, &tournament_settings::seeds, false);
    add_form_space(*column, size_px(4));
    cycles_spin = int_spin("Cycles:", s.cycles, 100000, ".cycles", &cycles_row, &tournament_settings::cycles, true);

    preview_label = add_preview_label(*column, child_name(".preview"));

    // The SPRT set (shown for SPRT matches only).
    strong_ref<label> sprt_caption = form_label("Sprt:");
    sprt_label = sprt_caption.get();
    column->add(sprt_caption.get(), size_px(20));
    strong_ref<combobox> sprt = make_ref<combobox>(combobox_params());
    sprt->set_name(child_name(".sprt"));
    fill_sprt_chooser(*sprt, config->sprt);
    sprt_choice = sprt.get();
    column->add(sprt.get(), size_px(20));

    column->add(form_label("Time control:").get(), size_px(20));
    strong_ref<combobox> tc = make_ref<combobox>(combobox_params());
    tc->set_name(child_name(".tc"));
    const time_control_config* tcc = config->time_control;
    fill_time_control_chooser(*tc, tcc);
    tc_choice = tc.get();
    column->add(tc.get(), size_px(20));

    column->add(form_label("Book:").get(), size_px(20));
    strong_ref<combobox> book = make_ref<combobox>(combobox_params());
    book->set_name(child_name(".book"));
    const book_config* bc = config->book;
    for (int32_t i = 0; bc && i < book_config::set_count; ++i) {
        string_builder b;
        listbox_row row;
        // Book sets for which format_label returns false are dimmed with alpha 128.
        if (!bc->sets[i].format_label(i, b))
            row.text_alpha = 128;
        row.text = string(b.c_str());
        book->list->add_row(row);
    }
    book_choice = book.get();
    column->add(book.get(), size_px(20));
    add_form_space(*column, size_px(4));

    column->add(form_label("Adjudication:").get(), size_px(20));
    strong_ref<combobox> adj = make_ref<combobox>(combobox_params());
    adj->set_name(child_name(".adjudication"));
    const adjudication_config* ac = config->adjudication;
    fill_adjudication_chooser(*adj, ac);
    adjudication_choice = adj.get();
    column->add(adj.get(), size_px(20));
    multi_edit_params mp;
    mp.flags = flag_read_only;
    strong_ref<multi_edit> summary = make_ref<multi_edit>(mp);
    summary->set_name(child_name(".summary"));
    adjudication_summary = summary.get();
    column->add(summary.get(), size_px(90));

    strong_ref<layout> c1 = form_row(4);
    ponder_box = add_check(*c1, "Ponder", "think on opponent's time (if supported; halves number of possible concurrent games)",
                           s.engine_ponder[0], ".ponder", delegate<void()>([this] {
                               // One Ponder box sets the ponder flag for both sides.
                               settings().engine_ponder[0] = settings().engine_ponder[1] = ponder_box->state == 1;
                               mark_dirty();
                           }));
    repeat_reverse_box = add_check(*c1, "Repeat reverse", "repeat the same opening in reverse game each other cycle",
                                   s.repeat_reverse, ".repeat_reverse", delegate<void()>([this] {
                                       settings().repeat_reverse = repeat_reverse_box->state == 1;
                                       mark_dirty();
                                   }));
    column->add(c1.get(), size_px(20));
    strong_ref<layout> c2 = form_row(4);
    reuse_box = add_check(*c2, "Reuse engines", "reuse engines if possible (don't reload); note: not implemented",
                          s.reuse_engines, ".reuse", delegate<void()>([this] {
                              settings().reuse_engines = reuse_box->state == 1;
                              mark_dirty();
                          }));
    // The box shows the inverse of disable_concurrency; turning it off enables Log, and turning it
    // on disables Log.
    concurrency_box = add_check(*c2, "Concurrency", "enable concurrency when playing games?", !s.disable_concurrency,
                                ".concurrency", delegate<void()>([this] {
                                    settings().disable_concurrency = concurrency_box->state != 1;
                                    log_box->set_enabled(settings().disable_concurrency);
                                    mark_dirty();
                                }));
    column->add(c2.get(), size_px(20));
    strong_ref<layout> c3 = form_row(4);
    log_box = add_check(*c3, "Log",
                        "save .debug file in winboard-compatible format (affects performance) - note that tournament "
                        "concurrency must be disabled",
                        s.log, ".log", delegate<void()>([this] {
                            settings().log = log_box->state == 1;
                            mark_dirty();
                        }));
    repeat_openings_box = add_check(*c3, "Repeat openings", "repeat openings for all engines each round",
                                    s.repeat_same_round, ".repeat_openings", delegate<void()>([this] {
                                        settings().repeat_same_round = repeat_openings_box->state == 1;
                                        mark_dirty();
                                    }));
    column->add(c3.get(), size_px(20));
    strong_ref<layout> c4 = form_row(4);
    quiet_box = add_check(*c4, "Quiet", "quiet tournament (doesn't open game tabs automatically)", s.quiet, ".quiet",
                          delegate<void()>([this] {
                              settings().quiet = quiet_box->state == 1;
                              mark_dirty();
                          }));
    start_paused_box = add_check(*c4, "Start paused", "start tournament paused", s.start_paused, ".start_paused",
                                 delegate<void()>([this] {
                                     settings().start_paused = start_paused_box->state == 1;
                                     mark_dirty();
                                 }));
    column->add(c4.get(), size_px(20));
    column->add(make_ref<spacer>().get(), size_weight(1));

    // The choosers' handlers, bound once every control exists; the first selection
    // runs them, so a stored -1 becomes the active set's index.
    type->on_change = delegate<void(int32_t)>([this](int32_t) {
        // A negative selection leaves the settings unchanged.
        const int32_t r = chooser_selection(*type_choice);
        if (r < 0)
            return;
        settings().type = uint8_t(r);
        mark_dirty();
        // A new type changes which rows are shown and how pairings are counted, so the rules run
        // before the preview.
        apply_type_rules();
        update_preview();
        update_players();
    });
    sprt->on_change = delegate<void(int32_t)>([this](int32_t) {
        const int32_t r = chooser_selection(*sprt_choice);
        if (r < 0)
            return;
        settings().sprt_set = r;
        mark_dirty();
        update_preview();
    });
    tc->on_change = delegate<void(int32_t)>([this](int32_t) {
        const int32_t r = chooser_selection(*tc_choice);
        if (r < 0)
            return;
        // One chooser sets the time control for both sides.
        settings().tc_set[0] = settings().tc_set[1] = r;
        mark_dirty();
    });
    book->on_change = delegate<void(int32_t)>([this](int32_t) {
        const int32_t r = chooser_selection(*book_choice);
        if (r < 0)
            return;
        settings().book_set = r;
        mark_dirty();
    });
    adj->on_change = delegate<void(int32_t)>([this](int32_t) {
        const int32_t r = chooser_selection(*adjudication_choice);
        if (r < 0)
            return;
        settings().adjudication_set = r;
        mark_dirty();
        // Describes the set only when r names an existing adjudication set.
        if (config->adjudication && r < adjudication_config::set_count) {
            string_builder b;
            config->adjudication->sets[r].describe(b);
            adjudication_summary->set_text(b.view());
        }
    });
    // A stored type beyond tournament_swiss selects row 0.
    type->list->select(s.type <= tournament_swiss ? s.type : 0);
    // E.g. sprt_set -1 with active_set 2 selects row 2, and the handler then stores 2.
    sprt->list->select(s.sprt_set >= 0 ? s.sprt_set : (config->sprt ? config->sprt->active_set : 0));
    tc->list->select(s.tc_set[0] >= 0 ? s.tc_set[0] : (tcc ? tcc->active_set : 0));
    book->list->select(s.book_set >= 0 ? s.book_set : (bc ? bc->active_set : 0));
    adj->list->select(s.adjudication_set >= 0 ? s.adjudication_set : (ac ? ac->active_set : 0));
    return column;
}

strong_ref<layout> ui_new_tournament::build_players_column()
{
    strong_ref<layout> column = form_column();

    strong_ref<layout> top = form_row(4);
    strong_ref<label> caption = form_label("Players:");
    caption->set_name(child_name(".players_label"));
    lists.players_label = caption.get();
    top->add(caption.get(), size_weight(1));
    button* sort = add_form_button(*top, "Sort", size_px(48), child_name(".sort"), delegate<void()>([this] {
                                       sort_players_by_elo(*lists.players, config->engines);
                                       update_players();
                                   }));
    sort->set_tooltip("sort engines by elo");
    column->add(top.get(), size_px(20));

    strong_ref<listbox> players = make_player_list(child_name(".players"));
    players->set_tooltip("double-click to remove engine");
    players->on_double_click = delegate<void(int32_t)>([this](int32_t row) { remove_player(row); });
    lists.players = players.get();
    column->add(players.get(), size_weight(1));

    strong_ref<layout> buttons = form_row(4);
    // Up and Down move the selected engine by one row; with Control held they move it to the front
    // or the end.
    button* up = add_form_button(*buttons, "Up", size_weight(1), child_name(".up"), delegate<void()>([this] {
                                     move_selected_player(*lists.players, -1,
                                                          (key_modifiers() & modifier_control) != 0);
                                     update_players();
                                 }));
    up->set_tooltip("move selected engine up. hold control when clicking to move to front");
    button* down = add_form_button(*buttons, "Down", size_weight(1), child_name(".down"), delegate<void()>([this] {
                                       move_selected_player(*lists.players, 1,
                                                            (key_modifiers() & modifier_control) != 0);
                                       update_players();
                                   }));
    down->set_tooltip("move selected engine down. hold control when clicking to move to end");
    add_form_button(*buttons, "Options", size_weight(1), child_name(".options"),
                    delegate<void()>([this] { open_options(); }));
    add_form_button(*buttons, "Clear", size_weight(1), child_name(".clear"), delegate<void()>([this] {
                        lists.players->clear();
                        update_preview();
                        update_players();
                    }));
    column->add(buttons.get(), size_px(20));

    // The override panel works on the settings passed in, and its callback only marks the record
    // dirty.
    overrides = build_override_panel(*column, settings(), delegate<void()>([this] { mark_dirty(); }), child_name(""));
    return column;
}

void ui_new_tournament::apply_type_rules()
{
    // A set type_choice means the settings column has been built, and with it every control used
    // below.
    if (!type_choice)
        return;
    const uint8_t t = settings().type;
    const bool sprt = t == tournament_sprt;
    const bool swiss = t == tournament_swiss;
    // Only a gauntlet uses seeds; swiss shows rounds instead of cycles and seeds; SPRT shows its
    // chooser and disables quiet and both repeat options.
    seeds_spin->set_enabled(t == tournament_gauntlet);
    repeat_openings_box->set_enabled(!sprt && !swiss);
    repeat_reverse_box->set_enabled(!sprt && !swiss);
    quiet_box->set_enabled(!sprt);
    sprt_label->set_visible(sprt);
    sprt_choice->set_visible(sprt);
    cycles_row->set_visible(!swiss);
    seeds_row->set_visible(!swiss);
    rounds_row->set_visible(swiss);
    // root is still null while build() runs the first selections, so no arrange happens until the
    // tree is sized.
    if (root)
        root->arrange();
}

void ui_new_tournament::update_preview()
{
    // Returns early while the settings column's first selections run, because the players list
    // does not exist yet at that point.
    if (!preview_label || !lists.players || !ok_button)
        return;
    const tournament_settings& s = settings();
    pairing_request r;
    r.type = s.type;
    // The repeat flags, cycles and seeds come from the live controls, not from the settings.
    r.repeat_reverse = repeat_reverse_box->state == 1;
    r.repeat_same_round = repeat_openings_box->state == 1;
    r.cycles = spin_int(cycles_spin);
    r.seeds = spin_int(seeds_spin);
    r.participant_count = lists.players->get_row_count();
    const sprt_set* set = nullptr;
    if (config->sprt) {
        // A stored -1 falls back to the config's active set; an index out of range leaves set
        // null.
        const int32_t i = s.sprt_set >= 0 ? s.sprt_set : config->sprt->active_set;
        if (i >= 0 && i < sprt_config::set_count)
            set = &config->sprt->sets[i];
    }
    show_pairing_preview(r, s.rounds, set, *ok_button, *preview_label);
}

void ui_new_tournament::update_players()
{
    if (!lists.players || !lists.players_label)
        return;
    tournament_settings& s = settings();
    // Rewrites participants from the list's texts each time, so the settings follow every add,
    // remove, move, sort and clear.
    s.participants = list_texts(*lists.players);
    lists.players_label->set_text(players_label_text(s.participants, config->engines, s.type, s.seeds));
    mark_dirty();
}

void ui_new_tournament::refresh_elo() { refresh_columns_elo(lists, config->engines); }

void ui_new_tournament::add_installed(int32_t row)
{
    const listbox_row* r = lists.installed ? lists.installed->row(row) : nullptr;
    // Nothing is refreshed when the row is missing or add_player_row reports that nothing was
    // added.
    if (!r || !add_player_row(*lists.players, r->text, r->detail))
        return;
    update_preview();
    update_players();
}

void ui_new_tournament::add_all_installed()
{
    if (!lists.installed)
        return;
    bool added = false;
    for (int32_t i = 0; i < lists.installed->get_row_count(); ++i) {
        const listbox_row* r = lists.installed->row(i);
        // Applies the installed list's filter case-insensitively; an empty filter lets every row
        // through.
        if (!lists.installed->filter.is_empty() && r->text.find_nocase(lists.installed->filter.view()) < 0)
            continue;
        // The call comes first in the expression, so every row is tried even after one was added;
        // added stays true once any row is added.
        added = add_player_row(*lists.players, r->text, r->detail) || added;
    }
    if (!added)
        return;
    update_preview();
    update_players();
}

void ui_new_tournament::remove_player(int32_t row)
{
    if (!lists.players || !lists.players->remove_row(row))
        return;
    update_preview();
    update_players();
}

void ui_new_tournament::choose_list_file(bool load)
{
    file_dialog* dlg = open_file_dialog(get_window(), load ? "Load engine list" : "Save as engine list",
                                        load ? file_dialog_open : file_dialog_save, string("json files|*.json"),
                                        string("tournaments"));
    if (!dlg)
        return;
    weak_ref self(this);
    // Captured weakly, so a result that arrives after this dialog is gone is ignored.
    dlg->on_result = delegate<bool()>([self, dlg, load]() mutable {
        if (strong_ref<ui_new_tournament> d = self.lock_as<ui_new_tournament>()) {
            if (load)
                d->load_engines_from(dlg->result_path());
            else
                d->save_engines_to(dlg->result_path());
        }
        return true;
    });
}

void ui_new_tournament::save_engines_to(const string& chosen)
{
    if (chosen.is_empty() || !lists.players)
        return;
    save_participant_list(*this, participant_list_path(chosen), list_texts(*lists.players));
}

void ui_new_tournament::load_engines_from(const string& chosen)
{
    if (chosen.is_empty() || !lists.players)
        return;
    // A negative result from load_participant_list skips the refresh.
    if (load_participant_list(*this, participant_list_path(chosen), config->engines, *lists.players) < 0)
        return;
    refresh_elo();
    update_preview();
    update_players();
}

void ui_new_tournament::open_options()
{
    open_selected_player_details(*this, config, lists, delegate<void()>([this] {
                                     refresh_elo();
                                     update_players();
                                 }));
}

void ui_new_tournament::make_request(tournament_setup& out) const
{
    // Starts from the stored settings, then prefers the live edits and the live players list when
    // they exist.
    out.settings = settings();
    out.name = event_edit ? event_edit->text : settings().event;
    out.tour_file = file_edit ? file_edit->text : settings().file;
    out.participants = lists.players ? list_texts(*lists.players) : settings().participants;
    tournament_settings& s = out.settings;
    if (s.type == tournament_swiss) {
        // Swiss needs an even field: an odd count gets a "_BYE_" entry, and rounds are capped at
        // count - 1. E.g. 5 players become 6, and 9 rounds drop to 5.
        if (out.participants.count & 1)
            out.participants.push(string("_BYE_"));
        if (s.rounds > out.participants.count - 1)
            s.rounds = out.participants.count - 1;
    } else if (s.type == tournament_sprt) {
        // SPRT matches always run quiet.
        s.quiet = true;
    }
}

void ui_new_tournament::accept()
{
    // Refuses to start unless Ok exists and is enabled.
    if (!ok_button || !ok_button->is_enabled())
        return;
    tournament_setup request;
    make_request(request);
    if (!check_engine_paths(*this, request.participants, config->engines))
        return;
    // An unbound can_start counts as approval; a bound one can stop the start, given the tour
    // file.
    if (!can_start.is_empty() && !can_start(request.tour_file.view()))
        return;
    // Holds this so the dialog outlives both on_start and close_window.
    strong_ref<widget> hold(this);
    on_start(request);
    close_window();
}

}  // namespace orvane
