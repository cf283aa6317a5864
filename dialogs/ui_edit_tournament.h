// ui_edit_tournament: the "Edit tournament" form, the twin of the new-tournament
// dialog for a tournament that has started: its players (round robins and gauntlets
// may add and remove players; every type may replace one), its cycles, its SPRT set
// and its engine option overrides. Event, site, file, type and seeds are shown read
// only (the tournament keeps its seeds).
//
// Every edit stays in the dialog until "Ok"; "Cancel" or the close box change nothing.
// Each player row remembers where it came from (its listbox_row tag: the tournament's
// participant index, or -1 for an engine added here), and Ok hands that map to
// tournament::apply_settings, so removing a player keeps the games among the others.
// An engine that was a participant and is added back takes its old place in the map.
//
// The opener makes sure that no game of the tournament runs while the dialog is open
// (it opens only on a paused or finished tournament without running games) and binds
// `on_applied` to refresh its views.
//
// Child widgets are named "edit-tournament.NAME" (event, site, file, type, seeds,
// cycles_label, cycles, preview, sprt_label, sprt, players_label, players, replace,
// options, installed, filter, ok, cancel, override and the override panel's). Main
// thread only.
#pragma once

#include "configuration/tournament_settings.h"
#include "dialogs/tournament_form.h"
#include "dialogs/tournament_participants.h"
#include "framework/core/delegate.h"
#include "framework/ui/widget.h"

namespace tessel {
class button;
class combobox;
class label;
class layout;
class spinbox;
}  // namespace tessel

namespace orvane {

struct config_set;
class tournament;

class ui_edit_tournament : public tessel::widget {
public:
    TESSEL_POOLED_CLASS("ui_edit_tournament", 2);

    // Takes strong references to both and copies the tournament's settings.
    ui_edit_tournament(config_set* config, tournament* t);
    ~ui_edit_tournament() override;

    void on_resize(const tessel::rect& r) override;
    void arrange() override;
    void set_focus() override;
    void build();

    void update_preview();
    void update_players_label();
    void refresh_elo();
    void remove_player(int32_t row);
    void add_installed(int32_t row);
    void replace_player();
    void accept();

    tessel::delegate<void()> on_applied;

    config_set* config = nullptr;  // one strong reference
    tournament* tour = nullptr;    // one strong reference
    tessel::layout* root = nullptr;
    tessel::button* ok_button = nullptr;
    tessel::spinbox* seeds_spin = nullptr;
    tessel::label* cycles_label = nullptr;
    tessel::spinbox* cycles_spin = nullptr;
    tessel::label* preview_label = nullptr;
    tessel::label* sprt_label = nullptr;
    tessel::combobox* sprt_choice = nullptr;
    participant_columns lists;
    override_panel overrides;
    int32_t new_cycles = 2;
    int32_t new_sprt_set = 0;
    // The dialog's copy of the tournament's settings; only the overrides are edited.
    tournament_settings settings_copy;

private:
    tessel::strong_ref<tessel::layout> build_settings_column();
    tessel::strong_ref<tessel::layout> build_players_column();
    tessel::string child_name(const char* suffix) const;
    bool changes_entrants() const;
};

}  // namespace orvane
