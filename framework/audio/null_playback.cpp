/*
 * Runs a silent playback device: open records the device info under lock_, derives the period in
 * frames and milliseconds from the buffer length, and starts a mixing thread; run calls
 * mix_callback once per period and sleeps for the rest of it; close stops the thread and clears
 * the info.
 */
#include "framework/audio/null_playback.h"

#include "framework/core/clock.h"
#include "framework/core/thread.h"

#include <cmath>

namespace tessel {

null_playback::~null_playback()
{
    close();
}

bool null_playback::open(int32_t rate, int32_t channels, float buffer_seconds)
{
    close();
    if (rate < 1)
        return false;
    // Buffers shorter than 10 ms are raised to 10 ms; 0.05 s at 44100 Hz gives periods of 2205
    // frames and 50 ms.
    const double seconds = buffer_seconds > 0.01f ? double(buffer_seconds) : 0.01;
    {
        mutex::lock hold(lock_);
        info_.clear();
        info_.name = "null_playback";
        info_.set_rate(rate);
        info_.channels = channels < 1 ? 1 : channels > 2 ? 2 : channels;
        info_.buffer_length = float(seconds);
    }
    period_frames_ = int32_t(std::floor(double(rate) * seconds + 0.5));
    period_ms_ = int32_t(std::floor(seconds * 1000.0 + 0.5));
    delegate<void(thread&)> run;
    run.bind_method<&null_playback::run>(this);
    thread_ = start_mixing_thread(run, 0);
    if (!thread_) {
        mutex::lock hold(lock_);
        info_.clear();
        return false;
    }
    return true;
}

bool null_playback::close()
{
    if (thread_) {
        // open and the destructor both call close, so a reopen or destruction always stops the
        // previous thread first.
        thread::stop_and_destroy(thread_);
        thread_ = nullptr;
    }
    mutex::lock hold(lock_);
    info_.clear();
    return true;
}

void null_playback::run(thread& t)
{
    // The info is copied once, so the period and channel count stay fixed for the thread's whole
    // life.
    const device_info info = get_info();
    array<int16_t> buffer;
    buffer.resize_fill(period_frames_ * info.channels, 0);
    while (!t.stop_requested()) {
        precise_stopwatch watch;
        watch.start();
        mix_callback(buffer.data, period_frames_, info);
        int64_t used_ms = (watch.stop() + 999) / 1000;
        int64_t rest = int64_t(period_ms_) - used_ms;
        // At least 1 ms is slept, so a period whose mixing overran still yields; with a 50 ms
        // period and 12 ms used, the thread sleeps 38 ms.
        thread::sleep(uint32_t(rest > 1 ? rest : 1));
    }
}

}  // namespace tessel
