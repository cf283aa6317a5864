/*
 * Tests for qvx_file, which reads and writes a compressed audio format: a 32-byte header built by
 * header() followed by a zlib-compressed body of frames. The tests check the codebook derived from
 * the code bits and the step flag, the headers that open refuses, and round trips through the
 * audio_test helpers qvx_encode and qvx_decode. They also cover frame counting with a priming
 * frame, stream reads and rewinds, non-finite numbers and the encoder's quantise_block. A global
 * environment keeps the core initialised for the whole run.
 */
#include "framework/audio/qvx_file.h"

#include "framework/audio/mdct.h"
#include "framework/audio/sample_format.h"
#include "framework/audio/tests/audio_test_files.h"
#include "framework/core/core_init.h"
#include "framework/core/memory_stream.h"
#include "framework/io/container_format.h"
#include "framework/io/deflate_stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace tessel;
using namespace audio_test;

namespace {

// The parallel exponent search runs on the job system.
struct core_environment : ::testing::Environment {
    void SetUp() override { core_init(); }
    void TearDown() override { core_shutdown(); }
};
// gtest takes ownership of the registered environment and calls SetUp before the first test.
const auto* const core_env = ::testing::AddGlobalTestEnvironment(new core_environment);

// Builds the header field by field: magic, version, flags, rate, channel count, code bits, frame
// length n, frame count, a zero 16-bit field, exponent, and the 64-bit total as low then high
// 32-bit halves. The frame count sits at byte offset 16 (4 + 2 + 2 + 4 + 1 + 1 + 2), which later
// tests read and patch directly.
bytes header(uint16_t version, uint16_t flags, uint32_t rate, uint8_t channels, uint8_t bits, uint16_t n,
             uint32_t frames, uint16_t exponent = 0, uint64_t total = 0)
{
    bytes b = {'q', 'v', 'x', 0x1A};
    put16(b, version);
    put16(b, flags);
    put32(b, rate);
    b.push_back(channels);
    b.push_back(bits);
    put16(b, n);
    put32(b, frames);
    put16(b, 0);
    put16(b, exponent);
    put32(b, uint32_t(total));
    put32(b, uint32_t(total >> 32));
    return b;
}

// Compresses body into a zlib stream at level 6; the inner block ends the compressor before the
// sink's bytes are copied out. An empty body still yields a zlib stream, which the header-only
// cases append.
bytes zlib(const bytes& body)
{
    strong_ref<memory_stream> sink = make_ref<memory_stream>();
    {
        deflate_stream d(sink.get(), format_zlib, 6);
        int32_t done = 0;
        d.write(body.data(), int32_t(body.size()), done);
        d.close();
    }
    return bytes(sink->data(), sink->data() + sink->length());
}

// Appends the float's bit pattern through put32, the way the hand-made frame bodies store scales
// and plain coefficients.
void put_float(bytes& b, float v)
{
    uint32_t u;
    std::memcpy(&u, &v, 4);
    put32(b, u);
}

// Signal-to-noise ratio in dB of b against reference a over their common length, where the 1e-9
// floor keeps identical inputs from dividing by zero. For example, signal energy 100 against error
// energy 1 gives 20 dB.
double snr_db(const std::vector<int16_t>& a, const std::vector<int16_t>& b)
{
    double signal = 0, noise = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        signal += double(a[i]) * a[i];
        noise += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
    }
    return 10 * std::log10(signal / (noise > 0 ? noise : 1e-9));
}

TEST(qvx_file, codebooks)
{
    strong_ref<qvx_file> q = make_ref<qvx_file>();
    // B = 2 at the default exponent, with the half step and with the full step.
    for (uint16_t flags : {uint16_t(0), uint16_t(qvx_full_step)}) {
        // Two code bits, 8000 Hz mono, frame length 4 and no frames: only the header matters for
        // the codebook.
        bytes file = header(0x0100, flags, 8000, 1, 2, 4, 0);
        bytes z = zlib({});
        file.insert(file.end(), z.begin(), z.end());
        strong_ref<memory_stream> s = memory_stream::from_data(file.data(), int32_t(file.size()));
        ASSERT_TRUE(q->open(s.get()));
        const float* c = q->codebook();
        // The expected values follow entry k = sign(k - 2) times (|k - 2| s)^5, with s = 1/1.5 for
        // the half step and 1 for the full step. So entry 0 is -(2/1.5)^5 ≈ -4.2140 or -32, and
        // entry 1 is -(1/1.5)^5 ≈ -0.131687 or -1.
        if (flags == 0) {
            EXPECT_NEAR(c[0], -4.2140, 1e-4);
            EXPECT_NEAR(c[1], -0.131687, 1e-6);
            EXPECT_NEAR(c[3], 0.131687, 1e-6);
        } else {
            EXPECT_FLOAT_EQ(c[0], -32.0f);
            EXPECT_FLOAT_EQ(c[1], -1.0f);
            EXPECT_FLOAT_EQ(c[3], 1.0f);
        }
        // The middle code, entry 2, is negative zero in both modes.
        EXPECT_EQ(c[2], 0.0f);
        EXPECT_TRUE(std::signbit(c[2]));
        EXPECT_TRUE(q->close());
    }
    // B = 8: code 128 is -0, code 0 the largest magnitude, -(128 s)^5.
    bytes file = header(0x0101, 0, 8000, 1, 8, 4, 0);
    bytes z = zlib({});
    file.insert(file.end(), z.begin(), z.end());
    strong_ref<memory_stream> s = memory_stream::from_data(file.data(), int32_t(file.size()));
    ASSERT_TRUE(q->open(s.get()));
    // With H = 128 the half step is 1/127.5, so code 255, the largest positive entry, is
    // (127/127.5)^5, just under 1.
    EXPECT_TRUE(std::signbit(q->codebook()[128]) && q->codebook()[128] == 0.0f);
    EXPECT_NEAR(q->codebook()[0], -std::pow(128.0 / 127.5, 5.0), 1e-5);
    EXPECT_NEAR(q->codebook()[255], std::pow(127.0 / 127.5, 5.0), 1e-5);
    EXPECT_TRUE(q->close());  // before the source goes
}

TEST(qvx_file, refused_headers)
{
    struct refused {
        const char* what;
        bytes head;
    };
    // Each refused header gets an empty zlib body, so only the header decides; the magic case
    // zeroes byte 3.
    bytes magic = header(0x0100, 0, 8000, 1, 8, 64, 0);
    magic[3] = 0;
    // Besides the bad fields, a 20-byte header ends right after the frame count, and a frame count
    // of 1 with an empty body leaves no frame to prime with.
    const refused cases[] = {
        {"magic", magic},
        {"version 0x0102", header(0x0102, 0, 8000, 1, 8, 64, 0)},
        {"frame length 48", header(0x0100, 0, 8000, 1, 8, 48, 0)},
        {"frame length 2", header(0x0100, 0, 8000, 1, 8, 2, 0)},
        {"frame length 0", header(0x0100, 0, 8000, 1, 8, 0, 0)},
        {"no channels", header(0x0100, 0, 8000, 0, 8, 64, 0)},
        {"rate 0", header(0x0100, 0, 0, 1, 8, 64, 0)},
        {"rate beyond 2^31 - 1", header(0x0100, 0, 0xFF000000u, 1, 8, 64, 0)},
        {"bits 0", header(0x0100, 0, 8000, 1, 0, 64, 0)},
        {"bits 9", header(0x0100, 0, 8000, 1, 9, 64, 0)},
        {"one bit, full step", header(0x0100, qvx_full_step, 8000, 1, 1, 64, 0)},
        {"short header", bytes(magic.begin(), magic.begin() + 20)},
        {"priming frame missing", header(0x0100, 0, 8000, 1, 8, 64, 1)},
    };
    for (const refused& c : cases) {
        bytes file = c.head;
        bytes z = zlib({});
        file.insert(file.end(), z.begin(), z.end());
        strong_ref<memory_stream> s = memory_stream::from_data(file.data(), int32_t(file.size()));
        strong_ref<qvx_file> q = make_ref<qvx_file>();
        EXPECT_FALSE(q->open(s.get())) << c.what;
        // got starts at 7 to show that a read after a failed open resets it to 0 and also fails.
        int32_t got = 7;
        int16_t out[8];
        EXPECT_FALSE(q->read(out, 4, 2, got, sample_int16)) << c.what;
        EXPECT_EQ(got, 0);
    }
    // One code bit without the full step is a valid two-entry codebook.
    bytes file = header(0x0100, 0, 8000, 1, 1, 4, 0);
    bytes z = zlib({});
    file.insert(file.end(), z.begin(), z.end());
    strong_ref<memory_stream> s = memory_stream::from_data(file.data(), int32_t(file.size()));
    strong_ref<qvx_file> q = make_ref<qvx_file>();
    EXPECT_TRUE(q->open(s.get()));
}

TEST(qvx_file, encoder_files_decode_to_the_frames_written)
{
    struct shape {
        int n, bits, channels;
        uint16_t flags;
        int frames;
    };
    const shape shapes[] = {
        {4, 8, 1, 0, 37},
        {64, 8, 2, qvx_exact_length, 1000},
        {64, 4, 1, qvx_exact_length | qvx_scaled, 640},
        {256, 2, 2, qvx_plain_dc | qvx_half_floats, 3000},
        {256, 1, 1, qvx_exact_length, 700},
        {1024, 8, 2, qvx_exact_length | qvx_block_exponent | qvx_half_floats | qvx_plain_dc, 5000},
        {128, 6, 1, qvx_full_step | qvx_block_exponent | qvx_exact_length, 129},
        {32, 3, 3, qvx_exact_length | qvx_scaled | qvx_full_step, 0},
    };
    for (const shape& s : shapes) {
        std::vector<int16_t> in = test_signal(s.frames, s.channels, 3);
        bytes file = qvx_encode(in, s.channels, 44100, s.n, s.bits, s.flags);
        ASSERT_GT(file.size(), 32u);
        // The header frame count at offset 16 must be the full frames, plus one for a partial
        // remainder, plus one trailing frame. For 37 frames with n = 4 this is 9 + 1 + 1 = 11.
        const int full = s.frames / s.n;
        const int written = full + (s.frames % s.n ? 1 : 0) + 1;
        EXPECT_EQ(file[16] | file[17] << 8, written) << s.n << " " << s.bits;
        bool opened = false;
        std::vector<int16_t> out = qvx_decode(file, s.channels, &opened);
        ASSERT_TRUE(opened);
        // Without qvx_exact_length the first frame only primes, so the output is (written - 1)
        // times n frames, 40 in the 37-frame case. With it the output is trimmed to the input
        // length, down to 0 frames for the last shape.
        const size_t expected = (s.flags & qvx_exact_length) ? size_t(s.frames) : size_t(written - 1) * size_t(s.n);
        EXPECT_EQ(out.size(), expected * size_t(s.channels)) << s.n << " " << s.bits << " " << s.flags;
        if (s.bits >= 6) {
            EXPECT_GT(snr_db(in, out), 20.0) << s.n << " " << s.bits << " " << s.flags;
        }
    }
}

TEST(qvx_file, quality_grows_with_code_bits)
{
    std::vector<int16_t> in = test_signal(8192, 1, 11);
    // Starts below any measured SNR, so the first setting passes.
    double last = -100;
    for (int bits = 2; bits <= 8; bits += 2) {
        for (uint16_t search : {uint16_t(0), uint16_t(qvx_block_exponent)}) {
            std::vector<int16_t> out =
                qvx_decode(qvx_encode(in, 1, 44100, 256, bits, uint16_t(qvx_exact_length | search)), 1);
            ASSERT_EQ(out.size(), in.size());
            double snr = snr_db(in, out);
            std::printf("bits %d%s: SNR %.2f dB\n", bits, search ? " with exponent search" : "", snr);
            // Strict growth is required only without the exponent search; the search results are
            // printed for comparison.
            if (!search) {
                EXPECT_GT(snr, last) << bits;
                last = snr;
            }
        }
    }
}

TEST(qvx_file, channels_lengths_and_ends)
{
    std::vector<int16_t> mono = test_signal(500, 1, 4);
    bytes file = qvx_encode(mono, 1, 22050, 128, 8, qvx_exact_length);
    std::vector<int16_t> one = qvx_decode(file, 1);
    // Decoding a mono file to two channels must copy each sample into both.
    std::vector<int16_t> two = qvx_decode(file, 2);
    ASSERT_EQ(two.size(), 2 * one.size());
    for (size_t i = 0; i < one.size(); ++i)
        ASSERT_TRUE(two[2 * i] == one[i] && two[2 * i + 1] == one[i]);

    std::vector<int16_t> stereo = test_signal(500, 2, 4);
    bytes sfile = qvx_encode(stereo, 2, 22050, 128, 8, 0);
    std::vector<int16_t> both = qvx_decode(sfile, 2);
    // Decoding stereo to one channel keeps the first channel rather than a mix.
    std::vector<int16_t> left = qvx_decode(sfile, 1);
    ASSERT_EQ(both.size(), 2 * left.size());
    for (size_t i = 0; i < left.size(); ++i)
        ASSERT_EQ(left[i], both[2 * i]);

    strong_ref<memory_stream> s = memory_stream::from_data(sfile.data(), int32_t(sfile.size()));
    strong_ref<qvx_file> q = make_ref<qvx_file>();
    ASSERT_TRUE(q->open(s.get()));
    // 500 frames in frames of 128: 4 frames plus the silent one; the priming frame is
    // counted by the duration and never delivered.
    EXPECT_EQ(q->frame_count(), 5u);
    EXPECT_FLOAT_EQ(q->duration(), 5 * 128 / 22050.0f);
    int32_t got = 9;
    // A zero-frame read with no buffer succeeds and sets got to 0.
    EXPECT_TRUE(q->read(nullptr, 0, 2, got, sample_int16));
    EXPECT_EQ(got, 0);
    std::vector<int16_t> buffer(2 * 1000);
    EXPECT_TRUE(q->read(buffer.data(), 1000, 2, got, sample_int16));
    EXPECT_EQ(got, 4 * 128);
    // At the end, reads still succeed but deliver nothing.
    EXPECT_TRUE(q->read(buffer.data(), 1000, 2, got, sample_int16));
    EXPECT_EQ(got, 0);
    // A rewind starts over.
    ASSERT_TRUE(q->rewind());
    EXPECT_TRUE(q->read(buffer.data(), 1000, 2, got, sample_int16));
    EXPECT_EQ(got, 4 * 128);

    // With the exact length the duration is the sound's.
    strong_ref<memory_stream> m = memory_stream::from_data(file.data(), int32_t(file.size()));
    // The same object opens a second stream without an explicit close in between.
    ASSERT_TRUE(q->open(m.get()));
    EXPECT_FLOAT_EQ(q->duration(), 500 / 22050.0f);
    EXPECT_EQ(q->total_frames(), 500u);
    EXPECT_TRUE(q->close());  // before the source goes

    // A header frame count of 0: nothing primes, the first frame is delivered too,
    // overlapped with silence (its half before the sound: quantisation noise only).
    bytes unprimed = sfile;
    // Zeroes the low 16 bits of the 32-bit frame count at offset 16; the upper bytes are already 0
    // for a count of 5.
    unprimed[16] = unprimed[17] = 0;
    std::vector<int16_t> all = qvx_decode(unprimed, 2);
    EXPECT_EQ(all.size(), size_t(5 * 128 * 2));
    // 256 samples are the 128 stereo frames of the extra leading block.
    for (size_t i = 0; i < 2 * 128; ++i)
        EXPECT_NEAR(all[i], 0, 1000);
    // After that block, the output is the primed decode shifted by one frame of 128.
    for (size_t i = 2 * 128; i < all.size(); ++i)
        ASSERT_EQ(all[i], both[i - 2 * 128]);

    // A truncated file ends early without failing.
    bytes cut(sfile.begin(), sfile.begin() + int(sfile.size()) * 3 / 4);
    // Cut to three quarters of its bytes, the file must decode to a shorter prefix of the full
    // decode.
    std::vector<int16_t> part = qvx_decode(cut, 2);
    EXPECT_LT(part.size(), both.size());
    EXPECT_TRUE(std::equal(part.begin(), part.end(), both.begin()));
}

// Hand-made frames: coefficient 0 stored as it stands even with scale 0, and values
// that are not finite come out as 0 or clamped.
TEST(qvx_file, plain_coefficient_and_damaged_numbers)
{
    const int n = 4;
    bytes frames;
    float scales[] = {0.0f, 0.0f, std::nanf(""), INFINITY};
    float dc[] = {1.5f, -0.75f, 0.25f, 2.0f};
    // Each frame body as written here is the float scale, three code bytes, then coefficient 0 as
    // a plain float. Scales of 0 leave only the plain coefficient, as the expected values below
    // show.
    for (int f = 0; f < 4; ++f) {
        put_float(frames, scales[f]);
        frames.insert(frames.end(), {3, 0, 1});
        put_float(frames, dc[f]);
    }
    // The header announces four frames, so one primes and three blocks of n = 4 samples are
    // delivered.
    bytes file = header(0x0100, qvx_plain_dc, 8000, 1, 2, n, 4);
    bytes z = zlib(frames);
    file.insert(file.end(), z.begin(), z.end());
    strong_ref<memory_stream> s = memory_stream::from_data(file.data(), int32_t(file.size()));
    strong_ref<qvx_file> q = make_ref<qvx_file>();
    ASSERT_TRUE(q->open(s.get()));
    float out[3 * n];
    int32_t got = 0;
    ASSERT_TRUE(q->read(out, 3 * n, 1, got, sample_float));
    ASSERT_EQ(got, 3 * n);
    // The first delivered block overlaps frame 1 (coefficients {-0.75, 0, 0, 0}) with
    // the second half of frame 0 ({1.5, 0, 0, 0}).
    mdct t(n, false);
    // Each inverse yields 2n = 8 samples per frame, whose halves are the parts that overlap.
    float x0[4] = {1.5f, 0, 0, 0}, x1[4] = {-0.75f, 0, 0, 0}, y0[8], y1[8];
    t.inverse(x0, y0);
    t.inverse(x1, y1);
    for (int k = 0; k < n; ++k)
        EXPECT_FLOAT_EQ(out[k], y1[k] + y0[n + k]);
    // NaN scales give NaN floats, which become 0 in int16; infinities clamp.
    ASSERT_TRUE(q->rewind());
    int16_t pcm[3 * n];
    ASSERT_TRUE(q->read(pcm, 3 * n, 1, got, sample_int16));
    EXPECT_EQ(got, 3 * n);
    // Samples from index n onward come from the frames with the NaN and infinite scales.
    for (int k = n; k < 3 * n; ++k)
        EXPECT_TRUE(pcm[k] == 0 || pcm[k] == 32767 || pcm[k] == -32768) << k << " " << pcm[k];
}

TEST(qvx_file, encoder_blocks)
{
    strong_ref<memory_stream> sink = make_ref<memory_stream>();
    strong_ref<qvx_file> q = make_ref<qvx_file>();
    // Version 0x0101, plain coefficient 0, 8000 Hz mono, four code bits (16 entries, middle code
    // 8), frame length 16 and no frames.
    q->set_header(0x0101, qvx_plain_dc, 8000, 1, 4, 16, 0);
    ASSERT_TRUE(q->start_writing(sink.get()));
    // A silent block: the maximum 0 becomes 1, every code is H.
    float silent[16] = {};
    uint8_t codes[16];
    float scale = 0, exponent = 0;
    q->quantise_block(silent, 16, codes, scale, exponent);
    EXPECT_EQ(scale, 1.0f);
    EXPECT_FLOAT_EQ(exponent, 0.2f);
    for (int j = 1; j < 16; ++j)
        EXPECT_EQ(codes[j], 8);
    // Without the exponent search the scale is the largest magnitude from index 1
    // (coefficient 0 is stored as it stands).
    float block[16];
    for (int j = 0; j < 16; ++j)
        block[j] = std::sin(float(j)) * 0.3f;
    block[0] = 5.0f;
    q->quantise_block(block, 16, codes, scale, exponent);
    float m = 0;
    for (int j = 1; j < 16; ++j)
        m = std::max(m, std::fabs(block[j]));
    EXPECT_EQ(scale, m);
    // The plain coefficient takes no code, so its slot stays 0.
    EXPECT_EQ(codes[0], 0);
    // Every chosen code is the nearest codebook entry.
    for (int j = 1; j < 16; ++j) {
        float v = block[j] / m;
        int best = 0;
        // Ties go to the lower index because the comparison is strict.
        for (int k = 1; k < 16; ++k)
            if (std::fabs(q->codebook()[k] - v) < std::fabs(q->codebook()[best] - v))
                best = k;
        EXPECT_EQ(codes[j], best) << j;
    }
    EXPECT_TRUE(q->close());
}

}  // namespace
