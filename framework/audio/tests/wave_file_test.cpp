/*
 * Exercises wave_file as a reader and as a writer over RIFF data built by the test helpers. Reads
 * go through opened_wave, which opens the reader over a memory stream, and read_all, which drains
 * it in fixed-size blocks converted to the requested sample format and channel count. IMA ADPCM
 * data comes from a seeded generator and is checked against model_adpcm, a decoder written
 * independently of the reader. The ima_adpcm encoder and decoder are checked with worked numbers.
 * Written files are read back by the same reader and, where python3 runs, by Python's wave module.
 */
#include "framework/audio/wave_file.h"

#include "framework/audio/ima_adpcm.h"
#include "framework/audio/sample_format.h"
#include "framework/audio/tests/audio_test_files.h"
#include "framework/core/memory_stream.h"
#include "framework/io/file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace tessel;
using namespace audio_test;

namespace {

// The members are declared in this order so that file is destroyed before source and source before
// content, keeping the stream valid while the reader can still point at it.
struct opened_wave {
    bytes content;
    strong_ref<memory_stream> source;
    wave_file file;
    bool ok = false;
    explicit opened_wave(const bytes& b) : content(b)
    {
        source = memory_stream::from_data(content.data(), int32_t(content.size()));
        ok = file.open(source.get());
    }
};

// Reads everything in blocks of `block` frames; `failed` tells whether a read failed.
template <class T>
std::vector<T> read_all(wave_file& w, int channels, int format, int block = 333, bool* failed = nullptr)
{
    std::vector<T> out;
    // The buffer holds one block of frames at the output sample width and channel count.
    std::vector<uint8_t> buffer(size_t(block) * size_t(channels) * size_t(sample_bytes(format)));
    if (failed)
        *failed = false;
    for (;;) {
        int32_t got = 0;
        bool ok = w.read(buffer.data(), block, channels, got, format);
        const T* p = reinterpret_cast<const T*>(buffer.data());
        // Frames delivered by a failing read are kept before the loop stops, so a truncated file
        // still returns what it had.
        out.insert(out.end(), p, p + size_t(got) * size_t(channels) * size_t(sample_bytes(format)) / sizeof(T));
        if (!ok && failed)
            *failed = true;
        // A successful read of zero frames marks the end of the data.
        if (!ok || got == 0)
            break;
    }
    return out;
}

// The multiply-form IMA ADPCM decoder written out on its own.
struct model_adpcm {
    int predictor = 0;
    int index = 0;
    // The magnitude is 2 x (code & 7) + 1, negated when bit 8 is set; the step is read before the
    // index is adjusted, and the predictor moves by floor(m * step / 8).
    int decode(int code)
    {
        static const int steps[89] = {
            7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
            31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
            130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
            544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
            2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
            9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
        static const int adjust[8] = {-1, -1, -1, -1, 2, 4, 6, 8};
        int step = steps[index];
        int m = 2 * (code & 7) + 1;
        if (code & 8)
            m = -m;
        index += adjust[code & 7];
        index = index < 0 ? 0 : index > 88 ? 88 : index;
        int d = m * step;
        // Integer division truncates toward zero, so a negative d is offset by 7 first: code 9 at
        // step 7 gives d = -21 and -(28 / 8) = -3, where truncation would give -2.
        predictor += d >= 0 ? d / 8 : -((-d + 7) / 8);  // floor division
        predictor = predictor < -32768 ? -32768 : predictor > 32767 ? 32767 : predictor;
        return predictor;
    }
};

// An ADPCM data stream of `blocks` blocks of `align` bytes (the last `tail` bytes
// long when given), with random codes, and what the model decodes from it.
bytes adpcm_data(int channels, int align, int blocks, int tail, std::vector<int16_t>& expected)
{
    bytes data;
    uint32_t r = 99;
    // A linear congruential generator seeded with 99; each call keeps the top 8 bits of the new
    // state, so the same data comes out on every run.
    auto next = [&] { return (r = r * 1664525u + 1013904223u) >> 24; };
    for (int b = 0; b < blocks; ++b) {
        // Only the last block may be shorter, and only when tail is set.
        int size = b == blocks - 1 && tail > 0 ? tail : align;
        if (size < 4 * channels) {
            // A fragment too short for the block headers holds no frame.
            for (int i = 0; i < size; ++i)
                data.push_back(uint8_t(next()));
            continue;
        }
        std::vector<model_adpcm> models(channels + 0u);
        std::vector<std::vector<int16_t>> per(channels + 0u);
        for (int c = 0; c < channels; ++c) {
            // Each channel's header is a 16-bit little-endian predictor, a step index byte and a
            // zero byte, and the header predictor is itself the block's first frame.
            int16_t predictor = int16_t(int(next() << 8 | next()) - 32768);
            uint8_t index = uint8_t(next() % 100);  // some above 88
            put16(data, uint16_t(predictor));
            data.push_back(index);
            data.push_back(0);
            models[size_t(c)].predictor = predictor;
            // The model clamps an index above 88 to 88, so the reader has to do the same for the
            // frames to match.
            models[size_t(c)].index = index > 88 ? 88 : index;
            per[size_t(c)].push_back(predictor);
        }
        int rest = size - 4 * channels;
        // Codes come in cycles of 4 bytes per channel, taken channel by channel, each byte giving
        // two frames low nibble first, so a whole cycle adds 8 frames per channel; bytes beyond
        // the last whole cycle are written but decode to nothing.
        int cycles = rest / (4 * channels);
        for (int i = 0; i < rest; ++i) {
            uint8_t byte = uint8_t(next());
            data.push_back(byte);
            int cycle = i / (4 * channels);
            int c = i / 4 % channels;
            if (cycle < cycles) {
                per[size_t(c)].push_back(int16_t(models[size_t(c)].decode(byte & 15)));
                per[size_t(c)].push_back(int16_t(models[size_t(c)].decode(byte >> 4)));
            }
        }
        // The expected output interleaves the channels frame by frame.
        for (size_t f = 0; f < per[0].size(); ++f)
            for (int c = 0; c < channels; ++c)
                expected.push_back(per[size_t(c)][f]);
    }
    return data;
}

bytes adpcm_wave(int channels, int align, const bytes& data)
{
    bytes body;
    // Format tag 17 with 4 bits per sample, the given block align and an extension size of 2.
    add_chunk(body, "fmt ", format_body(17, uint16_t(channels), 8000, uint16_t(align), 4, 2));
    add_chunk(body, "data", data);
    return riff(body);
}

TEST(wave_file, pcm_kinds_convert_to_every_format)
{
    // 8-bit unsigned: 0x80 is 0, 0x00 is the most negative value.
    opened_wave u8(pcm_wave(1, 1, 8000, 8, {0x80, 0x00, 0xFF, 0x81}));
    ASSERT_TRUE(u8.ok);
    // Unsigned 8-bit data is offset by 128, so 0xFF reads as 127 and 0x81 as 1.
    EXPECT_EQ(read_all<int8_t>(u8.file, 1, sample_int8), (std::vector<int8_t>{0, -128, 127, 1}));
    // After rewind the same bytes read as 16-bit stereo: each 8-bit value is shifted left by 8, so
    // 127 becomes 32512 and -128 becomes -32768.
    ASSERT_TRUE(u8.file.rewind());
    // Mono read as stereo 16-bit: two equal channels scaled by 256.
    EXPECT_EQ(read_all<int16_t>(u8.file, 2, sample_int16),
              (std::vector<int16_t>{0, 0, -32768, -32768, 32512, 32512, 256, 256}));

    // 24-bit to 16-bit rounds half away from zero and clamps.
    bytes d24 = {0x80, 0x00, 0x00, 0x80, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x80, 0x7F, 0x01, 0x00};
    opened_wave s24(pcm_wave(1, 1, 8000, 24, d24));
    ASSERT_TRUE(s24.ok);
    // The first sample, 128 in 24-bit units, is half a 16-bit step, so it rounds away from zero to
    // 1; the float read below divides the 24-bit value by 2^23 instead.
    EXPECT_EQ(read_all<int16_t>(s24.file, 1, sample_int16), (std::vector<int16_t>{1, -1, 32767, -32768, 1}));
    ASSERT_TRUE(s24.file.rewind());
    std::vector<float> f = read_all<float>(s24.file, 1, sample_float);
    ASSERT_EQ(f.size(), 5u);
    EXPECT_EQ(f[0], 128.0f / 8388608.0f);
    EXPECT_EQ(f[3], -1.0f);

    // Float: NaN becomes 0, infinities and overflow clamp, ties round away from zero.
    float values[] = {0.5f / 32768.0f, -1.5f / 32768.0f, std::nanf(""), 1e30f, -INFINITY, 2.0f};
    bytes df(sizeof values);
    std::memcpy(df.data(), values, sizeof values);
    opened_wave fl(pcm_wave(3, 1, 8000, 32, df));
    ASSERT_TRUE(fl.ok);
    // Each float is scaled by 32768: 0.5/32768 gives 0.5, rounded to 1, and -1.5/32768 gives -1.5,
    // rounded to -2.
    EXPECT_EQ(read_all<int16_t>(fl.file, 1, sample_int16), (std::vector<int16_t>{1, -2, 0, 32767, -32768, 32767}));

    // Stereo read as mono keeps the left channel; as four channels the extras are 0.
    opened_wave st(pcm_wave(1, 2, 8000, 16, le_samples16({100, -200, 300, -400})));
    ASSERT_TRUE(st.ok);
    EXPECT_EQ(read_all<int16_t>(st.file, 1, sample_int16), (std::vector<int16_t>{100, 300}));
    ASSERT_TRUE(st.file.rewind());
    EXPECT_EQ(read_all<int16_t>(st.file, 4, sample_int16, 1),
              (std::vector<int16_t>{100, -200, 0, 0, 300, -400, 0, 0}));
    ASSERT_TRUE(st.file.rewind());
    // Widening to 24 bits shifts each 16-bit value left by 8 and stores three bytes low first: 100
    // becomes 0x006400, shown as 0, 100, 0, and -200 becomes -51200, stored as 0x00, 0x38, 0xFF.
    std::vector<uint8_t> s24out = read_all<uint8_t>(st.file, 2, sample_int24);
    EXPECT_EQ(s24out, (std::vector<uint8_t>{0, 100, 0, 0, 0x38, 0xFF, 0, 0x2C, 1, 0, 0x70, 0xFE}));
}

TEST(wave_file, format_chunk_forms)
{
    // A 16-byte format chunk has no extra size; an 18-byte one reads it.
    opened_wave plain(pcm_wave(1, 1, 11025, 16, le_samples16({1, 2})));
    ASSERT_TRUE(plain.ok);
    EXPECT_EQ(plain.file.extra_size, 0);
    EXPECT_EQ(plain.file.sample_rate, 11025u);
    bytes body;
    // The sixth argument gives an extension size of 4, which the reader reports in extra_size
    // while the samples still read correctly.
    add_chunk(body, "fmt ", format_body(1, 1, 8000, 2, 16, 4));
    add_chunk(body, "data", le_samples16({7, 8}));
    opened_wave extra(riff(body));
    ASSERT_TRUE(extra.ok);
    EXPECT_EQ(extra.file.extra_size, 4);
    EXPECT_EQ(read_all<int16_t>(extra.file, 1, sample_int16), (std::vector<int16_t>{7, 8}));

    // WAVE_FORMAT_EXTENSIBLE: the sub-format decides.
    auto extensible = [](uint8_t sub, uint16_t bits, bool good_guid) {
        // The base chunk declares a 22-byte extension, which the lambda fills from offset 18:
        // valid bits at 18, a zero channel mask at 20, and from 24 the 16-byte sub-format, whose
        // first byte is sub and whose other 15 bytes are fixed.
        bytes fmt = format_body(0xFFFE, 1, 8000, uint16_t(bits / 8), bits, 22);
        bytes& f = fmt;
        size_t at = 18;
        put16(f, 0);  // placeholder so the sizes below stay readable
        f.resize(f.size() - 2);
        f[at] = uint8_t(bits);
        static const uint8_t tail[15] = {0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
        f[at + 6] = sub;
        std::memcpy(&f[at + 7], tail, 15);
        // Flipping a bit in byte 38, inside the fixed part of the sub-format, makes the reader
        // refuse the file.
        if (!good_guid)
            f[at + 20] ^= 1;
        bytes body;
        add_chunk(body, "fmt ", fmt);
        float one = 0.25f;
        bytes data(bits / 8, 0);
        if (bits == 32)
            std::memcpy(data.data(), &one, 4);
        else
            data = le_samples16({1234});
        add_chunk(body, "data", data);
        return riff(body);
    };
    opened_wave ext_float(extensible(3, 32, true));
    ASSERT_TRUE(ext_float.ok);
    EXPECT_EQ(ext_float.file.format_tag, 3);
    // The sub-format becomes format_tag, and 0.25 read as 16-bit gives 0.25 x 32768 = 8192.
    EXPECT_EQ(read_all<int16_t>(ext_float.file, 1, sample_int16), (std::vector<int16_t>{8192}));
    opened_wave ext_pcm(extensible(1, 16, true));
    ASSERT_TRUE(ext_pcm.ok);
    EXPECT_EQ(ext_pcm.file.format_tag, 1);
    EXPECT_FALSE(opened_wave(extensible(2, 16, true)).ok);
    EXPECT_FALSE(opened_wave(extensible(1, 16, false)).ok);
}

TEST(wave_file, refused_headers)
{
    bytes good = pcm_wave(1, 1, 8000, 16, le_samples16({1}));
    struct refused {
        const char* what;
        bytes file;
    };
    std::vector<refused> cases;
    // Eleven bytes cut the RIFF header short.
    cases.push_back({"short", bytes(good.begin(), good.begin() + 11)});
    bytes wave = good;
    // Offset 8 holds the form type, so changing it makes the file something other than WAVE.
    wave[8] = 'X';
    cases.push_back({"not WAVE", wave});
    bytes small = good;
    // The RIFF size covers only the 4-byte form type, leaving no room for any chunk.
    small[4] = 4;
    small[5] = small[6] = small[7] = 0;
    cases.push_back({"RIFF size 4", small});
    bytes body;
    add_chunk(body, "LIST", bytes(6, 0));
    cases.push_back({"no format chunk", riff(body)});
    body.clear();
    add_chunk(body, "fmt ", bytes(14, 0));
    cases.push_back({"format under 16 bytes", riff(body)});
    auto with_format = [](uint16_t tag, uint16_t ch, uint32_t rate, uint16_t bits) {
        bytes b;
        add_chunk(b, "fmt ", format_body(tag, ch, rate, 2, bits));
        add_chunk(b, "data", bytes(4, 0));
        return riff(b);
    };
    cases.push_back({"zero rate", with_format(1, 1, 0, 16)});
    cases.push_back({"rate beyond 2^31 - 1", with_format(1, 1, 0x80000000u, 16)});
    cases.push_back({"zero channels", with_format(1, 0, 8000, 16)});
    cases.push_back({"zero bits", with_format(1, 1, 8000, 0)});
    cases.push_back({"unknown tag", with_format(2, 1, 8000, 16)});
    cases.push_back({"PCM 12 bits", with_format(1, 1, 8000, 12)});
    cases.push_back({"float 64 bits", with_format(3, 1, 8000, 64)});
    cases.push_back({"ADPCM 8 bits", with_format(17, 1, 8000, 8)});
    body.clear();
    add_chunk(body, "fmt ", format_body(0xFFFE, 1, 8000, 2, 16, 10));
    cases.push_back({"short extension", riff(body)});
    // A refused open must also make later reads fail and set got to 0, even though it starts at 5.
    for (const refused& c : cases) {
        opened_wave w(c.file);
        EXPECT_FALSE(w.ok) << c.what;
        int32_t got = 5;
        int16_t out[4];
        EXPECT_FALSE(w.file.read(out, 1, 1, got, sample_int16)) << c.what;
        EXPECT_EQ(got, 0);
    }
}

TEST(wave_file, chunks_between_data)
{
    // "slnt" of 1000 frames between two data chunks; a foreign chunk of odd size with
    // its pad byte before the data; an odd data chunk followed by another.
    bytes body;
    // 8-bit mono with a block align of 1; a 5-byte LIST chunk sits before the first data.
    add_chunk(body, "fmt ", format_body(1, 1, 8000, 1, 8));
    add_chunk(body, "LIST", bytes(5, 'x'));
    add_chunk(body, "data", {0x90, 0x70, 0x81});
    bytes slnt;
    put32(slnt, 1000);
    add_chunk(body, "slnt", slnt);
    add_chunk(body, "data", {0xA0});
    opened_wave w(riff(body));
    ASSERT_TRUE(w.ok);
    for (int block : {1, 7, 1000, 5000}) {
        ASSERT_TRUE(w.file.rewind());
        std::vector<int8_t> got = read_all<int8_t>(w.file, 1, sample_int8, block);
        // Three bytes, 1000 silent frames and one more byte make 1004 frames at every block size,
        // so reads that straddle chunk edges lose nothing: 0x90, 0x70 and 0x81 read as 16, -16 and
        // 1, and 0xA0 as 32.
        ASSERT_EQ(got.size(), 1004u) << block;
        EXPECT_EQ(got[0], 16);
        EXPECT_EQ(got[1], -16);
        EXPECT_EQ(got[2], 1);
        for (int i = 3; i < 1003; ++i)
            ASSERT_EQ(got[size_t(i)], 0);
        EXPECT_EQ(got[1003], 32);
    }
    // Reading 0 frames reads nothing and succeeds.
    ASSERT_TRUE(w.file.rewind());
    int32_t got = 9;
    // Zero frames need no buffer, and the read does not move the position, since the full count
    // still follows.
    EXPECT_TRUE(w.file.read(nullptr, 0, 1, got, sample_int16));
    EXPECT_EQ(got, 0);
    EXPECT_EQ(read_all<int8_t>(w.file, 1, sample_int8).size(), 1004u);
}

TEST(wave_file, truncated_data_keeps_what_came)
{
    bytes file = pcm_wave(1, 1, 8000, 16, le_samples16({1, 2, 3, 4, 5, 6}));
    file.resize(file.size() - 5);  // two and a half samples gone
    opened_wave w(file);
    ASSERT_TRUE(w.ok);
    bool failed = false;
    // Twelve data bytes are cut to seven: three whole samples come back and the odd byte is
    // dropped, while the read reports a failure because the chunk size promised more.
    EXPECT_EQ(read_all<int16_t>(w.file, 1, sample_int16, 100, &failed), (std::vector<int16_t>{1, 2, 3}));
    EXPECT_TRUE(failed);
}

TEST(wave_file, adpcm_blocks_decode_as_the_model)
{
    struct shape {
        int channels, align, blocks, tail;
        size_t frames;
    };
    // 256 bytes mono: 505 frames; 512 stereo: 505; a short final block gives the
    // header frame and 8 frames per whole cycle of 4 bytes per channel.
    const shape shapes[] = {
        {1, 256, 1, 0, 505},       {2, 512, 1, 0, 505},       {1, 256, 3, 100, 505 * 2 + 1 + 8 * 24},
        {2, 512, 2, 27, 505 + 1 + 8 * 2}, {2, 512, 2, 48, 505 + 1 + 8 * 5}, {1, 36, 4, 3, 65 * 3},
    };
    // Mono 256: 252 code bytes make 63 cycles, 504 frames plus the header frame; a 100-byte mono
    // tail has 96 code bytes, 24 cycles; stereo tails of 27 and 48 leave 19 and 40 code bytes, 2
    // and 5 cycles; a 3-byte tail is too short for a header and adds no frame.
    for (const shape& s : shapes) {
        std::vector<int16_t> expected;
        bytes data = adpcm_data(s.channels, s.align, s.blocks, s.tail, expected);
        opened_wave w(adpcm_wave(s.channels, s.align, data));
        ASSERT_TRUE(w.ok);
        // Block sizes of 1, 100 and 4096 frames cross the ADPCM block edges at different points
        // and must all give the same frames.
        for (int block : {1, 100, 4096}) {
            ASSERT_TRUE(w.file.rewind());
            bool failed = true;
            std::vector<int16_t> got = read_all<int16_t>(w.file, s.channels, sample_int16, block, &failed);
            EXPECT_FALSE(failed);
            EXPECT_EQ(got.size() / size_t(s.channels), s.frames) << s.channels << " " << s.blocks << " " << s.tail;
            EXPECT_EQ(got, expected) << s.channels << " " << s.align << " " << block;
        }
    }
}

TEST(ima_adpcm, worked_numbers)
{
    ima_adpcm_state state;
    const int16_t predictors[] = {13, 43, 106, 242};
    const int16_t indexes[] = {8, 16, 24, 32};
    for (int i = 0; i < 4; ++i) {
        // From predictor 0 and index 0 (step 7), encoding 1000 gives code 7, predictor 13 and
        // index 8; at step 16 the same code adds 30 to reach 43, and each call adds 8 to the
        // index.
        EXPECT_EQ(ima_adpcm::encode_sample(state, 1000), 7);
        EXPECT_EQ(state.predictor, predictors[i]);
        EXPECT_EQ(state.step_index, indexes[i]);
    }
    // At index 32 the step is 157 and d = -742 sets every bit, code 15; the predictor falls by
    // 295, since floor(-15 x 157 / 8) = -295, to -53, and previous_predictor keeps 242, the value
    // before this sample.
    EXPECT_EQ(ima_adpcm::encode_sample(state, -500), 15);
    EXPECT_EQ(state.predictor, -53);
    EXPECT_EQ(state.step_index, 40);
    EXPECT_EQ(state.previous_predictor, 242);

    // At step 7 code 1 adds (3 x 7) >> 3 = 2 and code 9 takes 3 (the shift floors).
    ima_adpcm_state a;
    EXPECT_EQ(ima_adpcm::decode(a, 1), 2);
    ima_adpcm_state b;
    EXPECT_EQ(ima_adpcm::decode(b, 9), -3);
    // The predictor clamps and the index stays within 0..88.
    ima_adpcm_state c;
    c.predictor = 32700;
    c.step_index = 88;
    // Code 7 at step 32767 adds far more than the headroom, so the predictor stops at 32767, and
    // the index, 88 + 8, is held at 88.
    EXPECT_EQ(ima_adpcm::decode(c, 7), 32767);
    EXPECT_EQ(c.step_index, 88);
}

}  // namespace

namespace {

// What Python's wave module makes of a file: "channels rate width frames", or empty
// where python3 is not there (as under Wine).
std::string python_wave_fields(const std::string& path)
{
    // The fields go to a side file next to the path, which is read back as one line and then
    // removed; a nonzero exit status, as when python3 cannot run, gives an empty string so the
    // caller skips the check.
    const std::string out = path + ".fields";
    const std::string command = "python3 -c \"import wave,sys; w=wave.open(sys.argv[1]); "
                                "print(w.getnchannels(), w.getframerate(), w.getsampwidth(), w.getnframes())\" \"" +
                                path + "\" > \"" + out + "\" 2>/dev/null";
    if (std::system(command.c_str()) != 0)
        return {};
    FILE* f = std::fopen(out.c_str(), "rb");
    char line[128] = {};
    if (f) {
        if (!std::fgets(line, sizeof line, f))
            line[0] = 0;
        std::fclose(f);
    }
    std::remove(out.c_str());
    // fgets keeps the newline, which is why the caller's expected string ends with one.
    return line;
}

}  // namespace

// Writing mode: frames go out after a provisional header, and closing rewrites the
// header with the sizes of what was written, which our reader and Python's agree on.
TEST(wave_file, a_written_file_reads_back_with_its_sizes)
{
    struct form {
        uint16_t tag, channels, bits;
        int32_t format;
    };
    const form forms[] = {{wave_tag_pcm, 2, 16, sample_int16}, {wave_tag_pcm, 1, 24, sample_int24},
                          {wave_tag_float, 2, 32, sample_float}, {wave_tag_pcm, 1, 8, sample_uint8}};
    for (const form& f : forms) {
        SCOPED_TRACE(f.bits);
        const std::string path = temp_path("orvane-wave-write.wav");
        const int32_t frame_bytes = f.channels * f.bits / 8;
        // The data is 1001 frames of a byte pattern; the float form then overwrites it with a sine
        // of amplitude 0.5, so every value is a finite float in range.
        std::vector<uint8_t> data(size_t(1001) * size_t(frame_bytes));
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = uint8_t(i * 7 + 3);
        if (f.tag == wave_tag_float) {
            float* v = reinterpret_cast<float*>(data.data());
            for (size_t i = 0; i < data.size() / 4; ++i)
                v[i] = float(std::sin(0.01 * double(i)) * 0.5);
        }
        {
            strong_ref<file> out = make_ref<file>();
            ASSERT_TRUE(out->open_write(string(path.c_str()), 0));
            wave_file w;
            ASSERT_TRUE(w.begin_write(out.get(), f.tag, f.channels, 22050, f.bits));
            // In pieces, the last one short.
            ASSERT_TRUE(w.write(data.data(), 600));
            ASSERT_TRUE(w.write(data.data() + 600 * frame_bytes, 401));
            EXPECT_EQ(w.frames_written(), 1001);
            // A file open for writing cannot be rewound.
            EXPECT_FALSE(w.rewind());
            ASSERT_TRUE(w.close());
            ASSERT_TRUE(out->close());
        }
        bytes content = read_file(path);
        // The header is 44 bytes and the data follows with no pad byte, even for the odd 1001
        // bytes of 8-bit mono.
        ASSERT_EQ(content.size(), 44 + data.size());
        opened_wave back(content);
        ASSERT_TRUE(back.ok);
        EXPECT_EQ(back.file.format_tag, f.tag);
        EXPECT_EQ(back.file.channels, f.channels);
        EXPECT_EQ(back.file.sample_rate, 22050u);
        EXPECT_EQ(back.file.bits_per_sample, f.bits);
        if (f.format != sample_uint8) {
            std::vector<uint8_t> again = read_all<uint8_t>(back.file, f.channels, f.format);
            EXPECT_EQ(again, data);
        }
        // Python's wave module is consulted only for PCM of 16 bits or more; it gives the width in
        // bytes, so 24 bits shows as 3.
        if (f.tag == wave_tag_pcm && f.bits >= 16) {
            const std::string fields = python_wave_fields(path);
            if (!fields.empty()) {
                EXPECT_EQ(fields, std::to_string(f.channels) + " 22050 " + std::to_string(f.bits / 8) + " 1001\n");
            }
        }
        std::remove(path.c_str());
    }
    // No stream, an unknown tag, a bit depth that is not whole bytes: refused.
    wave_file w;
    EXPECT_FALSE(w.begin_write(nullptr, wave_tag_pcm, 2, 44100, 16));
    strong_ref<memory_stream> m = memory_stream::from_cstr(nullptr);
    EXPECT_FALSE(w.begin_write(m.get(), wave_tag_ima_adpcm, 1, 44100, 4));
    EXPECT_FALSE(w.begin_write(m.get(), wave_tag_pcm, 1, 44100, 12));
    // After these refusals the writer has no open output, so writing fails.
    EXPECT_FALSE(w.write("x", 1));
}
