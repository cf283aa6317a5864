// fft: an in-place radix-2 complex FFT of a power-of-two size, forward
// (Z[j] = sum z[k] exp(-2 pi i jk / M)), unscaled. The twiddles of each stage come
// from a running product of the stage's root, as the compressed-audio transform was
// made with.
#pragma once

#include "framework/core/array.h"

namespace tessel {

struct complex_float {
    float re;
    float im;
};

class fft {
public:
    // Size M = 2^stages; 1 leaves the data as it is.
    void set_size(int32_t size);
    int32_t size() const { return size_; }
    void transform(complex_float* data) const;

private:
    int16_t stages_ = 0;
    int32_t size_ = 0;
    array<complex_float> roots_;             // root[s] = exp(-i pi / 2^s)
    array<int32_t> swaps_;                    // pairs (i, r), r the bit reversal of i, i < r
};

}  // namespace tessel
