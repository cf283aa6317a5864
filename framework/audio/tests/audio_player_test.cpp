/*
 * Exercises the audio layer from end to end: the layer's init and shutdown count, and an
 * audio_player's voices and fill (voice reuse, missing files, folding to mono, no heap traffic
 * once warm). It also covers the device registry's fall-through over a chain of fake devices, the
 * endpoint rate, and sound_player switching on and off. Each test starts core services and routes
 * log lines into log_capture so that messages can be counted. The sound_player tests also bind a
 * callable queue as the main-thread queue and flush it by hand to run the ready hooks.
 */
#include "framework/audio/audio_player.h"

#include "framework/audio/audio_layer.h"
#include "framework/audio/null_playback.h"
#include "framework/audio/playback_device.h"
#include "framework/audio/sample.h"
#include "framework/audio/sound_player.h"
#include "framework/audio/tests/audio_test_files.h"
#include "framework/core/core_init.h"
#include "framework/core/heap.h"
#include "framework/core/job_system.h"
#include "framework/core/logger.h"
#include "framework/core/main_thread_queue.h"
#include "framework/core/thread.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

using namespace tessel;
using namespace audio_test;

namespace {

// Core services and the log lines of the test.
struct log_capture {
    // The lock lets log lines arrive from any thread while a test counts them.
    std::mutex lock;
    std::vector<std::string> lines;
    log_callback callback;
    void receive(int, text_ref message)
    {
        std::lock_guard<std::mutex> hold(lock);
        lines.emplace_back(message.text, message.length);
    }
    int count(const std::string& text)
    {
        std::lock_guard<std::mutex> hold(lock);
        int n = 0;
        for (const std::string& l : lines)
            n += l == text;
        return n;
    }
};

class audio_fixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        core_init();
        log.callback.bind_method<&log_capture::receive>(&log);
        logger::instance()->add_callback(log.callback);
    }
    void TearDown() override
    {
        // Clears any device chain a test installed before core services shut down.
        audio_device_registry::set_chain(nullptr, 0);
        logger::instance()->remove_callback(log.callback);
        core_shutdown();
    }
    // A mono 16-bit WAVE file of a test signal, by absolute name.
    std::string wave(const char* name, int frames, int channels = 1)
    {
        std::string path = temp_path(name);
        // Files are written at 44100 Hz, the rate the players here are set to, with frames ×
        // channels 16-bit samples.
        write_file(path, pcm_wave(1, uint16_t(channels), 44100, 16, le_samples16(test_signal(frames, channels, 7))));
        return path;
    }
    log_capture log;
};

device_info stereo_info(int32_t rate = 44100, int32_t channels = 2)
{
    device_info info;
    info.set_rate(rate);
    info.channels = channels;
    return info;
}

TEST_F(audio_fixture, layer_is_reference_counted)
{
    EXPECT_FALSE(audio_is_up());
    audio_init();
    audio_init();
    EXPECT_NE(audio_device_registry::instance(), nullptr);
    audio_shutdown();
    EXPECT_TRUE(audio_is_up());
    // Two inits need two shutdowns: the first shutdown leaves the layer up and logs nothing, and
    // each message appears once in all.
    EXPECT_EQ(log.count("shutting down audio"), 0);
    audio_shutdown();
    EXPECT_FALSE(audio_is_up());
    EXPECT_EQ(audio_device_registry::instance(), nullptr);
    EXPECT_EQ(log.count("audio initialized"), 1);
    EXPECT_EQ(log.count("shutting down audio"), 1);
}

TEST_F(audio_fixture, fifth_play_takes_the_first_voice)
{
    strong_ref<audio_player> p = make_ref<audio_player>(4);
    p->set_rate(44100);
    std::vector<std::string> names;
    for (int i = 0; i < 5; ++i)
        names.push_back(wave(("orvane_ring_" + std::to_string(i) + ".wav").c_str(), 4000 + i));
    std::vector<int16_t> out(2 * 512);
    // Each play is followed by one 512-frame fill, and every sound is at least 4000 frames long.
    // By the fifth play all four voices still have sound left, so the fifth sound (4004 frames)
    // goes to voice 0, the one started first, while voice 1 keeps its 4001-frame sound.
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(p->play(names[size_t(i)].c_str(), 1.0f, 0.5f, 1.0f));
        p->fill(out.data(), 512, stereo_info());
    }
    EXPECT_EQ(p->voice(0)->sample_ref->frames, 4004);
    EXPECT_EQ(p->voice(1)->sample_ref->frames, 4001);
    // Position 512 shows the voice restarted with the new sound and got exactly the one fill after
    // it.
    EXPECT_EQ(p->voice(0)->state.position, 512u);
}

TEST_F(audio_fixture, missing_file_plays_silence)
{
    strong_ref<audio_player> p = make_ref<audio_player>(4);
    p->set_rate(44100);
    const std::string name = temp_path("orvane_no_such_sound.wav");
    EXPECT_TRUE(p->play(name.c_str(), 1.0f, 0.5f, 1.0f));
    // The buffer starts at 7, so the check proves the fill writes zeros and does not leave the
    // buffer untouched.
    std::vector<int16_t> out(2 * 256, 7);
    p->fill(out.data(), 256, stereo_info());
    EXPECT_EQ(out, std::vector<int16_t>(out.size(), 0));
    EXPECT_EQ(log.count("failed to load sample: " + name), 1);
    EXPECT_EQ(p->voice(0)->playing.load(), 0);
}

TEST_F(audio_fixture, mono_device_gets_the_truncating_average)
{
    strong_ref<audio_player> p = make_ref<audio_player>(2);
    p->set_rate(44100);
    const std::string name = wave("orvane_mono_fold.wav", 3000);
    p->play(name.c_str(), 1.0f, 0.0f, 1.0f);
    p->play(name.c_str(), 0.7f, 1.0f, 1.0f);
    strong_ref<audio_player> q = make_ref<audio_player>(2);
    q->set_rate(44100);
    q->play(name.c_str(), 1.0f, 0.0f, 1.0f);
    q->play(name.c_str(), 0.7f, 1.0f, 1.0f);
    std::vector<int16_t> mono(1024), stereo(2048);
    p->fill(mono.data(), 1024, stereo_info(44100, 1));
    q->fill(stereo.data(), 1024, stereo_info(44100, 2));
    int differing = 0;
    for (int i = 0; i < 1024; ++i) {
        // C++ integer division truncates toward zero, so a pair -3 and 0 folds to -1; the mono
        // output must match that exactly.
        ASSERT_EQ(mono[size_t(i)], (int32_t(stereo[size_t(2 * i)]) + stereo[size_t(2 * i + 1)]) / 2) << i;
        differing += stereo[size_t(2 * i)] != stereo[size_t(2 * i + 1)];
    }
    // Opposite pans with different volumes make the sides differ, so the fold is checked on real
    // differences, not only on equal channels.
    EXPECT_GT(differing, 500);
}

// The fill runs on the mixing thread for every buffer of the device: once warm it must
// not touch the heap.
TEST_F(audio_fixture, fill_allocates_nothing)
{
    strong_ref<audio_player> p = make_ref<audio_player>(8);
    p->set_rate(44100);
    const std::string a = wave("orvane_alloc_a.wav", 44100), b = wave("orvane_alloc_b.wav", 30000, 2);
    for (int i = 0; i < 8; ++i)
        p->play(i % 2 ? a.c_str() : b.c_str(), 0.5f, 0.1f * float(i), 0.5f + 0.25f * float(i));
    std::vector<int16_t> out(2 * 441);
    // Warm: the mixer's order array and the thread's scratch block have grown. The heap
    // counts are the process's: the load jobs, which go on a little after marking their
    // samples loaded, must be over.
    for (int i = 0; i < 3; ++i)
        p->fill(out.data(), 441, stereo_info());
    // Waits up to 6000 × 5 ms = 30 s for the load jobs to finish, so their heap use is not counted
    // against the fill.
    for (int i = 0; i < 6000 && job_system::instance()->in_flight() != 0; ++i)  // 30 s and more
        thread::sleep(5);
    int changed = 0;
    for (int i = 0; i < 1000; ++i) {
        uint64_t blocks = heap_block_count(), bytes = heap_byte_count();
        // Heap counts are compared around each single fill.
        p->fill(out.data(), 441, stereo_info());
        changed += heap_block_count() != blocks || heap_byte_count() != bytes;
    }
    EXPECT_EQ(changed, 0);
    // 1000 fills of 441 frames give 441000 frames, ten times the 44100 frames of the longer file.
    EXPECT_EQ(p->mixer().audible_count(), 0);  // every sound ran to its end meanwhile
}

// ---- the device chain ----

class fake_device : public playback_device {
public:
    fake_device(const char* name, bool available, bool opens) : name_(name), opens_(opens)
    {
        available_ = available;
    }
    ~fake_device() override { ++destroyed; }
    bool open(int32_t rate, int32_t channels, float) override
    {
        // Every open attempt is counted, refused ones included, so the test can tell which devices
        // the registry tried.
        ++opened;
        if (!opens_)
            return false;
        info_.name = name_;
        info_.set_rate(rate);
        info_.channels = channels;
        return true;
    }
    bool close() override
    {
        info_.clear();
        return true;
    }
    const char* backend_name() const override { return name_; }

    static inline int opened = 0;
    static inline int destroyed = 0;

private:
    const char* name_;
    bool opens_;
};

// Chain: available but refusing to open, not available, available and working.
strong_ref<playback_device> three_fakes(int32_t index)
{
    // Any index past 1 gives the working device.
    switch (index) {
    case 0:
        return make_ref<fake_device>("fake_refuses", true, false);
    case 1:
        return make_ref<fake_device>("fake_absent", false, true);
    default:
        return make_ref<fake_device>("fake_works", true, true);
    }
}

strong_ref<playback_device> all_refuse(int32_t)
{
    return make_ref<fake_device>("fake_refuses", true, false);
}

TEST_F(audio_fixture, failed_open_falls_through_to_the_next_device)
{
    audio_init();
    audio_device_registry* r = audio_device_registry::instance();
    audio_device_registry::set_chain(&three_fakes, 3);
    // The first entry is chosen even though it will refuse to open: choosing makes no open
    // attempt.
    EXPECT_STREQ(r->choose_device()->backend_name(), "fake_refuses");

    fake_device::opened = 0;
    strong_ref<playback_device> d = r->open_device(48000, 2, 0.05f, nullptr);
    ASSERT_TRUE(d);
    EXPECT_STREQ(d->get_info().name.c_str(), "fake_works");
    // fake_refuses fails and is logged, fake_absent is skipped as unavailable, and fake_works
    // succeeds: two attempts in all.
    EXPECT_EQ(fake_device::opened, 2);  // the absent one is not opened
    EXPECT_EQ(log.count("failed to open fake_refuses"), 1);

    audio_device_registry::set_chain(&all_refuse, 2);
    d = r->open_device(48000, 2, 0.05f, nullptr);
    ASSERT_TRUE(d);
    // With every entry refusing, two more failures are logged (three in all), and null_playback is
    // returned in their place.
    EXPECT_STREQ(d->get_info().name.c_str(), "null_playback");
    EXPECT_EQ(log.count("failed to open fake_refuses"), 3);

    // One back-end alone: no silent stand-in unless asked for.
    EXPECT_FALSE(r->open_device(48000, 2, 0.05f, "fake_refuses"));
    // Named alone, null_playback opens even though the chain does not list it.
    d = r->open_device(48000, 2, 0.05f, "null_playback");
    ASSERT_TRUE(d);
    EXPECT_STREQ(d->get_info().name.c_str(), "null_playback");
    d.reset();
    audio_shutdown();
}

TEST_F(audio_fixture, endpoint_rate_falls_back_to_the_lower_bound)
{
    // Neither build's test machine reports an endpoint rate outside 44100..48000.
    int32_t r = audio_endpoint_sample_rate(44100, 48000);
    EXPECT_GE(r, 44100);
    EXPECT_LE(r, 48000);
    // With the lower bound above the upper one, the lower bound, 50000, is returned.
    EXPECT_EQ(audio_endpoint_sample_rate(50000, 10), 50000);
}

// ---- the sound-effects player ----

struct ready_counter {
    int calls = 0;
    void ready() { ++calls; }
};

class sound_player_test : public audio_fixture {
protected:
    void SetUp() override
    {
        audio_fixture::SetUp();
        // Posted ready hooks land in this queue and run only when the test flushes it.
        bind_main_thread_queue(&queue);
    }
    void TearDown() override
    {
        queue.clear();
        reset_queue_hooks();
        audio_fixture::TearDown();
    }
    callable_queue queue;
};

TEST_F(sound_player_test, switching_on_and_off_with_plays)
{
    const std::string name = wave("orvane_toggle.wav", 2000);
    sound_player* p = sound_player::create();
    p->set_backend("null_playback");
    ready_counter ready;
    p->ready_hook.bind_method<&ready_counter::ready>(&ready);

    // Off: nothing loads, nothing plays.
    p->play(name.c_str(), 100);
    p->load_sample(name.c_str());
    EXPECT_EQ(p->player(), nullptr);
    EXPECT_FALSE(audio_is_up());

    // A hundred quick on/off cycles: every third play is at volume 0, hooks run every tenth cycle,
    // and each switch-off must bring the layer down at once.
    for (int i = 0; i < 100; ++i) {
        p->set_enabled(true);
        p->set_enabled(true);  // a second switch-on does nothing
        p->play(name.c_str(), i % 3 == 0 ? 0.0 : 50.0);
        if (i % 10 == 0)
            queue.flush();
        p->set_enabled(false);
        ASSERT_FALSE(audio_is_up());
    }
    queue.flush();
    // Each switch-on posted one ready callable; those still queued run after the switch-off, since
    // the player still exists.
    EXPECT_EQ(ready.calls, 100);

    p->set_enabled(true);
    p->wait_ready();
    ASSERT_NE(p->device(), nullptr);
    EXPECT_STREQ(p->device()->get_info().name.c_str(), "null_playback");
    // The device opens at the endpoint rate chosen between 44100 and 48000.
    EXPECT_EQ(p->device()->get_info().rate, audio_endpoint_sample_rate(44100, 48000));
    // The player is released while on; the ready callable posted meanwhile finds it gone.
    sound_player::release(p);
    EXPECT_FALSE(audio_is_up());
    queue.flush();
    // The count stays at 100: the callable from the last switch-on held only a weak reference.
    EXPECT_EQ(ready.calls, 100);
}

TEST_F(sound_player_test, plays_reach_the_device)
{
    const std::string name = wave("orvane_heard.wav", 8000);
    sound_player* p = sound_player::create();
    p->set_backend("null_playback");
    p->set_enabled(true);
    // play comes right after the switch-on; it waits for the set-up job itself.
    p->play(name.c_str(), 100);
    mix_source* v = p->player()->voice(0);
    // Waits up to 3000 × 10 ms = 30 s for the device's fill to move voice 0 forward.
    for (int i = 0; i < 3000 && v->published_position.load() == 0; ++i)
        thread::sleep(10);
    EXPECT_GT(v->published_position.load(), 0);
    sound_player::release(p);
}

}  // namespace
