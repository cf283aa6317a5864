/*
 * Holds the codec tables and the encoder. The encoder picks each code by successive approximation,
 * then runs the decoder on it so its state follows what a decoder rebuilds.
 */
#include "framework/audio/ima_adpcm.h"

namespace tessel {
namespace ima_adpcm {

const int16_t step_table[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

const int8_t index_table[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

const int8_t multiplier_table[16] = {1, 3, 5, 7, 9, 11, 13, 15, -1, -3, -5, -7, -9, -11, -13, -15};

uint8_t encode_sample(ima_adpcm_state& state, int16_t x)
{
    int32_t step = step_table[state.step_index];
    int32_t d = int32_t(x) - state.predictor;
    // Code bit 8 is the sign, and bits 4, 2 and 1 compare the magnitude with step, step/2 and
    // step/4. With step 7 and predictor 0, x = 10 gives 4 (3 left), then 2 (0 left), so the code
    // is 6. That code decodes to (13 x 7) >> 3 = 11.
    int code = d < 0 ? 8 : 0;
    int32_t a = d < 0 ? -d : d;
    if (a >= step) {
        code += 4;
        a -= step;
    }
    if (a >= step >> 1) {
        code += 2;
        a -= step >> 1;
    }
    if (a >= step >> 2)
        code += 1;
    decode(state, code);
    return uint8_t(code);
}

}  // namespace ima_adpcm
}  // namespace tessel
