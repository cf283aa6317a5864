// Network evaluation: 768 inputs, a 512-wide hidden layer computed from each side's
// view (the accumulator pair), one output. The weights are embedded in the program;
// nn_init makes an aligned working copy with one contiguous row per input feature.
#pragma once
#include <cstdint>

struct search_state;
struct nn_accumulator;

constexpr int NN_FEATURES = 768;
constexpr int NN_VALUES = NN_FEATURES * 512 + 1024 + 512 + 1;  // int16 values embedded
constexpr int32_t NN_EVAL_LIMIT = 31568;

struct nn_net {
    int16_t* feature_weights;     // feature-major: weight of feature f for neuron n at f * 512 + n
    int16_t* accumulator_biases;  // 512
    int16_t* output_weights;      // 1024: side to move's half, then the other half
    int16_t* output_bias;         // 1
    void* block;                  // heap block of the working copy; null before nn_init
};

extern nn_net network;
// The embedded network in its stored (neuron-major) order.
extern "C" const int16_t velkor_net_data[];

void nn_init(search_state* state);
void nn_release();
int nn_feature_index(int view, int colour, int type, int square);
int nn_feature_mirror(int index);
void nn_refresh(const search_state* state, nn_accumulator* acc);
void nn_add_row(int16_t* half, int index);
void nn_sub_row(int16_t* half, int index);
// Output layer on an accumulator, no cache: the side to move's half is `us`.
int32_t nn_output(const nn_accumulator* acc, int side);
int32_t nn_evaluate(search_state* state);
