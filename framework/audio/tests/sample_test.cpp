/*
 * Loads WAV and qvx data held in memory into a sample through load_wav, then checks what the
 * sample holds afterwards. The checks cover the frame count, rate and channels, and the fade over
 * the tail of a sample that does not loop. They also cover loops stored as ordinary frames, the
 * guard frame kept after the last frame, and the reset to an empty sample on unreadable input. The
 * cap on frames and the ADPCM data and per-256-frame levels built on request are checked too.
 * Every check goes through loaded_sample, which keeps the file bytes alive while the stream over
 * them is read.
 */
#include "framework/audio/sample.h"

#include "framework/audio/ima_adpcm.h"
#include "framework/audio/tests/audio_test_files.h"
#include "framework/core/memory_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace tessel;
using namespace audio_test;

namespace {

// Loads once, in the constructor; flags, mode and start go straight to load_wav, so a test picks
// the loop mode and the loop start frame through them.
struct loaded_sample {
    // Owned copy of the file: the memory stream made from it points into these bytes, and a later
    // test builds a second stream over the same copy.
    bytes content;
    strong_ref<sample> s = make_ref<sample>(false);
    bool result = false;
    loaded_sample(const bytes& file, int flags, uint8_t mode, int start) : content(file)
    {
        strong_ref<memory_stream> source = memory_stream::from_data(content.data(), int32_t(content.size()));
        result = s->load_wav(flags, *source, mode, start);
    }
    std::vector<int16_t> samples() const
    {
        // data.count is in bytes, so the sample count is half of it; the copy includes the guard
        // frame, which is why ten frames give eleven values.
        std::vector<int16_t> v(size_t(s->data.count) / 2);
        std::memcpy(v.data(), s->data.data, v.size() * 2);
        return v;
    }
};

// Frame k holds (k + 1) * scale, so ramp(40, 100) runs 100, 200, ..., 4000.
std::vector<int16_t> ramp(int n, int scale)
{
    std::vector<int16_t> v;
    for (int i = 0; i < n; ++i)
        v.push_back(int16_t((i + 1) * scale));
    return v;
}

TEST(sample, mono_file_without_loop_fades_and_gets_a_silent_guard)
{
    std::vector<int16_t> in = {30000, -30000, 20000, -20000, 10000, -10000, 32767, -32768, 1234, 4321};
    loaded_sample l(pcm_wave(1, 1, 22050, 16, le_samples16(in)), 0, 0, 0);
    ASSERT_TRUE(l.result);
    EXPECT_EQ(l.s->frames, 10);
    EXPECT_EQ(l.s->rate, 22050);
    EXPECT_EQ(l.s->channels, 1);
    EXPECT_EQ(l.s->loaded.load(), 1);
    std::vector<int16_t> out = l.samples();
    ASSERT_EQ(out.size(), 11u);
    // With ten frames the fade covers all of them: the step is 65536 / 10 = 6553 and frame i keeps
    // gain 65536 - (i + 1) * 6553, so frame 0 is scaled by 58983/65536 and frame 9 by 6/65536,
    // which takes 4321 down to 0.
    for (int i = 0; i < 9; ++i) {
        int64_t gain = 65536 - (i + 1) * 6553;
        EXPECT_EQ(out[size_t(i)], int16_t(in[size_t(i)] * gain / 65536)) << i;
    }
    EXPECT_EQ(out[9], 0);
    EXPECT_EQ(out[10], 0);
    // Only the last 16 frames fade.
    loaded_sample longer(pcm_wave(1, 1, 8000, 16, le_samples16(ramp(40, 100))), 0, 0, 0);
    std::vector<int16_t> v = longer.samples();
    ASSERT_EQ(v.size(), 41u);
    // Forty frames with a 16-frame fade: frames 0 to 23 are untouched (frame 23 is 24 x 100), and
    // frame 24 is the first to fade, by one step of 65536 / 16 = 4096.
    EXPECT_EQ(v[23], 2400);
    EXPECT_EQ(v[24], int16_t(2500 * (65536 - 4096) / 65536));
    // Loading the same object again: the second finish refuses.
    strong_ref<memory_stream> again = memory_stream::from_data(longer.content.data(), int32_t(longer.content.size()));
    EXPECT_FALSE(longer.s->load_wav(0, *again, 0, 0));
}

TEST(sample, loops)
{
    // Six mono frames holding 10 to 15, so each output value names the frame it came from.
    const bytes six = pcm_wave(1, 1, 8000, 16, le_samples16({10, 11, 12, 13, 14, 15}));
    struct loop_case {
        uint8_t mode;
        int start;
        std::vector<int16_t> data;
        int frames, loop_start, loop_end;
        uint8_t final_mode;
    };
    // Each case gives the load mode and start, the expected data including the guard, and what the
    // sample reports afterwards; modes 2 and 3 come back as mode 1 because the back-and-forth path
    // is written out as frames that loop forward, with loop_end equal to the new frame count.
    const loop_case cases[] = {
        // Forward and back: frames 0..5, then 4, 3, then the guard 2.
        {3, 2, {10, 11, 12, 13, 14, 15, 14, 13, 12}, 8, 2, 8, 1},
        // Both turning frames twice: 0..5, 5 down to 2, then the guard 3.
        {2, 2, {10, 11, 12, 13, 14, 15, 15, 14, 13, 12, 13}, 10, 2, 10, 1},
        {2, 5, {10, 11, 12, 13, 14, 15, 15, 15}, 7, 5, 7, 1},
        {3, 4, {10, 11, 12, 13, 14, 15, 14}, 6, 4, 6, 1},
        // Forward: the guard repeats the loop start; no fade.
        {1, 3, {10, 11, 12, 13, 14, 15, 13}, 6, 3, 6, 1},
        // A start beyond the end leaves an empty loop: no loop, faded.
        {1, 99, {}, 6, 6, 6, 0},
        {1, -5, {10, 11, 12, 13, 14, 15, 10}, 6, 0, 6, 1},
    };
    // In mode 3 with start 4 nothing is appended, since frames 5 and 4 are the turning frames and
    // mode 3 does not repeat them; in mode 2 with start 5 frame 5 is repeated once and the guard
    // is frame 5 again; a negative start clamps to frame 0, so the guard repeats 10.
    for (const loop_case& c : cases) {
        loaded_sample l(six, 0, c.mode, c.start);
        ASSERT_TRUE(l.result);
        EXPECT_EQ(l.s->loop_mode, c.final_mode) << int(c.mode) << " " << c.start;
        EXPECT_EQ(l.s->frames, c.frames) << int(c.mode) << " " << c.start;
        EXPECT_EQ(l.s->loop_start, c.loop_start);
        EXPECT_EQ(l.s->loop_end, c.loop_end);
        // The case without a loop has no expected data; only its length, six frames plus the
        // silent guard, is checked.
        if (!c.data.empty())
            EXPECT_EQ(l.samples(), c.data) << int(c.mode) << " " << c.start;
        else
            EXPECT_EQ(l.samples().size(), 7u);
    }
}

TEST(sample, channels_and_refusals)
{
    // Three channels load as stereo: the reader is asked for two.
    loaded_sample three(pcm_wave(1, 3, 8000, 16, le_samples16({1, 2, 3, 4, 5, 6})), 0, 1, 0);
    ASSERT_TRUE(three.result);
    EXPECT_EQ(three.s->channels, 2);
    // Frames {1, 2, 3} and {4, 5, 6} keep their first two channels, and with mode 1 and start 0
    // the guard repeats frame 0 as {1, 2}.
    EXPECT_EQ(three.samples(), (std::vector<int16_t>{1, 2, 4, 5, 1, 2}));

    // Not a sound, a mood definition, a truncated header: the empty sample.
    const bytes bad[] = {bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!'},
                         bytes(std::begin("chunk { file \"x.qvx\" }"), std::end("chunk { file \"x.qvx\" }") - 1),
                         bytes{'R', 'I', 'F', 'F'}};
    // Each refused input leaves the defaults of no frames, one channel, 16 bits, 44100 Hz and no
    // data, even with the compress and levels flags set, and loaded and finished are both 1
    // although load_wav returned false.
    for (const bytes& b : bad) {
        loaded_sample l(b, sample_build_levels | sample_compress, 1, 0);
        EXPECT_FALSE(l.result);
        EXPECT_EQ(l.s->frames, 0);
        EXPECT_EQ(l.s->channels, 1);
        EXPECT_EQ(l.s->bits, 16);
        EXPECT_EQ(l.s->rate, 44100);
        EXPECT_EQ(l.s->data.count, 0);
        EXPECT_EQ(l.s->loaded.load(), 1);
        EXPECT_EQ(l.s->finished.load(), 1);
    }
}

TEST(sample, loads_qvx_files)
{
    // A stereo signal of 1500 frames is encoded to qvx and decoded back by the test helpers; the
    // loaded data is compared with that decoding, not with the input.
    std::vector<int16_t> in = test_signal(1500, 2, 6);
    bytes file = qvx_encode(in, 2, 32000, 256, 8, 0x2);
    std::vector<int16_t> decoded = qvx_decode(file, 2);
    loaded_sample l(file, 0, 1, 100);
    ASSERT_TRUE(l.result);
    EXPECT_EQ(l.s->rate, 32000);
    EXPECT_EQ(l.s->channels, 2);
    EXPECT_EQ(l.s->frames, 1500);
    EXPECT_EQ(l.s->loop_mode, 1);
    EXPECT_EQ(l.s->loop_start, 100);
    std::vector<int16_t> data = l.samples();
    ASSERT_EQ(data.size(), 2 * 1501u);
    EXPECT_TRUE(std::equal(decoded.begin(), decoded.end(), data.begin()));
    // In stereo frame 1500 starts at index 3000, and loop start 100 starts at index 200.
    EXPECT_EQ(data[3000], decoded[200]);  // the guard repeats the loop start
    EXPECT_EQ(data[3001], decoded[201]);
}

TEST(sample, silence_beyond_the_frame_cap_is_cut)
{
    // A damaged file announcing 2^31 frames of silence stops at the cap.
    bytes body;
    add_chunk(body, "fmt ", format_body(1, 1, 8000, 2, 16));
    bytes count;
    put32(count, 0x80000000u);
    add_chunk(body, "slnt", count);
    loaded_sample l(riff(body), 0, 0, 0);
    EXPECT_TRUE(l.result);
    EXPECT_EQ(l.s->frames, max_sample_frames);
    // The data holds the capped frames plus one guard frame, two bytes each for mono 16-bit.
    EXPECT_EQ(l.s->data.count, (max_sample_frames + 1) * 2);
}

// ADPCM compression and levels against an encoder and RMS written out here.
TEST(sample, compression_and_levels)
{
    // Each channel count loads the same signal twice, plain and compressed, both with levels; the
    // plain samples, fade included, are the input the encoder below is held to.
    for (int channels : {1, 2}) {
        std::vector<int16_t> in = test_signal(1000 + channels, channels, 5);
        loaded_sample plain(pcm_wave(1, uint16_t(channels), 8000, 16, le_samples16(in)), sample_build_levels, 0, 0);
        loaded_sample packed(pcm_wave(1, uint16_t(channels), 8000, 16, le_samples16(in)),
                             sample_build_levels | sample_compress, 0, 0);
        ASSERT_TRUE(plain.result && packed.result);
        const int frames = plain.s->frames;
        std::vector<int16_t> faded = plain.samples();
        EXPECT_EQ(packed.s->bits, 4);
        // Mono packs two 4-bit codes per byte, low nibble first, so an odd count such as 1001
        // frames takes 501 bytes; stereo takes one byte per frame, channel 0 in the low nibble and
        // channel 1 in the high.
        ASSERT_EQ(packed.s->data.count, channels == 1 ? (frames + 1) / 2 : frames);
        // The encoder's steps, by the rule: sign, then the step, half and quarter.
        static const int steps[89] = {
            7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
            31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
            130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
            544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
            2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
            9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
        static const int adjust[8] = {-1, -1, -1, -1, 2, 4, 6, 8};
        // The encoder state of each channel starts at predictor 0 and step index 0.
        int predictor[2] = {0, 0}, index[2] = {0, 0};
        std::vector<int> decoded_first;
        for (int f = 0; f < frames; ++f)
            for (int c = 0; c < channels; ++c) {
                int x = faded[size_t(f * channels + c)];
                int step = steps[index[c]];
                int d = x - predictor[c];
                // Worked from predictor 0 at step 7: x = 1000 gives d = 1000, which sets bit 4 and
                // leaves 993, then bit 2 (993 >= 3) and bit 1 (990 >= 1), for code 7.
                int code = d < 0 ? 8 : 0;
                int a = std::abs(d);
                if (a >= step) {
                    code |= 4;
                    a -= step;
                }
                if (a >= step / 2) {
                    code |= 2;
                    a -= step / 2;
                }
                if (a >= step / 4)
                    code |= 1;
                int m = (2 * (code & 7) + 1) * ((code & 8) ? -1 : 1);
                index[c] = std::min(88, std::max(0, index[c] + adjust[code & 7]));
                // The predictor moves by floor(m * step / 8), so code 7 at step 7 gives m = 15 and
                // floor(105 / 8) = 13, and is then clamped to the 16-bit range; the encoder tracks
                // this decoded value, not the input.
                predictor[c] = std::min(32767, std::max(-32768, predictor[c] + int(std::floor(m * step / 8.0))));
                if (c == 0)
                    decoded_first.push_back(predictor[c]);
                int byte = channels == 1 ? packed.s->data[f / 2] >> (4 * (f & 1)) : packed.s->data[f] >> (4 * c);
                ASSERT_EQ(byte & 15, code) << channels << " " << f << " " << c;
            }
        // One level per whole block of 256 frames; the frames of a partial block get none, so 1001
        // frames give 3 levels.
        ASSERT_EQ(plain.s->levels.count, frames / 256);
        ASSERT_EQ(packed.s->levels.count, frames / 256);
        for (int b = 0; b < frames / 256; ++b) {
            double sp = 0, sq = 0;
            for (int f = b * 256; f < b * 256 + 256; ++f) {
                // Only channel 0 enters the RMS; the plain levels come from the faded input and
                // the packed ones from the decoded predictors, so a compressed sample's levels
                // follow what it decodes to.
                double x = faded[size_t(f * channels)] / 32768.0;
                double y = decoded_first[size_t(f)] / 32768.0;
                sp += x * x;
                sq += y * y;
            }
            // The RMS of the block is clamped to 1, scaled to 0..255 and rounded; a block of
            // constant 16384 gives sqrt(0.25) = 0.5 and level 128.
            EXPECT_EQ(plain.s->levels[b], int(std::round(std::min(1.0, std::sqrt(sp / 256)) * 255)));
            EXPECT_EQ(packed.s->levels[b], int(std::round(std::min(1.0, std::sqrt(sq / 256)) * 255)));
        }
    }
}

}  // namespace
