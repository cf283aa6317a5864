/*
 * Convolves one mono input into a left and a right output with two N-tap responses stored back to
 * back in taps_, over a history of 2N values whose two halves are kept equal. set_length sizes
 * both arrays and clears the history, load replaces the taps, process gives one stereo sample per
 * input, and save/restore copy the history and its position. Each tap change re-measures the
 * nonzero stretch of each response, and process multiplies only over that stretch.
 */
#include "framework/audio/stereo_fir.h"

#include "framework/audio/fir_filter.h"

#include <cstring>

namespace tessel {

namespace {

// First tap that is not 0 (NaN counts as not 0) and the span to the last one.
void measure(const float* taps, int32_t n, int32_t& first, int32_t& span)
{
    first = 0;
    int32_t last = 0;
    bool found = false;
    for (int32_t k = 0; k < n; ++k)
        if (!(taps[k] == 0.0f)) {
            if (!found)
                first = k;
            found = true;
            last = k + 1;
        }
    // With no nonzero tap, first stays 0 and span is 0; taps 0,0,3,0,5,0 give first 2, last 5 and
    // span 3.
    span = last - first > 0 ? last - first : 0;
}

}  // namespace

void stereo_fir::set_length(int32_t n)
{
    if (n == length_ || n < 0)
        return;
    array<float> taps;
    taps.resize_fill(2 * n, 0.0f);
    for (int32_t k = 0; k < 2 * n && k < taps_.count; ++k)
        taps[k] = taps_[k];
    taps_ = static_cast<array<float>&&>(taps);
    length_ = n;
    history_.resize(0);
    history_.resize_fill(2 * n, 0.0f);
    position_ = 0;
    measure(taps_.data, n, left_first_, left_span_);
    measure(taps_.data + n, n, right_first_, right_span_);
}

void stereo_fir::load(const float* src, bool keep_history)
{
    const int32_t n = length_;
    if (n > 0)
        std::memcpy(taps_.data, src, size_t(2 * n) * sizeof(float));
    measure(taps_.data, n, left_first_, left_span_);
    measure(taps_.data + n, n, right_first_, right_span_);
    if (!keep_history) {
        for (float& v : history_)
            v = 0.0f;
        position_ = 0;
    }
}

void stereo_fir::process(float x, float& left, float& right)
{
    const int32_t n = length_;
    if (n == 0) {
        left = right = 0.0f;
        return;
    }
    const float* h = history_.data + position_;
    left = dot_product(taps_.data + left_first_, h + left_first_, left_span_);
    right = dot_product(taps_.data + n + right_first_, h + right_first_, right_span_);
    // Writing x at both position and position+n keeps the halves equal, so the window at h always
    // holds the last n inputs without wrapping. Tap k meets the input from n-k calls back, so x
    // itself counts from the next call on.
    history_.data[position_ + n] = x;
    history_.data[position_] = x;
    if (++position_ == n)
        position_ = 0;
}

void stereo_fir::save(stereo_fir_history& out) const
{
    // The first half is enough, since both halves hold the same values.
    out.values.assign(history_.data, length_);
    out.position = position_;
}

void stereo_fir::restore(const stereo_fir_history& saved)
{
    const int32_t n = length_ < saved.values.count ? length_ : saved.values.count;
    for (int32_t k = 0; k < n; ++k)
        history_.data[k] = history_.data[k + length_] = saved.values.data[k];
    position_ = saved.position >= 0 && saved.position < length_ ? saved.position : 0;
}

}  // namespace tessel
