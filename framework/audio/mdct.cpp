/*
 * Maps 2n windowed inputs to n coefficients and back through an FFT of n/2 complex points. Inputs
 * are folded into complex values and rotated by the twiddles, then transformed and rotated again.
 * The work array is shared, so one instance runs one transform at a time.
 */
#include "framework/audio/mdct.h"
#include "framework/audio/float_math.h"

#include <cmath>

namespace tessel {

mdct::mdct(int32_t n, bool scaled)
{
    scaled_ = scaled;
    // Both modes give a forward-times-inverse scale of 1/n: 2/n x 0.5, or 1 x 1/n.
    forward_scale_ = scaled ? 2.0f / float(n) : 1.0f;
    inverse_scale_ = scaled ? 0.5f : 1.0f / float(n);
    length_ = 2 * n;
    log2_length_ = 0;
    while ((int32_t(1) << log2_length_) < length_)
        ++log2_length_;
    fft_.set_size(n / 2);
    work_.resize(n / 2);
    twiddles_.resize(n / 2);
    for (int32_t k = 0; k < n / 2; ++k) {
        // Twiddle k is exp(-i pi (k + 1/8) / n), used both before and after the FFT.
        double angle = -pi_double / double(n) * (double(k) + 0.125);
        twiddles_[k] = {float(std::cos(angle)), float(std::sin(angle))};
    }
    // Single precision throughout, with pi as the float nearest to it.
    const float pi = float(pi_double);
    window_.resize(length_);
    for (int32_t i = 0; i < length_; ++i) {
        // At i + n the inner sine becomes the cosine, so w[i]^2 + w[i+n]^2 = 1 for every i below
        // n.
        float s = sin_f(pi * (float(i) + 0.5f) / float(length_));
        window_[i] = sin_f(pi * 0.5f * (s * s));
    }
}

void mdct::inverse(const float* X, float* y)
{
    const int32_t n = length_ / 2;
    const int32_t half = n / 2;
    const int32_t quarter = n / 4;
    complex_float* z = work_.data;
    const complex_float* t = twiddles_.data;
    for (int32_t k = 0; k < half; ++k) {
        // Even coefficients are read from the front and odd ones from the back, two per complex
        // input.
        float a = -2.0f * X[2 * k];
        float b = -2.0f * X[n - 1 - 2 * k];
        z[k] = {a * t[k].re - b * t[k].im, a * t[k].im + b * t[k].re};
    }
    fft_.transform(z);
    const float g = inverse_scale_;
    const float* w = window_.data;
    for (int32_t k = 0; k < half; ++k) {
        float ur = g * (t[k].re * z[k].re - t[k].im * z[k].im);
        float ui = g * (t[k].re * z[k].im + t[k].im * z[k].re);
        // Each k writes four windowed outputs. For the first quarter of k they are mirror pairs
        // about n/2 and 3n/2; for the rest they are mirror pairs about n.
        if (k < quarter) {
            int32_t m = k;
            int32_t i0 = 3 * n / 2 - 1 - 2 * m, i1 = 3 * n / 2 + 2 * m, i2 = n / 2 + 2 * m, i3 = n / 2 - 1 - 2 * m;
            y[i0] = ur * w[i0];
            y[i1] = ur * w[i1];
            y[i2] = -ui * w[i2];
            y[i3] = ui * w[i3];
        } else {
            int32_t m = k - quarter;
            int32_t i0 = n - 1 - 2 * m, i1 = 2 * m, i2 = n + 2 * m, i3 = 2 * n - 1 - 2 * m;
            y[i0] = ur * w[i0];
            y[i1] = -ur * w[i1];
            y[i2] = -ui * w[i2];
            y[i3] = -ui * w[i3];
        }
    }
}

void mdct::forward(const float* x, float* X)
{
    const int32_t n = length_ / 2;
    const int32_t half = n / 2;
    const float* w = window_.data;
    complex_float* z = work_.data;
    const complex_float* t = twiddles_.data;
    // Each even d folds four windowed inputs into one complex value, with the real part from one
    // pair and the imaginary part from another.
    for (int32_t d = 0; d < n; d += 2) {
        float re, im;
        if (d < half) {
            int32_t a = 3 * n / 2 - 1 - d, b = 3 * n / 2 + d, c = n / 2 + d, e = n / 2 - 1 - d;
            re = w[a] * x[a] + w[b] * x[b];
            im = w[c] * x[c] - w[e] * x[e];
        } else {
            int32_t a = 3 * n / 2 - 1 - d, b = d - n / 2, c = n / 2 + d, e = 5 * n / 2 - 1 - d;
            re = w[a] * x[a] - w[b] * x[b];
            im = w[c] * x[c] + w[e] * x[e];
        }
        const complex_float& tw = t[d / 2];
        z[d / 2] = {re * tw.re - im * tw.im, re * tw.im + im * tw.re};
    }
    fft_.transform(z);
    const float f = forward_scale_;
    for (int32_t k = 0; k < half; ++k) {
        float ur = f * (t[k].re * z[k].re - t[k].im * z[k].im);
        float ui = f * (t[k].re * z[k].im + t[k].im * z[k].re);
        X[2 * k] = -ur;
        X[n - 1 - 2 * k] = ui;
    }
}

// Adds the first half of this block's output to the second half of the previous block's.
void mdct::overlap_add(const float* current, const float* previous, float* out, int32_t n)
{
    for (int32_t k = 0; k < n; ++k)
        out[k] = current[k] + previous[n + k];
}

}  // namespace tessel
