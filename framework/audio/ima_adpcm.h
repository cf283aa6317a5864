// IMA ADPCM: the 4-bit codec of WAVE files and of compressed samples.
//
// The decoder multiplies the step by an odd factor and shifts right by three
// (previous + (m[code] x step) >> 3), which rounds differently from the shift-and-add
// form of the IMA reference; files decode with this form, and the encoder runs the
// same step so that encoder and decoder stay together.
#pragma once

#include "framework/core/base.h"

namespace tessel {

struct ima_adpcm_state {
    int32_t predictor = 0;
    int16_t step_index = 0;         // 0..88
    int16_t previous_predictor = 0;  // the predictor before the last step
};

namespace ima_adpcm {

extern const int16_t step_table[89];
extern const int8_t index_table[16];
extern const int8_t multiplier_table[16];

// Applies one code (0..15) to the state and gives the new sample.
inline int16_t decode(ima_adpcm_state& state, int code)
{
    int32_t step = step_table[state.step_index];
    state.previous_predictor = int16_t(state.predictor);
    int32_t index = state.step_index + index_table[code & 15];
    state.step_index = int16_t(index < 0 ? 0 : index > 88 ? 88 : index);
    int32_t predictor = state.predictor + ((multiplier_table[code & 15] * step) >> 3);
    state.predictor = predictor < -32768 ? -32768 : predictor > 32767 ? 32767 : predictor;
    return int16_t(state.predictor);
}

// The code (0..15) for sample x; the state moves on as the decoder's would.
uint8_t encode_sample(ima_adpcm_state& state, int16_t x);

}  // namespace ima_adpcm
}  // namespace tessel
