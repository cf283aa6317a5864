/*
 * Holds the one global network and evaluates positions with it. nn_init copies the embedded
 * weights once into a 64-byte-aligned block and transposes the feature weights so that each input
 * feature's NN_HIDDEN weights are contiguous. nn_add_row and nn_sub_row add or remove one such row
 * from an accumulator half; make_move uses them for its incremental update and nn_refresh for a
 * full rebuild from biases. nn_output clamps both halves, takes the dot product with the output
 * weights and scales the sum to engine units, and nn_evaluate caches that result by position key.
 */
#include "engine/nn.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/bits.h"
#include "engine/position.h"

nn_net network;

static constexpr size_t FEATURE_BYTES = (size_t)NN_FEATURES * NN_HIDDEN * 2;
static constexpr size_t NET_BYTES = (size_t)NN_VALUES * 2;

void nn_init(search_state*) {
    // A second call keeps the existing block; nn_release zeroes network, so the next call
    // allocates again.
    if (network.block) return;
    void* block = malloc(NET_BYTES + 64);
    int16_t* temp = (int16_t*)malloc(FEATURE_BYTES);
    if (!block || !temp) {
        fprintf(stderr, "Failed to allocate memory for the network\n");
        exit(1);
    }
    // Rounds up to the next multiple of 64, which the 64 spare bytes allow. Example: a block at
    // 4104 gives copy at 4160.
    int16_t* copy = (int16_t*)(((uintptr_t)block + 63) & ~(uintptr_t)63);
    memcpy(copy, velkor_net_data, NET_BYTES);
    // The embedded feature weights run by hidden unit, then feature; the transpose writes them by
    // feature, then hidden unit.
    for (int n = 0; n < NN_HIDDEN; n++)
        for (int f = 0; f < NN_FEATURES; f++) temp[f * NN_HIDDEN + n] = copy[n * NN_FEATURES + f];
    memcpy(copy, temp, FEATURE_BYTES);
    free(temp);
    network.block = block;
    network.feature_weights = copy;
    // After the feature rows come 2 * NN_HIDDEN output weights, side to move's half first, then
    // NN_HIDDEN accumulator biases and one output bias; FEATURE_BYTES / 2 turns bytes into an
    // int16 count.
    network.output_weights = copy + FEATURE_BYTES / 2;
    network.accumulator_biases = network.output_weights + 2 * NN_HIDDEN;
    network.output_bias = network.accumulator_biases + NN_HIDDEN;
}

void nn_release() {
    free(network.block);
    memset(&network, 0, sizeof(network));
}

int nn_feature_index(int view, int colour, int type, int square) {
    // Pieces of the view's own colour use 0 to 383 and the others 384 to 767, 64 per type counted
    // from 1; the black view flips ranks with ^56. Example: view 1, colour 1, type 1, square 8
    // gives 48.
    return (colour != view ? 384 : 0) + 64 * (type - 1) + (view == 1 ? square ^ 56 : square);
}

int nn_feature_mirror(int index) {
    // Flips the rank and swaps the own and other halves, mapping a feature in one view to the same
    // piece in the other view.
    int j = index ^ 56;
    return j < 384 ? j + 384 : j - 384;
}

// Plain loops of 512 wrapping int16 operations: the compiler turns them into
// whole-register vector adds for each instruction set.
void nn_add_row(int16_t* half, int index) {
    const int16_t* row = network.feature_weights + (size_t)index * NN_HIDDEN;
    for (int i = 0; i < NN_HIDDEN; i++) half[i] = (int16_t)(half[i] + row[i]);
}

void nn_sub_row(int16_t* half, int index) {
    const int16_t* row = network.feature_weights + (size_t)index * NN_HIDDEN;
    for (int i = 0; i < NN_HIDDEN; i++) half[i] = (int16_t)(half[i] - row[i]);
}

void nn_refresh(const search_state* state, nn_accumulator* acc) {
    int16_t* white = acc->values;
    int16_t* black = acc->values + NN_HIDDEN;
    memcpy(white, network.accumulator_biases, NN_HIDDEN * 2);
    memcpy(black, network.accumulator_biases, NN_HIDDEN * 2);
    for (int colour = WHITE; colour <= BLACK; colour++) {
        for (int type = PAWN; type <= KING; type++) {
            uint64_t set = state->pieces[type] & state->colours[colour];
            while (set) {
                const int square = pop_lowest(set);
                nn_add_row(white, nn_feature_index(WHITE, colour, type, square));
                nn_add_row(black, nn_feature_index(BLACK, colour, type, square));
            }
        }
    }
}

int32_t nn_output(const nn_accumulator* acc, int side) {
    const int16_t* us = acc->values + side * NN_HIDDEN;
    const int16_t* them = acc->values + (side ^ 1) * NN_HIDDEN;
    const int16_t* w = network.output_weights;
    int32_t sum = 0;
    for (int i = 0; i < NN_HIDDEN; i++) {
        // Each unit is clamped to 0..504 before it is weighted.
        int16_t h = us[i] < 0 ? 0 : (us[i] > 504 ? 504 : us[i]);
        sum += (int32_t)h * w[i];
    }
    for (int i = 0; i < NN_HIDDEN; i++) {
        int16_t h = them[i] < 0 ? 0 : (them[i] > 504 ? 504 : them[i]);
        sum += (int32_t)h * w[NN_HIDDEN + i];
    }
    // The bias is scaled by 512 to match the sum and the total is shifted down by 9; the result is
    // then scaled by 100/512, rounding up. Example: sum 0 and bias 256 give v 256 and out (25600 +
    // 511) >> 9 = 50.
    const int32_t v = ((int32_t)*network.output_bias * 512 + sum) >> 9;
    int32_t out = (v * 100 + 511) >> 9;
    if (out > NN_EVAL_LIMIT) out = NN_EVAL_LIMIT;
    if (out < -NN_EVAL_LIMIT) out = -NN_EVAL_LIMIT;
    return out;
}

int32_t nn_evaluate(search_state* state) {
    // The mask needs EVAL_CACHE_SIZE to be a power of two; each slot holds one key and is
    // overwritten by any later position that maps to it.
    const uint32_t slot = (uint32_t)(state->key & (EVAL_CACHE_SIZE - 1));
    if (state->eval_cache_keys[slot] == state->key) return state->eval_cache_scores[slot];
    int32_t out;
    // With the accumulator stack present, the current ply's entry is read; otherwise a temporary
    // accumulator is built from every piece.
    if (state->accumulator_top) {
        out = nn_output(&state->accumulator_top[state->search_ply], state->side);
    } else {
        nn_accumulator temp;
        nn_refresh(state, &temp);
        out = nn_output(&temp, state->side);
    }
    state->eval_cache_keys[slot] = state->key;
    state->eval_cache_scores[slot] = out;
    return out;
}
