// The ALSA back-end, headless: an .asoundrc in the test's own HOME makes "default"
// ALSA's file plugin over the null device, which records exactly what the back-end
// writes. Played sounds must appear in the recording as the model mixes them, once the
// first period (the fade in from the previous block's look-ahead) has passed.
#include "tests/check/tests/check_audio_play_test.h"
#include "tests/check/tests/run_check.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

using namespace audio_play_test;

class alsa_home : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fresh_dir();
        const char* home = std::getenv("HOME");
        old_home = home ? home : "";
        setenv("HOME", dir.c_str(), 1);
    }
    void TearDown() override
    {
        setenv("HOME", old_home.c_str(), 1);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    void write_asoundrc(const std::string& text)
    {
        FILE* f = std::fopen((dir + "/.asoundrc").c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(text.c_str(), f);
        std::fclose(f);
    }
    void record_to_file()
    {
        write_asoundrc("pcm.!default { type file; slave.pcm \"null\"; file \"" + dir +
                       "/OUT.raw\"; format \"raw\" }\n");
    }
    std::string dir, old_home;
};

// The offset of `part` in `whole` (stereo frames), or -1.
long find_frames(const std::vector<int16_t>& whole, const std::vector<int16_t>& part)
{
    if (part.empty() || part.size() > whole.size())
        return -1;
    for (size_t at = 0; at + part.size() <= whole.size(); at += 2) {
        size_t i = 0;
        while (i < part.size() && whole[at + i] == part[i])
            ++i;
        if (i == part.size())
            return long(at / 2);
    }
    return -1;
}

TEST_F(alsa_home, what_alsa_receives_is_what_the_model_mixes)
{
    if (!have_python())
        GTEST_SKIP() << "python3 is not available";
    record_to_file();
    write_wave(dir + "/a.wav", 1, 44100, 4000, 11);
    write_wave(dir + "/b.wav", 2, 22050, 3000, 12);
    check_result r = run_check("sound-play --device alsa --gap 250 --tail 400 \"" + dir + "/a.wav\" \"" + dir +
                               "/b.wav\" 2>&1");
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_NE(r.out.find("device alsa_playback rate 44100 channels 2\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("ALSA playback initialized, latency = "), std::string::npos) << r.out;
    // The file plugin over the null device never reports an xrun: any count is the
    // back-end's own miscount.
    EXPECT_NE(r.out.find("underruns 0\n"), std::string::npos) << r.out;
    // At least both sounds' frames (4000 of a.wav, 6000 of b.wav at 44.1 kHz, stereo).
    // The length beyond that follows the clock: a mixing thread kept waiting for a core
    // writes its next block late, not the ones it missed.
    std::vector<int16_t> recorded = read_samples(dir + "/OUT.raw");
    ASSERT_GT(recorded.size(), size_t(2 * (4000 + 6000)));

    const int period = 44100 / 204;
    long previous = -1;
    for (const char* name : {"a.wav", "b.wav"}) {
        SCOPED_TRACE(name);
        // Each sound alone, as the sound player plays it (full volume, centre, pitch 1).
        const std::string model = dir + "/model.raw";
        ASSERT_TRUE(run_model(model, "--rate 44100 --block 1024 --frames 16384 --play 0:" + dir + "/" + name +
                                         ":1:0.5:1"));
        std::vector<int16_t> alone = read_samples(model);
        // The sound from its first period to its end (the model's output is silent after).
        size_t end = alone.size();
        while (end > 0 && alone[end - 1] == 0)
            --end;
        std::vector<int16_t> body(alone.begin() + 2 * period, alone.begin() + long(end));
        long at = find_frames(recorded, body);
        EXPECT_GT(at, previous) << "the sound is not in what ALSA received";
        previous = at;
    }
}

TEST_F(alsa_home, a_missing_device_falls_back_to_silence)
{
    write_asoundrc("pcm.!default { type hw; card 77 }\n");
    check_result chain = run_check("sound-play --tail 10 2>&1");
    EXPECT_EQ(chain.exit_code, 0);
    EXPECT_NE(chain.out.find("device null_playback rate 44100 channels 2\n"), std::string::npos) << chain.out;
    check_result alone = run_check("sound-play --device alsa --tail 10 2>&1");
    EXPECT_EQ(alone.exit_code, 1);
    EXPECT_NE(alone.out.find("no device opened"), std::string::npos) << alone.out;
}

}  // namespace
