#include "framework/audio/mix_kernels.h"

#include "framework/audio/sample.h"

#include <atomic>
#include <cmath>

namespace tessel {

namespace {

uint32_t g_pan_table[mix_pan_table_size];
std::atomic<int32_t> g_pan_table_built{0};

constexpr uint32_t pan_full = 0xffffff;

// The kernels' gains: 24-bit factors (0xffffff is unity) and their change per frame.
struct mix_gains {
    int64_t left = 0;
    int64_t right = 0;
    int64_t left_change = 0;
    int64_t right_change = 0;
};

inline int32_t interpolate(int32_t a, int32_t b, uint32_t fraction)
{
    return int16_t(a + (((b - a) * int32_t(fraction >> 1)) >> 15));
}

inline int32_t apply_gain(int32_t s, int64_t gain)
{
    return int32_t((int64_t(s) * ((gain >> 8) + 1)) >> 16);
}

inline int64_t div_trunc(int64_t a, int64_t b)
{
    return a / b;  // C++ division truncates toward zero
}

// The frame at which the voice stops: its own end, or the sample's frame count when
// that is 0 (or beyond the data: the kernels never read past the guard frame).
uint32_t voice_end(const sample& s, const mix_play_state& state)
{
    uint32_t frames = s.frames > 0 ? uint32_t(s.frames) : 0;
    return state.end == 0 || state.end > frames ? frames : state.end;
}

// Nibbles a 4-bit sample holds: one per frame, never more than its bytes carry.
uint32_t nibble_count(const sample& s)
{
    uint32_t held = s.channels == 1 ? uint32_t(s.data.count) * 2 : uint32_t(s.data.count);
    uint32_t frames = s.frames > 0 ? uint32_t(s.frames) : 0;
    return held < frames ? held : frames;
}

// Decodes nibbles from .. to - 1 into the voice's decoder states. Mono: nibble k is the
// low nibble of byte k / 2 when k is even, else its high nibble. Stereo: byte k holds
// the left nibble low and the right one high.
void decode_nibbles(const sample& s, mix_play_state& state, uint32_t from, uint32_t to)
{
    uint32_t limit = nibble_count(s);
    if (to > limit)
        to = limit;
    const uint8_t* d = s.data.data;
    if (s.channels == 1) {
        for (uint32_t k = from; k < to; ++k)
            ima_adpcm::decode(state.decoder[0], (d[k >> 1] >> ((k & 1) * 4)) & 15);
    } else {
        for (uint32_t k = from; k < to; ++k) {
            ima_adpcm::decode(state.decoder[0], d[k] & 15);
            ima_adpcm::decode(state.decoder[1], d[k] >> 4);
        }
    }
}

void clear_decoders(mix_play_state& state)
{
    state.decoder[0] = ima_adpcm_state();
    state.decoder[1] = ima_adpcm_state();
}

// Brings the decoder states from position old_position to new_position.
void move_decoders(const sample& s, mix_play_state& state, uint32_t old_position, uint32_t new_position)
{
    if (new_position < old_position) {
        clear_decoders(state);
        old_position = 0;
    }
    decode_nibbles(s, state, old_position, new_position);
}

// Wraps a looping position that reached end back into start..end. False for a loop
// without length (an end set before the loop start): the voice then stops at end.
inline bool wrap_loop(uint32_t& position, uint32_t start, uint32_t end)
{
    if (end <= start) {
        position = end;
        return false;
    }
    uint32_t over = position - end;
    position = start + over;
    if (position >= end)
        position = start + over % (end - start);
    return true;
}

// One kernel of the family. OutCh output channels (1 or 2), SampleCh sample channels,
// Adpcm for 4-bit data, Ramp when the gains change per frame, Loop for looping samples.
template <int OutCh, int SampleCh, bool Adpcm, bool Ramp, bool Loop>
struct mix_kernel {
    static void run(int32_t n, int32_t* out, const sample& s, mix_play_state& state, mix_gains g)
    {
        const uint32_t end = voice_end(s, state);
        const uint64_t last = uint64_t(state.position) + uint64_t(n) * uint32_t(state.step) +
                              ((uint64_t(n) * state.step_fraction + state.fraction) >> 16);
        if (last < end)
            loop<false>(n, out, s, state, g, end);
        else
            loop<true>(n, out, s, state, g, end);
    }

    // Check: whether the block may reach the end, so each frame tests it.
    template <bool Check>
    static void loop(int32_t n, int32_t* out, const sample& s, mix_play_state& state, mix_gains& g, uint32_t end)
    {
        const int16_t* d = reinterpret_cast<const int16_t*>(s.data.data);
        const uint32_t loop_start = s.loop_start > 0 ? uint32_t(s.loop_start) : 0;
        const uint32_t step = uint32_t(state.step);
        const uint32_t step_fraction = state.step_fraction;
        uint32_t p = state.position;
        uint32_t fraction = state.fraction;
        for (int32_t i = 0; i < n; ++i) {
            if (Check && !Loop && p >= end)
                break;
            int32_t left, right;
            if constexpr (Adpcm) {
                left = interpolate(state.decoder[0].previous_predictor, state.decoder[0].predictor, fraction);
                right = SampleCh == 2
                            ? interpolate(state.decoder[1].previous_predictor, state.decoder[1].predictor, fraction)
                            : left;
            } else if constexpr (SampleCh == 1) {
                left = right = interpolate(d[p], d[p + 1], fraction);
            } else if constexpr (OutCh == 1) {
                int32_t a = (int32_t(d[2 * p]) + d[2 * p + 1]) / 2;
                int32_t b = (int32_t(d[2 * p + 2]) + d[2 * p + 3]) / 2;
                left = right = interpolate(a, b, fraction);
            } else {
                left = interpolate(d[2 * p], d[2 * p + 2], fraction);
                right = interpolate(d[2 * p + 1], d[2 * p + 3], fraction);
            }
            if constexpr (OutCh == 1) {
                out[i] += apply_gain(left, g.left);
            } else if constexpr (SampleCh == 2) {
                // A stereo sample keeps its own balance: both channels take the left gain.
                out[2 * i] += apply_gain(left, g.left);
                out[2 * i + 1] += apply_gain(right, g.left);
            } else {
                out[2 * i] += apply_gain(left, g.left);
                out[2 * i + 1] += apply_gain(right, g.right);
            }
            if constexpr (Ramp) {
                g.left += g.left_change;
                g.right += g.right_change;
            }
            uint32_t carried = fraction + step_fraction;
            uint32_t next = p + step + (carried >> 16);
            fraction = carried & 0xffff;
            if (Check && Loop && next >= end) {
                bool wrapped = wrap_loop(next, loop_start, end);
                if constexpr (Adpcm) {
                    clear_decoders(state);
                    decode_nibbles(s, state, 0, next);
                }
                p = next;
                if (!wrapped)
                    break;
                continue;
            }
            if constexpr (Adpcm)
                decode_nibbles(s, state, p, next);
            p = next;
        }
        state.position = p;
        state.fraction = uint16_t(fraction);
    }
};

using kernel_fn = void (*)(int32_t, int32_t*, const sample&, mix_play_state&, mix_gains);

template <int OutCh, int SampleCh, bool Adpcm, bool Ramp>
kernel_fn pick_loop(bool loop)
{
    return loop ? &mix_kernel<OutCh, SampleCh, Adpcm, Ramp, true>::run
                : &mix_kernel<OutCh, SampleCh, Adpcm, Ramp, false>::run;
}

uint32_t clamp_pan(int64_t pan)
{
    return pan < 0 ? 0 : pan > pan_full ? pan_full : uint32_t(pan);
}

int64_t channel_gain(int64_t volume, uint32_t pan_factor)
{
    return int64_t((uint64_t(volume) * pan_factor) >> 24);
}

}  // namespace

void mix_build_pan_table()
{
    if (g_pan_table_built.load() != 0)
        return;
    for (int32_t i = 0; i < mix_pan_table_size; ++i)
        g_pan_table[i] = uint32_t(std::sqrt(double(i) / 4095.0) * double(pan_full) + 0.5);
    g_pan_table_built.store(1);
}

const uint32_t* mix_pan_table()
{
    return g_pan_table;
}

uint32_t mix_pan_left(uint32_t pan, bool linear)
{
    if (pan > pan_full)
        pan = pan_full;
    if (linear)
        return pan ^ pan_full;
    return g_pan_table[4095 - (pan >> 12)];
}

uint32_t mix_pan_right(uint32_t pan, bool linear)
{
    if (pan > pan_full)
        pan = pan_full;
    if (linear)
        return pan;
    return g_pan_table[pan >> 12];
}

bool mix_render(int32_t n, int32_t* out, int32_t out_channels, const sample& s, mix_play_state& state)
{
    if (!out || (out_channels != 1 && out_channels != 2) || s.finished.load() == 0 || n <= 0)
        return false;
    if ((s.bits != 16 && s.bits != 4) || (s.channels != 1 && s.channels != 2))
        return false;
    if (state.position >= voice_end(s, state))
        return true;
    const bool loop = s.loop_mode != 0;
    const bool adpcm = s.bits == 4;
    const bool stereo = s.channels == 2;

    if (out_channels == 1) {
        if (state.volume == 0 && state.volume_change == 0)
            return mix_advance(n, s, state);
        // No 4-bit kernel exists for one output channel; the mixer never asks for one.
        if (adpcm)
            return false;
        mix_gains g;
        g.left = state.volume;
        g.left_change = state.volume_change;
        kernel_fn k;
        if (state.volume_change != 0)
            k = stereo ? pick_loop<1, 2, false, true>(loop) : pick_loop<1, 1, false, true>(loop);
        else
            k = stereo ? pick_loop<1, 2, false, false>(loop) : pick_loop<1, 1, false, false>(loop);
        k(n, out, s, state, g);
        return true;
    }

    uint32_t pan = state.pan;
    int32_t pan_change = state.pan_change;
    if (stereo) {
        pan = 0x8000;
        pan_change = 0;
    }
    mix_gains g;
    g.left = channel_gain(state.volume, mix_pan_left(pan, state.linear_pan));
    g.right = channel_gain(state.volume, mix_pan_right(pan, state.linear_pan));
    // 4-bit samples have no ramped kernel: they play at the start gains.
    const bool ramp = (state.volume_change != 0 || pan_change != 0) && !adpcm;
    if (ramp) {
        int64_t volume_end = int64_t(state.volume) + int64_t(n) * state.volume_change;
        if (volume_end < 0)
            volume_end = 0;
        uint32_t pan_end = clamp_pan(int64_t(pan) + int64_t(n) * pan_change);
        int64_t left_end = channel_gain(volume_end, mix_pan_left(pan_end, state.linear_pan));
        int64_t right_end = channel_gain(volume_end, mix_pan_right(pan_end, state.linear_pan));
        g.left_change = div_trunc(left_end - g.left, n);
        g.right_change = div_trunc(right_end - g.right, n);
    }
    kernel_fn k;
    if (adpcm)
        k = stereo ? pick_loop<2, 2, true, false>(loop) : pick_loop<2, 1, true, false>(loop);
    else if (ramp)
        k = stereo ? pick_loop<2, 2, false, true>(loop) : pick_loop<2, 1, false, true>(loop);
    else
        k = stereo ? pick_loop<2, 2, false, false>(loop) : pick_loop<2, 1, false, false>(loop);
    k(n, out, s, state, g);
    return true;
}

bool mix_advance(int32_t n, const sample& s, mix_play_state& state)
{
    const uint32_t frames = s.frames > 0 ? uint32_t(s.frames) : 0;
    if (n <= 0 || state.position >= voice_end(s, state))
        return true;
    const uint32_t old_position = state.position;
    uint64_t carried = uint64_t(state.fraction) + uint64_t(n) * state.step_fraction;
    uint64_t next = uint64_t(state.position) + uint64_t(n) * uint32_t(state.step) + (carried >> 16);
    state.fraction = uint16_t(carried);
    if (s.loop_mode != 0) {
        const uint64_t start = s.loop_start > 0 ? uint64_t(s.loop_start) : 0;
        const uint64_t end = s.loop_end > 0 ? uint64_t(s.loop_end) : 0;
        if (next >= end) {
            if (end > start) {
                uint64_t over = next - end;
                next = start + over;
                if (next >= end)
                    next = start + over % (end - start);
            } else {
                next = end;
            }
        }
    } else if (next > frames) {
        next = frames;
    }
    state.position = uint32_t(next);
    if (s.bits == 4)
        move_decoders(s, state, old_position, state.position);
    return true;
}

bool mix_seek(uint32_t position, const sample& s, mix_play_state& state)
{
    if (position == 0)
        return true;
    const uint32_t old_position = state.position;
    state.position = position;
    if (s.bits == 4)
        move_decoders(s, state, old_position, position);
    return true;
}

}  // namespace tessel
