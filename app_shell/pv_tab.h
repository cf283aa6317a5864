// pv_tab: a tab opened for an engine's principal variation (main_layout::open_pv_tab,
// defined in pv_tab.cpp). The line becomes PGN text that the new tab's PGN list reads,
// so the tab shows it as a game: SetUp and FEN tags unless it starts from the standard
// position, then the moves in SAN up to the first one that is not legal.
#pragma once

#include "chess/board.h"
#include "framework/core/string.h"

namespace orvane {

tessel::string pv_pgn_text(const board& start, const move* moves, int32_t count);

}  // namespace orvane
