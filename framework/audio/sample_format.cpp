/*
 * Converts interleaved samples between the int8, int16, int24 and float formats and between
 * channel counts. convert_samples gets a convert_frames instance for the format pair through pick
 * and pick_output, so the format switch happens once per call and each sample goes through
 * convert_one with both formats fixed at compile time. Integer formats map to floats with full
 * scale 1, and narrowing integer conversions round the way the float path does.
 */
#include "framework/audio/sample_format.h"

#include <cstring>

namespace tessel {

namespace {

template <int F>
constexpr float full_scale()
{
    return F == sample_int8 ? 128.0f : F == sample_int16 ? 32768.0f : 8388608.0f;
}

// v / 2^shift rounded half away from zero: what the float path gives, since the
// integer formats turn into floats exactly and the scaling is by powers of two.
inline int32_t round_shift(int32_t v, int shift)
{
    // For v = 3 and shift 1, (3 + 1) >> 1 gives 2; for v = -3, -((1 + 3) >> 1) gives -2. Both
    // round 1.5 away from zero.
    int32_t half = 1 << (shift - 1);
    return v >= 0 ? (v + half) >> shift : -((half - v) >> shift);
}

template <int IN, int OUT>
inline void convert_one(const uint8_t* s, uint8_t* d)
{
    if constexpr (IN == OUT) {
        // The same format copies the bytes; IN & 7 is the sample size.
        std::memcpy(d, s, IN & 7);
    } else if constexpr (IN == sample_float) {
        float v;
        std::memcpy(&v, s, 4);
        if constexpr (OUT == sample_int8)
            store_int<OUT>(d, float_to_int8(v));
        else if constexpr (OUT == sample_int16)
            store_int<OUT>(d, float_to_int16(v));
        else
            store_int<OUT>(d, float_to_int24(v));
    } else if constexpr (OUT == sample_float) {
        float v = float(load_int<IN>(s)) * (1.0f / full_scale<IN>());
        std::memcpy(d, &v, 4);
    } else if constexpr ((IN & 7) > (OUT & 7)) {
        constexpr int shift = 8 * ((IN & 7) - (OUT & 7));
        constexpr int32_t hi = (1 << (8 * (OUT & 7) - 1)) - 1;
        int32_t v = round_shift(load_int<IN>(s), shift);
        store_int<OUT>(d, v > hi ? hi : v);
    } else {
        constexpr int shift = 8 * ((OUT & 7) - (IN & 7));
        // Widening shifts the bits as unsigned, so negative samples keep their sign bits; the new
        // low bytes are zero.
        store_int<OUT>(d, int32_t(uint32_t(load_int<IN>(s)) << shift));
    }
}

template <int IN, int OUT>
void convert_frames(int32_t in_channels, int32_t out_channels, const uint8_t* in, uint8_t* out, int32_t frames)
{
    constexpr int ib = IN & 7;
    constexpr int ob = OUT & 7;
    if (in_channels == 2 && out_channels == 2) {
        for (int32_t f = 0; f < frames; ++f, in += 2 * ib, out += 2 * ob) {
            convert_one<IN, OUT>(in, out);
            convert_one<IN, OUT>(in + ib, out + ob);
        }
        return;
    }
    // Stereo to mono keeps only the left channel.
    if (in_channels == 2 && out_channels == 1) {
        for (int32_t f = 0; f < frames; ++f, in += 2 * ib, out += ob)
            convert_one<IN, OUT>(in, out);
        return;
    }
    // Other layouts convert the channels both sides share. Mono into two or more channels
    // duplicates the one channel, and any channels still missing are zeroed.
    const int32_t k = in_channels < out_channels ? in_channels : out_channels;
    for (int32_t f = 0; f < frames; ++f, in += in_channels * ib, out += out_channels * ob) {
        for (int32_t c = 0; c < k; ++c)
            convert_one<IN, OUT>(in + c * ib, out + c * ob);
        int32_t c = k;
        if (in_channels == 1 && out_channels >= 2) {
            std::memcpy(out + ob, out, ob);
            c = 2;
        }
        if (c < out_channels)
            std::memset(out + c * ob, 0, size_t(out_channels - c) * ob);
    }
}

using convert_fn = void (*)(int32_t, int32_t, const uint8_t*, uint8_t*, int32_t);

template <int IN>
convert_fn pick_output(int32_t out_format)
{
    switch (out_format) {
    case sample_int8: return &convert_frames<IN, sample_int8>;
    case sample_int16: return &convert_frames<IN, sample_int16>;
    case sample_int24: return &convert_frames<IN, sample_int24>;
    case sample_float: return &convert_frames<IN, sample_float>;
    default: return nullptr;
    }
}

convert_fn pick(int32_t in_format, int32_t out_format)
{
    switch (in_format) {
    case sample_int8: return pick_output<sample_int8>(out_format);
    case sample_int16: return pick_output<sample_int16>(out_format);
    case sample_int24: return pick_output<sample_int24>(out_format);
    case sample_float: return pick_output<sample_float>(out_format);
    // An unknown input or output format gives no function, and convert_samples then writes
    // nothing.
    default: return nullptr;
    }
}

}  // namespace

float load_sample_float(int32_t format, const uint8_t* p)
{
    switch (format) {
    case sample_int8: return float(load_int<sample_int8>(p)) * (1.0f / 128.0f);
    case sample_int16: return float(load_int<sample_int16>(p)) * (1.0f / 32768.0f);
    case sample_int24: return float(load_int<sample_int24>(p)) * (1.0f / 8388608.0f);
    case sample_float: {
        float v;
        std::memcpy(&v, p, 4);
        return v;
    }
    // Unknown formats read as 0; store_sample_float writes nothing for them.
    default: return 0.0f;
    }
}

void store_sample_float(int32_t format, uint8_t* p, float v)
{
    switch (format) {
    case sample_int8: store_int<sample_int8>(p, float_to_int8(v)); break;
    case sample_int16: store_int<sample_int16>(p, float_to_int16(v)); break;
    case sample_int24: store_int<sample_int24>(p, float_to_int24(v)); break;
    case sample_float: std::memcpy(p, &v, 4); break;
    default: break;
    }
}

void convert_samples(int32_t in_format, int32_t in_channels, int32_t out_format, int32_t out_channels,
                     const void* input, void* output, int32_t frames)
{
    if (frames <= 0 || in_channels < 1 || out_channels < 1)
        return;
    // Identical layouts are a plain byte copy, and memmove lets input and output overlap.
    if (in_format == out_format && in_channels == out_channels) {
        std::memmove(output, input, size_t(frames) * size_t(in_channels) * size_t(sample_bytes(in_format)));
        return;
    }
    convert_fn fn = pick(in_format, out_format);
    if (fn)
        fn(in_channels, out_channels, static_cast<const uint8_t*>(input), static_cast<uint8_t*>(output), frames);
}

}  // namespace tessel
