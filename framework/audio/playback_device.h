// playback_device: an output for interleaved 16-bit PCM that pulls its data. A thread
// of the back-end (or the system's callback) asks the device to fill n frames through
// mix_callback, which passes the request to the fill callback under the device lock.
// Swapping the fill callback takes the same lock, so once set_fill_callback returns no
// fill runs into the old callback any more; an unbound callback fills silence.
//
// Back-ends: null_playback (the silent device, paced by the clock), alsa_playback on
// Linux, wasapi_playback, directsound_playback and waveout_playback on Windows. Each
// one's open closes first, so opening twice reopens; close on a closed device is true.
#pragma once

#include "framework/core/delegate.h"
#include "framework/core/mutex.h"
#include "framework/core/string.h"

namespace tessel {

class linear_resampler;
class thread;

// The open format, handed to every fill.
struct device_info {
    string name;           // the back-end's name; empty while closed
    int32_t rate = 0;      // frames per second
    int32_t channels = 0;  // channels of the buffers handed to the fill
    float buffer_length = 0;  // seconds buffered ahead (the latency)
    int32_t rate_344 = 0;     // rate / 344
    int32_t rate_2756 = 0;    // rate / 2756
    int32_t flags = 0;        // bit 0: a fill's latency is its own length

    void set_rate(int32_t r);
    void clear();
};

constexpr int32_t device_latency_is_fill = 0x1;

using device_fill_callback = delegate<void(int16_t* buffer, int32_t frames, const device_info& info)>;

class playback_device : public ref_counted {
public:
    ~playback_device() override;

    virtual bool open(int32_t rate, int32_t channels, float buffer_seconds) = 0;
    virtual bool close() = 0;
    virtual bool is_available() const { return available_; }
    // The back-end's name, also while closed ("alsa_playback", "null_playback" ...).
    virtual const char* backend_name() const = 0;
    // Fills n frames through the fill callback (called by the back-end's thread).
    virtual void mix_callback(int16_t* buffer, int32_t frames, const device_info& info);
    virtual void notify(int16_t* buffer, int32_t frames, const device_info& info);
    // An unbound callback installs the zero fill.
    virtual void set_fill_callback(const device_fill_callback& callback);
    virtual void set_notify_callback(const device_fill_callback& callback);
    // A copy taken under the lock.
    virtual device_info get_info();

    // Nothing in the program changes these; they keep 1, 1.0 and false.
    int32_t passes = 1;
    float speed_factor = 1.0f;
    bool swap_channels = false;

protected:
    playback_device();

    // Starts an "audio mixing" thread running fn; a priority level above 0 is asked for
    // (and refused without privileges on Linux: the thread then runs at normal
    // priority). Null when the thread does not start. Stop it with
    // thread::stop_and_destroy.
    static thread* start_mixing_thread(const delegate<void(thread&)>& fn, int priority);

    device_fill_callback fill_;
    device_fill_callback notify_;
    mutex lock_;
    device_info info_;
    bool available_ = false;
    linear_resampler* resampler_ = nullptr;
};

// Writes frames x channels zero samples.
void playback_zero_fill(int16_t* buffer, int32_t frames, const device_info& info);

}  // namespace tessel
