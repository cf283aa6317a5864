// mdct: the modified discrete cosine transform of the compressed audio format, for a
// block of 2N windowed samples and N coefficients, computed through an N/2-point FFT.
//
//   inverse: y[n] = 2 g w[n] sum_k X[k] cos((pi/N)(n + 1/2 + N/2)(k + 1/2))
//   forward: X[k] = f sum_n w[n] x[n] cos((pi/N)(n + 1/2 + N/2)(k + 1/2))
//
// w is the power-complementary sine-of-sine window, so overlap-adding consecutive
// inverse blocks that advance by N gives the input of the forward transform back.
// Scale pairs: (f, g) = (2/N, 0.5) for the file flag "scaled", else (1, 1/N).
#pragma once

#include "framework/audio/fft.h"
#include "framework/core/ref_counted.h"

namespace tessel {

class mdct : public ref_counted {
public:
    // n is the coefficient count N (a power of two, at least 4).
    mdct(int32_t n, bool scaled);

    int32_t coefficients() const { return length_ / 2; }
    bool scaled() const { return scaled_; }
    const float* window() const { return window_.data; }

    // N coefficients in, 2N windowed samples out.
    void inverse(const float* coefficients, float* out);
    // 2N samples in (windowed here), N coefficients out.
    void forward(const float* samples, float* coefficients);

    // out[k] = current[k] + previous[N + k] for k < N.
    static void overlap_add(const float* current, const float* previous, float* out, int32_t n);

private:
    float forward_scale_;
    float inverse_scale_;
    int16_t log2_length_;
    int32_t length_;
    bool scaled_;
    fft fft_;
    array<complex_float> work_;
    array<complex_float> twiddles_;  // t[k] = exp(-i (pi/N)(k + 1/8))
    array<float> window_;
};

}  // namespace tessel
