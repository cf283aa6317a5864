// Pseudo-legal move generation with ordering scores written at generation, and
// the square attack tests. make_move decides legality afterwards.
#pragma once
#include <cstdint>

#include "engine/position.h"

extern const int32_t promotion_gain[8];
extern const int32_t capture_gain[7][7];

// All moves of side from the origins in from_mask (castling whatever the mask).
int generate_moves(search_state* state, int side, engine_move* list, uint64_t from_mask);
// Captures, en passant and queen promotions only.
int generate_captures(search_state* state, int side, engine_move* list);
int32_t score_move(search_state* state, int kind, int from, int to, int piece);
// Adds 1000000 to the first entry with the table move's squares (from low byte,
// to high byte); 1 when found.
int boost_hash_move(uint16_t move16, engine_move* list, int count);
int is_attacked(const search_state* state, int square, int by_side);
int is_attacked_no_king(const search_state* state, int square, int by_side);
