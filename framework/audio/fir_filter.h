// fir_filter: a windowed-sinc low-pass filter (exact Blackman window) for one channel,
// designed for a sample rate and a cut-off frequency. The resamplers run it on the
// oversampled sub-samples before averaging them.
//
// The history holds every input twice (at p and p + N), so the N newest values always
// lie together and the dot product runs over one contiguous stretch. The input just
// given is not yet part of the output: the filter adds one sample of delay.
#pragma once

#include "framework/core/array.h"

namespace tessel {

class fir_filter {
public:
    void set_rate(int32_t rate);
    void set_cutoff(int32_t cutoff);
    // Taps: N = round(4 R / C) made odd (1 for C = 0), normalised to a sum of 1.
    void design();
    float process(float x);
    void reset();

    int32_t tap_count() const { return tap_count_; }
    const float* taps() const { return taps_.data; }

private:
    array<float> taps_;
    array<float> history_;
    int32_t position_ = 0;
    int32_t tap_count_ = 0;
    int32_t rate_ = 0;
    int32_t cutoff_ = 0;
};

// Sum of a[k] x b[k] for k < n, eight products per step, then four, then one.
float dot_product(const float* a, const float* b, int32_t n);

}  // namespace tessel
