// tournament_form: what both tournament dialogs build their forms from beyond
// form_layout and set_chooser: the type chooser, the even cycles, the count spin boxes,
// the pairing preview, and the columns of players and installed engines.
#pragma once

#include "dialogs/form_layout.h"
#include "dialogs/set_chooser.h"
#include "framework/core/delegate.h"
#include "framework/core/string.h"
#include "framework/ui/layout.h"

namespace tessel {
class button;
class combobox;
class label;
class listbox;
class edit;
class spinbox;
class widget;
}  // namespace tessel

namespace orvane {

struct config_set;
struct engine_list;
struct pairing_request;
struct sprt_set;

// The five type names, index = type.
extern const char* const tournament_type_names[5];

// Cycles are even: rounded half away from zero, then an odd value raised by one (the
// Cycles spin boxes' filter).
double even_cycles(double value);
// The type chooser with the five type names (no row selected).
tessel::strong_ref<tessel::combobox> make_type_chooser(const tessel::string& name);
// An integer spin box from 1 to `max` (Rounds, Seeds), or with `even` the even values
// from 2 to `max` (Cycles).
tessel::strong_ref<tessel::spinbox> make_count_spin(double value, double max, bool even, const tessel::string& name);
// The preview's grey label, added to the column in a 20-pixel row.
tessel::label* add_preview_label(tessel::layout& column, const tessel::string& name);
// Counts the request's games and rounds into the preview label; Ok is disabled with
// the refusal as its tooltip while there are no pairings.
void show_pairing_preview(const pairing_request& request, int32_t swiss_rounds, const sprt_set* sprt,
                          tessel::button& ok, tessel::label& preview);

// The players and installed-engines lists with the rows above them.
struct participant_columns {
    tessel::label* players_label = nullptr;
    tessel::listbox* players = nullptr;
    tessel::label* installed_label = nullptr;
    tessel::edit* filter = nullptr;
    tessel::listbox* installed = nullptr;
};
// The installed-engines column: "Installed engines:" and the filter edit (which
// filters the list as it is typed) above the list.
tessel::strong_ref<tessel::layout> build_installed_column(participant_columns& out, const tessel::string& prefix);
tessel::strong_ref<tessel::listbox> make_player_list(const tessel::string& name);
// The Elo column of both lists after an engine's rating may have changed.
void refresh_columns_elo(participant_columns& lists, const engine_list* engines);
// "Options": open_player_details on the selected player; nothing while none is
// selected.
void open_selected_player_details(tessel::widget& over, config_set* config, const participant_columns& lists,
                                  const tessel::delegate<void()>& elo_changed);

}  // namespace orvane
