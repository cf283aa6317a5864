// The main window's openers of the two tournament dialogs: "New tournament" (the
// cm_new_tournament command) and "Edit tournament" (the schedule panel's button, on a
// tournament without running games). Each dialog is a modal window owned by the main
// window; its delegates are bound here to the main window's start check, start and
// refresh.
#pragma once

namespace orvane {

class main_layout;
class tournament;

// "New tournament", 1000 x 700 (760 when the UI scale is above 1): Ok starts the
// request through main_layout::start_tournament once is_tournament_open refuses
// nothing.
void open_new_tournament_dialog(main_layout& ml);

// "Edit tournament", 960 x 600, over the given tournament; after Ok the crosstables,
// the schedule list and the active-tournament list are refreshed.
void open_edit_tournament_dialog(main_layout& ml, tournament& t);

}  // namespace orvane
