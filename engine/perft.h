// Perft, divide and coordinate move input, between the generator and the front ends.
#pragma once
#include <cstdint>

struct search_state;

int64_t perft(search_state* state, unsigned int depth);
// perft with one printed line per legal root move and a closing count line.
int64_t divide(search_state* state, unsigned int depth);
// 1 when text ("e2e4", "e7e8n") named a legal move, which is then played.
int play_move_text(search_state* state, const char* text);
