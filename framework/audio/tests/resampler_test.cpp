/*
 * Tests for the linear and poly4 resamplers and for stereo_fir. linear_model and an inline double
 * model compute each output from absolute 16.16 positions over the whole input, while run() feeds
 * the real resampler block by block. Agreement over several block patterns shows that position and
 * filter state carry across calls. Further cases check worked numbers for one downsampling and one
 * upsampling ratio, the filter taps and their measured attenuation of a 23 kHz tone, identity at
 * equal rates, and stereo_fir's impulse response and history.
 */
#include "framework/audio/resampler.h"
#include "framework/audio/float_math.h"

#include "framework/audio/sample_format.h"
#include "framework/audio/stereo_fir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace tessel;

namespace {

// Input frames as raw bytes of a format, from values in -1..1.
std::vector<uint8_t> make_input(int format, int channels, int frames, uint32_t seed)
{
    std::vector<uint8_t> b(size_t(frames) * size_t(channels) * size_t(sample_bytes(format)));
    uint32_t r = seed;
    for (int i = 0; i < frames * channels; ++i) {
        // A linear congruential step drives the noise. Each value is 0.9 times a sine whose
        // frequency is multiplied by 1 plus the channel index, plus up to ±0.05 of noise from the
        // top 24 bits of r. Every 97th sample from index 5 is forced to full scale.
        r = r * 1664525u + 1013904223u;
        float v = 0.9f * std::sin(0.05f * float(i / channels) * float(1 + i % channels)) +
                  0.1f * (float(r >> 8) / 16777216.0f - 0.5f);
        if (i % 97 == 5)
            v = (i % 2) ? 1.0f : -1.0f;  // full-scale extremes
        store_sample_float(format, b.data() + size_t(i) * size_t(sample_bytes(format)), v);
    }
    return b;
}

// Runs a resampler block by block in the consumers' calling order; input past the end
// is silence.
std::vector<uint8_t> run(resampler& r, const std::vector<uint8_t>& input, int frames, const std::vector<int>& blocks)
{
    // fb is the byte size of one frame in the resampler's own format.
    const size_t fb = size_t(r.channels()) * size_t(sample_bytes(r.format()));
    std::vector<uint8_t> out(size_t(frames) * fb);
    size_t used = 0;
    size_t b = 0;
    for (int done = 0; done < frames;) {
        // Block sizes cycle through the list, and the last block is shortened to the frames left.
        int n = std::min(blocks[b++ % blocks.size()], frames - done);
        // The needed input count is asked for first. That many frames are then copied into the
        // buffer the resampler hands out, zero-padded past the end of input, before process writes
        // n output frames.
        int m = r.input_frames_needed(n);
        uint8_t* p = r.input_buffer(m);
        size_t bytes = size_t(m) * fb;
        size_t take = std::min(bytes, input.size() - used);
        std::memcpy(p, input.data() + used, take);
        std::memset(p + take, 0, bytes - take);
        used += take;
        r.process(out.data() + size_t(done) * fb, n);
        done += n;
    }
    return out;
}

// The linear resampler written straight from the arithmetic, over the whole input at
// once with absolute 16.16 positions.
std::vector<uint8_t> linear_model(int format, int channels, int in_rate, int out_rate, const std::vector<uint8_t>& in,
                                  int frames)
{
    const int bs = sample_bytes(format);
    const int in_frames = int(in.size()) / (bs * channels);
    // Reads an integer sample as a signed value, little-endian for int16; frames past the end read
    // as 0, matching run's zero padding.
    auto at = [&](int frame, int c) -> int64_t {
        if (frame >= in_frames)
            return 0;
        const uint8_t* p = in.data() + (size_t(frame) * channels + c) * bs;
        if (format == sample_int8)
            return int8_t(p[0]);
        if (format == sample_int16)
            return int16_t(p[0] | p[1] << 8);
        return load_int24(p);
    };
    auto atf = [&](int frame, int c) -> float {
        if (frame >= in_frames)
            return 0.0f;
        float v;
        std::memcpy(&v, in.data() + (size_t(frame) * channels + c) * 4, 4);
        return v;
    };
    // step is the input advance per output frame in 16.16 fixed point; 48000 to 44100 gives 71331,
    // about 1.0884.
    uint64_t step = (uint64_t(in_rate) << 16) / uint64_t(out_rate);
    int k_count = 1;
    // When downsampling, over is in_rate rounded up to a multiple of out_rate and k_count is
    // ceil(in_rate / out_rate). For 48000 to 44100 that gives over 88200 and k_count 2; for 44100
    // to 8000 it gives 48000 and 6.
    if (out_rate < in_rate) {
        int over = in_rate + out_rate - ((in_rate + out_rate - 1) % out_rate) - 1;
        k_count = over / out_rate;
    }
    // Each output frame averages k_count samples taken sub apart. Their positions (i × k_count +
    // k) × sub are computed from the index each time rather than accumulated.
    uint64_t sub = step / uint64_t(k_count);
    std::vector<uint8_t> out(size_t(frames) * channels * bs);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) {
            int64_t isum = 0;
            float fsum = 0;
            for (int k = 0; k < k_count; ++k) {
                uint64_t q = (uint64_t(i) * k_count + k) * sub;
                int p = int(q >> 16);
                uint32_t f = uint32_t(q & 0xFFFF);
                if (format == sample_float) {
                    float s0 = atf(p, c), s1 = atf(p + 1, c);
                    fsum += s0 + (s1 - s0) * float(f) * (1.0f / 65536.0f);
                } else if (format == sample_int16) {
                    int64_t s0 = at(p, c), s1 = at(p + 1, c);
                    // int16 interpolation uses the fraction halved to 15 bits, and the division
                    // rounds toward negative infinity: a product of -16384 gives -1, not 0.
                    int64_t prod = (s1 - s0) * int64_t(f >> 1);
                    isum += s0 + (prod >= 0 ? prod / 32768 : -((-prod + 32767) / 32768));
                } else {
                    int64_t s0 = at(p, c), s1 = at(p + 1, c);
                    // int8 and int24 divide by 65536 with C++ truncation toward zero.
                    isum += s0 + (s1 - s0) * int64_t(f) / 65536;
                }
            }
            uint8_t* o = out.data() + (size_t(i) * channels + c) * bs;
            if (format == sample_float) {
                // Float skips the division when k_count is 1; integers truncate the sum divided by
                // k_count and store its low bytes little-endian.
                float v = k_count == 1 ? fsum : fsum / float(k_count);
                std::memcpy(o, &v, 4);
            } else {
                int64_t v = isum / k_count;
                for (int b = 0; b < bs; ++b)
                    o[b] = uint8_t(v >> (8 * b));
            }
        }
    return out;
}

TEST(resampler, linear_is_exact_in_every_format_and_block_size)
{
    struct rates {
        int in, out;
    };
    const rates pairs[] = {{48000, 44100}, {44100, 48000}, {22050, 44100}, {8000, 44100}, {96000, 44100}, {44100, 8000}};
    // One large block, single frames and an irregular cycle must all give byte-identical output.
    const std::vector<int> block_sets[] = {{512}, {1}, {7, 300, 1, 64}};
    for (int format : {sample_int8, sample_int16, sample_int24, sample_float})
        for (int channels : {1, 2})
            for (const rates& rt : pairs) {
                std::vector<uint8_t> input = make_input(format, channels, 3000, 17);
                // Output stops 4 frames short of the input's span, for example 3000 × 44100 /
                // 48000 - 4 = 2752.
                const int frames = int(3000LL * rt.out / rt.in) - 4;
                std::vector<uint8_t> expected = linear_model(format, channels, rt.in, rt.out, input, frames);
                for (const std::vector<int>& blocks : block_sets) {
                    linear_resampler r;
                    r.set_format(format, channels);
                    r.set_input_rate(rt.in);
                    r.set_output_rate(rt.out);
                    std::vector<uint8_t> got = run(r, input, frames, blocks);
                    ASSERT_EQ(got, expected) << "format " << format << " channels " << channels << " " << rt.in
                                             << " -> " << rt.out << " blocks " << blocks[0];
                }
            }
}

// Polynomial and filtered paths against double precision: within one step.
TEST(resampler, polynomial_and_filtered_paths_follow_a_double_model)
{
    for (int kind : {0, 1})
        for (bool filtered : {false, true})
            for (int in_rate : {48000, 32000}) {
                const int out_rate = 44100;
                const int channels = 2;
                std::vector<uint8_t> input = make_input(sample_float, channels, 4000, 3);
                std::vector<float> in(input.size() / 4);
                std::memcpy(in.data(), input.data(), input.size());
                const int in_frames = 4000;
                auto at = [&](int f, int c) -> double {
                    return f < 0 || f >= in_frames ? 0.0 : in[size_t(f) * channels + size_t(c)];
                };
                // Model: absolute positions, taps designed in double.
                uint64_t step = (uint64_t(in_rate) << 16) / uint64_t(out_rate);
                // Same position arithmetic as linear_model; taps exist only when filtering while
                // downsampling.
                int k_count = 1, over = in_rate;
                if (out_rate < in_rate) {
                    over = in_rate + out_rate - ((in_rate + out_rate - 1) % out_rate) - 1;
                    k_count = over / out_rate;
                }
                uint64_t sub = step / uint64_t(k_count);
                std::vector<double> taps;
                if (filtered && k_count > 1) {
                    // Odd tap count from about four times the ratio of over rate to cut-off. 48000
                    // to 44100 has over 88200 and cut-off 22050, giving 16 | 1 = 17 taps.
                    int n = int(std::lround(4.0 * over / (out_rate / 2))) | 1;
                    double d = double(out_rate / 2) / over, sum = 0;
                    for (int j = 0; j < n; ++j) {
                        // Windowed sinc with cut-off d in cycles per sample at the over rate, and
                        // x centred on the middle tap. With d = 0.25, even offsets from the middle
                        // land on zeros of the sinc.
                        double x = (j - (n - 1) * 0.5) * 2 * d;
                        double s = x == 0 ? 1.0 : std::sin(pi_double * x) / (pi_double * x);
                        double w = 0.42659 - 0.49656 * std::cos(2 * pi_double * j / (n - 1)) +
                                   0.076849 * std::cos(4 * pi_double * j / (n - 1));
                        // The middle tap is set to 1 rather than window times sinc, and all taps
                        // are then normalised to sum to 1.
                        taps.push_back(j == (n - 1) / 2 ? 1.0 : w * s);
                        sum += taps.back();
                    }
                    for (double& t : taps)
                        t /= sum;
                }
                const int frames = 3500 * out_rate / in_rate;
                std::vector<double> expected(size_t(frames) * channels);
                for (int c = 0; c < channels; ++c) {
                    std::vector<double> history;
                    for (int i = 0; i < frames; ++i) {
                        double acc = 0;
                        for (int k = 0; k < k_count; ++k) {
                            uint64_t q = (uint64_t(i) * k_count + k) * sub;
                            int p = int(q >> 16);
                            double t = double(q & 0xFFFF) / 65536.0;
                            double v;
                            if (kind == 0) {
                                v = at(p, c) + (at(p + 1, c) - at(p, c)) * t;
                            } else {
                                double a = at(p - 1, c), b = at(p, c), cc = at(p + 1, c), d = at(p + 2, c);
                                double z = t - 0.5, e1 = b + cc, o1 = cc - b, e2 = a + d, o2 = d - a;
                                double c0 = e1 * 0.4564592 + e2 * 0.04354174, c1 = o1 * 0.47236675 + o2 * 0.17686613;
                                double c2 = e2 * 0.25371918 - e1 * 0.2536748, c3 = o2 * 0.11952966 - o1 * 0.37917092;
                                double c4 = e1 * 0.042521644 - e2 * 0.04289144;
                                v = (((c4 * z + c3) * z + c2) * z + c1) * z + c0;
                            }
                            // The filter runs on every sub-sample at the over rate and uses only
                            // earlier values: y is formed before v joins the history, a one-sample
                            // delay.
                            if (!taps.empty()) {
                                double y = 0;
                                for (size_t j = 0; j < taps.size(); ++j) {
                                    size_t back = taps.size() - j;  // oldest first
                                    y += taps[j] * (history.size() >= back ? history[history.size() - back] : 0.0);
                                }
                                history.push_back(v);
                                v = y;
                            }
                            acc += v;
                        }
                        expected[size_t(i) * channels + size_t(c)] = acc / k_count;
                    }
                }
                {
                    const int format = sample_float;
                    const std::vector<uint8_t>& typed = input;
                    linear_resampler lin;
                    poly4_resampler poly;
                    resampler& r = kind == 0 ? static_cast<resampler&>(lin) : static_cast<resampler&>(poly);
                    r.set_filtered(filtered);
                    r.set_format(format, channels);
                    r.set_input_rate(in_rate);
                    r.set_output_rate(out_rate);
                    // Block pattern 333, 1, 64 exercises carried state in the float path.
                    std::vector<uint8_t> got = run(r, typed, frames, {333, 1, 64});
                    for (size_t i = 0; i < expected.size(); ++i) {
                        float v;
                        std::memcpy(&v, got.data() + i * 4, 4);
                        // One int16 step.
                        ASSERT_NEAR(v, expected[i], 1.0 / 32768) << kind << filtered << " " << in_rate << " " << i;
                    }
                    // int16 output of the same input within one step of the rounded model.
                    std::vector<uint8_t> out16(size_t(frames) * channels * 2);
                    convert_samples(sample_float, channels, sample_int16, channels, got.data(), out16.data(), frames);
                    for (size_t i = 0; i < expected.size(); ++i) {
                        int16_t s = int16_t(out16[2 * i] | out16[2 * i + 1] << 8);
                        // The int16 reference scales by 32768, rounds, and clamps to the int16
                        // range.
                        ASSERT_NEAR(s, std::max(-32768.0, std::min(32767.0, std::round(expected[i] * 32768))), 1.0);
                    }
                }
            }
}

TEST(resampler, worked_cases)
{
    // 48000 -> 44100: doubled rate, K = 2, sub-step 0.5442; two input frames for the
    // first output frame.
    linear_resampler down;
    down.set_format(sample_int16, 2);
    down.set_input_rate(48000);
    down.set_output_rate(44100);
    // 88200 is 48000 rounded up to a multiple of 44100. The sub step 35665/65536 ≈ 0.5442 is half
    // of step 71331, so its whole part is 0.
    EXPECT_EQ(down.oversampled_rate(), 88200);
    EXPECT_EQ(down.oversampling(), 2);
    EXPECT_EQ(down.sub_step(), 0);
    EXPECT_NEAR(down.sub_step_fraction() / 65536.0, 0.5442, 1e-4);
    // One output frame needs two input frames, because its second sub-sample at 0.5442
    // interpolates toward frame 1.
    EXPECT_EQ(down.input_frames_needed(1), 2);
    // About 1000 × 44100 / 48000 ≈ 918 outputs fit in 1000 inputs, and asking back for that many
    // outputs must not need more than the 1000.
    EXPECT_GE(down.output_frames_possible(1000), 900);
    EXPECT_LE(down.input_frames_needed(down.output_frames_possible(1000)), 1000);

    // The filter of 48000 -> 44100: 17 taps at 88200 Hz, cut-off 22050 Hz.
    down.set_filtered(true);
    const fir_filter* f = down.filter(0);
    ASSERT_EQ(f->tap_count(), 17);
    const float* t = f->taps();
    // The filter's 17 taps are expected near 0.5 in the middle, zero at even offsets, and
    // symmetric decaying values at odd offsets.
    EXPECT_NEAR(t[8], 0.49995, 2e-5);
    const double odd[4] = {0.29909, -0.05965, 0.01160, -0.00101};
    for (int d = 1; d <= 7; ++d) {
        double expected = d % 2 ? odd[d / 2] : 0.0;
        EXPECT_NEAR(t[8 + d], expected, 2e-5) << d;
        EXPECT_NEAR(t[8 - d], expected, 2e-5) << d;
    }

    // 22050 -> 44100: step 0x8000, every second output frame is an input frame; from
    // 0 to -1 at half a frame gives -1 (the shift floors), from 0 to 1 gives 0.
    linear_resampler up;
    up.set_format(sample_int16, 1);
    up.set_input_rate(22050);
    up.set_output_rate(44100);
    EXPECT_EQ(up.oversampling(), 1);
    // step is split into a whole part and a 16-bit fraction; 0x8000 is half an input frame.
    EXPECT_EQ(up.step(), 0);
    EXPECT_EQ(up.step_fraction(), 0x8000);
    const int16_t in[] = {0, -1, 0, 1, 0, 1000, -1000, 77};
    std::vector<uint8_t> bytes(sizeof in);
    std::memcpy(bytes.data(), in, sizeof in);
    // 14 outputs in blocks of 3 from 8 inputs; the odd outputs fall halfway between inputs.
    std::vector<uint8_t> out = run(up, bytes, 14, {3});
    int16_t o[14];
    std::memcpy(o, out.data(), sizeof o);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(o[2 * i], in[i]);
    // Between 0 and -1 the product is -16384, floored over 32768 to -1; between 0 and 1 it is
    // 16384 / 32768 = 0.
    EXPECT_EQ(o[1], -1);
    EXPECT_EQ(o[5], 0);

    // Equal rates: output is the input, for both kinds.
    for (int kind : {0, 1}) {
        linear_resampler a;
        poly4_resampler b;
        resampler& r = kind ? static_cast<resampler&>(b) : static_cast<resampler&>(a);
        r.set_format(sample_int24, 2);
        r.set_input_rate(44100);
        r.set_output_rate(44100);
        std::vector<uint8_t> input = make_input(sample_int24, 2, 500, 9);
        // Output frame i must equal input frame i for all 500 frames, so neither kind adds a delay
        // at equal rates.
        EXPECT_EQ(run(r, input, 500, {7, 100}), input);
    }

    // A fresh poly4 resampler reads a silent frame before the first input frame.
    poly4_resampler p;
    p.set_format(sample_float, 1);
    p.set_input_rate(22050);
    p.set_output_rate(44100);
    float fin[] = {0.5f, -0.25f, 0.125f, 0.0f};
    std::vector<uint8_t> fbytes(sizeof fin);
    std::memcpy(fbytes.data(), fin, sizeof fin);
    // Two outputs at 2× upsampling sit at fractions 0 and 0.5 of the first interval, and each must
    // match poly4_kernel exactly.
    std::vector<uint8_t> pout = run(p, fbytes, 2, {2});
    float first, second;
    std::memcpy(&first, pout.data(), 4);
    std::memcpy(&second, pout.data() + 4, 4);
    EXPECT_EQ(first, poly4_kernel(0.0f, 0.5f, -0.25f, 0.125f, 0.0f));
    EXPECT_EQ(second, poly4_kernel(0.0f, 0.5f, -0.25f, 0.125f, 0.5f));
}

// A 23 kHz tone from 48 kHz to 44.1 kHz: the filter weakens it by the 17 taps'
// response at 23 kHz.
TEST(resampler, filter_weakens_a_tone_above_the_output_band)
{
    // One second of a 48 kHz int16 mono tone at amplitude 16000; 23 kHz lies above the 22.05 kHz
    // limit of the 44.1 kHz output.
    const int frames = 48000;
    std::vector<uint8_t> input(size_t(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        int16_t v = int16_t(std::lround(16000 * std::sin(2 * pi_double * 23000.0 * i / 48000)));
        std::memcpy(&input[size_t(i) * 2], &v, 2);
    }
    double rms[2];
    float taps[17];
    for (int filtered : {0, 1}) {
        poly4_resampler r;
        r.set_filtered(filtered != 0);
        r.set_format(sample_int16, 1);
        r.set_input_rate(48000);
        r.set_output_rate(44100);
        // The filtered run's 17 taps are kept for computing their response below.
        if (filtered)
            std::memcpy(taps, r.filter(0)->taps(), sizeof taps);
        std::vector<uint8_t> out = run(r, input, 40000, {512});
        double sum = 0;
        // The RMS covers outputs 1000 to 39999, skipping the start-up transient.
        for (int i = 1000; i < 40000; ++i) {
            int16_t v;
            std::memcpy(&v, &out[size_t(i) * 2], 2);
            sum += double(v) * v;
        }
        // rms is indexed by filtered: 0 without the filter, 1 with it.
        rms[filtered] = std::sqrt(sum / 39000);
    }
    double re = 0, im = 0;
    // Magnitude of the taps' frequency response at 23 kHz, evaluated at the 88200 Hz over rate
    // where the filter runs.
    for (int k = 0; k < 17; ++k) {
        re += taps[k] * std::cos(2 * pi_double * 23000.0 * k / 88200);
        im -= taps[k] * std::sin(2 * pi_double * 23000.0 * k / 88200);
    }
    double response_db = 20 * std::log10(std::hypot(re, im));
    double measured_db = 20 * std::log10(rms[1] / rms[0]);
    std::printf("23 kHz: filter response %.2f dB, measured %.2f dB\n", response_db, measured_db);
    // The measured drop must match the computed response within 1 dB and be at least 5 dB.
    EXPECT_NEAR(measured_db, response_db, 1.0);
    EXPECT_LT(measured_db, -5.0);
}

TEST(stereo_fir, responses_and_history)
{
    stereo_fir f;
    // Length 12 with 24 tap values, of which only indices 5 to 9 are nonzero. So the left range
    // starts at 5 with span 5, and the right range is empty.
    f.set_length(12);
    float taps[24] = {};
    for (int k = 5; k < 10; ++k)
        taps[k] = float(k);
    f.load(taps, false);
    EXPECT_EQ(f.left_first(), 5);
    EXPECT_EQ(f.left_span(), 5);
    EXPECT_EQ(f.right_first(), 0);
    EXPECT_EQ(f.right_span(), 0);
    std::vector<float> left;
    float l, r;
    // An impulse goes in first, followed by 29 zeros, and the right output must stay 0 throughout.
    // Below, left[3] is expected to be taps[9] = 9 and left[7] to be taps[5] = 5.
    for (int i = 0; i < 30; ++i) {
        f.process(i == 0 ? 1.0f : 0.0f, l, r);
        left.push_back(l);
        EXPECT_EQ(r, 0.0f);
    }
    // An impulse comes out as the response, oldest tap last, one sample later.
    for (int i = 1; i <= 12; ++i)
        EXPECT_EQ(left[size_t(i)], taps[12 - i]) << i;
    // Save and restore bring the history back.
    stereo_fir_history saved;
    f.process(0.5f, l, r);
    // The history is saved after 0.5 went in, and restoring it must make the next two outputs
    // repeat exactly.
    f.save(saved);
    float a1, a2, b1, b2;
    f.process(0.25f, a1, r);
    f.process(0.0f, a2, r);
    f.restore(saved);
    f.process(0.25f, b1, r);
    f.process(0.0f, b2, r);
    EXPECT_EQ(a1, b1);
    EXPECT_EQ(a2, b2);
}

}  // namespace
