// sound_player: the program's sound effects. While sound is switched on it holds a
// reference on the audio layer, an audio_player with four voices and an open playback
// device whose fill calls the player. Switching on returns at once: a job sets the
// device up and then posts the ready hook to the main thread (the program loads its
// two sounds there). Every other operation waits for that job first.
//
// Main thread only. A counted record: made by create, let go by release; the ready
// callable holds only a weak reference, so releasing the player before it runs is
// safe.
#pragma once

#include "framework/core/delegate.h"
#include "framework/core/job.h"
#include "framework/core/ref_counted.h"
#include "framework/core/string.h"

namespace tessel {

class audio_player;
class playback_device;
struct device_info;

struct sound_player : counted_record {
    // A new player with one strong reference, sound off.
    static sound_player* create();
    // Drops one strong reference; the last switches sound off. Null is ignored.
    static void release(sound_player* p);

    sound_player() = default;
    ~sound_player();
    sound_player(const sound_player&) = delete;
    sound_player& operator=(const sound_player&) = delete;

    void set_enabled(bool on);
    bool enabled() const { return enabled_; }
    // Starts loading an asset (once; later calls find it in the cache).
    void load_sample(const char* name);
    // Plays an asset at volume_percent (0..100), centred, at its own pitch.
    void play(const char* name, double volume_percent);
    void flush();

    // Limits the device chain to one back-end by name ("alsa_playback",
    // "null_playback"); empty for the whole chain. Takes effect at the next switch-on.
    void set_backend(const char* name);
    // Waits for the set-up job; then device() and player() are stable.
    void wait_ready();
    playback_device* device() const { return device_.get(); }
    audio_player* player() const { return player_.get(); }

    // Called on the main thread after each device set-up.
    delegate<void()> ready_hook;

private:
    void set_up_device(job&);
    void fill(int16_t* buffer, int32_t frames, const device_info& info);

    job_handle setup_;
    strong_ref<playback_device> device_;
    strong_ref<audio_player> player_;
    void* layer_token_ = nullptr;
    bool enabled_ = false;
    string backend_;
};

}  // namespace tessel
