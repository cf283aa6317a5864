// A play whose sample is still loading must not hold up the mixing thread. The load is
// held back by reading the sample from a named pipe nobody writes yet.
#include "framework/audio/audio_player.h"

#include "framework/audio/playback_device.h"
#include "framework/audio/sample.h"
#include "framework/core/core_init.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace tessel;

namespace {

TEST(audio_player_posix, play_waiting_for_a_load_does_not_stall_the_mixer)
{
    core_init();
    const std::string fifo = "/tmp/orvane_audio_fifo_" + std::to_string(getpid()) + ".wav";
    unlink(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    {
        strong_ref<audio_player> p = make_ref<audio_player>(4);
        p->set_rate(44100);
        std::atomic<bool> play_done{false};
        std::thread player([&] {
            p->play(fifo.c_str(), 1.0f, 0.5f, 1.0f);
            play_done = true;
        });
        strong_ref<sample> s = p->get_sample(1, fifo.c_str(), 0, 0, false);

        // The device's side: twenty fills while the load is held back.
        std::atomic<int> fills{0};
        std::thread mixing([&] {
            device_info info;
            info.set_rate(44100);
            info.channels = 2;
            std::vector<int16_t> out(2 * 441);
            for (int i = 0; i < 20; ++i) {
                p->fill(out.data(), 441, info);
                fills.fetch_add(1);
            }
        });
        for (int i = 0; i < 1000 && fills.load() < 20; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(fills.load(), 20) << "the fill waited for a sample's load";
        EXPECT_EQ(s->loaded.load(), 0);
        EXPECT_FALSE(play_done.load());

        // Let the load end (the pipe gives no sound file: an empty sample).
        FILE* w = std::fopen(fifo.c_str(), "wb");
        ASSERT_NE(w, nullptr);
        std::fputs("not a sound", w);
        std::fclose(w);
        player.join();
        mixing.join();
        EXPECT_TRUE(play_done.load());
        EXPECT_EQ(s->loaded.load(), 1);
    }
    unlink(fifo.c_str());
    core_shutdown();
}

}  // namespace
