// The "Active game overview" window of a main window (game_overview_window.cpp): a
// grid of live boards of the running games with an engine; pressing one selects its
// tab.
#pragma once

namespace orvane {

class main_layout;

// Opens the window, or closes it when it is open.
void show_game_overview(main_layout& ml);
// Closes it, when open, without asking the main window (its teardown).
void close_game_overview(main_layout& ml);
bool game_overview_open(const main_layout& ml);

}  // namespace orvane
