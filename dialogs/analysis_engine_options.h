// The analysis board's "Engine options" window: the option editor over a copy of the
// entry of an analysis slot's running engine. Every change goes to the engine at once
// (the engine host stops and restarts a running analysis around it) and is reported to
// the board with the edited entry (ui_analysis::on_option_changed), which renews the
// engine's panel and its budget request and stops the analysis when the budget no
// longer fits.
//
// The window holds the entry copy and the editor; it reaches the board only through a
// weak reference, and only while the slot still runs the engine it was opened for.
// Main thread only.
#pragma once

#include <cstdint>

namespace tessel {
class window;
}

namespace orvane {

class ui_analysis;
class ui_engine_options;

// Opens the window (640 x 400) over `owner` for the slot's engine; null when the slot
// has no engine or no window could be opened.
ui_engine_options* open_analysis_engine_options(tessel::window* owner, ui_analysis& board, int32_t slot);

}  // namespace orvane
