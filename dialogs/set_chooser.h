// set_chooser: the combo boxes that choose one of a configuration's numbered sets
// (time control, SPRT, adjudication): their items "<index>: name (summary)" and the
// chosen item's text shown in the closed box.
#pragma once

#include "framework/core/string.h"

namespace tessel {
class combobox;
}  // namespace tessel

namespace orvane {

struct adjudication_config;
struct sprt_config;
struct time_control_config;

// A chooser's item for set `index`: "%d: " with the index, then "name (text)" or the
// text alone.
tessel::string set_item_text(int32_t index, const tessel::string& name, tessel::text_ref text);
// The sets as set_item_text items (none without the record).
void fill_time_control_chooser(tessel::combobox& chooser, const time_control_config* tc);
void fill_sprt_chooser(tessel::combobox& chooser, const sprt_config* sprt);
// "%d: " with the index, then the set's name as the set gives it.
void fill_adjudication_chooser(tessel::combobox& chooser, const adjudication_config* adjudication);
// Shows the selected row's text in the closed chooser; the row, or -1 when none.
int32_t chooser_selection(tessel::combobox& chooser);

}  // namespace orvane
