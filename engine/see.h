// Static exchange evaluation: the ordering score of captures, computed with a
// light make and unmake on the real record that touches only the mailbox and the
// piece and colour bitboards.
#pragma once
#include <cstdint>

struct search_state;

extern const int32_t see_values[7];
// Set only by the console's "see" command: traces every capture tried.
extern int see_trace;

// d + 50000 when the exchange gains d >= 0, else d.
int32_t see_capture(search_state* state, int from, int to, int side);
int32_t see_swap(search_state* state, int square, int side);
int least_attacker(const search_state* state, int square, int side);
int is_attacked_through(const search_state* state, int square, int by_side, uint64_t occupancy);
