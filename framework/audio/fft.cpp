/*
 * Runs the transform in two passes: first a bit-reversal reordering from precomputed swap pairs,
 * then one butterfly pass per stage whose twiddles are successive powers of that stage's root.
 * set_size must run before transform.
 */
#include "framework/audio/fft.h"
#include "framework/audio/float_math.h"

#include <cmath>

namespace tessel {

void fft::set_size(int32_t size)
{
    int16_t stages = 0;
    while ((int32_t(1) << stages) < size)
        ++stages;
    stages_ = stages;
    size_ = size;
    roots_.resize(stages);
    for (int s = 0; s < stages; ++s) {
        double angle = -pi_double / double(int64_t(1) << s);
        roots_[s] = {float(std::cos(angle)), float(std::sin(angle))};
    }
    swaps_.clear();
    for (int32_t i = 0; i < size; ++i) {
        int32_t r = 0;
        for (int b = 0; b < stages; ++b)
            r |= ((i >> b) & 1) << (stages - 1 - b);
        // Keeping only i < r records each swap once. For size 8, 1 pairs with 4 and 3 pairs with
        // 6.
        if (i < r) {
            swaps_.push(i);
            swaps_.push(r);
        }
    }
}

void fft::transform(complex_float* x) const
{
    for (int32_t p = 0; p < swaps_.count; p += 2) {
        complex_float t = x[swaps_.data[p]];
        x[swaps_.data[p]] = x[swaps_.data[p + 1]];
        x[swaps_.data[p + 1]] = t;
    }
    for (int s = 0; s < stages_; ++s) {
        const int32_t h = int32_t(1) << s;
        const complex_float root = roots_.data[s];
        float wr = 1.0f;
        float wi = 0.0f;
        // j runs outside the block loop so each twiddle is advanced only once per j, by one
        // multiplication with the root.
        for (int32_t j = 0; j < h; ++j) {
            for (int32_t base = 0; base < size_; base += 2 * h) {
                complex_float& a = x[base + j];
                complex_float& b = x[base + j + h];
                float tr = wr * b.re - wi * b.im;
                float ti = wr * b.im + wi * b.re;
                b.re = a.re - tr;
                b.im = a.im - ti;
                a.re += tr;
                a.im += ti;
            }
            float nr = wr * root.re - wi * root.im;
            wi = wr * root.im + wi * root.re;
            wr = nr;
        }
    }
}

}  // namespace tessel
