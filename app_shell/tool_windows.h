// tool_windows: the windows of the analysis tools opened by the main window's
// commands: "Polyglot book builder" (cm_build_book), "Analyze game" (cm_analyze_game)
// and "Run EPD suite" (cm_run_epd). Main thread.
#pragma once

namespace orvane {

class main_layout;

// A non-modal "Polyglot book builder" window; files dropped on it name the input.
void open_book_builder(main_layout& m);

}  // namespace orvane
