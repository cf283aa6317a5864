// alsa_playback: the Linux back-end. It opens ALSA's "default" PCM for playback as
// interleaved 16-bit little-endian at the requested rate and 1 or 2 channels (the plug
// layer converts what the hardware lacks), with a buffer of the requested length. Its
// "audio mixing" thread waits until a whole period is free, fills it through
// mix_callback, writes it and recovers from underruns. The mixer never gets a block
// shorter than rate / 204 frames (it would halve its look-ahead for good).
//
// A PCM that never blocks (ALSA's null device, the file plugin over it) would let the
// loop run as fast as the processor allows: when the device holds nothing right after
// a write, the loop sleeps until it is no more than one buffer ahead of the clock.
//
// Built on Linux only (alsa_playback_alsa.cpp).
#pragma once

#include "framework/audio/playback_device.h"

#include <atomic>

namespace tessel {

class thread;

class alsa_playback : public playback_device {
public:
    TESSEL_POOLED_CLASS("alsa_playback", 4);

    // Available when "default" opens for playback.
    alsa_playback();
    ~alsa_playback() override;

    bool open(int32_t rate, int32_t channels, float buffer_seconds) override;
    bool close() override;
    const char* backend_name() const override { return "alsa_playback"; }

    // Frames per fill and underruns seen since the open.
    int32_t block_frames() const { return block_frames_; }
    int32_t underruns() const { return underruns_.load(); }

private:
    void run(thread& t);

    void* pcm_ = nullptr;  // snd_pcm_t
    thread* thread_ = nullptr;
    int32_t buffer_frames_ = 0;
    int32_t period_frames_ = 0;
    int32_t block_frames_ = 0;
    std::atomic<int32_t> underruns_{0};
};

}  // namespace tessel
