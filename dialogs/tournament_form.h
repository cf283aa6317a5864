// tournament_form: the small builders both tournament dialogs lay their forms out
// with: labelled 20-pixel rows, columns, buttons, the grey and bold label looks, the
// type and SPRT set choosers, the count spin boxes, the pairing preview, and the
// columns of players and installed engines.
#pragma once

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
struct sprt_config;
struct sprt_set;

// The five type names, index = type.
extern const char* const tournament_type_names[5];

tessel::strong_ref<tessel::layout> form_row(int32_t spacing = 4);
// The form's root: a vertical layout with a 5-pixel margin (its first child lowest).
tessel::strong_ref<tessel::layout> form_root();
// A column whose children stack from the top, 4 pixels apart.
tessel::strong_ref<tessel::layout> form_column();
// A child's name: the form's own name, or `fallback` while it has none, then `suffix`.
tessel::string form_child_name(const tessel::widget& form, const char* fallback, const char* suffix);
tessel::strong_ref<tessel::label> form_label(const char* text);
// A row of 20 pixels: a 56-pixel label, then the control over the rest.
void add_labelled_row(tessel::layout& column, const char* text, tessel::widget* control);
tessel::button* add_form_button(tessel::layout& row, const char* caption, tessel::size_spec size,
                                const tessel::string& name, tessel::delegate<void()> action);
void add_form_space(tessel::layout& column, int32_t pixels);
// The preview's grey text.
void make_grey(tessel::widget& w);
// Slot 1 (bold) or the regular font.
void set_bold(tessel::widget& w, bool bold);
// Cycles are even: rounded half away from zero, then an odd value raised by one (the
// Cycles spin boxes' filter).
double even_cycles(double value);
// A chooser's item for set `index`: "%d: " with the index, then "name (text)" or the
// text alone.
tessel::string set_item_text(int32_t index, const tessel::string& name, tessel::text_ref text);
// The ten SPRT sets as set_item_text items.
void fill_sprt_chooser(tessel::combobox& chooser, const sprt_config* sprt);
// Shows the selected row's text in the closed chooser; the row, or -1 when none.
int32_t chooser_selection(tessel::combobox& chooser);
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
