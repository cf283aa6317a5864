// orvane-check mix against the Python model of the mixer (framework/audio/tests/
// mix_model.py): the same plays must give the same bytes. Also the sound-play command
// on the silent device.
#include "tests/check/tests/check_audio_play_test.h"

#include "tests/check/tests/run_check.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>

namespace audio_play_test {

// Each call makes a new folder under the system temp path, named with a random number so runs do
// not share files. The generic form uses forward slashes, so the path can go into command lines on
// every platform.
std::string fresh_dir()
{
    std::error_code ec;
    auto dir = std::filesystem::temp_directory_path(ec) /
               ("orvane-check-play-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir, ec);
    return dir.generic_string();
}

void write_wave(const std::string& name, int channels, int rate, int frames, unsigned seed)
{
    std::vector<int16_t> v;
    // Each sample is a sine of amplitude 11000 at 0.031·(c+1) radians per frame, with its phase
    // shifted by the seed. Noise is added from the top 12 bits of a linear congruential state
    // minus 2048, so from −2048 to 2047. The peak of 13048 fits in int16, and the same seed always
    // gives the same file.
    unsigned x = seed * 2654435761u + 1;
    for (int i = 0; i < frames; ++i) {
        // Samples are interleaved, channel by channel within each frame.
        for (int c = 0; c < channels; ++c) {
            x = x * 1664525u + 1013904223u;
            double s = 11000.0 * std::sin(0.031 * (c + 1) * i + seed) + double(int(x >> 20) - 2048);
            v.push_back(int16_t(s));
        }
    }
    auto put = [](std::string& b, uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            b.push_back(char((value >> (8 * i)) & 0xff));
    };
    // A 44-byte header of a PCM RIFF file, whose RIFF size counts everything after it: 36 header
    // bytes plus the data. For s48.wav, 2 channels of 2500 frames, the data is 10000 bytes, the
    // RIFF size 10036, the byte rate 192000 and the block align 4.
    std::string b = "RIFF";
    const uint32_t data_bytes = uint32_t(v.size() * 2);
    put(b, 36 + data_bytes, 4);
    b += "WAVEfmt ";
    put(b, 16, 4);
    // Format tag 1 is integer PCM.
    put(b, 1, 2);
    put(b, uint32_t(channels), 2);
    put(b, uint32_t(rate), 4);
    put(b, uint32_t(rate * channels * 2), 4);
    put(b, uint32_t(channels * 2), 2);
    put(b, 16, 2);
    b += "data";
    put(b, data_bytes, 4);
    b.append(reinterpret_cast<const char*>(v.data()), data_bytes);
    FILE* f = std::fopen(name.c_str(), "wb");
    // A failed assertion returns from write_wave only, and SetUp goes on with the next file.
    ASSERT_NE(f, nullptr);
    std::fwrite(b.data(), 1, b.size(), f);
    std::fclose(f);
}

bool have_python()
{
    // The exit status is 0 only when python3 runs and can import wave; its output is discarded.
    return std::system("python3 -c \"import wave\" > /dev/null 2>&1") == 0;
}

bool run_model(const std::string& out, const std::string& args)
{
    const std::string model = "../../../framework/audio/tests/mix_model.py";
    // The model path is relative to the test's working folder. The arguments are left unquoted so
    // the shell splits them the same way as mix's own. The model's stdout goes to out plus ".txt"
    // for the frames-played comparison.
    return std::system(("python3 \"" + model + "\" \"" + out + "\" " + args + " > \"" + out + ".txt\"").c_str()) == 0;
}

std::string frames_played_line(const std::string& text)
{
    const size_t at = text.find("frames played ");
    // The line runs from "frames played " to the next newline, or to the end when none follows,
    // since npos − at makes substr take the rest. Without that text it is empty.
    return at == std::string::npos ? std::string() : text.substr(at, text.find('\n', at) - at);
}

std::vector<int16_t> read_samples(const std::string& name)
{
    std::string bytes = read_file_bytes(name);
    // An odd trailing byte is dropped, and samples are taken in host byte order.
    std::vector<int16_t> v(bytes.size() / 2);
    std::memcpy(v.data(), bytes.data(), v.size() * 2);
    return v;
}

}  // namespace audio_play_test

namespace {

using namespace audio_play_test;

// Every test gets a new folder with eight WAVE files of different channel counts, rates and
// lengths (seeds 1 to 8), and loses it in TearDown.
class check_audio_play : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fresh_dir();
        write_wave(dir + "/m44.wav", 1, 44100, 3000, 1);
        write_wave(dir + "/m22.wav", 1, 22050, 1777, 2);
        write_wave(dir + "/s48.wav", 2, 48000, 2500, 3);
        write_wave(dir + "/tiny.wav", 1, 44100, 10, 4);
        write_wave(dir + "/long.wav", 1, 44100, 20000, 5);
        write_wave(dir + "/music.wav", 2, 44100, 5000, 6);
        write_wave(dir + "/st1.wav", 2, 44100, 3000, 7);
        write_wave(dir + "/st2.wav", 2, 44100, 2100, 8);
    }
    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::string f(const char* name) const { return dir + "/" + name; }
    std::string dir;
};

// Ten scenarios, from pans and pitches to voice stealing, loops, music and streams, must give the
// same bytes from mix as from the model.
TEST_F(check_audio_play, mix_matches_the_model)
{
    // The comparison needs the Python model, so without python3 the test is skipped rather than
    // failed.
    if (!have_python())
        GTEST_SKIP() << "python3 is not available";
    struct scenario {
        const char* what;
        std::string args;
    };
    std::string forty;
    // Forty plays of long.wav start 7 frames apart, each with its own volume, pan and pitch. For
    // example, i = 3 gives "--play 21:<long.wav>:0.13:0.3:1.3", and the volumes climb from 0.11 to
    // 0.50.
    for (int i = 1; i <= 40; ++i)
        forty += " --play " + std::to_string(i * 7) + ":" + f("long.wav") + ":0." + std::to_string(10 + i) + ":0." +
                 std::to_string(i % 10) + ":1." + std::to_string(i);
    const scenario scenarios[] = {
        {"pans, pitches, rates, stereo and a 10-frame sound",
         "--rate 44100 --block 512 --frames 8192 --play 0:" + f("m44.wav") + ":0.8:0.5:1 --play 700:" + f("m22.wav") +
             ":0.5:0.1:1.5 --play 1000:" + f("s48.wav") + ":0.9:0.5:1 --play 1100:" + f("tiny.wav") +
             ":1:1:0.75 --play 2000:" + f("m44.wav") + ":0.3:0.9:2.3"},
        {"blocks shorter than the period at 48 kHz",
         "--rate 48000 --block 100 --frames 4000 --play 0:" + f("m44.wav") + ":0.8:0.5:1 --play 300:" + f("s48.wav") +
             ":1:0:0.6"},
        {"a mono device", "--rate 44100 --block 512 --frames 6000 --channels 1 --play 0:" + f("m44.wav") +
                              ":1:0:1 --play 10:" + f("m22.wav") + ":1:1:1.3 --play 20:" + f("s48.wav") + ":1:0.5:1"},
        {"the fifth play takes the first of four voices",
         "--rate 44100 --block 256 --frames 8000 --play 0:" + f("long.wav") + ":0.5:0.2:1 --play 256:" + f("m44.wav") +
             ":0.5:0.4:1 --play 512:" + f("m22.wav") + ":0.5:0.6:1 --play 768:" + f("s48.wav") +
             ":0.5:0.8:1 --play 1024:" + f("tiny.wav") + ":1:1:1 --play 1100:" + f("m44.wav") + ":1:0:0.5"},
        {"4-bit and looping samples", "--rate 44100 --block 256 --frames 6000 --load " + f("m44.wav") +
                                          ":3:0:0 --load " + f("s48.wav") + ":2:1:100 --load " + f("m22.wav") +
                                          ":0:1:500 --play 0:" + f("m44.wav") + ":1:0.3:1.1 --play 0:" +
                                          f("s48.wav") + ":0.7:0.5:1.7 --play 600:" + f("m22.wav") + ":0.6:0.7:2"},
        {"more than 32 audible voices", "--rate 44100 --block 512 --frames 4096 --voices 40" + forty},
        {"volume 0 advances in silence",
         "--rate 44100 --block 300 --frames 3000 --voices 2 --play 0:" + f("long.wav") + ":0:0.5:1 --play 0:" +
             f("m44.wav") + ":0.5:0.5:1"},
        {"a looping music file with its gain beside two effects, then music off",
         "--rate 44100 --block 500 --frames 12000 --music " + f("music.wav") +
             " --music-file-gain 90000 --music-off 9000 --play 0:" + f("m44.wav") + ":0.6:0.2:1 --play 400:" +
             f("s48.wav") + ":0.8:0.5:1"},
        {"music and effect streams: kind gains, the ceiling, fades out and down",
         "--rate 44100 --block 500 --frames 8000 --stream " + f("st1.wav") + ":0.7:0 --stream " + f("st2.wav") +
             ":0.9:1 --stream " + f("music.wav") + ":1.5:0 --music-gain 0.8 --effect-gain 0.6 --ceiling 1.1 --fade 1000:0:0:2000"
             " --fade 500:2:0.25:300 --play 0:" + f("m44.wav") + ":0.5:0.5:1"},
        {"music off with stream exclusion: every stream but the excluded one",
         "--rate 44100 --block 256 --frames 6000 --stream " + f("st1.wav") + ":0.7:0 --stream " + f("music.wav") +
             ":0.5:0 --stream " + f("st2.wav") + ":1:1 --music-off 1500 --exclude 1 --play 0:" + f("m22.wav") +
             ":1:0.5:1"},
    };
    // Each scenario runs mix and the model with the same arguments into ours.raw and model.raw,
    // which the next scenario overwrites. The frames-played lines and every sample are then
    // compared.
    for (const scenario& s : scenarios) {
        SCOPED_TRACE(s.what);
        const std::string ours = dir + "/ours.raw", model = dir + "/model.raw";
        check_result r = run_check("mix \"" + ours + "\" " + s.args + " 2>&1");
        ASSERT_EQ(r.exit_code, 0) << r.out;
        ASSERT_TRUE(run_model(model, s.args));
        // The frames-played line has to match as well as the bytes, so a stop at a different frame
        // is caught even when the samples agree.
        EXPECT_EQ(frames_played_line(r.out), frames_played_line(read_file_bytes(model + ".txt")));
        std::vector<int16_t> a = read_samples(ours), b = read_samples(model);
        ASSERT_EQ(a.size(), b.size());
        ASSERT_FALSE(a.empty());
        // first_difference stays at the size when every sample agrees.
        size_t first_difference = a.size();
        for (size_t i = 0; i < a.size(); ++i) {
            if (a[i] != b[i]) {
                first_difference = i;
                break;
            }
        }
        // The streamed values are evaluated only when the expectation fails, so the index then
        // points at a real difference.
        EXPECT_EQ(first_difference, a.size()) << "ours " << a[first_difference] << " model " << b[first_difference];
        // More than 100 samples above 1000 in magnitude show the mix is not near silence, which
        // both sides would otherwise match trivially.
        int loud = 0;
        for (int16_t v : a)
            loud += std::abs(v) > 1000;
        EXPECT_GT(loud, 100);
    }
}

TEST_F(check_audio_play, mix_refuses_bad_arguments)
{
    const std::string out = dir + "/x.raw";
    // Refused in turn: no --frames, rate 0, block 0, a play of four fields instead of five, and a
    // start that is not a number.
    const char* bad[] = {
        "--rate 44100 --block 512",          "--rate 0 --block 512 --frames 10",
        "--rate 44100 --block 0 --frames 1", "--rate 44100 --block 512 --frames 10 --play 5:x.wav:1:0.5",
        "--rate 44100 --block 512 --frames 10 --play a:x.wav:1:0.5:1",
    };
    for (const char* args : bad) {
        SCOPED_TRACE(args);
        check_result r = run_check("mix \"" + out + "\" " + args + " 2>&1");
        EXPECT_EQ(r.exit_code, 1);
        // Every refusal must carry the "orvane-check: " prefix in the merged output.
        EXPECT_NE(r.out.find("orvane-check: "), std::string::npos) << r.out;
    }
    // A missing sound plays as silence and says so.
    check_result r = run_check("mix \"" + out + "\" --rate 44100 --block 64 --frames 128 --play 0:" + dir +
                               "/none.wav:1:0.5:1 2>&1");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.out.find("failed to load sample: " + dir + "/none.wav"), std::string::npos) << r.out;
    // 128 frames on two channels are 256 samples, all zero.
    EXPECT_EQ(read_samples(out), std::vector<int16_t>(256, 0));
}

// The program's own two sounds, from its data archive.
TEST_F(check_audio_play, the_programs_sounds_load_and_play)
{
    const std::string archive = std::string(ORVANE_BIN_DIR) + "/gui_data.zip";
    const std::string out = dir + "/sounds.raw";
    check_result r = run_check("mix \"" + out + "\" --data \"" + archive +
                               "\" --rate 44100 --block 512 --frames 22050 --play 0:sounds/move.wav:1:0.5:1 "
                               "--play 8192:sounds/capture.wav:1:0.5:1 2>&1");
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(r.out.find("failed to load sample"), std::string::npos) << r.out;
    std::vector<int16_t> v = read_samples(out);
    // 22050 frames come out as 22528, which is 44 blocks of 512: the mix writes whole blocks, and
    // 43 blocks (22016 frames) would fall short.
    ASSERT_EQ(v.size(), size_t(2 * 22528));
    // from and to count frames, but samples are interleaved in pairs, so the indices are doubled.
    auto loud = [&](size_t from, size_t to) {
        int n = 0;
        for (size_t i = 2 * from; i < 2 * to; ++i)
            n += std::abs(v[i]) > 1000;
        return n;
    };
    EXPECT_GT(loud(0, 8192), 500);      // the move
    EXPECT_GT(loud(8192, 22528), 500);  // the capture
    // The same two sounds played through sound-play on the null device must load without a failure
    // message.
    check_result played = run_check("sound-play --device null --data \"" + archive +
                                    "\" --gap 50 --tail 100 sounds/move.wav sounds/capture.wav 2>&1");
    EXPECT_EQ(played.exit_code, 0) << played.out;
    EXPECT_EQ(played.out.find("failed to load sample"), std::string::npos) << played.out;
}

TEST_F(check_audio_play, a_music_stream_plays_beside_the_sounds_on_the_silent_device)
{
    check_result r = run_check("sound-play --device null --gap 20 --tail 600 --stream \"" + f("music.wav") + "\" \"" +
                               f("m44.wav") + "\" \"" + f("s48.wav") + "\" \"" + f("m22.wav") + "\" \"" + f("long.wav") +
                               "\" 2>&1");
    ASSERT_EQ(r.exit_code, 0) << r.out;
    const std::string line = frames_played_line(r.out);
    // "frames played " is 14 characters, so atoll at offset 14 reads the count.
    ASSERT_FALSE(line.empty()) << r.out;
    // The stream loops, so it plays for as long as the device runs: well over its 5000 frames.
    EXPECT_GT(std::atoll(line.c_str() + 14), 5000) << r.out;
}

TEST_F(check_audio_play, sound_play_on_the_silent_device)
{
    check_result r = run_check("sound-play --device null --gap 20 --tail 50 --toggle 3 \"" + f("m44.wav") + "\" \"" +
                               f("s48.wav") + "\"");
    EXPECT_EQ(r.exit_code, 0);
    // The rate is the output endpoint's (44100 where none is known, 48000 under Wine).
    EXPECT_TRUE(r.out == "device null_playback rate 44100 channels 2\noff\n" ||
                r.out == "device null_playback rate 48000 channels 2\noff\n")
        << r.out;
    // An unknown variable given to --set is refused with exit code 1, and the message quotes the
    // assignment.
    check_result bad = run_check("sound-play --set no_such_variable=1 x.wav 2>&1");
    EXPECT_EQ(bad.exit_code, 1);
    EXPECT_NE(bad.out.find("cannot set \"no_such_variable=1\""), std::string::npos) << bad.out;
}

}  // namespace
