// tournament_form: the small builders both tournament dialogs lay their forms out
// with: labelled 20-pixel rows, buttons, the grey and bold label looks, the type and
// SPRT set choosers, and the columns of players and installed engines.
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
class widget;
}  // namespace tessel

namespace orvane {

struct sprt_config;

// The five type names, index = type.
extern const char* const tournament_type_names[5];

tessel::strong_ref<tessel::layout> form_row(int32_t spacing = 4);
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

}  // namespace orvane
