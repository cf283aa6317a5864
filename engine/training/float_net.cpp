/*
 * Converts a network between the int16 file layout and the float parameter array used for
 * training, and evaluates positions with the float form. net_from_int16 loads file values into the
 * feature-major float order, and net_to_int16 rounds them back, rejecting any value outside the
 * file's ranges. param_bounds gives the same ranges in float units. net_forward_cp turns a
 * position into feature indices with position_features, then sums feature rows into two
 * accumulators, one per side.
 */
#include "engine/training/float_net.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "engine/training/net_file.h"
#include "engine/training/records.h"

// Regions run W1, W2, B1, B2, so i below FN_B1 covers both weight regions. Weights get ±504/504 =
// ±1.0 and biases -503/504..465/504, about -0.998..0.923.
void param_bounds(int i, float* lo, float* hi) {
    if (i < FN_B1) {
        *lo = -NET_WEIGHT_LIMIT / QUANT;
        *hi = NET_WEIGHT_LIMIT / QUANT;
    } else if (i < FN_B2) {
        *lo = NET_BIAS_MIN / QUANT;
        *hi = NET_BIAS_MAX / QUANT;
    } else {
        *lo = -NET_OUTPUT_BIAS_LIMIT / OUTPUT_BIAS_SCALE;
        *hi = NET_OUTPUT_BIAS_LIMIT / OUTPUT_BIAS_SCALE;
    }
}

void net_random_init(std::vector<float>* params, uint64_t seed) {
    params->assign(FN_VALUES, 0.0f);
    std::mt19937_64 rng(seed);
    // About 30 pieces feed each accumulator: a spread of 0.1 keeps most hidden
    // values inside the clamp's live range at the start.
    std::uniform_real_distribution<float> first(-0.1f, 0.1f), second(-0.05f, 0.05f);
    float* p = params->data();
    for (int i = FN_W1; i < FN_W2; i++) p[i] = first(rng);
    for (int i = FN_W2; i < FN_B1; i++) p[i] = second(rng);
    // 0.25 becomes 126 in the file, inside the bias range.
    for (int i = FN_B1; i < FN_B2; i++) p[i] = 0.25f;
    p[FN_B2] = 0.0f;
}

void net_from_int16(const std::vector<int16_t>& values, std::vector<float>* params) {
    params->assign(FN_VALUES, 0.0f);
    float* p = params->data();
    for (int n = 0; n < NET_HIDDEN; n++)
        for (int f = 0; f < NET_FEATURES; f++) p[FN_W1 + f * NET_HIDDEN + n] = values[n * NET_FEATURES + f] / QUANT;
    for (int i = 0; i < NET_OUTPUT_WEIGHTS; i++) p[FN_W2 + i] = values[NET_OUTPUT_WEIGHTS_AT + i] / QUANT;
    for (int i = 0; i < NET_HIDDEN; i++) p[FN_B1 + i] = values[NET_BIASES_AT + i] / QUANT;
    // OUTPUT_BIAS_SCALE is about 496.1, so a file bias of 504 becomes about 1.016.
    p[FN_B2] = values[NET_OUTPUT_BIAS_AT] / OUTPUT_BIAS_SCALE;
}

static bool quantise(float v, float scale, int lo, int hi, int16_t* out) {
    if (!std::isfinite(v)) return false;
    const float q = std::nearbyint(v * scale);
    // The range test runs on the rounded float before the cast, so the int16 conversion never sees
    // an out-of-range value.
    if (q < lo || q > hi) return false;
    *out = (int16_t)q;
    return true;
}

bool net_to_int16(const std::vector<float>& params, std::vector<int16_t>* values, std::string* problem) {
    if (params.size() != (size_t)FN_VALUES) {
        *problem = "wrong number of parameters";
        return false;
    }
    std::vector<int16_t> out(NET_VALUES);
    const float* p = params.data();
    // Names the parameter by its float-order index and always returns false, so callers can return
    // it directly.
    auto fail = [&](const char* what, int i) {
        *problem = std::string(what) + " " + std::to_string(i) + " is " + std::to_string(p[i]) +
                   ", outside the network file's range";
        return false;
    };
    for (int n = 0; n < NET_HIDDEN; n++)
        for (int f = 0; f < NET_FEATURES; f++) {
            const int i = FN_W1 + f * NET_HIDDEN + n;
            if (!quantise(p[i], QUANT, -NET_WEIGHT_LIMIT, NET_WEIGHT_LIMIT, &out[n * NET_FEATURES + f]))
                return fail("feature weight", i);
        }
    for (int i = 0; i < NET_OUTPUT_WEIGHTS; i++)
        if (!quantise(p[FN_W2 + i], QUANT, -NET_WEIGHT_LIMIT, NET_WEIGHT_LIMIT, &out[NET_OUTPUT_WEIGHTS_AT + i]))
            return fail("output weight", FN_W2 + i);
    for (int i = 0; i < NET_HIDDEN; i++)
        if (!quantise(p[FN_B1 + i], QUANT, NET_BIAS_MIN, NET_BIAS_MAX, &out[NET_BIASES_AT + i]))
            return fail("accumulator bias", FN_B1 + i);
    if (!quantise(p[FN_B2], OUTPUT_BIAS_SCALE, -NET_OUTPUT_BIAS_LIMIT, NET_OUTPUT_BIAS_LIMIT, &out[NET_OUTPUT_BIAS_AT]))
        return fail("output bias", FN_B2);
    // Also runs the file-level check, so accepted output is exactly what write_net_file accepts.
    if (!check_net_ranges(out, problem)) return false;
    *values = std::move(out);
    return true;
}

void position_features(const training_position& pos, int view, int* features) {
    for (int i = 0; i < pos.count; i++) {
        const int colour = pos.code[i] >> 3, type = pos.code[i] & 7;
        // XOR 56 flips the rank bits for black's view: square 12 becomes 52.
        const int square = view ? pos.square[i] ^ 56 : pos.square[i];
        // Pieces of the viewing colour take 0..383 and the others 384..767. With type 2 on square
        // 10, view 0 gives 74 for a white piece and 458 for a black one.
        features[i] = (colour == view ? 0 : 384) + 64 * (type - 1) + square;
    }
}

float net_forward_cp(const float* params, const training_position& pos) {
    float sum = 0.0f;
    // Thirty-two slots suffice because decode_record rejects records with more pieces.
    int features[32];
    for (int half = 0; half < 2; half++) {
        // Half 0 is always the side to move, so the first 512 output weights apply to its
        // accumulator.
        const int view = half == 0 ? pos.black_to_move : 1 - pos.black_to_move;
        position_features(pos, view, features);
        float acc[NET_HIDDEN];
        for (int n = 0; n < NET_HIDDEN; n++) acc[n] = params[FN_B1 + n];
        for (int i = 0; i < pos.count; i++) {
            const float* row = params + FN_W1 + features[i] * NET_HIDDEN;
            for (int n = 0; n < NET_HIDDEN; n++) acc[n] += row[n];
        }
        const float* w = params + FN_W2 + half * NET_HIDDEN;
        // The clamp to 0..1 matches the engine's 0..504 integer clamp.
        for (int n = 0; n < NET_HIDDEN; n++) sum += std::fmin(std::fmax(acc[n], 0.0f), 1.0f) * w[n];
    }
    // OUTPUT_CP is about 96.9, so a hidden sum plus bias of 1.0 gives about 97 centipawns.
    return OUTPUT_CP * (sum + params[FN_B2]);
}
