// ui_new_tournament: the "New tournament" form. Left: event, site and file, the type
// (round robin, gauntlet, SPRT match, team match, swiss), rounds, seeds and cycles
// with the pairing preview under them, the SPRT, time-control, book and adjudication
// sets, and the schedule switches. Middle: the players in tournament order with the
// engine option overrides. Right: the installed engines with a filter.
//
// Every change is stored at once in the recent record's "new_tour" settings and marks
// the record dirty, so the next form opens as this one was left, whether it ends with
// Ok, Cancel or the window's close box.
//
// "Ok" (disabled with its tooltip while the preview refuses: "no pairings generated",
// "invalid sprt set") makes a tournament_setup from "new_tour" and the Event and File
// texts: a swiss with an odd field gets "_BYE_" and at most field - 1 rounds, an SPRT
// match is quiet; "new_tour" itself is not changed. It checks the players' engine
// files ("Warning" box), asks `can_start` with the file text when bound, then hands the
// request to `on_start` and closes the window.
//
// How the shell opens it:
//
//     strong_ref<ui_new_tournament> d = make_ref<ui_new_tournament>(config);
//     d->on_start = ...start_tournament(request)...;
//     d->can_start = ...!is_tournament_open(file)...;
//     window* w = main->open_window(desc);   // "New tournament", 1000 x 700, modal
//     w->add_child(d.get()); d->set_size(w->width(), w->height()); w->arrange();
//
// Child widgets are named "new-tournament.NAME" (event, site, file, type, rounds,
// seeds, cycles, preview, sprt, tc, book, adjudication, summary, quiet, start_paused,
// log, repeat_openings, reuse, concurrency, ponder, repeat_reverse, players_label,
// players, sort, up, down, options, clear, installed_label, filter, installed,
// save_engines, load_engines, ok, cancel, override and the override panel's). Main
// thread only.
#pragma once

#include "framework/core/array.h"
#include "framework/core/delegate.h"
#include "framework/ui/widget.h"
#include "dialogs/tournament_form.h"
#include "dialogs/tournament_participants.h"

namespace tessel {
class button;
class checkbox;
class combobox;
class edit;
class label;
class layout;
class listbox;
class multi_edit;
class spinbox;
}  // namespace tessel

namespace orvane {

struct config_set;
struct tournament_settings;
struct tournament_setup;

class ui_new_tournament : public tessel::widget {
public:
    TESSEL_POOLED_CLASS("ui_new_tournament", 2);

    // Takes a strong reference to the configuration set.
    explicit ui_new_tournament(config_set* config);
    ~ui_new_tournament() override;

    void on_resize(const tessel::rect& r) override;
    void arrange() override;
    void set_focus() override;
    void build();

    tournament_settings& settings() const;
    void mark_dirty() const;

    void apply_type_rules();
    void update_preview();
    void update_players();
    void refresh_elo();
    // The request Ok hands on, from "new_tour" and the form's texts.
    void make_request(tournament_setup& out) const;
    void accept();

    void add_installed(int32_t row);
    void add_all_installed();
    void remove_player(int32_t row);
    // "Save engines" and "Load engines": the file dialog in the folder "tournaments".
    void choose_list_file(bool load);
    void save_engines_to(const tessel::string& chosen);
    void load_engines_from(const tessel::string& chosen);
    void open_options();

    tessel::delegate<void(const tournament_setup&)> on_start;
    tessel::delegate<bool(tessel::text_ref)> can_start;

    config_set* config = nullptr;  // one strong reference
    tessel::layout* root = nullptr;
    tessel::button* ok_button = nullptr;
    tessel::button* save_button = nullptr;
    tessel::button* load_button = nullptr;
    tessel::edit* event_edit = nullptr;
    tessel::edit* site_edit = nullptr;
    tessel::edit* file_edit = nullptr;
    tessel::combobox* type_choice = nullptr;
    tessel::spinbox* rounds_spin = nullptr;
    tessel::spinbox* seeds_spin = nullptr;
    tessel::spinbox* cycles_spin = nullptr;
    tessel::layout* rounds_row = nullptr;
    tessel::layout* seeds_row = nullptr;
    tessel::layout* cycles_row = nullptr;
    tessel::label* preview_label = nullptr;
    tessel::label* sprt_label = nullptr;
    tessel::combobox* sprt_choice = nullptr;
    tessel::combobox* tc_choice = nullptr;
    tessel::combobox* book_choice = nullptr;
    tessel::combobox* adjudication_choice = nullptr;
    tessel::multi_edit* adjudication_summary = nullptr;
    tessel::checkbox* quiet_box = nullptr;
    tessel::checkbox* start_paused_box = nullptr;
    tessel::checkbox* log_box = nullptr;
    tessel::checkbox* repeat_openings_box = nullptr;
    tessel::checkbox* reuse_box = nullptr;
    tessel::checkbox* concurrency_box = nullptr;
    tessel::checkbox* ponder_box = nullptr;
    tessel::checkbox* repeat_reverse_box = nullptr;
    participant_columns lists;
    override_panel overrides;

private:
    tessel::strong_ref<tessel::layout> build_settings_column();
    tessel::strong_ref<tessel::layout> build_players_column();
    tessel::checkbox* add_check(tessel::layout& row, const char* text, const char* tooltip, bool state,
                                const char* name, tessel::delegate<void()> on_change);
    tessel::string child_name(const char* suffix) const;
};

}  // namespace orvane
