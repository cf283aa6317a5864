// The Windows back-ends against the system's audio services (under Wine: ALSA's null
// device behind one WaveOut device and one WASAPI endpoint at 48000 Hz, stereo).
#include "framework/audio/windows_playback.h"

#include "framework/audio/audio_backends.h"
#include "framework/audio/audio_layer.h"
#include "framework/audio/sound_player.h"
#include "framework/core/config_var.h"
#include "framework/core/core_init.h"
#include "framework/core/lexer.h"
#include "framework/core/logger.h"
#include "framework/core/main_thread_queue.h"
#include "framework/core/memory_stream.h"
#include "framework/core/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

using namespace tessel;

namespace {

struct fill_probe {
    std::atomic<int> calls{0};
    std::atomic<uint64_t> thread_id{0};
    void fill(int16_t* buffer, int32_t frames, const device_info& info)
    {
        for (int32_t i = 0; i < frames * info.channels; ++i)
            buffer[i] = 0;
        thread_id.store(thread::current_os_id());
        calls.fetch_add(1);
    }
    bool wait_for(int n)
    {
        for (int i = 0; i < 3000 && calls.load() < n; ++i)
            thread::sleep(10);
        return calls.load() >= n;
    }
};

class windows_playback : public ::testing::Test {
protected:
    void SetUp() override
    {
        core_init();
        callback.bind_method<&windows_playback::receive>(this);
        logger::instance()->add_callback(callback);
    }
    void TearDown() override
    {
        set_no_wasapi("0");
        audio_device_registry::set_chain(nullptr, 0);
        logger::instance()->remove_callback(callback);
        core_shutdown();
    }
    void receive(int, text_ref message)
    {
        std::lock_guard<std::mutex> hold(lock);
        lines.emplace_back(message.text, message.length);
    }
    bool logged(const std::string& text)
    {
        std::lock_guard<std::mutex> hold(lock);
        for (const std::string& l : lines)
            if (l == text)
                return true;
        return false;
    }
    static void set_no_wasapi(const char* value)
    {
        strong_ref<memory_stream> source = memory_stream::from_cstr(value);
        lexer in(8);
        in.attach(*source, string("test"));
        s_no_wasapi.parse(in);
    }
    // Opens, checks that fills arrive on the device's own mixing thread, closes.
    template <class D>
    void plays_on_its_thread(D& d, int32_t rate, float seconds)
    {
        fill_probe probe;
        device_fill_callback cb;
        cb.bind_method<&fill_probe::fill>(&probe);
        d.set_fill_callback(cb);
        ASSERT_TRUE(d.open(rate, 2, seconds));
        EXPECT_STREQ(d.get_info().name.c_str(), d.backend_name());
        EXPECT_TRUE(probe.wait_for(3));
        EXPECT_EQ(probe.thread_id.load(), d.mixing_thread_id());
        EXPECT_NE(probe.thread_id.load(), thread::current_os_id());
        EXPECT_TRUE(d.close());
        EXPECT_TRUE(d.get_info().name.is_empty());
        int after = probe.calls.load();
        thread::sleep(100);
        EXPECT_EQ(probe.calls.load(), after);
    }

    log_callback callback;
    std::mutex lock;
    std::vector<std::string> lines;
};

TEST_F(windows_playback, wasapi_is_chosen_and_opens_twice)
{
    strong_ref<wasapi_playback> d = make_ref<wasapi_playback>();
    ASSERT_TRUE(d->is_available());
    plays_on_its_thread(*d, 48000, 0.05f);
    EXPECT_EQ(d->device_channels(), 2);
    plays_on_its_thread(*d, 44100, 0.05f);  // a fresh client after close; the rate adjusted

    audio_init();
    EXPECT_STREQ(audio_device_registry::instance()->choose_device()->backend_name(), "wasapi_playback");
    EXPECT_EQ(audio_endpoint_sample_rate(44100, 48000), 48000);
    audio_shutdown();
}

TEST_F(windows_playback, no_wasapi_moves_the_choice_on)
{
    set_no_wasapi("1");
    EXPECT_FALSE(make_ref<wasapi_playback>()->is_available());
    audio_init();
    strong_ref<playback_device> d = audio_device_registry::instance()->choose_device();
    const std::string name = d->backend_name();
    EXPECT_TRUE(name == "directsound_playback" || name == "waveout_playback") << name;
    d = audio_device_registry::instance()->open_device(48000, 2, 0.05f, nullptr);
    ASSERT_TRUE(d);
    EXPECT_EQ(std::string(d->get_info().name.c_str()), name);
    d.reset();
    audio_shutdown();
}

TEST_F(windows_playback, directsound_halves)
{
    strong_ref<directsound_playback> d = make_ref<directsound_playback>();
    if (!d->is_available())
        GTEST_SKIP() << "no DirectSound here";
    plays_on_its_thread(*d, 48000, 0.05f);
    EXPECT_EQ(d->frames_per_half(), 2400);
    EXPECT_TRUE(logged("DirectSound playback initialized, latency = 50 ms"));
    EXPECT_FALSE(d->open(48000, 3, 0.05f));
}

TEST_F(windows_playback, waveout_refills_on_its_own_thread)
{
    strong_ref<waveout_playback> d = make_ref<waveout_playback>();
    ASSERT_TRUE(d->is_available());
    plays_on_its_thread(*d, 48000, 0.02f);
    EXPECT_EQ(d->frames_per_buffer(), 2400);
    EXPECT_TRUE(logged("WaveOut playback initialized, latency=50 ms"));
    EXPECT_TRUE(logged("(note: buffer size limited to 50ms, WaveOut can't handle_ less than that)"));
    EXPECT_FALSE(d->open(48000, 6, 0.05f));
}

// A back-end that says it is there but cannot open: the chain goes on to the real ones.
class refusing_device : public playback_device {
public:
    refusing_device() { available_ = true; }
    bool open(int32_t, int32_t, float) override { return false; }
    bool close() override { return true; }
    const char* backend_name() const override { return "refusing_playback"; }
};

strong_ref<playback_device> refusing_then_platform(int32_t index)
{
    if (index == 0)
        return make_ref<refusing_device>();
    return audio_backends::create(index - 1);
}

TEST_F(windows_playback, failed_open_falls_through_and_switching_off_closes_all)
{
    audio_init();
    audio_device_registry::set_chain(&refusing_then_platform, 1 + audio_backends::count());
    strong_ref<playback_device> d = audio_device_registry::instance()->open_device(48000, 2, 0.05f, nullptr);
    ASSERT_TRUE(d);
    EXPECT_STREQ(d->get_info().name.c_str(), "wasapi_playback");
    EXPECT_TRUE(logged("failed to open refusing_playback"));
    d.reset();
    audio_device_registry::set_chain(nullptr, 0);
    audio_shutdown();

    // The program's player over the whole chain, on and off with plays in between.
    callable_queue queue;
    bind_main_thread_queue(&queue);
    sound_player* p = sound_player::create();
    for (int i = 0; i < 10; ++i) {
        p->set_enabled(true);
        p->play("no such sound.wav", 50);
        p->wait_ready();
        ASSERT_NE(p->device(), nullptr);
        EXPECT_STREQ(p->device()->get_info().name.c_str(), "wasapi_playback");
        p->set_enabled(false);
        EXPECT_FALSE(audio_is_up());
    }
    sound_player::release(p);
    queue.flush();
    reset_queue_hooks();
}

}  // namespace
