/*
 * Checks mdct against its defining sums for sizes 4, 8 and 64, both scaled and unscaled. It also
 * checks that overlap-adding the inverses of successive forward blocks rebuilds a sine.
 * direct_inverse evaluates the inverse formula for one output sample, taking the window and gain
 * as parameters.
 */
#include "framework/audio/mdct.h"
#include "framework/audio/float_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace tessel;

namespace {

// Output i of 2n is 2 * g * w[i] * sum over k of X[k] cos(pi/n (i + 0.5 + n/2)(k + 0.5)). With n =
// 4 and g = 1/4, the factor before the sum is w[i] / 2.
double direct_inverse(const std::vector<float>& X, const float* w, double g, int n, int i)
{
    double s = 0;
    for (int k = 0; k < n; ++k)
        s += X[size_t(k)] * std::cos(pi_double / n * (i + 0.5 + n / 2.0) * (k + 0.5));
    return 2 * g * w[i] * s;
}

TEST(mdct, transforms_match_their_formulas)
{
    for (int n : {4, 8, 64})
        for (bool scaled : {false, true}) {
            mdct t(n, scaled);
            std::vector<float> X(n + 0u), y(2u * n), x(2u * n), back(n + 0u);
            uint32_t r = 12345;
            // The top 24 bits of each LCG step, divided by 2^24, give values in [-0.5, 0.5).
            for (float& v : X)
                v = float((r = r * 1664525u + 1013904223u) >> 8) / 16777216.0f - 0.5f;
            for (float& v : x)
                v = float((r = r * 1664525u + 1013904223u) >> 8) / 16777216.0f - 0.5f;
            t.inverse(X.data(), y.data());
            // The inverse gain is 0.5 when scaled and 1/n otherwise; the forward factor below is
            // 2/n when scaled and 1 otherwise.
            double g = scaled ? 0.5 : 1.0 / n;
            for (int i = 0; i < 2 * n; ++i)
                EXPECT_NEAR(y[size_t(i)], direct_inverse(X, t.window(), g, n, i), 1e-5) << n << " " << i;
            t.forward(x.data(), back.data());
            double f = scaled ? 2.0 / n : 1.0;
            for (int k = 0; k < n; ++k) {
                double s = 0;
                for (int i = 0; i < 2 * n; ++i)
                    s += t.window()[i] * x[size_t(i)] * std::cos(pi_double / n * (i + 0.5 + n / 2.0) * (k + 0.5));
                // The tolerance grows with n because each coefficient sums 2n products.
                EXPECT_NEAR(back[size_t(k)], f * s, 1e-4 * n) << n << " " << k;
            }
        }
}

// Overlap-adding inverse blocks of consecutive forward blocks gives the signal back.
TEST(mdct, overlap_add_restores_the_input)
{
    const int n = 32;
    for (bool scaled : {false, true}) {
        mdct t(n, scaled);
        std::vector<float> signal(size_t(6 * n));
        for (size_t i = 0; i < signal.size(); ++i)
            signal[i] = float(std::sin(0.37 * double(i)) * 0.8);
        std::vector<float> prev(2u * n, 0.0f), cur(2u * n), coef(n + 0u), out(n + 0u);
        // Windows of 2n samples start at b*n, so with six blocks of signal b runs from 0 to 4.
        for (int b = 0; b + 2 <= 6; ++b) {
            t.forward(signal.data() + b * n, coef.data());
            t.inverse(coef.data(), cur.data());
            mdct::overlap_add(cur.data(), prev.data(), out.data(), n);
            // prev starts at zero, so block 0's output holds only half an overlap and is skipped.
            // From b = 1 on, out covers signal[b*n, b*n+n).
            if (b > 0) {
                for (int k = 0; k < n; ++k)
                    EXPECT_NEAR(out[size_t(k)], signal[size_t(b * n + k)], 1e-5);
            }
            // The whole inverse block is kept for the next block's overlap-add.
            prev = cur;
        }
    }
}

}  // namespace
