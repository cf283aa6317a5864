// Search entry points used by the console and the UCI front end.
#pragma once
#include <cstdint>

#include "engine/position.h"

// Milliseconds the next search may use; 2000000 means no time limit.
extern int32_t move_time;

// Searches the position to the state's max_depth and leaves the best move in
// pv[0][0] (kind 0 when the side to move has no move).
void think(search_state* state, int search_mode);
