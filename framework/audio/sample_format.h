// Sample formats of the audio subsystem and the frame converter between them.
//
// Frames are interleaved. The integer formats map to float as int8 / 128,
// int16 / 32768 and int24 / 8388608; float is full scale at +-1.0. Conversions from
// float round half away from zero and clamp to the target's range; NaN becomes 0, so
// a damaged file can never make a conversion undefined.
#pragma once

#include "framework/core/base.h"

namespace tessel {

// sample_format codes; the low three bits give the bytes per sample.
enum : int32_t {
    sample_int8 = 1,
    sample_int16 = 2,
    sample_int24 = 3,  // three bytes, two's complement, low byte first
    sample_float = 4,
};

inline int32_t sample_bytes(int32_t format) { return format & 7; }

// v x scale rounded half away from zero and clamped to lo..hi (|lo|, hi below 2^24);
// NaN gives 0.
inline int32_t float_to_sample(float v, float scale, int32_t lo, int32_t hi)
{
    float x = v * scale;
    if (!(x > float(lo)))
        return x == x ? lo : 0;
    if (x >= float(hi))
        return hi;
    // x lies within 24 bits here, so the truncation and the difference are exact.
    int32_t i = int32_t(x);
    float rest = x - float(i);
    if (rest >= 0.5f)
        ++i;
    else if (rest <= -0.5f)
        --i;
    return i;
}
inline int32_t float_to_int8(float v) { return float_to_sample(v, 128.0f, -128, 127); }
inline int32_t float_to_int16(float v) { return float_to_sample(v, 32768.0f, -32768, 32767); }
inline int32_t float_to_int24(float v) { return float_to_sample(v, 8388608.0f, -8388608, 8388607); }

inline int32_t load_int24(const uint8_t* p)
{
    uint32_t u = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    return int32_t(u << 8) >> 8;
}
inline void store_int24(uint8_t* p, int32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
}

// One integer sample of format F (a sample_int* value) at p, sign-extended; and back.
template <int F>
inline int32_t load_int(const uint8_t* p)
{
    if constexpr (F == sample_int8)
        return int8_t(p[0]);
    else if constexpr (F == sample_int16)
        return int16_t(uint16_t(p[0] | p[1] << 8));
    else
        return load_int24(p);
}

template <int F>
inline void store_int(uint8_t* p, int32_t v)
{
    if constexpr (F == sample_int8) {
        p[0] = uint8_t(v);
    } else if constexpr (F == sample_int16) {
        p[0] = uint8_t(v);
        p[1] = uint8_t(v >> 8);
    } else {
        store_int24(p, v);
    }
}

// One sample of `format` at p as float (int8 / 128, int16 / 32768, int24 / 8388608).
float load_sample_float(int32_t format, const uint8_t* p);
// Stores v in `format` at p with the rounding above.
void store_sample_float(int32_t format, uint8_t* p, float v);

// Converts `frames` frames from (in_format, in_channels) to (out_format,
// out_channels). The first min(in, out) channels are converted and surplus input
// channels skipped; output channel 1 repeats channel 0 for a mono input, and every
// other extra output channel is zero. Formats are 1 to 4; channels at least 1.
void convert_samples(int32_t in_format, int32_t in_channels, int32_t out_format, int32_t out_channels,
                     const void* input, void* output, int32_t frames);

}  // namespace tessel
