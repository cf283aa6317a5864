// The network in float form for training. One value array in the file's region
// order, except that the feature weights are feature-major (weight of feature f
// for neuron n at f * 512 + n), so a position touches ~30 contiguous rows.
// Float 1.0 is 504 in the file for feature weights, biases and output weights; the
// output bias is kept in the units of the hidden sum (see OUTPUT_BIAS_SCALE).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct training_position;

constexpr int FN_W1 = 0;
constexpr int FN_W2 = 768 * 512;
constexpr int FN_B1 = FN_W2 + 1024;
constexpr int FN_B2 = FN_B1 + 512;
constexpr int FN_VALUES = FN_B2 + 1;

constexpr float QUANT = 504.0f;
// The engine computes cp = ((ob * 512 + sum) >> 9) * 100 / 512 with integer hidden
// values and output weights both scaled by 504. In float terms that is
// cp = OUTPUT_CP * (sum_f + b2), with b2 = ob * 512 / 504^2.
constexpr float OUTPUT_CP = 504.0f * 504.0f * 100.0f / (512.0f * 512.0f);
constexpr float OUTPUT_BIAS_SCALE = 504.0f * 504.0f / 512.0f;

// Lower and upper bound of parameter i in float units (the exportable ranges).
void param_bounds(int i, float* lo, float* hi);
void net_random_init(std::vector<float>* params, uint64_t seed);
void net_from_int16(const std::vector<int16_t>& values, std::vector<float>* params);
// Rounds to the file's integers, transposed to the stored order. False (and nothing
// produced) when a value is not finite or lands outside the file's ranges.
bool net_to_int16(const std::vector<float>& params, std::vector<int16_t>* values, std::string* problem);

// Feature indices of a position, from white's view (view 0) and black's (view 1).
void position_features(const training_position& pos, int view, int* features);
// Float evaluation in centipawns from the side to move's view.
float net_forward_cp(const float* params, const training_position& pos);
