// Playing and taking back moves on a search_state, keeping mailbox, bitboards,
// key, rights and counters consistent in one pass. make_move is also the legality
// filter of the pseudo-legal generators.
#pragma once
#include <cstdint>

#include "engine/position.h"

extern const int32_t castle_rights_mask[64];

// 0: the move is on the board; 1: it left the mover's king attacked and has
// already been taken back.
int make_move(search_state* state, const engine_move* move);
// Takes back the move of undo[game_ply - 1].
void unmake_move(search_state* state);
