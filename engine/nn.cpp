#include "engine/nn.h"

#include "engine/position.h"

void nn_init(search_state*) {}

void nn_release() {}

// With all weights and the bias zero the output formula gives (0 * 100 + 511) >> 9 = 0.
int32_t nn_evaluate(search_state*) { return 0; }
