/*
 * Owns an audio_player and a playback device, built by a background set-up job when the player is
 * enabled and torn down when it is disabled. The device's fill callback forwards to the player on
 * the device's thread, while load_sample, play and wait_ready join the set-up job before touching
 * player_. Instances are reference counted through create and release, and the set-up job posts
 * ready_hook to the main thread through a weak reference.
 */
#include "framework/audio/sound_player.h"

#include "framework/audio/audio_layer.h"
#include "framework/audio/audio_player.h"
#include "framework/audio/null_playback.h"
#include "framework/audio/sample.h"
#include "framework/core/heap.h"
#include "framework/core/main_thread_queue.h"

#include <new>

namespace tessel {

namespace {

constexpr int32_t effect_voices = 4;
constexpr int32_t lowest_rate = 44100;
constexpr int32_t highest_rate = 48000;
constexpr float buffer_seconds = 0.05f;

}  // namespace

sound_player* sound_player::create()
{
    // Placement-new into heap memory; add_ref gives the caller the first reference, dropped by
    // release.
    void* memory = mem_alloc(sizeof(sound_player));
    if (!memory)
        return nullptr;
    sound_player* p = new (memory) sound_player();
    p->add_ref();
    return p;
}

void sound_player::release(sound_player* p)
{
    // The last strong reference runs the destructor in place, then release_weak drops the weak
    // count.
    if (p && p->dec_ref() == 0) {
        p->~sound_player();
        p->release_weak();
    }
}

sound_player::~sound_player()
{
    if (enabled_)
        set_enabled(false);
    setup_.join();
    player_.reset();
    device_.reset();
    if (layer_token_) {
        audio_shutdown();
        mem_free(layer_token_);
        layer_token_ = nullptr;
    }
    ready_hook.reset();
}

void sound_player::set_backend(const char* name)
{
    backend_ = string(name ? name : "");
}

void sound_player::set_enabled(bool on)
{
    if (on == enabled_)
        return;
    if (on) {
        if (layer_token_) {
            audio_shutdown();
            mem_free(layer_token_);
        }
        // layer_token_ marks that audio_init ran; each shutdown path frees it and calls
        // audio_shutdown.
        layer_token_ = mem_alloc(1);
        if (layer_token_)
            audio_init();
        delegate<void(job&)> work;
        work.bind_method<&sound_player::set_up_device>(this);
        future_job::start(setup_, work, nullptr, job_not_on_outside_thread);
        enabled_ = true;
        return;
    }
    // Joining first ensures the set-up job is no longer writing device_ or player_.
    setup_.join();
    if (device_)
        device_->set_fill_callback(device_fill_callback());
    device_.reset();
    // The fill callback went back to silence under the device lock above, so the
    // mixing thread no longer reaches the player.
    player_.reset();
    if (layer_token_) {
        audio_shutdown();
        mem_free(layer_token_);
        layer_token_ = nullptr;
    }
    enabled_ = false;
}

void sound_player::fill(int16_t* buffer, int32_t frames, const device_info& info)
{
    // Runs on the device's thread; player_ is set before this callback is installed and reset only
    // after it is replaced.
    player_->fill(buffer, frames, info);
}

void sound_player::set_up_device(job&)
{
    player_ = make_ref<audio_player>(effect_voices);
    const int32_t rate = audio_endpoint_sample_rate(lowest_rate, highest_rate);
    // An empty backend name passes nullptr, leaving the choice of device to the registry.
    const char* only = backend_.length() > 0 ? backend_.c_str() : nullptr;
    if (audio_device_registry* registry = audio_device_registry::instance()) {
        device_ = registry->open_device(rate, 2, buffer_seconds, only);
    } else {
        device_ = make_ref<null_playback>();
        device_->open(rate, 2, buffer_seconds);
    }
    player_->set_rate(rate);
    if (device_ && player_) {
        device_fill_callback callback;
        callback.bind_method<&sound_player::fill>(this);
        device_->set_fill_callback(callback);
    }
    // The post holds only a weak reference: if the player is gone before the main thread runs it,
    // the hook is skipped; otherwise the hook runs on a strong reference released afterwards.
    counted_weak_ref weak(this);
    main_thread_post([weak]() mutable {
        if (counted_record* r = weak.lock()) {
            sound_player* p = static_cast<sound_player*>(r);
            p->ready_hook();
            sound_player::release(p);
        }
    });
}

void sound_player::wait_ready()
{
    setup_.join();
}

void sound_player::load_sample(const char* name)
{
    if (!enabled_)
        return;
    setup_.join();
    if (player_)
        player_->get_sample(1, name, 0, 0, false);
}

void sound_player::play(const char* name, double volume_percent)
{
    if (!enabled_)
        return;
    setup_.join();
    // Percent becomes a factor: 50 gives 0.5.
    if (player_)
        player_->play(name, float(volume_percent / 100.0), 0.5f, 1.0f);
}

void sound_player::flush()
{
    // The set-up job writes the player; a flush while it runs has nothing to do.
    if (!enabled_ || (setup_ && !setup_.get()->is_done()))
        return;
    if (player_)
        player_->flush();
}

}  // namespace tessel
