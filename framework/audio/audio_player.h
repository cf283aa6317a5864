// audio_player: the mixer's front. It owns a sample cache keyed by asset name, a ring
// of mixer voices and the software_mixer; its fill is the callback a playback device
// calls on its mixing thread. Beside the voices the fill mixes either a music file
// (looping, resampled to the device's rate) or the streams of its stream list, never
// both; "music off" silences them, except that with stream exclusion on every stream
// but the excluded one is still heard.
//
// play() picks the next voice of the ring (the fifth play on four voices restarts the
// first voice) and queues set sample, volume, pan, pitch and play from the start. A
// sample that is still loading is waited for before any lock is taken, so the mixing
// thread never waits for a load. Samples load on background jobs through the virtual
// file system; one that cannot be read plays as silence.
//
// Threads: get_sample and play on the main thread (cache lock, then the mixer's
// command lock); set_rate on the set-up job (fill lock); fill on the mixing thread
// (fill lock, then the hook lock, then the mixer's locks). The fill never takes the
// cache lock and allocates nothing.
#pragma once

#include "framework/audio/audio_file_reader.h"
#include "framework/audio/software_mixer.h"
#include "framework/audio/stream_list.h"
#include "framework/core/delegate.h"
#include "framework/core/hash_map.h"
#include "framework/core/mutex.h"
#include "framework/core/string.h"
#include "framework/core/string_map.h"

#include <atomic>

namespace tessel {

struct device_info;

class audio_player : public ref_counted {
public:
    explicit audio_player(int32_t voices);
    ~audio_player() override;

    // The cached sample of that name, or a new one whose load has started (load flags
    // and loop mode as sample::load_wav takes them). Null only when none can be made.
    strong_ref<sample> get_sample(int32_t load_flags, const char* name, uint8_t loop_mode, int32_t loop_start,
                                  bool cache_lock_held);
    bool play(const char* name, float volume, float pan, float pitch);
    void set_rate(int32_t rate);
    void flush();
    // The device fill callback: n frames of 16-bit output in the device's channels.
    void fill(int16_t* out, int32_t frames, const device_info& info);

    int32_t voice_count() const { return voices_.count; }
    mix_source* voice(int32_t i) { return voices_[i]; }
    software_mixer& mixer() { return mixer_; }
    float latency() const { return latency_.load(); }
    int32_t device_rate() const { return device_rate_; }
    int32_t mixer_rate() const { return mixer_rate_; }

    delegate<void(int32_t rate)> rate_change_hook;
    // When bound, adds stereo float music to every fill (dithered to 16 bits).
    delegate<void(float* buffer, int32_t frames)> float_source;
    // Sees the 32-bit stereo mix of every fill, with the mixer's rate.
    delegate<void(int32_t* buffer, int32_t frames, int32_t rate)> mix_hook;

    std::atomic<int32_t> output_on{1};
    float music_gain = 1.0f;

    // Music file and streams. The setters take the fill lock, so a change lands
    // between two fills.
    bool open_music(stream* source);
    void close_music();
    bool music_open();
    void set_music_on(bool on);
    // With music off, every stream but `excluded` (its low 24 bits) stays audible.
    void set_stream_exclusion(bool on, int32_t excluded);
    void set_gain_ceiling(float ceiling);
    void set_effect_stream_gain(float gain);
    // 16.16 fixed point: 0x10000 is unity.
    void set_music_file_gain(int32_t gain);
    stream_list& streams() { return streams_; }
    // Frames delivered by the music file or by the first music stream that played.
    int64_t frames_played() const { return frames_played_.load(); }

private:
    uint32_t next_dither();
    void mix_music(int32_t* mix, int32_t frames);
    void mix_streams(int32_t* mix, int32_t frames);

    mutex fill_lock_;
    software_mixer mixer_;
    mutex cache_lock_;
    hash_map<string, strong_ref<sample>> cache_;
    int32_t next_voice_ = 0;
    array<mix_source*> voices_;
    std::atomic<float> latency_{0.0f};
    int32_t device_rate_ = 44100;
    mutex hook_lock_;
    int32_t mixer_rate_ = 44100;
    uint64_t dither_[2] = {0x4d6cf99cc6d9b25dull, 0x358a3079bea50886ull};
    float gain_ceiling_ = 1.0f;
    int32_t music_file_gain_ = 0x10000;
    float effect_stream_gain_ = 1.0f;
    audio_file_reader music_file_;
    stream_list streams_;
    int32_t excluded_stream_ = -1;
    std::atomic<int64_t> frames_played_{0};
    bool music_on_ = true;
    bool stream_exclusion_ = false;
};

}  // namespace tessel
