/*
 * Plays through ALSA's "default" PCM. The constructor only probes that the device opens; open sets
 * the device up and starts a mixing thread; close stops that thread before dropping and closing
 * the PCM. open publishes the rate, channels and buffer length in info_ under lock_, and run reads
 * them back once, along with block_frames_ and buffer_frames_, which stay fixed until the next
 * open. Each pass of run waits for a whole block of free space, asks mix_callback for it, writes
 * it and counts underruns as it recovers.
 */
#include "framework/audio/alsa_playback.h"

#include "framework/core/array.h"
#include "framework/core/clock.h"
#include "framework/core/logger.h"
#include "framework/core/thread.h"

#include <alsa/asoundlib.h>

namespace tessel {

namespace {

// ALSA prints its errors on stderr by default; a machine without a sound card is no
// error of the program's (the chain then takes the silent device).
void quiet_error_handler(const char*, int, const char*, int, const char*, ...) {}

snd_pcm_t* open_default()
{
    // The handler is installed once, by the first call, through the initialiser of a
    // function-local static.
    static bool quiet = (snd_lib_error_set_handler(&quiet_error_handler), true);
    (void)quiet;
    snd_pcm_t* pcm = nullptr;
    // Non-blocking open: a device held by another program fails at once instead of
    // waiting; the writes below block again.
    if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
        return nullptr;
    snd_pcm_nonblock(pcm, 0);
    return pcm;
}

}  // namespace

alsa_playback::alsa_playback()
{
    // A probe only: the device is closed again at once, and open reopens it.
    if (snd_pcm_t* pcm = open_default()) {
        available_ = true;
        snd_pcm_close(pcm);
    }
}

alsa_playback::~alsa_playback()
{
    close();
}

bool alsa_playback::open(int32_t rate, int32_t channels, float buffer_seconds)
{
    // Closing first stops any running thread and releases an earlier PCM, so open may be called
    // again on an open device.
    close();
    if (rate < 1)
        return false;
    const int32_t c = channels < 1 ? 1 : channels > 2 ? 2 : channels;
    snd_pcm_t* pcm = open_default();
    if (!pcm)
        return false;
    // Latency is passed in microseconds and is never below 10 ms, so 0.1 s asks for 100000.
    double seconds = buffer_seconds > 0.01f ? double(buffer_seconds) : 0.01;
    if (snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, unsigned(c), unsigned(rate),
                           1, unsigned(seconds * 1e6)) < 0) {
        snd_pcm_close(pcm);
        return false;
    }
    snd_pcm_uframes_t buffer_size = 0, period_size = 0;
    // These are the sizes ALSA actually chose; a zero period would make the block rounding below
    // divide by zero.
    if (snd_pcm_get_params(pcm, &buffer_size, &period_size) < 0 || buffer_size == 0 || period_size == 0) {
        snd_pcm_close(pcm);
        return false;
    }
    pcm_ = pcm;
    buffer_frames_ = int32_t(buffer_size);
    period_frames_ = int32_t(period_size);
    // Whole periods, never fewer frames than the mixer's look-ahead.
    const int32_t least = rate / 204 > 0 ? rate / 204 : 1;
    block_frames_ = period_frames_;
    if (block_frames_ < least)
        block_frames_ = (least + period_frames_ - 1) / period_frames_ * period_frames_;
    if (block_frames_ > buffer_frames_)
        block_frames_ = buffer_frames_;
    underruns_.store(0);
    {
        mutex::lock hold(lock_);
        info_.clear();
        info_.name = "alsa_playback";
        info_.set_rate(rate);
        info_.channels = c;
        info_.buffer_length = float(double(buffer_frames_) / double(rate));
    }
    delegate<void(thread&)> run;
    run.bind_method<&alsa_playback::run>(this);
    thread_ = start_mixing_thread(run, 1);
    if (!thread_) {
        close();
        return false;
    }
    log_printf("ALSA playback initialized, latency = %0.0f ms", double(info_.buffer_length) * 1000.0);
    return true;
}

bool alsa_playback::close()
{
    if (thread_) {
        thread::stop_and_destroy(thread_);
        thread_ = nullptr;
    }
    if (pcm_) {
        snd_pcm_drop(static_cast<snd_pcm_t*>(pcm_));
        snd_pcm_close(static_cast<snd_pcm_t*>(pcm_));
        pcm_ = nullptr;
    }
    mutex::lock hold(lock_);
    info_.clear();
    return true;
}

void alsa_playback::run(thread& t)
{
    snd_pcm_t* pcm = static_cast<snd_pcm_t*>(pcm_);
    // The thread works on this copy until close stops it.
    const device_info info = get_info();
    const int32_t block = block_frames_;
    array<int16_t> buffer;
    buffer.resize_fill(block * info.channels, 0);
    const int64_t buffer_us = int64_t(buffer_frames_) * 1000000 / info.rate;
    const int64_t start_us = clock::elapsed_us();
    int64_t written = 0;
    while (!t.stop_requested()) {
        snd_pcm_sframes_t avail = snd_pcm_avail_update(pcm);
        if (avail < 0) {
            if (avail == -EPIPE)
                ++underruns_;
            // A negative avail is a stream error, and -EPIPE is an underrun; when recovery fails
            // the loop sleeps 10 ms rather than spinning.
            if (snd_pcm_recover(pcm, int(avail), 1) < 0)
                thread::sleep(10);
            continue;
        }
        if (avail < block) {
            int r = snd_pcm_wait(pcm, 100);
            if (r < 0 && snd_pcm_recover(pcm, r, 1) < 0)
                thread::sleep(10);
            continue;
        }
        mix_callback(buffer.data, block, info);
        const int16_t* p = buffer.data;
        int32_t left = block;
        while (left > 0 && !t.stop_requested()) {
            snd_pcm_sframes_t r = snd_pcm_writei(pcm, p, snd_pcm_uframes_t(left));
            if (r == -EAGAIN)
                continue;
            if (r < 0) {
                if (r == -EPIPE) {
                    ++underruns_;
                    log_printf("alsa_playback: underrun");
                }
                // When recovery fails, the rest of the block is dropped; -EAGAIN and partial
                // writes retry with the frames still left.
                if (snd_pcm_recover(pcm, int(r), 1) < 0)
                    break;
                continue;
            }
            p += r * info.channels;
            left -= int32_t(r);
        }
        written += block;
        // A device that holds nothing right after a write plays at no pace of its own:
        // keep within one buffer of the clock.
        if (snd_pcm_avail_update(pcm) >= buffer_frames_) {
            // This is how far the written frames run ahead of the clock. At 48000 Hz, 96000 frames
            // are 2000000 us; after 1500000 us that is 500000 us ahead, and with a 100000 us
            // buffer the loop sleeps 401 ms.
            int64_t ahead_us = written * 1000000 / info.rate - (clock::elapsed_us() - start_us);
            if (ahead_us > buffer_us)
                thread::sleep(uint32_t((ahead_us - buffer_us) / 1000 + 1));
        }
    }
}

}  // namespace tessel
