// Network evaluation. Until the trained network is embedded the engine carries a
// zero network: every position evaluates to 0 and the accumulators stay idle.
#pragma once
#include <cstdint>

struct search_state;

void nn_init(search_state* state);
void nn_release();
int32_t nn_evaluate(search_state* state);
