/*
 * Fills combo boxes with one row per numbered configuration set and reads the choice back. Time
 * control and SPRT sets go through one template that asks each set to format its own summary.
 * Adjudication sets append only their name. A null configuration adds no rows.
 */
#include "dialogs/set_chooser.h"

#include "configuration/adjudication_config.h"
#include "configuration/sprt_config.h"
#include "configuration/time_control_config.h"
#include "framework/core/string_builder.h"
#include "framework/ui/combobox.h"
#include "framework/ui/listbox.h"

namespace orvane {

using namespace tessel;

// For example, index 2, name "Blitz" and text "40/60" give "2: Blitz (40/60)". With an empty name
// the result is "2: 40/60".
string set_item_text(int32_t index, const string& name, text_ref text)
{
    string_builder b;
    b.appendf("%d: ", index);
    if (name.is_empty()) {
        b.append_text_ref(text);
    } else {
        b.append(name).append_cstr(" (").append_text_ref(text).append_cstr(")");
    }
    return string::from_text_ref(b.view());
}

namespace {

// Sets that format their own summary (time control, SPRT): set_item_text items.
template <class Config>
void fill_formatted_sets(combobox& chooser, const Config* config)
{
    // The null check is part of the loop condition, so a null config adds no rows. Config must
    // provide set_count and sets[i] with both format and name.
    for (int32_t i = 0; config && i < Config::set_count; ++i) {
        string_builder text;
        config->sets[i].format(text);
        listbox_row row;
        row.text = set_item_text(i, config->sets[i].name, text.view());
        chooser.list->add_row(row);
    }
}

}  // namespace

void fill_time_control_chooser(combobox& chooser, const time_control_config* tc) { fill_formatted_sets(chooser, tc); }

void fill_sprt_chooser(combobox& chooser, const sprt_config* sprt) { fill_formatted_sets(chooser, sprt); }

void fill_adjudication_chooser(combobox& chooser, const adjudication_config* adjudication)
{
    for (int32_t i = 0; adjudication && i < adjudication_config::set_count; ++i) {
        string_builder b;
        b.appendf("%d: ", i);
        adjudication->sets[i].append_name(b);
        listbox_row row;
        row.text = string(b.c_str());
        chooser.list->add_row(row);
    }
}

int32_t chooser_selection(combobox& chooser)
{
    const int32_t r = chooser.list->selected_row();
    // Returns -1, leaving the box's text alone, both when nothing is selected and when the index
    // has no row.
    if (r < 0 || !chooser.list->row(r))
        return -1;
    // Copies the chosen row's text into the closed box so that the box shows the item.
    chooser.set_text(chooser.list->row(r)->text);
    return r;
}

}  // namespace orvane
