// A reference evaluator for network files, kept apart from the engine's code: its
// own FEN reader, feature index and integer output arithmetic, so that comparing
// it with the engine's "eval" checks both the engine and an exported network.
#pragma once
#include <cstdint>
#include <string>

// A board as the evaluation needs it. Squares a1 = 0 .. h8 = 63; a piece code is
// colour * 8 + type (type 1 pawn .. 6 king, colour 0 white, 1 black), 0 empty.
struct ref_position {
    uint8_t piece[64];
    int black_to_move;
};

// Reads the placement and the side to move of a FEN; the other fields are not
// needed for an evaluation and are ignored. False with a reason on malformed text.
bool ref_parse_fen(const std::string& fen, ref_position* pos, std::string* error);
// Input number of a piece seen from one side (view 0 white, 1 black).
int ref_feature_index(int view, int colour, int type, int square);
// The engine's evaluation of pos, in centipawns from the side to move's view, for a
// network in its stored (neuron-major) order of NET_VALUES values. Reproduces the
// engine's wrapping int16 accumulators and int32 sums, so it also agrees on files
// whose values lie outside the trained ranges.
int32_t ref_evaluate(const int16_t* net, const ref_position& pos);
// The output arithmetic alone: hidden sum and output bias to centipawns.
int32_t ref_output_to_centipawns(int32_t sum, int16_t output_bias);
