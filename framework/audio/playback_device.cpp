/*
 * Pulls interleaved 16-bit PCM for a back-end. mix_callback runs the bound fill callback and then
 * the notify callback on each block while holding lock_. set_fill_callback and set_notify_callback
 * take the same lock, so swapping a callback never overlaps a fill. When speed_factor is not 1,
 * the fill writes into the input of a linear_resampler created on first use, and the resampler
 * then produces the requested frames. An empty fill callback falls back to playback_zero_fill.
 */
#include "framework/audio/playback_device.h"

#include "framework/audio/resampler.h"
#include "framework/audio/sample_format.h"
#include "framework/core/profile_zone.h"
#include "framework/core/thread.h"

#include <cstring>

namespace tessel {

void device_info::set_rate(int32_t r)
{
    rate = r;
    // Integer division truncates: a rate of 44100 gives rate_344 = 128 and rate_2756 = 16.
    rate_344 = r / 344;
    rate_2756 = r / 2756;
}

void device_info::clear()
{
    name = string();
    rate = channels = rate_344 = rate_2756 = flags = 0;
    buffer_length = 0;
}

void playback_zero_fill(int16_t* buffer, int32_t frames, const device_info& info)
{
    // Does nothing for zero frames, a null buffer or a channel count of zero or less.
    if (frames != 0 && buffer && info.channels > 0)
        std::memset(buffer, 0, size_t(frames) * size_t(info.channels) * sizeof(int16_t));
}

playback_device::playback_device()
{
    fill_.bind_function(&playback_zero_fill);
}

playback_device::~playback_device()
{
    delete resampler_;
}

void playback_device::mix_callback(int16_t* buffer, int32_t frames, const device_info& info)
{
    profile_zone zone(1, "playback_device::mix_callback");
    // With no passes the buffer is silenced rather than left as it was.
    if (passes < 1) {
        playback_zero_fill(buffer, frames, info);
        return;
    }
    mutex::lock hold(lock_);
    for (int32_t pass = 0; pass < passes; ++pass) {
        if (speed_factor == 1.0f) {
            fill_(buffer, frames, info);
            notify(buffer, frames, info);
            continue;
        }
        // Created on the first call with a non-unit speed, configured from that call's info, and
        // kept until destruction.
        if (!resampler_) {
            resampler_ = new linear_resampler();
            resampler_->set_format(sample_int16, info.channels);
            resampler_->set_input_rate(info.rate);
        }
        double out_rate = double(info.rate) / double(speed_factor);
        // Rounds half away from zero. At 48000 Hz and speed 2.0 the output rate is 24000, so the
        // resampler draws about twice as many input frames as it writes.
        resampler_->set_output_rate(int32_t(out_rate < 0 ? out_rate - 0.5 : out_rate + 0.5));
        int32_t m = resampler_->input_frames_needed(frames);
        if (m > 0) {
            int16_t* in = reinterpret_cast<int16_t*>(resampler_->input_buffer(m));
            fill_(in, m, info);
            notify(in, m, info);
        }
        resampler_->process(buffer, frames);
    }
    // Swaps the first two channels of each interleaved frame, once, after all passes.
    if (swap_channels && info.channels > 1) {
        for (int32_t i = 0; i < frames; ++i) {
            int16_t* f = buffer + size_t(i) * size_t(info.channels);
            int16_t t = f[0];
            f[0] = f[1];
            f[1] = t;
        }
    }
}

void playback_device::notify(int16_t* buffer, int32_t frames, const device_info& info)
{
    notify_(buffer, frames, info);
}

void playback_device::set_fill_callback(const device_fill_callback& callback)
{
    mutex::lock hold(lock_);
    if (callback.is_empty())
        fill_.bind_function(&playback_zero_fill);
    else
        fill_ = callback;
}

void playback_device::set_notify_callback(const device_fill_callback& callback)
{
    mutex::lock hold(lock_);
    notify_ = callback;
}

thread* playback_device::start_mixing_thread(const delegate<void(thread&)>& fn, int priority)
{
    // detach leaves the caller holding the single reference; release drops it when the thread
    // fails to start.
    thread* t = make_ref<thread>().detach();
    if (!t)
        return nullptr;
    t->set_name("audio mixing");
    t->run_callable = fn;
    if (!t->start()) {
        t->release();
        return nullptr;
    }
    if (priority > 0)
        t->set_priority(priority);
    return t;
}

device_info playback_device::get_info()
{
    mutex::lock hold(lock_);
    return info_;
}

}  // namespace tessel
