// The tournament schedule panel: shown in place of the game view while a tournament's
// own tab is current. On the left one row per game of the tournament ("Game 3 round 2",
// White, Black, result, moves, anomaly) under a row of controls (copy the schedule,
// the active games, the filter, replay a game, edit the tournament); on the right the
// crosstable text above the controls that pause, stop, save or abort the tournament.
//
// The list holds no rows of its own: it counts, filters and paints the pairings of the
// current tab's tournament, so it always shows the live schedule.
#include "app_shell/main_layout.h"

#include "app_shell/question_window.h"
#include "app_shell/tournament_dialogs.h"
#include "chess/result_reason.h"
#include "configuration/config_set.h"
#include "configuration/layout_config.h"
#include "configuration/recent_config.h"
#include "configuration/tournament_config.h"
#include "framework/core/logger.h"
#include "framework/core/string_builder.h"
#include "framework/graphics/canvas.h"
#include "framework/graphics/colour_tables.h"
#include "framework/ui/button.h"
#include "framework/ui/checkbox.h"
#include "framework/ui/combobox.h"
#include "framework/ui/label.h"
#include "framework/ui/layout.h"
#include "framework/ui/listbox.h"
#include "framework/ui/message_box.h"
#include "framework/ui/multi_edit.h"
#include "framework/ui/splitter.h"
#include "framework/ui/widget_paint.h"
#include "framework/ui/window.h"
#include "games/game_controller.h"
#include "games/tournament.h"
#include "views/ui_pgn.h"

using namespace tessel;

namespace orvane {

namespace {

// Returns null when the parent or child is null or the add fails, so a caller can assign the
// result to a member pointer and test it in one step.
template <class T>
T* add_widget(layout* parent, const strong_ref<T>& child, size_spec size)
{
    if (!parent || !child || !parent->add(child.get(), size))
        return nullptr;
    return child.get();
}

strong_ref<label> text_label(const char* text, uint32_t flags)
{
    label_params p;
    p.text = string(text);
    p.flags = flags;
    strong_ref<label> l = make_ref<label>(p);
    p.destroy();
    return l;
}

strong_ref<button> text_button(const char* caption, delegate<void()> action)
{
    button_params p;
    p.caption = string(caption);
    strong_ref<button> b = make_ref<button>(p);
    p.destroy();
    if (b)
        b->on_click = action;
    return b;
}

strong_ref<checkbox> check_box(const char* text, delegate<void()> action)
{
    checkbox_params p;
    p.text = string(text);
    strong_ref<checkbox> c = make_ref<checkbox>(p);
    if (c)
        c->on_change = action;
    return c;
}

// Integer mean of the red, green and blue bytes; alpha is ignored. For example, 0xff4060a0 gives
// (64 + 96 + 160) / 3 = 106.
int32_t mean_of(uint32_t c) { return int32_t(((c >> 16) & 0xff) + ((c >> 8) & 0xff) + (c & 0xff)) / 3; }

}  // namespace

// A half-and-half mix in linear light of a fixed colour with the row's text colour;
// the plain text colour when the mix would be too close to the row's background.
uint32_t schedule_tint(uint32_t fixed, uint32_t text, uint32_t background)
{
    uint32_t mixed = 0;
    // Each of the three colour channels is mixed on its own through the tables and put back at the
    // same shift.
    for (int32_t shift = 0; shift < 24; shift += 8) {
        const uint32_t k = (fixed >> shift) & 0xff, t = (text >> shift) & 0xff;
        mixed |= uint32_t(linear_sum_table[linear_scale_table[127][k]][linear_scale_table[128][t]]) << shift;
    }
    // Alpha comes from the text colour alone: a text alpha of 255 gives 255 * 129 / 256 = 128, and
    // 128 + 127 = 255; an alpha of 0 gives 127.
    mixed |= ((text >> 24) * 129 / 256 + 127) << 24;
    const int32_t difference = mean_of(mixed) - mean_of(background);
    // If the mixed mean and the background mean differ by less than 33 (for example 100 against
    // 120, a difference of -20), the tint would not stand out, so the text colour is used.
    return difference > -33 && difference < 33 ? text : mixed;
}

tournament* main_layout::current_tournament() const
{
    // Null when there is no current tab or the tab's state has no tournament.
    return current_tab ? current_tab->state.tour.get() : nullptr;
}

void main_layout::build_schedule_panel(layout* parent)
{
    if (!parent || !config)
        return;
    const window_layout& wl = active_layout();
    layout_params lp;
    lp.spacing = 4;
    strong_ref<layout> left = layout::vertical(lp);
    // The left and right parts take their relative widths from the active window layout; a
    // splitter sits between them.
    if (!(schedule_part = add_widget(parent, left, size_weight(float(wl.tour_sched_layout_prop)))))
        return;
    add_widget(parent, make_ref<splitter>(), size_px(5));
    strong_ref<layout> right = layout::vertical(lp);
    crosstable_part = add_widget(parent, right, size_weight(float(wl.tour_cross_layout_prop)));

    // Bottom to top: the list, then the control row above it.
    listbox_params list_params;
    // A virtual list: the row count, the filter and the painting all come from the delegates
    // below, not from stored rows.
    list_params.options.is_virtual = 1;
    list_params.on_double_click = delegate<void(int32_t)>([this](int32_t row) { activate_schedule_row(row); });
    // Enter and double click do the same thing.
    list_params.on_activate = list_params.on_double_click;
    strong_ref<listbox> list = make_ref<listbox>(list_params);
    list_params.destroy();
    schedule_list = add_widget(left.get(), list, size_weight(1.0f));
    if (schedule_list) {
        schedule_list->set_name(string("schedule"));
        // Game tabs of a tournament also carry the tournament, so the count is zero unless the
        // current tab is the tournament's own tab.
        schedule_list->row_count_source = delegate<int32_t()>([this] {
            tournament* t = current_tab && find_tab(current_tab.get()) &&
                                    find_tab(current_tab.get())->kind == tab_tournament
                                ? current_tournament()
                                : nullptr;
            return t ? t->pairings.pairings.count : 0;
        });
        // The filter string comes from set_schedule_filter: "1" keeps running games, "2" keeps
        // anomalies, and any other value keeps every row.
        schedule_list->is_row_listed = delegate<bool(int32_t)>([this](int32_t row) {
            tournament* t = current_tournament();
            if (!t || !schedule_list)
                return false;
            if (schedule_list->filter.equals(string("1")))
                return t->is_game_running(row);
            if (schedule_list->filter.equals(string("2")))
                return t->is_anomaly(row);
            return true;
        });
        schedule_list->draw_row = delegate<void(paint_context&, int32_t, const rect&, uint32_t, uint32_t)>(
            [this](paint_context& pc, int32_t row, const rect& r, uint32_t background, uint32_t text) {
                tournament* t = current_tournament();
                // Rows beyond the current pairings and rectangles with no width are skipped.
                if (!t || !pc.cv || row < 0 || row >= t->pairings.pairings.count || r.x1 <= r.x0)
                    return;
                // Holds the tournament while the row is painted.
                strong_ref<tournament> hold(t);
                const pairing& p = t->pairings.pairings[row];
                finished_game done;
                const bool finished = t->finished_game_info(row, done);
                const bool running = t->is_game_running(row);
                // The six cells are the game and round, White, Black, the result (or "*" while the
                // game runs), the move count and the anomaly reason.
                string_builder cells[6];
                cells[0].appendf("Game %d round %d", row + 1, p.round);
                if (t->is_queued(row))
                    cells[0].append_cstr(" [R]");
                cells[1].append(t->table.player_name(p.white));
                cells[2].append(t->table.player_name(p.black));
                if (finished)
                    append_result_string(cells[3], done.result_code, true);
                else if (running)
                    cells[3].append_cstr("*");
                if (finished && done.move_count > 0)
                    cells[4].appendf("%d moves", int32_t(done.move_count));
                if (finished && result_reason_is_anomaly(done.result_reason))
                    append_result_reason(cells[5], done.result_reason);
                // The shares sum to 4.15, so dividing by 4.15 spreads them over the full row. For
                // a width of 830 the cells are 100, 200, 200, 50, 80 and 200 pixels.
                static const double shares[6] = {0.5, 1, 1, 0.25, 0.4, 1};
                // The tints are worked out for each row from that row's text and background
                // colours, so selected rows get readable tints as well.
                const uint32_t blue = schedule_tint(0xff4060a0u, text, background);
                const uint32_t red = schedule_tint(0xffff4040u, text, background);
                // The clip is saved so each cell can be narrowed to its own box and the original
                // clip restored afterwards, leaving the painting of the other rows unaffected.
                const rect clip = pc.cv->get_clip();
                const double width = double(r.x1 - r.x0);
                // A text cut at its cell's right edge would run into the next cell's
                // text ("[R]Velkor"): each text stops a small gap before the edge.
                const int32_t gap = round_px(4.0 * schedule_list->dpi_scale());
                double x = r.x0;
                for (int32_t i = 0; i < 6; ++i) {
                    const double w = width * shares[i] / 4.15;
                    // x stays a double and each edge is rounded on its own, so rounding errors do
                    // not build up across the six cells.
                    rect box{round_px(x), r.y0, round_px(x + w) - gap, r.y1};
                    x += w;
                    // The first three cells of a running game are bold and blue; the result and
                    // anomaly cells are bold, and the anomaly is red.
                    const bool bold = (i < 3 && running) || i == 3 || i == 5;
                    const uint32_t colour = i < 3 && running ? blue : i == 5 ? red : text;
                    font* f = schedule_list->get_font(bold ? 1 : 0);
                    // Falls back to the regular font when there is no bold font.
                    if (!f)
                        f = schedule_list->get_font(0);
                    const text_ref words = cells[i].view();
                    fitted_text placed;
                    // Empty cells and texts that do not fit are not drawn.
                    if (words.length == 0 || !f || !fit_text(placed, f, words, box, 0.0f, 1.25f, 1.0))
                        continue;
                    pc.cv->set_clip(clip);
                    pc.cv->narrow_clip(box);
                    draw_fitted_text(*pc.cv, f, words, placed, colour);
                }
                pc.cv->set_clip(clip);
            });
    }
    strong_ref<layout> controls = layout::horizontal(lp);
    if (add_widget(left.get(), controls, size_px(20))) {
        layout* row = controls.get();
        add_widget(row, text_label("Schedule:", flag_text_left | flag_text_center_y), size_px(80));
        // Copies the plain-text schedule of the current tournament to the clipboard.
        add_widget(row, text_button("Copy schedule", delegate<void()>([this] {
                                        tournament* t = current_tournament();
                                        if (t && get_window())
                                            get_window()->set_clipboard_text(schedule_text(*t));
                                    })),
                   size_px(160));
        active_games_label =
            add_widget(row, text_label("Active games: 0", flag_text_center_x | flag_text_center_y), size_px(120));
        add_widget(row, text_label("Filter:", flag_text_right | flag_text_center_y), size_px(80));
        combobox_params cp;
        strong_ref<combobox> filter = make_ref<combobox>(cp);
        if ((schedule_filter = add_widget(row, filter, size_px(100)))) {
            for (const char* caption : {"All", "Active", "Anomaly"}) {
                listbox_row r;
                r.text = string(caption);
                schedule_filter->list->add_row(r);
            }
            // The stored filter index is clamped to 0 to 2, the three entries just added, before
            // it is selected. The combobox text is set from that row.
            int32_t stored = config->recent ? config->recent->last_tour_filter_index : 0;
            if (stored < 0 || stored > 2)
                stored = 0;
            schedule_filter->list->select_silent(stored);
            if (const listbox_row* r = schedule_filter->list->row(stored))
                schedule_filter->text = r->text;
            // A negative index is stored as 0.
            schedule_filter->on_change = delegate<void(int32_t)>([this](int32_t index) {
                if (config->recent) {
                    config->recent->last_tour_filter_index = index < 0 ? 0 : index;
                    config->recent->mark_dirty();
                }
                set_schedule_filter(index);
            });
        }
        add_widget(row, make_ref<spacer>(), size_px(24));
        replay_button = add_widget(row, text_button("Replay game", delegate<void()>([this] { replay_selected_game(); })),
                                   size_px(160));
        edit_button = add_widget(row, text_button("Edit tournament", delegate<void()>([this] { edit_tournament(); })),
                                 size_px(160));
    }

    multi_edit_params mp;
    mp.flags = flag_read_only;
    mp.default_style = 2;  // the monospaced font: the crosstable's columns line up
    strong_ref<multi_edit> cross = make_ref<multi_edit>(mp);
    mp.destroy();
    crosstable_text = add_widget(right.get(), cross, size_weight(1.0f));
    strong_ref<layout> buttons = layout::horizontal(lp);
    if (add_widget(right.get(), buttons, size_px(20))) {
        layout* row = buttons.get();
        // Quiet mode hides the tab buttons of this tournament's game tabs and shows them again
        // when it is switched off. It acts only while the tournament's own tab is current, and the
        // tab row is laid out again afterwards.
        quiet_check = add_widget(row, check_box("Quiet mode", delegate<void()>([this] {
                                                    tab_record* r = find_tab(current_tab.get());
                                                    tournament* t = current_tournament();
                                                    if (!t || !r || r->kind != tab_tournament || !quiet_check)
                                                        return;
                                                    t->settings.quiet = quiet_check->state == 1;
                                                    for (tab_record& game : tabs)
                                                        if (game.kind == tab_tournament_game && game.button &&
                                                            game.controller->state.tour.get() == t)
                                                            game.button->set_visible(!t->settings.quiet);
                                                    layout_children();
                                                })),
                                 size_px(120));
        // The pause flag is changed only while the tournament's own tab is current.
        pause_check = add_widget(row, check_box("Pause", delegate<void()>([this] {
                                                    tab_record* r = find_tab(current_tab.get());
                                                    tournament* t = current_tournament();
                                                    if (t && r && r->kind == tab_tournament && pause_check)
                                                        t->paused = pause_check->state == 1;
                                                })),
                                 size_px(120));
        hard_stop_button =
            add_widget(row, text_button("Hard stop", delegate<void()>([this] { hard_stop(); })), size_px(120));
        save_button = add_widget(row, text_button("Save now", delegate<void()>([this] {
                                                      if (tournament* t = current_tournament())
                                                          t->request_save();
                                                  })),
                                 size_px(120));
        abort_button =
            add_widget(row, text_button("Abort", delegate<void()>([this] { abort_tournament(); })), size_px(120));
    }
}

void main_layout::show_tab_panel(game_controller* tab)
{
    // The schedule panel replaces the game area only for a tournament's own tab; any other tab
    // shows the game area.
    tab_record* record = find_tab(tab);
    tournament* t = tab ? tab->state.tour.get() : nullptr;
    const bool tournament_tab = record && record->kind == tab_tournament && t;
    if (schedule_box)
        schedule_box->set_visible(tournament_tab);
    if (game_area)
        game_area->set_visible(!tournament_tab);
    if (tournament_tab) {
        if (quiet_check)
            quiet_check->set_checked(t->settings.quiet);
        if (pause_check)
            pause_check->set_checked(t->paused);
        // Swiss tournaments disable both Replay and Edit.
        const bool editable = t->settings.type != tournament_swiss;
        if (replay_button)
            replay_button->set_enabled(editable);
        if (edit_button)
            edit_button->set_enabled(editable);
        // The chosen filter is applied to the newly shown tournament, and the selection is dropped
        // because its row index belonged to the previous list.
        set_schedule_filter(schedule_filter ? schedule_filter->list->selected_row() : 0);
        if (schedule_list)
            schedule_list->clear_selection();
    }
    show_tab_crosstable(tab);
    layout_children();
}

void main_layout::update_active_games()
{
    tournament* t = current_tournament();
    if (!t)
        return;
    if (active_games_label)
        active_games_label->set_text(string::format("Active games: %d", t->running.count()));
    if (schedule_list && !schedule_list->filter.is_empty()) {
        // Listed rows follow the running set and the results only when listed again.
        const string filter = schedule_list->filter;
        // The selection is dropped because the listed rows can change position.
        schedule_list->clear_selection();
        schedule_list->set_filter(string());
        schedule_list->set_filter(filter);
    }
}

void main_layout::set_schedule_filter(int32_t index)
{
    // Index 0 or below clears the filter; 1 and 2 become "1" and "2", the strings is_row_listed
    // tests.
    if (schedule_list)
        schedule_list->set_filter(index <= 0 ? string() : string::format("%d", index));
}

void main_layout::refresh_crosstables()
{
    // Every tournament takes the crosstable format and anomaly setting from the tournament
    // configuration, not just the one shown.
    if (config && config->tournament) {
        const tournament_config& tc = *config->tournament;
        for (strong_ref<tournament>& t : tournaments) {
            t->table.set_format(crosstable_layout(tc.crosstable_type), crosstable_summary(tc.crosstable_compact_type),
                                crosstable_sort(tc.crosstable_sort_type));
            t->table.set_show_anomalies(tc.show_anomalies);
        }
    }
    show_tab_crosstable(current_tab.get());
}

void main_layout::show_tab_crosstable(game_controller* tab)
{
    tournament* t = tab ? tab->state.tour.get() : nullptr;
    const text_ref text = t ? t->table.get_text().view() : text_ref();
    tab_record* record = find_tab(tab);
    // The shown counts are -1 without a tournament. sync_pause_check compares against them to know
    // when the texts are stale.
    shown_finished_count = t ? t->finished_count : -1;
    shown_running_count = t ? t->running.count() : -1;
    // A tournament tab shows the crosstable in its own panel; any other tab shows it in
    // results_text, which is empty when the tab has no tournament.
    if (record && record->kind == tab_tournament) {
        if (crosstable_text)
            crosstable_text->set_text(text);
        if (schedule_list)
            schedule_list->redraw();
        update_active_games();
    } else if (results_text) {
        results_text->set_text(text);
    }
}

void main_layout::sync_pause_check()
{
    tournament* t = current_tournament();
    if (!t)
        return;
    tab_record* record = find_tab(current_tab.get());
    // Keeps the checkbox in step when the tournament's paused flag changed elsewhere.
    if (pause_check && record && record->kind == tab_tournament && (pause_check->state == 1) != t->paused)
        pause_check->set_checked(t->paused);
    // Games started, ended or were queued again since the texts were shown.
    if (t->finished_count != shown_finished_count || t->running.count() != shown_running_count)
        show_tab_crosstable(current_tab.get());
}

string main_layout::schedule_text(const tournament& t) const
{
    string_builder b;
    // Writes one line per pairing, for example "Game 3 round 2: White - Black". A finished game
    // gets two spaces and its result added.
    for (int32_t n = 0; n < t.pairings.pairings.count; ++n) {
        const pairing& p = t.pairings.pairings[n];
        b.appendf("Game %d round %d: ", n + 1, p.round);
        b.append(t.table.player_name(p.white));
        b.append_cstr(" - ");
        b.append(t.table.player_name(p.black));
        finished_game done;
        if (t.finished_game_info(n, done)) {
            b.append_cstr("  ");
            append_result_string(b, done.result_code, false);
        }
        b.append_char('\n');
    }
    return string::from_text_ref(b.view());
}

void main_layout::activate_schedule_row(int32_t row)
{
    tournament* t = current_tournament();
    if (!t || row < 0 || row >= t->pairings.pairings.count)
        return;
    strong_ref<tournament> hold(t);
    // If a game tab for this row exists, its button is shown and clicked.
    for (tab_record& r : tabs)
        if (r.kind == tab_tournament_game && r.controller->state.tour.get() == t &&
            r.controller->state.game_number == row && r.button) {
            // Quiet mode hides the tab; the user asked for this game.
            r.button->set_visible(true);
            r.button->click();
            break;
        }
    string pgn;
    // Nothing more happens when the pairing cannot be loaded. An empty PGN only brings up the
    // scratchpad.
    if (!hold->load_pairing(row, pgn))
        return;
    show_scratchpad();
    if (pgn.is_empty())
        return;
    // Only the first scratchpad tab that has a PGN list receives the text.
    for (tab_record& r : tabs)
        if (r.kind == tab_scratchpad && r.pgn_list) {
            show_document_page(1);
            if (!r.pgn_list->paste_text(pgn))
                post_user_message(1, text_ref::literal("failed to paste pgn (out of scheduler budget?)"));
            return;
        }
}

void main_layout::replay_selected_game()
{
    tournament* t = current_tournament();
    if (!t || !schedule_list)
        return;
    const int32_t row = schedule_list->selected_row();
    finished_game done;
    // Only a finished game can be queued again. After queueing, the crosstables, the list and the
    // saved tournaments are refreshed.
    if (row < 0 || !t->finished_game_info(row, done) || !t->queue_replay(row))
        return;
    refresh_crosstables();
    schedule_list->redraw();
    save_active_tours();
}

void main_layout::edit_tournament()
{
    tournament* t = current_tournament();
    if (!t)
        return;
    // Editing needs the tournament to be paused, all tournaments to be paused, or the tournament
    // to be finished, and in every case no game may be running.
    if ((t->paused || tournaments_paused || t->is_finished()) && t->running.count() == 0) {
        open_edit_tournament_dialog(*this, *t);
        return;
    }
    open_question_window(get_window(), "Cannot edit tournament:", 640, 240,
                         string("Pause tournament and wait for active games to finish"), messagebox_kind_ok,
                         delegate<void(int32_t)>([](int32_t) {}));
}

void main_layout::hard_stop()
{
    tournament* t = current_tournament();
    if (!t)
        return;
    strong_ref<tournament> hold(t);
    t->paused = true;
    if (pause_check)
        pause_check->set_checked(true);
    t->request_save();
    // The controllers are gathered first, so the closing loop does not walk tabs while those tabs
    // are being closed.
    array<strong_ref<game_controller>> games;
    for (tab_record& r : tabs)
        if (r.kind == tab_tournament_game && r.controller->state.tour.get() == t)
            games.push(r.controller);
    for (strong_ref<game_controller>& c : games) {
        // The game ends here without a result: a result its engines report before the
        // closed tab is released must not count for a game that is played again.
        c->abort();
        close_tab(c.get(), true);
    }
    // The games that were running are queued again, to be played later.
    t->requeue_running();
    if (schedule_list)
        schedule_list->redraw();
    update_active_games();
}

void main_layout::abort_tournament()
{
    tournament* t = current_tournament();
    if (!t)
        return;
    // Weak references are used because the answer can come after the layout or the tab is gone.
    // The tab must still be listed when the answer arrives.
    weak_ref self(this);
    weak_ref tab(current_tab.get());
    open_question_window(get_window(), "Abort tournament", 450, 250, string("Really abort and close tournament?"),
                         messagebox_kind_yes_no, delegate<void(int32_t)>([self, tab](int32_t answer) mutable {
                             strong_ref<main_layout> ml = self.lock_as<main_layout>();
                             strong_ref<game_controller> c = tab.lock_as<game_controller>();
                             if (answer != messagebox_yes || !ml || !c || !ml->find_tab(c.get()))
                                 return;
                             // hard_stop acts on the current tab's tournament, so it runs only
                             // when this tab is still current; the tab is closed either way.
                             if (ml->current_tab.get() == c.get())
                                 ml->hard_stop();
                             ml->close_tab(c.get(), true);
                             ml->save_active_tours();
                         }));
}

}  // namespace orvane
