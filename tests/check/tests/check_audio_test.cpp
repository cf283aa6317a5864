/*
 * Runs orvane-check's audio commands through run_check and checks their exit codes, printed lines
 * and written files against the audio library's reference fixtures, most of them sox output. Tests
 * that write files make a temp folder with made_temp_folder and remove it at the end. samples16
 * turns written raw files into 16-bit samples, and write_bytes makes input files.
 */
#include "tests/check/tests/run_check.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

// The audio library's fixtures (made by sox, see make_audio_fixtures.sh), relative to
// the test's working folder.
const std::string audio_data = "../../../framework/audio/tests/data/";

// An odd trailing byte is dropped, and the empty check skips memcpy when the vector has no
// storage.
std::vector<int16_t> samples16(const std::string& bytes)
{
    std::vector<int16_t> v(bytes.size() / 2);
    if (!v.empty())
        std::memcpy(v.data(), bytes.data(), v.size() * 2);
    return v;
}

void write_bytes(const std::string& name, const std::string& bytes)
{
    // Binary mode writes the bytes unchanged on every platform.
    FILE* f = std::fopen(name.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

TEST(check_audio, wav_info_names_every_kind)
{
    // The tags are the WAVE format codes: 1 integer PCM, 3 float, 17 IMA ADPCM. For PCM and float,
    // block_align is channels times bytes per sample, so 2 × 3 = 6 for s24 stereo.
    struct {
        const char* file;
        const char* line;
    } cases[] = {
        {"tone_s24.wav", "kind riff rate 48000 channels 2 tag 1 bits 24 block_align 6\n"},
        {"tone_u8.wav", "kind riff rate 22050 channels 1 tag 1 bits 8 block_align 1\n"},
        {"tone_f32.wav", "kind riff rate 32000 channels 2 tag 3 bits 32 block_align 8\n"},
        {"tone_ima_stereo.wav", "kind riff rate 8000 channels 2 tag 17 bits 4 block_align 512\n"},
        {"odd_list.wav", "kind riff rate 8000 channels 1 tag 1 bits 16 block_align 2\n"},
    };
    for (const auto& c : cases) {
        check_result r = run_check("wav-info " + audio_data + c.file);
        EXPECT_EQ(r.exit_code, 0) << c.file;
        EXPECT_EQ(r.out, c.line) << c.file;
    }
    // Anything that is neither RIFF nor qvx is read as a mood definition: raw samples
    // starting with a zero byte are an empty one, a text that is none is refused.
    EXPECT_EQ(run_check("wav-info " + audio_data + "tone_s24.s16").out, "kind mood rate 44100 channels 2\n");
    const std::string dir = made_temp_folder("orvane-check-audio-");
    write_bytes(dir + "/text.wav", "not a sound file\n");
    check_result refused = run_check("wav-info " + in_quotes(dir + "/text.wav") + " 2>&1");
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_NE(refused.out.find("unexpected token at line 1 in file *mood*"), std::string::npos) << refused.out;
    EXPECT_NE(refused.out.find("open failed"), std::string::npos);
    std::filesystem::remove_all(dir);
}

// PCM and float files decode as sox decodes them: equal for 8 and 16 bits and float,
// within one step where sox rounds 24-bit ties otherwise; IMA ADPCM near sox, whose
// decoder rounds each step its own way.
TEST(check_audio, wav_decode_matches_sox)
{
    const std::string dir = made_temp_folder("orvane-check-audio-");
    struct {
        const char* name;
        int tolerance;
        const char* frames;
    } cases[] = {
        {"tone_u8", 0, "frames 1103\n"},          {"tone_f32", 0, "frames 1600\n"},
        {"tone_s24", 1, "frames 2400\n"},         {"tone_ima_mono", 400, "frames 2525\n"},
        {"tone_ima_stereo", 400, "frames 2525\n"},
    };
    for (const auto& c : cases) {
        const std::string out = dir + "/" + c.name + ".s16";
        // Decoding in blocks of 1000, 1 and 333 frames must give the same count and samples, so
        // block edges change nothing. 333 leaves a short last block, since 2400 is 7 × 333 + 69.
        for (const char* block : {"1000", "1", "333"}) {
            check_result r =
                run_check("wav-decode " + audio_data + c.name + ".wav " + in_quotes(out) + " --block " + block);
            EXPECT_EQ(r.exit_code, 0) << c.name;
            EXPECT_EQ(r.out, c.frames) << c.name;
            std::vector<int16_t> got = samples16(read_file_bytes(out));
            std::vector<int16_t> want = samples16(read_file_bytes(audio_data + c.name + ".s16"));
            ASSERT_EQ(got.size(), want.size()) << c.name;
            int worst = 0;
            for (size_t i = 0; i < got.size(); ++i)
                worst = std::max(worst, std::abs(got[i] - want[i]));
            EXPECT_LE(worst, c.tolerance) << c.name << " block " << block;
        }
    }
    // Other formats and channel counts: the 8-bit file as s24 stereo and as f32.
    check_result r = run_check("wav-decode " + audio_data + "tone_u8.wav " + in_quotes(dir + "/u8.s24") +
                               " --format s24 --channels 2 --max-frames 100");
    EXPECT_EQ(r.out, "frames 100\n");
    std::string s24 = read_file_bytes(dir + "/u8.s24");
    std::vector<int16_t> ref = samples16(read_file_bytes(audio_data + "tone_u8.s16"));
    // 100 frames of two channels at 3 bytes each make 600 bytes.
    ASSERT_EQ(s24.size(), 600u);
    for (int i = 0; i < 100; ++i) {
        // Three little-endian bytes are shifted left 8 and back right 8 to sign-extend. The 8-bit
        // tone scaled to 24 bits must equal its 16-bit reference times 256, so 1000 is stored as
        // 00 E8 03.
        int32_t left = int32_t(uint32_t(uint8_t(s24[size_t(6 * i)]) | uint8_t(s24[size_t(6 * i + 1)]) << 8 |
                                        uint8_t(s24[size_t(6 * i + 2)]) << 16) << 8) >> 8;
        ASSERT_EQ(left, ref[size_t(i)] * 256) << i;
        // The right channel's bytes equal the left's: the mono source fills both.
        ASSERT_EQ(s24.compare(size_t(6 * i), 3, s24, size_t(6 * i + 3), 3), 0) << i;
    }
    // The odd "LIST" chunk before the data does not hide the sound.
    r = run_check("wav-decode " + audio_data + "odd_list.wav " + in_quotes(dir + "/odd.s16"));
    EXPECT_EQ(r.out, "frames 6\n");
    EXPECT_EQ(samples16(read_file_bytes(dir + "/odd.s16")), (std::vector<int16_t>{1000, -1000, 2000, -2000, 32767, -32768}));
    // A truncated file: what was read is written, then "read failed".
    std::string cut = read_file_bytes(audio_data + "tone_s24.wav");
    // 2400 frames of 6 bytes are 14400 bytes, and removing 1001 leaves 13399, which is 2233 whole
    // frames. Those frames are written at 4 bytes each.
    cut.resize(cut.size() - 1001);
    write_bytes(dir + "/cut.wav", cut);
    r = run_check("wav-decode " + in_quotes(dir + "/cut.wav") + " " + in_quotes(dir + "/cut.s16") + " 2>&1");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.out.find("frames 2233\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("read failed"), std::string::npos);
    EXPECT_EQ(read_file_bytes(dir + "/cut.s16").size(), 2233u * 4);
    std::filesystem::remove_all(dir);
}

TEST(check_audio, fir_taps)
{
    check_result r = run_check("fir-taps 88200 22050");
    EXPECT_EQ(r.exit_code, 0);
    // The first 8 characters are the count line "taps 17" with its newline, and parsing of one tap
    // per line starts after it.
    ASSERT_EQ(r.out.substr(0, 8), "taps 17\n");
    std::vector<double> taps;
    size_t at = 8;
    while (at < r.out.size()) {
        size_t end = r.out.find('\n', at);
        taps.push_back(std::stod(r.out.substr(at, end - at)));
        at = end + 1;
    }
    ASSERT_EQ(taps.size(), 17u);
    // Index 8 is the middle of the 17 taps, and the values are checked to within 2e-5.
    EXPECT_NEAR(taps[8], 0.49995, 2e-5);
    EXPECT_NEAR(taps[9], 0.29909, 2e-5);
    EXPECT_NEAR(taps[15], -0.00101, 2e-5);
    // A second argument of 0 gives a single tap of 1.
    EXPECT_EQ(run_check("fir-taps 44100 0").out, "taps 1\n1\n");
}

TEST(check_audio, qvx_round_trip)
{
    const std::string dir = made_temp_folder("orvane-check-audio-");
    const std::string qvx = dir + "/tone.qvx";
    // Each case gives encode options with the qvx-info line and decoded frame count they must
    // produce. Version 0x0100 stores total 0, and its decode yields 2432 frames (38 whole frames
    // of 64) instead of the source's 2400. The duration 0.05 of the other cases is 2400 / 48000.
    struct {
        const char* args;
        const char* info;
        const char* frames;
    } cases[] = {
        {"--frame 256 --bits 8 --flags 2",
         "version 0x0101 flags 2 rate 48000 channels 2 bits 8 frame 256 frames 11 exponent 0.199996948 total 2400 "
         "duration 0.0500000007\n",
         "frames 2400\n"},
        {"--frame 64 --bits 4 --flags 0 --version 256 --exponent 0.25",
         "version 0x0100 flags 0 rate 48000 channels 2 bits 4 frame 64 frames 39 exponent 0.25 total 0 duration "
         "0.0520000011\n",
         "frames 2432\n"},
        {"--frame 1024 --bits 6 --flags 54",
         "version 0x0101 flags 54 rate 48000 channels 2 bits 6 frame 1024 frames 4 exponent 0.199996948 total 2400 "
         "duration 0.0500000007\n",
         "frames 2400\n"},
    };
    for (const auto& c : cases) {
        check_result r = run_check("qvx-encode " + audio_data + "tone_s24.wav " + in_quotes(qvx) + " " + c.args);
        EXPECT_EQ(r.exit_code, 0) << c.args;
        EXPECT_EQ(run_check("qvx-info " + in_quotes(qvx)).out, c.info) << c.args;
        // wav-info must recognise the encoded file as qvx.
        EXPECT_EQ(run_check("wav-info " + in_quotes(qvx)).out, "kind qvx rate 48000 channels 2\n");
        EXPECT_EQ(run_check("wav-decode " + in_quotes(qvx) + " " + in_quotes(dir + "/back.s16")).out, c.frames) << c.args;
    }
    // A committed file decodes to its committed floats bit for bit, on both builds.
    EXPECT_EQ(run_check("wav-decode " + audio_data + "tone_u8.qvx " + in_quotes(dir + "/u8.f32") + " --format f32").out,
              "frames 1103\n");
    // Comparing bytes, not values, is what makes the float decode bit for bit.
    EXPECT_EQ(read_file_bytes(dir + "/u8.f32"), read_file_bytes(audio_data + "tone_u8_qvx.f32"));
    // A frame of 48 is refused with exit code 1, and qvx-info refuses a WAVE file.
    EXPECT_EQ(run_check("qvx-encode " + audio_data + "tone_s24.wav " + in_quotes(qvx) + " --frame 48 --bits 8 2>&1")
                  .exit_code,
              1);
    EXPECT_EQ(run_check("qvx-info " + audio_data + "tone_s24.wav 2>&1").exit_code, 1);
    std::filesystem::remove_all(dir);
}

TEST(check_audio, sample_loads_and_compresses)
{
    const std::string dir = made_temp_folder("orvane-check-audio-");
    // With --adpcm, 2525 mono frames at 4 bits need 1263 bytes, which is 2525 / 2 rounded up.
    check_result r = run_check("sample " + audio_data + "tone_ima_mono.wav " + in_quotes(dir + "/s.bin") + " --levels " +
                               in_quotes(dir + "/s.lv") + " --adpcm");
    EXPECT_EQ(r.out, "result 1 rate 8000 channels 1 bits 4 frames 2525 loop_mode 0 loop_start 0 loop_end 0\n");
    EXPECT_EQ(read_file_bytes(dir + "/s.bin").size(), 1263u);
    EXPECT_EQ(read_file_bytes(dir + "/s.lv").size(), 9u);
    // --loop 3:2 turns the six frames of odd_list.wav into eight, with loop_mode 1 from frame 2 to
    // 8, and the stored data is checked value by value.
    r = run_check("sample " + audio_data + "odd_list.wav " + in_quotes(dir + "/l.bin") + " --loop 3:2");
    EXPECT_EQ(r.out, "result 1 rate 8000 channels 1 bits 16 frames 8 loop_mode 1 loop_start 2 loop_end 8\n");
    EXPECT_EQ(samples16(read_file_bytes(dir + "/l.bin")),
              (std::vector<int16_t>{1000, -1000, 2000, -2000, 32767, -32768, 32767, -2000, 2000}));
    // The raw reference file gives result 0 and no frames.
    r = run_check("sample " + audio_data + "tone_u8.s16 " + in_quotes(dir + "/x.bin"));
    EXPECT_EQ(r.out, "result 0 rate 44100 channels 1 bits 16 frames 0 loop_mode 0 loop_start 0 loop_end 0\n");
    std::filesystem::remove_all(dir);
}

TEST(check_audio, resample_and_mood)
{
    const std::string dir = made_temp_folder("orvane-check-audio-");
    // The sox reference of the 24-bit tone, as raw stereo s16 at 48000 Hz.
    const std::string in = audio_data + "tone_s24.s16";
    // Each resampler kind must write the same bytes whether run in one go or in blocks of 7; 2000
    // stereo s16 frames are 8000 bytes.
    for (const char* kind : {"linear", "poly4"}) {
        std::string args = " --in-rate 48000 --out-rate 44100 --channels 2 --format s16 --kind " + std::string(kind) +
                           " --filtered --frames 2000";
        check_result a = run_check("resample " + in + " " + in_quotes(dir + "/a.raw") + args);
        check_result b = run_check("resample " + in + " " + in_quotes(dir + "/b.raw") + args + " --block 7");
        EXPECT_EQ(a.exit_code, 0);
        std::string ra = read_file_bytes(dir + "/a.raw");
        EXPECT_EQ(ra.size(), 8000u);
        EXPECT_EQ(ra, read_file_bytes(dir + "/b.raw")) << kind;
    }
    // Music from a definition of one chunk with a fixed seed.
    ASSERT_EQ(run_check("qvx-encode " + audio_data + "tone_s24.wav " + in_quotes(dir + "/c.qvx") +
                        " --frame 256 --bits 8 --flags 2")
                  .exit_code,
              0);
    std::string chunk = dir + "/c.qvx";
    // The chunk path goes into quoted mood text with forward slashes only.
    for (char& ch : chunk)
        if (ch == '\\')
            ch = '/';
    write_bytes(dir + "/m.mood", "chunk { file \"" + chunk + "\" }\nstart 0\n");
    check_result m = run_check("mood " + in_quotes(dir + "/m.mood") + " " + in_quotes(dir + "/m.raw") + " --frames 5000");
    // Five chunk lines are printed for 5000 frames, and the output is 20000 bytes, 4 bytes a
    // frame.
    EXPECT_EQ(m.out, "chunk 0\nchunk 0\nchunk 0\nchunk 0\nchunk 0\nframes 5000\n");
    EXPECT_EQ(read_file_bytes(dir + "/m.raw").size(), 20000u);
    write_bytes(dir + "/bad.mood", "chunk { file }");
    m = run_check("mood " + in_quotes(dir + "/bad.mood") + " " + in_quotes(dir + "/m.raw") + " --frames 10 2>&1");
    EXPECT_EQ(m.exit_code, 1);
    EXPECT_NE(m.out.find("expected string at line 1 in file *mood*"), std::string::npos) << m.out;
    std::filesystem::remove_all(dir);
}

}  // namespace
