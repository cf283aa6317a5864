// Move path enumeration counts (perft): the number of leaf positions a given number
// of plies below a position, through the legal move iterator and make_move. The last
// ply is counted in bulk (the moves the iterator yields are not played).
#pragma once

#include "chess/chess_types.h"

namespace orvane {

struct board;

uint64_t perft(const board& b, int depth);

}  // namespace orvane
