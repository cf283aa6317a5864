/*
 * Converts buffered interleaved input frames to another rate by stepping a 16.16 fixed-point read
 * position through the input buffer. The base class owns the buffer, the steps and the block
 * protocol: input_frames_needed sizes a block, input_buffer gives room behind the held frames, and
 * process pads any shortfall with silence, then calls the subclass's run and drop_consumed, which
 * trims the buffer and rebases position_. linear_resampler reads two frames per point;
 * poly4_resampler reads four, starting one frame before the position. When downsampling, both
 * average factor_ sub-samples per output frame, optionally low-passed. Each setter reconfigures
 * and discards buffered input, except linear_resampler's set_output_rate when upsampling.
 */
#include "framework/audio/resampler.h"

#include "framework/audio/sample_format.h"

#include <cmath>
#include <cstring>

namespace tessel {

resampler::~resampler() = default;

void resampler::set_format(int32_t format, int32_t channels)
{
    // Format codes outside sample_int8..sample_float and non-positive channel counts become 0,
    // which turns process into a no-op.
    format_ = format >= sample_int8 && format <= sample_float ? format : 0;
    channels_ = channels > 0 ? channels : 0;
    reconfigure();
}

void resampler::set_input_rate(int32_t rate)
{
    input_rate_ = rate;
    reconfigure();
}

void resampler::set_output_rate(int32_t rate)
{
    output_rate_ = rate;
    reconfigure();
}

void resampler::set_filtered(bool filtered)
{
    filtered_ = filtered;
    reconfigure();
}

void resampler::reconfigure()
{
    // Every reconfigure restarts the stream: buffered frames, the held count and the position are
    // dropped, and the 1:1 defaults stand unless a valid downsampling setup replaces them below.
    input_.clear();
    held_ = 0;
    position_ = 0;
    fraction_ = 0;
    factor_ = 1;
    oversampled_rate_ = input_rate_;
    // Rates must be positive; the consumers check them. Anything else runs as 1:1.
    const uint64_t step = input_rate_ > 0 && output_rate_ > 0
                              ? (uint64_t(uint32_t(input_rate_)) << 16) / uint64_t(uint32_t(output_rate_))
                              : 0x10000;
    // Splits the 16.16 step: 48000 to 44100 gives 48000*65536/44100 = 71331, so step_ is 1 and
    // step_fraction_ is 5795.
    step_ = int32_t(step >> 16);
    step_fraction_ = uint16_t(step);
    // Without oversampling a sub-step is a full step, which is what the upsampling paths advance
    // by.
    sub_step_ = step_;
    sub_step_fraction_ = step_fraction_;
    if (input_rate_ <= 0 || output_rate_ <= 0 || output_rate_ >= input_rate_)
        return;
    const int64_t in = input_rate_;
    const int64_t out = output_rate_;
    // Rounds the input rate up to a multiple of the output rate. For 48000 and 44100, 92099 %
    // 44100 = 3899 and 92100 - 3899 - 1 = 88200. A rate that is already a multiple stays
    // unchanged.
    oversampled_rate_ = int32_t(in + out - ((in + out - 1) % out) - 1);
    int_sums_.resize(0);
    // Per-channel accumulators for the sub-samples of one output frame; run clears each one after
    // storing it.
    int_sums_.resize_fill(channels_, 0);
    float_sums_.resize(0);
    float_sums_.resize_fill(channels_, 0.0f);
    // factor_ is at least 2 here, since the oversampled rate is a multiple of the output rate and
    // no smaller than the larger input rate.
    factor_ = oversampled_rate_ / output_rate_;
    // The full 16.16 step divided by factor_, so factor_ sub-steps span one output frame: 71331 /
    // 2 = 35665, giving a sub_step_ of 0 and a fraction of 35665.
    const uint64_t sub = ((uint64_t(uint32_t(step_)) << 16) + step_fraction_) / uint64_t(factor_);
    sub_step_ = int32_t(sub >> 16);
    sub_step_fraction_ = uint16_t(sub);
    filters_.clear();
    // Filters are rebuilt on every reconfigure and exist only when downsampling with filtering on.
    // Each runs at the oversampled rate, where the sub-samples are produced.
    if (filtered_) {
        filters_.resize(channels_);
        for (fir_filter& f : filters_) {
            f.set_rate(oversampled_rate_);
            f.set_cutoff(output_rate_ / 2);
        }
    }
}

int32_t resampler::input_frames_needed(int32_t n) const
{
    // Equal rates copy straight through, so n output frames take n input frames.
    if (input_rate_ == output_rate_)
        return n;
    if (n <= 0)
        return 0;
    // The first sub-sample reads at the current position; the remaining n*factor_-1 sub-steps lead
    // to the last one read.
    const int64_t subs = int64_t(n) * factor_ - 1;
    // The whole part of the last read position, plus the context frames an interpolation reads,
    // minus the frames already held. A linear upsampler at position 0 with nothing held needs 0 +
    // 2 = 2 frames for one output frame. The result is clamped to 0..INT32_MAX.
    int64_t v = position_ + subs * sub_step_ + ((subs * int64_t(sub_step_fraction_) + fraction_) >> 16) - held_ + context_;
    if (v < 0)
        return 0;
    return v > INT32_MAX ? INT32_MAX : int32_t(v);
}

uint8_t* resampler::input_buffer(int32_t frames)
{
    const int32_t fb = frame_bytes();
    // The buffer is sized to held_ plus the requested frames; a non-positive request leaves room
    // for the held frames only.
    input_.resize((held_ + (frames > 0 ? frames : 0)) * fb);
    return input_.data + size_t(held_) * size_t(fb);
}

int32_t resampler::output_frames_possible(int32_t a) const
{
    if (input_rate_ == output_rate_)
        return a;
    // Inverts input_frames_needed in floating point: the frames past the held ones and the
    // context, divided by the sub-step, give the sub-samples that fit, and dividing by factor_
    // gives output frames.
    const int64_t rest = int64_t(held_) + a - context_;
    double usable = double(rest > 0 ? rest : 0);
    double x = ((usable - (fraction_ / 65536.0 + position_)) / (sub_step_fraction_ / 65536.0 + sub_step_) - 1.0) /
               factor_;
    double r = std::round(x);
    int32_t n = r > 0 ? (r > INT32_MAX ? INT32_MAX : int32_t(r)) : 0;
    // Rounding can overshoot, so n is lowered until the exact integer count fits in a.
    while (n > 0 && input_frames_needed(n) > a)
        --n;
    return n;
}

void resampler::keep_from(int32_t first)
{
    const int32_t fb = frame_bytes();
    const int32_t h = buffer_frames();
    if (first <= 0)
        return;
    if (first >= h) {
        input_.resize(0);
        return;
    }
    // memmove, because the kept tail can overlap the front it moves to.
    std::memmove(input_.data, input_.data + size_t(first) * size_t(fb), size_t(h - first) * size_t(fb));
    input_.resize((h - first) * fb);
}

void resampler::process(void* out, int32_t n)
{
    // Nothing is written until set_format has given a valid format and channel count.
    if (n <= 0 || format_ == 0 || channels_ == 0)
        return;
    const int32_t fb = frame_bytes();
    if (input_rate_ == output_rate_) {
        // With equal rates no interpolation runs: frames after held_ are copied and any shortfall
        // in the output is zeroed.
        const int32_t available = buffer_frames() - held_;
        const int32_t copied = available < n ? (available > 0 ? available : 0) : n;
        std::memcpy(out, input_.data + size_t(held_) * size_t(fb), size_t(copied) * size_t(fb));
        std::memset(static_cast<uint8_t*>(out) + size_t(copied) * size_t(fb), 0, size_t(n - copied) * size_t(fb));
        return;
    }
    // A caller that wrote fewer frames than asked for gets silence behind them rather
    // than reads beyond the buffer.
    const int32_t missing = input_frames_needed(n) - (buffer_frames() - held_);
    if (missing > 0)
        input_.resize_fill(input_.count + missing * fb, 0);
    // run moves position_ and fraction_ through the buffer; drop_consumed must follow it so the
    // next block's counts start from the trimmed buffer.
    run(static_cast<uint8_t*>(out), n);
    drop_consumed();
}

// --- linear ----------------------------------------------------------------------------

void linear_resampler::set_output_rate(int32_t rate)
{
    output_rate_ = rate;
    // Downsampling or an invalid rate needs the full setup in reconfigure, including the sums and
    // the filters.
    if (rate < input_rate_ || rate <= 0 || input_rate_ <= 0) {
        reconfigure();
        return;
    }
    // Upsampling needs no oversampling, so only the step is recomputed; the buffered frames and
    // the position carry over to the new rate.
    const uint64_t step = (uint64_t(uint32_t(input_rate_)) << 16) / uint64_t(uint32_t(rate));
    factor_ = 1;
    step_ = int32_t(step >> 16);
    step_fraction_ = uint16_t(step);
    sub_step_ = step_;
    sub_step_fraction_ = step_fraction_;
    oversampled_rate_ = input_rate_;
}

namespace {

template <int F>
inline int32_t lerp_int(const uint8_t* a, const uint8_t* b, uint16_t f)
{
    const int32_t s0 = load_int<F>(a);
    const int32_t s1 = load_int<F>(b);
    // int16 halves the fraction so the difference times it stays within int32 (65535 * 32767
    // fits). int8 differences are small enough for the full fraction, and int24 goes through
    // int64.
    if constexpr (F == sample_int16)
        return s0 + (((s1 - s0) * int32_t(f >> 1)) >> 15);
    else if constexpr (F == sample_int8)
        return s0 + ((s1 - s0) * int32_t(f)) / 65536;
    else
        return s0 + int32_t((int64_t(s1 - s0) * f) / 65536);
}

inline float load_float(const uint8_t* p)
{
    float v;
    std::memcpy(&v, p, 4);
    return v;
}

inline float lerp_float(const uint8_t* a, const uint8_t* b, uint16_t f)
{
    const float s0 = load_float(a);
    const float s1 = load_float(b);
    // f/65536 weights the second sample: f = 32768 gives the midpoint.
    return s0 + (s1 - s0) * float(f) * (1.0f / 65536.0f);
}

// A float result in format F, rounded and clamped as store_sample_float does; inline
// for the inner loops.
template <int F>
inline void store_float(uint8_t* p, float v)
{
    if constexpr (F == sample_float)
        std::memcpy(p, &v, 4);
    else if constexpr (F == sample_int8)
        store_int<F>(p, float_to_int8(v));
    else if constexpr (F == sample_int16)
        store_int<F>(p, float_to_int16(v));
    else
        store_int<F>(p, float_to_int24(v));
}

template <int F>
constexpr float int_to_float_scale()
{
    return F == sample_int8 ? 1.0f / 128.0f : F == sample_int16 ? 1.0f / 32768.0f : 1.0f / 8388608.0f;
}

}  // namespace

template <int F>
void linear_resampler::run_format(uint8_t* out, int32_t n)
{
    // F & 7 is the number of bytes per sample of format F, as in frame_bytes.
    constexpr int32_t bs = F & 7;
    const int32_t ch = channels_;
    const int32_t fb = ch * bs;
    const uint8_t* in = input_.data;
    // Upsampling: each output frame is one interpolation between the frame at position_ and the
    // next, followed by a full step.
    if (factor_ == 1 && output_rate_ > input_rate_) {
        for (int32_t i = 0; i < n; ++i) {
            const uint8_t* a = in + size_t(position_) * size_t(fb);
            for (int32_t c = 0; c < ch; ++c, out += bs) {
                if constexpr (F == sample_float) {
                    // Float upsampling stores the interpolated value unchanged.
                    float v = lerp_float(a + c * bs, a + fb + c * bs, fraction_);
                    std::memcpy(out, &v, 4);
                } else {
                    store_int<F>(out, lerp_int<F>(a + c * bs, a + fb + c * bs, fraction_));
                }
            }
            advance(step_, step_fraction_);
        }
        return;
    }
    // Downsampling: factor_ sub-samples, each one sub-step apart, are summed per channel and
    // averaged into one output frame.
    const int32_t k_count = factor_;
    // Filtered input goes through float for every format, so filter state and sums stay in float.
    if (filtered_) {
        float* sums = float_sums_.data;
        for (int32_t i = 0; i < n; ++i) {
            for (int32_t k = 0; k < k_count; ++k) {
                const uint8_t* a = in + size_t(position_) * size_t(fb);
                for (int32_t c = 0; c < ch; ++c) {
                    float v;
                    if constexpr (F == sample_float)
                        v = lerp_float(a + c * bs, a + fb + c * bs, fraction_);
                    else
                        v = float(lerp_int<F>(a + c * bs, a + fb + c * bs, fraction_)) * int_to_float_scale<F>();
                    // Each channel has its own filter, whose state carries on across output frames
                    // and blocks until the next reconfigure.
                    sums[c] += filters_[c].process(v);
                }
                advance(sub_step_, sub_step_fraction_);
            }
            for (int32_t c = 0; c < ch; ++c, out += bs) {
                // The average is rounded and clamped into the format by store_float.
                store_float<F>(out, sums[c] / float(k_count));
                sums[c] = 0.0f;
            }
        }
        return;
    }
    if constexpr (F == sample_float) {
        float* sums = float_sums_.data;
        for (int32_t i = 0; i < n; ++i) {
            for (int32_t k = 0; k < k_count; ++k) {
                const uint8_t* a = in + size_t(position_) * size_t(fb);
                for (int32_t c = 0; c < ch; ++c)
                    sums[c] += lerp_float(a + c * bs, a + fb + c * bs, fraction_);
                advance(sub_step_, sub_step_fraction_);
            }
            for (int32_t c = 0; c < ch; ++c, out += bs) {
                float v = sums[c] / float(k_count);
                std::memcpy(out, &v, 4);
                sums[c] = 0.0f;
            }
        }
    } else {
        int32_t* sums = int_sums_.data;
        for (int32_t i = 0; i < n; ++i) {
            for (int32_t k = 0; k < k_count; ++k) {
                const uint8_t* a = in + size_t(position_) * size_t(fb);
                for (int32_t c = 0; c < ch; ++c)
                    sums[c] += lerp_int<F>(a + c * bs, a + fb + c * bs, fraction_);
                advance(sub_step_, sub_step_fraction_);
            }
            for (int32_t c = 0; c < ch; ++c, out += bs) {
                // The integer average truncates toward zero.
                store_int<F>(out, sums[c] / k_count);
                sums[c] = 0;
            }
        }
    }
}

void linear_resampler::run(uint8_t* out, int32_t n)
{
    switch (format_) {
    case sample_int8: run_format<sample_int8>(out, n); break;
    case sample_int16: run_format<sample_int16>(out, n); break;
    case sample_int24: run_format<sample_int24>(out, n); break;
    case sample_float: run_format<sample_float>(out, n); break;
    default: break;
    }
}

void linear_resampler::drop_consumed()
{
    const int32_t h = buffer_frames();
    // With a fraction left over, frames are kept from the whole part of the position before the
    // last advance.
    if (fraction_ != 0) {
        // carry is 1 when the last sub_step_fraction_ addition wrapped past 65536. For example,
        // 40000 plus 35665 leaves 10129, which is below 35665.
        const int32_t carry = fraction_ < sub_step_fraction_ ? 1 : 0;
        // Undoing that advance gives the whole part of the previous read position, clamped to the
        // buffer.
        int32_t r = position_ - carry - sub_step_;
        r = r < 0 ? 0 : r > h ? h : r;
        if (r != 0) {
            keep_from(r);
            position_ -= r;
        }
        // Every frame left after the trim counts as held.
        held_ = buffer_frames();
        return;
    }
    // On a whole position, the frames before it are dropped; a position of 0, or one at or past
    // the end, empties the buffer.
    if (position_ != 0 && position_ < h) {
        keep_from(position_);
        held_ = h - position_;
    } else {
        input_.resize(0);
        held_ = 0;
    }
    position_ = 0;
}

// --- poly4 -----------------------------------------------------------------------------

float poly4_kernel(float a, float b, float c, float d, float t)
{
    // The kernel is centred between b and c, with z running from -0.5 at b to 0.5 at c. Sums and
    // differences of the symmetric pairs give the even and odd coefficients, which are evaluated
    // by Horner's rule.
    const float z = t - 0.5f;
    const float e1 = b + c, o1 = c - b;
    const float e2 = a + d, o2 = d - a;
    const float c0 = e1 * 0.4564592f + e2 * 0.04354174f;
    const float c1 = o1 * 0.47236675f + o2 * 0.17686613f;
    const float c2 = e2 * 0.25371918f - e1 * 0.2536748f;
    const float c3 = o2 * 0.11952966f - o1 * 0.37917092f;
    const float c4 = e1 * 0.042521644f - e2 * 0.04289144f;
    return (((c4 * z + c3) * z + c2) * z + c1) * z + c0;
}

void poly4_resampler::reconfigure()
{
    resampler::reconfigure();
    // The buffer restarts with one zeroed frame, counted as held, so the first read at position_ 1
    // has a frame before it. Before set_format, frame_bytes is 0 and that frame is empty.
    input_.resize(0);
    input_.resize_fill(frame_bytes(), 0);
    held_ = 1;
    position_ = 1;
}

namespace {

template <int F>
void poly4_run(const uint8_t* in, uint8_t* out, int32_t n, int32_t ch, int32_t k_count, bool filtered,
               fir_filter* filters, float* sums, int32_t& position, uint16_t& fraction, int32_t step,
               uint16_t step_fraction)
{
    constexpr int32_t bs = F & 7;
    const int32_t fb = ch * bs;
    // value turns any format into a float with full scale 1, so the kernel and the filters only
    // see floats.
    auto value = [](const uint8_t* p) -> float {
        if constexpr (F == sample_float)
            return load_float(p);
        else
            return float(load_int<F>(p)) * int_to_float_scale<F>();
    };
    // The same 16.16 advance as resampler::advance, applied to the references passed in.
    auto advance = [&]() {
        uint32_t f = uint32_t(fraction) + step_fraction;
        position += step + int32_t(f >> 16);
        fraction = uint16_t(f);
    };
    for (int32_t i = 0; i < n; ++i) {
        // Upsampling passes no sums and a factor of 1, so each output frame is a single kernel
        // evaluation.
        if (k_count == 1 && !sums) {
            // Reads frames position-1 through position+2, which is why the context is 3.
            const uint8_t* p = in + size_t(position - 1) * size_t(fb);
            const float t = float(fraction) * (1.0f / 65536.0f);
            for (int32_t c = 0; c < ch; ++c, out += bs) {
                const uint8_t* s = p + c * bs;
                float v = poly4_kernel(value(s), value(s + fb), value(s + 2 * fb), value(s + 3 * fb), t);
                store_float<F>(out, v);
            }
            advance();
            continue;
        }
        for (int32_t k = 0; k < k_count; ++k) {
            const uint8_t* p = in + size_t(position - 1) * size_t(fb);
            const float t = float(fraction) * (1.0f / 65536.0f);
            for (int32_t c = 0; c < ch; ++c) {
                const uint8_t* s = p + c * bs;
                float v = poly4_kernel(value(s), value(s + fb), value(s + 2 * fb), value(s + 3 * fb), t);
                // Filtered or not, sub-samples are averaged in float and then rounded and clamped
                // by store_float.
                sums[c] += filtered ? filters[c].process(v) : v;
            }
            advance();
        }
        for (int32_t c = 0; c < ch; ++c, out += bs) {
            store_float<F>(out, sums[c] / float(k_count));
            sums[c] = 0.0f;
        }
    }
}

}  // namespace

void poly4_resampler::run(uint8_t* out, int32_t n)
{
    // Downsampling advances by sub-steps and averages into float_sums_. Upsampling takes the full
    // step and passes no sums, which selects the single-evaluation path.
    const bool down = output_rate_ < input_rate_;
    const int32_t whole = down ? sub_step_ : step_;
    const uint16_t part = down ? sub_step_fraction_ : step_fraction_;
    float* sums = down ? float_sums_.data : nullptr;
    // Filters are passed only when downsampling, since reconfigure builds them only then.
    fir_filter* filters = filtered_ && down ? filters_.data : nullptr;
    switch (format_) {
    case sample_int8:
        poly4_run<sample_int8>(input_.data, out, n, channels_, factor_, filters != nullptr, filters, sums, position_,
                               fraction_, whole, part);
        break;
    case sample_int16:
        poly4_run<sample_int16>(input_.data, out, n, channels_, factor_, filters != nullptr, filters, sums, position_,
                                fraction_, whole, part);
        break;
    case sample_int24:
        poly4_run<sample_int24>(input_.data, out, n, channels_, factor_, filters != nullptr, filters, sums, position_,
                                fraction_, whole, part);
        break;
    case sample_float:
        poly4_run<sample_float>(input_.data, out, n, channels_, factor_, filters != nullptr, filters, sums, position_,
                                fraction_, whole, part);
        break;
    default: break;
    }
}

void poly4_resampler::drop_consumed()
{
    const int32_t h = buffer_frames();
    if (fraction_ != 0) {
        // Uses the same carry test as linear_resampler::drop_consumed, but keeps one extra frame
        // in front because the kernel reads from position_ - 1.
        const int32_t carry = fraction_ < sub_step_fraction_ ? 1 : 0;
        int32_t r = position_ - carry - sub_step_;
        r = r > h ? h : r;
        if (r > 1) {
            keep_from(r - 1);
            position_ -= r - 1;
        }
        held_ = buffer_frames();
        return;
    }
    // Frames before position_ - 1 are dropped, leaving position_ at 1 with its preceding frame at
    // index 0.
    if (position_ > 1 && position_ < h) {
        keep_from(position_ - 1);
        held_ = h - position_ + 1;
    } else {
        // Keep the frame before the next position: the last one when all is consumed.
        if (position_ >= h && h > 0)
            keep_from(h - 1);
        // The buffer is cut to one frame, which becomes the frame before the next position.
        input_.resize(frame_bytes());
        held_ = 1;
    }
    position_ = 1;
}

}  // namespace tessel
