// null_playback: the silent device. Its "audio mixing" thread fills one period of
// the requested buffer length at a time and throws it away, sleeping out the rest of
// the period, so voices advance at the speed they would on a sound card. It is the
// last device of every chain and cannot fail to open for a rate of 1 or more.
#pragma once

#include "framework/audio/playback_device.h"

namespace tessel {

class thread;

class null_playback : public playback_device {
public:
    TESSEL_POOLED_CLASS("null_playback", 4);

    null_playback() = default;
    ~null_playback() override;

    bool open(int32_t rate, int32_t channels, float buffer_seconds) override;
    bool close() override;
    const char* backend_name() const override { return "null_playback"; }

    int32_t period_frames() const { return period_frames_; }
    int32_t period_ms() const { return period_ms_; }

private:
    void run(thread& t);

    thread* thread_ = nullptr;
    int32_t period_frames_ = 0;
    int32_t period_ms_ = 0;
};

}  // namespace tessel
