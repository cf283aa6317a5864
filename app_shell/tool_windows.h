// tool_windows: the windows of the analysis tools opened by the main window's
// commands: "Polyglot book builder" (cm_build_book), "Analyze game" (cm_analyze_game)
// and "Run EPD suite" (cm_run_epd). Main thread.
#pragma once

#include "framework/core/string.h"

namespace orvane {

class main_layout;

// A non-modal "Polyglot book builder" window; files dropped on it name the input.
void open_book_builder(main_layout& m);
// "Analyze game" over the current tab's game; with an empty active analysis set only
// the message "no engines in active analysis set, define an analysis engine first".
// The annotated game opens in a new tab "analysis%u", held in memory.
void open_game_analysis(main_layout& m);
// The current tab's EPD list holds an indexed suite (cm_run_epd is enabled).
bool epd_suite_shown(main_layout& m);
// A non-modal "Run EPD suite" window over the current tab's EPD suite, once its
// indexing has ended.
void open_epd_runner(main_layout& m);
// The tab "analysis%u" listing the PGN text.
void open_analysis_tab(main_layout& m, const tessel::string& pgn_text);

}  // namespace orvane
