// The engine's network file: 394,753 little-endian int16 values, no header.
// Feature weights are stored neuron-major (512 rows of 768), then 1,024 output
// weights, 512 accumulator biases and one output bias.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr int NET_FEATURES = 768;
constexpr int NET_HIDDEN = 512;
constexpr int NET_OUTPUT_WEIGHTS = 2 * NET_HIDDEN;
constexpr int NET_VALUES = NET_FEATURES * NET_HIDDEN + NET_OUTPUT_WEIGHTS + NET_HIDDEN + 1;
constexpr size_t NET_FILE_BYTES = (size_t)NET_VALUES * 2;
// Offsets (in values) of the four regions of the file.
constexpr int NET_OUTPUT_WEIGHTS_AT = NET_FEATURES * NET_HIDDEN;
constexpr int NET_BIASES_AT = NET_OUTPUT_WEIGHTS_AT + NET_OUTPUT_WEIGHTS;
constexpr int NET_OUTPUT_BIAS_AT = NET_BIASES_AT + NET_HIDDEN;

// Ranges the engine's integer arithmetic relies on: with them an accumulator stays
// inside int16 and the output sum inside int32.
constexpr int NET_WEIGHT_LIMIT = 504;
constexpr int NET_BIAS_MIN = -503;
constexpr int NET_BIAS_MAX = 465;
constexpr int NET_OUTPUT_BIAS_LIMIT = 504;

// Reads a whole network file; false with a message when the file is missing or
// its size is not exactly NET_FILE_BYTES.
bool read_net_file(const std::string& path, std::vector<int16_t>* values, std::string* error);
// Checks every value against the ranges above; false with the first offender named.
bool check_net_ranges(const std::vector<int16_t>& values, std::string* problem);
// Writes the values after check_net_ranges passed; nothing is written otherwise.
// The file is written beside the target and renamed over it, so a reader never
// sees half a network.
bool write_net_file(const std::string& path, const std::vector<int16_t>& values, std::string* error);
