// Mixing kernels: the inner loops of the software mixer. One call renders n frames of
// one voice into an interleaved 32-bit output (one or two channels), reading the
// voice's play state and advancing it. mix_render turns volume and pan into channel
// gains and picks a kernel by the output's channel count, the sample's channel count
// and encoding (16-bit PCM or 4-bit IMA ADPCM), looping, and whether the volume or pan
// ramps. mix_advance moves a voice that is not heard; mix_seek jumps.
//
// Everything is integer: positions are 16.16 (a frame index and a 16-bit fraction),
// gains 24-bit (0xffffff passes a sample unchanged), interpolation between a frame and
// the next reads the sample's guard frame at the end. 4-bit samples are decoded on the
// fly, one nibble per frame passed; 8-bit samples are not mixed.
#pragma once

#include "framework/audio/ima_adpcm.h"

namespace tessel {

class sample;

// The part of a voice the kernels read and advance.
struct mix_play_state {
    uint32_t position = 0;     // frame index
    int32_t step = 1;          // whole frames per output frame
    uint32_t volume = 0;       // 2^24 is full
    int32_t volume_change = 0;  // per output frame
    uint32_t pan = 0;          // 0 left .. 0xffffff right
    int32_t pan_change = 0;    // per output frame
    uint32_t end = 0;          // 0: the sample's frame count
    uint16_t fraction = 0;
    uint16_t step_fraction = 0;
    ima_adpcm_state decoder[2];  // left and right, for 4-bit samples
    bool linear_pan = false;
};

constexpr int32_t mix_pan_table_size = 4096;

// T[i] = round(sqrt(i / 4095) x 0xffffff); built once (audio_init, or the first mixer).
void mix_build_pan_table();
const uint32_t* mix_pan_table();

// Left and right gain factors (24-bit) of a pan value under the square-root or the
// linear law.
uint32_t mix_pan_left(uint32_t pan, bool linear);
uint32_t mix_pan_right(uint32_t pan, bool linear);

// Adds n frames of the voice to out (out_channels 1 or 2) and advances it. True when
// the voice is at or past its end or was rendered; false when nothing could be
// rendered (no buffer, a bad channel count, an unfinished or 8-bit sample, n <= 0, or
// a 4-bit sample asked for one output channel).
bool mix_render(int32_t n, int32_t* out, int32_t out_channels, const sample& s, mix_play_state& state);
// Moves the voice n frames on without output; 4-bit decoder states follow.
bool mix_advance(int32_t n, const sample& s, mix_play_state& state);
// Jumps to position (0 does nothing); 4-bit decoder states follow. Always true.
bool mix_seek(uint32_t position, const sample& s, mix_play_state& state);

}  // namespace tessel
