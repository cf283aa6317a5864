/*
 * Builds the taps from the rate and the cut-off, then filters one sample at a time with a dot
 * product over the doubled history. Either setter redesigns at once and clears the history.
 */
#include "framework/audio/fir_filter.h"
#include "framework/audio/float_math.h"

#include <cmath>

namespace tessel {

float dot_product(const float* a, const float* b, int32_t n)
{
    // Separate partial sums are combined in a fixed order, so the same inputs and n always give
    // the same result.
    float s[8] = {};
    int32_t k = 0;
    for (; k + 8 <= n; k += 8)
        for (int i = 0; i < 8; ++i)
            s[i] += a[k + i] * b[k + i];
    for (; k + 4 <= n; k += 4)
        for (int i = 0; i < 4; ++i)
            s[i] += a[k + i] * b[k + i];
    float y = ((s[0] + s[4]) + (s[1] + s[5])) + ((s[2] + s[6]) + (s[3] + s[7]));
    for (; k < n; ++k)
        y += a[k] * b[k];
    return y;
}

void fir_filter::set_rate(int32_t rate)
{
    rate_ = rate;
    design();
}

void fir_filter::set_cutoff(int32_t cutoff)
{
    cutoff_ = cutoff;
    design();
}

void fir_filter::design()
{
    int32_t n = 1;
    if (cutoff_ != 0) {
        float ratio = 4.0f * float(rate_) / float(cutoff_);
        float rounded = std::round(ratio);
        // A silly ratio (a negative rate, a tiny cut-off) still makes a usable size.
        n = !(rounded >= 1.0f) ? 1 : rounded > 65535.0f ? 65535 : int32_t(rounded);
        n |= 1;
    }
    if (n != tap_count_) {
        tap_count_ = n;
        taps_.resize(0);
        taps_.resize_fill(n, 0.0f);
        history_.resize(0);
        history_.resize_fill(2 * n, 0.0f);
        position_ = 0;
    }
    const float pi = float(pi_double);
    const float d = rate_ != 0 ? float(cutoff_) / float(rate_) : 0.0f;
    const int32_t m = (n - 1) / 2;
    // The middle tap gets 1, the sinc's value at zero. Every other tap is sinc times window.
    taps_[m] = 1.0f;
    for (int32_t j = 0; j < n; ++j) {
        if (j == m)
            continue;
        float x = (float(j) - float(n - 1) * 0.5f) * 2.0f * d;
        float s = sin_f(pi * x) / (pi * x);
        float w = 0.42659f - 0.49656f * cos_f(2.0f * pi * float(j) / float(n - 1)) +
                  0.076849f * cos_f(4.0f * pi * float(j) / float(n - 1));
        taps_[j] = w * s;
    }
    double sum = 0.0;
    for (int32_t j = 0; j < n; ++j)
        sum += taps_[j];
    // Normalising to a sum of 1 gives unit gain for a constant input. A near-zero sum leaves the
    // taps unscaled.
    if (std::fabs(sum) > 1e-37)
        for (int32_t j = 0; j < n; ++j)
            taps_[j] = float(taps_[j] / sum);
    reset();
}

float fir_filter::process(float x)
{
    // history_[position_] is the oldest value, so the next n values are the newest inputs before
    // x, oldest first. The taps are symmetric, so this order does not change the result.
    float y = dot_product(taps_.data, history_.data + position_, tap_count_);
    history_.data[position_] = x;
    history_.data[position_ + tap_count_] = x;
    if (++position_ == tap_count_)
        position_ = 0;
    return y;
}

void fir_filter::reset()
{
    for (float& v : history_)
        v = 0.0f;
    position_ = 0;
}

}  // namespace tessel
