/*
 * Tests for the playback device layer. null_playback is opened with a table of requests and
 * checked for the clamped channels and period lengths it reports. It is then run on its own thread
 * to see its fill callback called with whole periods and never called after a swap. A thread-less
 * manual_device drives mix_callback by hand so the callback, passes, channel swap and speed factor
 * paths can be checked step by step.
 */
#include "framework/audio/null_playback.h"

#include "framework/core/core_init.h"
#include "framework/core/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

using namespace tessel;

namespace {

// Pairs core_init with core_shutdown for one test; it is declared before the devices, so it is
// destroyed after them.
struct core_scope {
    core_scope() { core_init(); }
    ~core_scope() { core_shutdown(); }
};

// Records the latest call of a device fill callback: writes 1, 2, 3, ... across the n times
// channels samples and stores the frame and channel counts it was given. The fields are atomic
// because null_playback calls this from its own thread while the test reads them.
struct fill_counter {
    std::atomic<int> calls{0};
    std::atomic<int> frames{0};
    std::atomic<int> channels{0};
    void fill(int16_t* buffer, int32_t n, const device_info& info)
    {
        for (int32_t i = 0; i < n * info.channels; ++i)
            buffer[i] = int16_t(i + 1);
        frames.store(n);
        channels.store(info.channels);
        calls.fetch_add(1);
    }
};

// A device without a thread, for driving mix_callback by hand.
class manual_device : public playback_device {
public:
    // Fixed format of 44100 Hz stereo; open and close do nothing, and info() exposes the format so
    // tests can pass it to mix_callback.
    manual_device()
    {
        info_.name = "manual";
        info_.set_rate(44100);
        info_.channels = 2;
    }
    bool open(int32_t, int32_t, float) override { return true; }
    bool close() override { return true; }
    const char* backend_name() const override { return "manual"; }
    const device_info& info() const { return info_; }
};

TEST(null_playback, opens_with_clamped_format_and_period)
{
    core_scope core;
    // Each row gives the requested rate, channels and seconds, whether open succeeds, and the
    // expected period frames, milliseconds and channels. 0.05 s at 44100 Hz gives 2205 frames,
    // 0.001 s is raised to 10 ms (441 frames), 0 channels become 1 and 5 become 2, and a rate of 0
    // is refused.
    struct row {
        int32_t rate, channels;
        float seconds;
        bool ok;
        int32_t frames, ms, channels_out;
    } rows[] = {
        {44100, 2, 0.05f, true, 2205, 50, 2},
        {44100, 2, 0.001f, true, 441, 10, 2},
        {48000, 0, 0.05f, true, 2400, 50, 1},
        {48000, 5, 0.02f, true, 960, 20, 2},
        {0, 2, 0.05f, false, 0, 0, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.rate);
        strong_ref<null_playback> d = make_ref<null_playback>();
        EXPECT_FALSE(d->is_available());  // the chain takes it without asking
        ASSERT_EQ(d->open(r.rate, r.channels, r.seconds), r.ok);
        device_info info = d->get_info();
        if (!r.ok) {
            EXPECT_TRUE(info.name.is_empty());
            continue;
        }
        EXPECT_STREQ(info.name.c_str(), "null_playback");
        EXPECT_EQ(info.channels, r.channels_out);
        // Integer division, so 44100 gives 128 and 48000 gives 139.
        EXPECT_EQ(info.rate_344, r.rate / 344);
        EXPECT_EQ(d->period_frames(), r.frames);
        EXPECT_EQ(d->period_ms(), r.ms);
        EXPECT_TRUE(d->close());
        EXPECT_TRUE(d->get_info().name.is_empty());
        // Closing a device that is already closed also reports success.
        EXPECT_TRUE(d->close());
    }
}

TEST(null_playback, fills_whole_periods_on_its_thread)
{
    core_scope core;
    strong_ref<null_playback> d = make_ref<null_playback>();
    fill_counter counter;
    device_fill_callback cb;
    cb.bind_method<&fill_counter::fill>(&counter);
    d->set_fill_callback(cb);
    ASSERT_TRUE(d->open(44100, 2, 0.05f));
    // Polls every 10 ms for up to 1000 rounds until three fill calls arrive; the latest one must
    // carry a whole 50 ms period of 2205 frames.
    for (int i = 0; i < 1000 && counter.calls.load() < 3; ++i)
        thread::sleep(10);
    EXPECT_GE(counter.calls.load(), 3);
    EXPECT_EQ(counter.frames.load(), 2205);
    EXPECT_EQ(counter.channels.load(), 2);
    // After the swap to the zero fill returns, the old callback is never called again.
    d->set_fill_callback(device_fill_callback());
    int calls = counter.calls.load();
    // 120 ms is more than two 50 ms periods, so a retained old callback would have been called
    // again in this time.
    thread::sleep(120);
    EXPECT_EQ(counter.calls.load(), calls);
    d->close();
}

TEST(playback_device, callbacks_passes_and_channel_swap)
{
    core_scope core;
    strong_ref<manual_device> d = make_ref<manual_device>();
    // Four stereo frames, preset to 99 so that a zero fill is visible.
    std::vector<int16_t> buffer(8, 99);
    // Never set: the zero fill.
    d->mix_callback(buffer.data(), 4, d->info());
    EXPECT_EQ(buffer, std::vector<int16_t>(8, 0));

    fill_counter filled, notified;
    device_fill_callback fill, notify;
    fill.bind_method<&fill_counter::fill>(&filled);
    notify.bind_method<&fill_counter::fill>(&notified);
    d->set_fill_callback(fill);
    d->set_notify_callback(notify);
    d->mix_callback(buffer.data(), 4, d->info());
    EXPECT_EQ(filled.calls.load(), 1);
    EXPECT_EQ(notified.calls.load(), 1);

    // fill_counter writes 1 to 8, so swapping each left and right pair gives 2, 1, 4, 3, and so
    // on.
    d->swap_channels = true;
    d->set_notify_callback(device_fill_callback());
    d->mix_callback(buffer.data(), 4, d->info());
    EXPECT_EQ(buffer, (std::vector<int16_t>{2, 1, 4, 3, 6, 5, 8, 7}));

    // With no passes the buffer is zeroed and the fill callback is not called: its count stays at
    // 2 from the two earlier mixes.
    d->passes = 0;
    d->mix_callback(buffer.data(), 4, d->info());
    EXPECT_EQ(buffer, std::vector<int16_t>(8, 0));
    EXPECT_EQ(filled.calls.load(), 2);

    // An unbound fill callback makes the next fill write zeros.
    d->passes = 1;
    d->swap_channels = false;
    d->set_fill_callback(device_fill_callback());
    std::fill(buffer.begin(), buffer.end(), int16_t(5));
    d->mix_callback(buffer.data(), 4, d->info());
    EXPECT_EQ(buffer, std::vector<int16_t>(8, 0));

    // A speed factor fills through the resampler: twice as fast asks for about twice
    // the frames.
    d->set_fill_callback(fill);
    d->speed_factor = 2.0f;
    std::vector<int16_t> out(2 * 256);
    for (int i = 0; i < 4; ++i)
        d->mix_callback(out.data(), 256, d->info());
    EXPECT_NEAR(filled.frames.load(), 512, 4);
}

}  // namespace
