/*
 * Plays sound for the framework. fill is the device's mix callback: it builds each block in a
 * 32-bit stereo buffer from the voice mixer, the mix hook, an optional float source and then
 * either the music file or the decoded streams, and finally clamps the result to 16 bits in the
 * device's channel layout. play and get_sample run on other threads. Samples load through
 * background jobs into a cache guarded by cache_lock_, and the settings that fill reads are
 * written under fill_lock_, which fill holds for the whole block.
 */
#include "framework/audio/audio_player.h"

#include "framework/audio/playback_device.h"
#include "framework/audio/sample.h"
#include "framework/audio/sample_format.h"
#include "framework/core/job.h"
#include "framework/core/job_system.h"
#include "framework/core/logger.h"
#include "framework/core/profile_zone.h"
#include "framework/core/scratch_arena.h"
#include "framework/io/vfs.h"

#include <cmath>
#include <cstring>

namespace tessel {

namespace {

inline uint64_t rotate_right(uint64_t x, int r)
{
    return (x >> r) | (x << (64 - r));
}

inline int32_t clamp16(int64_t v)
{
    return v < -32768 ? -32768 : v > 32767 ? 32767 : int32_t(v);
}

// Loads one sample on a job worker; the sample is marked loaded in every case.
void load_sample(const strong_ref<sample>& s, const string& name, int32_t load_flags, uint8_t loop_mode,
                 int32_t loop_start)
{
    strong_ref<vfs_file> in = make_ref<vfs_file>();
    bool loaded = false;
    // A file that does not open finishes the sample empty; one that opens but fails load_wav is
    // only logged here.
    if (in && in->open(name, file_read, 7)) {
        loaded = s->load_wav(load_flags, *in, loop_mode, loop_start);
        in->close();
    } else {
        // An empty, finished sample: plays as silence and ends at once.
        s->finish(0);
        s->loaded.exchange(1);
    }
    if (!loaded)
        log_printf("failed to load sample: %s", name.c_str());
}

}  // namespace

audio_player::audio_player(int32_t voices)
{
    // A negative count gives no voices, and play then starts nothing.
    if (voices < 0)
        voices = 0;
    for (int32_t i = 0; i < voices; ++i)
        voices_.push(mixer_.create_voice());
    music_file_.select_resampler(1);
    music_file_.set_filtered(false);
    music_file_.set_rewind_at_end(true);
}

audio_player::~audio_player()
{
    for (mix_source* v : voices_)
        mixer_.destroy_voice(v);
    voices_.release();
    mix_hook.reset();
    streams_.stop_decoder();
    music_file_.close();
    float_source.reset();
    rate_change_hook.reset();
}

strong_ref<sample> audio_player::get_sample(int32_t load_flags, const char* name, uint8_t loop_mode,
                                            int32_t loop_start, bool cache_lock_held)
{
    if (!name)
        return {};
    // The lock is taken only when the caller does not already hold it.
    mutex::lock hold(cache_lock_, !cache_lock_held);
    if (strong_ref<sample>* cached = cache_.lookup(name))
        return *cached;
    strong_ref<sample> s = make_ref<sample>(false);
    if (!s)
        return {};
    // The entry goes in before the load starts, so a second request for the same name returns this
    // sample and queues no second job.
    cache_.value_of(name) = s;
    string key(name);
    delegate<void(job&)> work([s, key, load_flags, loop_mode, loop_start](job&) {
        load_sample(s, key, load_flags, loop_mode, loop_start);
    });
    job* j = job::alloc();
    j->work = work;
    job_system::instance()->add(j, job_background);
    j->release();
    return s;
}

bool audio_player::play(const char* name, float volume, float pan, float pitch)
{
    strong_ref<sample> s = get_sample(1, name, 0, 0, false);
    if (!s)
        return false;
    // Wait for the load with no lock held: the mixing thread takes the command lock
    // at every fill, and a load may wait behind long jobs.
    s->wait_loaded();
    mutex::lock hold(cache_lock_);
    if (voices_.count == 0)
        return true;
    // Voices are reused round-robin: with 4 voices, the fifth play takes voice 0 again.
    mix_source* v = voices_[next_voice_];
    // The command lock makes the sample, volume, pan, pitch and start reach the mixing thread as
    // one change.
    v->lock_commands();
    v->set_sample(s.get());
    v->set_volume(volume);
    v->set_pan(pan);
    v->set_pitch(pitch);
    v->play(true);
    v->unlock_commands();
    next_voice_ = next_voice_ + 1 >= voices_.count ? 0 : next_voice_ + 1;
    return true;
}

void audio_player::set_rate(int32_t rate)
{
    // This runs under the fill lock, so no block is mixed while the mixer and the streams disagree
    // on the rate.
    mutex::lock hold(fill_lock_);
    mixer_.set_rate(rate);
    streams_.set_rate(rate);
    mixer_rate_ = rate;
    rate_change_hook(rate);
}

void audio_player::flush()
{
    profile_zone zone(1, "audio_player::flush");
}

bool audio_player::open_music(stream* source)
{
    mutex::lock hold(fill_lock_);
    return source && music_file_.open(source);
}

void audio_player::close_music()
{
    mutex::lock hold(fill_lock_);
    music_file_.close();
}

bool audio_player::music_open()
{
    mutex::lock hold(fill_lock_);
    return music_file_.is_open();
}

void audio_player::set_music_on(bool on)
{
    mutex::lock hold(fill_lock_);
    music_on_ = on;
}

void audio_player::set_stream_exclusion(bool on, int32_t excluded)
{
    mutex::lock hold(fill_lock_);
    stream_exclusion_ = on;
    excluded_stream_ = excluded;
}

void audio_player::set_gain_ceiling(float ceiling)
{
    mutex::lock hold(fill_lock_);
    gain_ceiling_ = ceiling;
}

void audio_player::set_effect_stream_gain(float gain)
{
    mutex::lock hold(fill_lock_);
    effect_stream_gain_ = gain;
}

void audio_player::set_music_file_gain(int32_t gain)
{
    mutex::lock hold(fill_lock_);
    music_file_gain_ = gain;
}

// The music file, read at the device's rate as 16-bit stereo; missing frames are
// silence. Called with the fill lock held.
void audio_player::mix_music(int32_t* mix, int32_t frames)
{
    if (!music_on_)
        return;
    int16_t* music = static_cast<int16_t*>(scratch_realloc(nullptr, size_t(2) * size_t(frames) * sizeof(int16_t), 16));
    if (!music)
        return;
    std::memset(music, 0, size_t(2) * size_t(frames) * sizeof(int16_t));
    int32_t got = 0;
    // Follows the device's rate, or 44100 when no block has reported one yet.
    music_file_.set_rate(device_rate_ > 0 ? device_rate_ : 44100);
    music_file_.set_format(sample_int16, 2);
    music_file_.read(music, frames, got);
    const int64_t gain = music_file_gain_;
    for (int32_t i = 0; i < 2 * frames; ++i)
        mix[i] += int32_t((int64_t(music[i]) * gain) >> 16);
    frames_played_.fetch_add(frames);
    scratch_free(music, 16);
}

// Every audible stream, each at its volume times the gain of its kind, clamped to
// the gain ceiling. Called with the fill lock held.
void audio_player::mix_streams(int32_t* mix, int32_t frames)
{
    mutex::lock hold(streams_.lock());
    if (streams_.count_locked() == 0)
        return;
    int16_t* buffer = static_cast<int16_t*>(scratch_realloc(nullptr, size_t(2) * size_t(frames) * sizeof(int16_t), 16));
    if (!buffer)
        return;
    bool counted = false;
    for (int32_t j = 0; j < streams_.count_locked(); ++j) {
        // With music off, a stream plays only when exclusion is on and its index differs from the
        // low 24 bits of excluded_stream_.
        if (!music_on_ && !(stream_exclusion_ && j != (excluded_stream_ & 0xffffff)))
            continue;
        float volume = 0;
        int32_t kind = 0;
        const int32_t k = streams_.read(j, buffer, frames, volume, kind);
        if (k < 0)
            continue;
        float g = volume * (kind != 0 ? effect_stream_gain_ : music_gain);
        // NaN or non-positive gains give 0, and the rest are capped at the ceiling; after that,
        // 0.5 becomes 32768 in 16.16.
        g = !(g > 0.0f) ? 0.0f : (g < gain_ceiling_ ? g : gain_ceiling_);
        const int64_t gi = int64_t(double(g) * 65536.0 + 0.5);
        for (int32_t i = 0; i < 2 * k; ++i)
            mix[i] += int32_t((int64_t(buffer[i]) * gi) >> 16);
        // frames_played_ advances once per block, by the first music-kind stream that delivered
        // frames.
        if (kind == 0 && k > 0 && !counted) {
            frames_played_.fetch_add(k);
            counted = true;
        }
    }
    scratch_free(buffer, 16);
}

uint32_t audio_player::next_dither()
{
    // Advances the two 64-bit state words in dither_; the low 32 bits of the new second word are
    // the result.
    uint64_t s0 = dither_[0], s1 = dither_[1];
    uint64_t t = s1 ^ 0xcf14f4ebc5462216ull;
    dither_[0] = rotate_right(t, 1) + s0;
    dither_[1] = s1 + rotate_right(s0 ^ 0x9576080c75ecfc58ull, 9);
    return uint32_t(dither_[1]);
}

void audio_player::fill(int16_t* out, int32_t frames, const device_info& info)
{
    const int32_t channels = info.channels > 0 ? info.channels : 2;
    if (frames <= 0)
        return;
    // With output off, the block is silent and the fill lock is never taken.
    if (output_on.load() == 0) {
        std::memset(out, 0, size_t(frames) * size_t(channels) * sizeof(int16_t));
        return;
    }
    mutex::lock hold(fill_lock_);
    device_rate_ = info.rate;
    // When the device reports its latency as one fill, the latency is the block length, so 512
    // frames at 48000 Hz is about 10.7 ms; otherwise it is the buffer length.
    float latency = (info.flags & device_latency_is_fill) && info.rate > 0 ? float(frames) / float(info.rate)
                                                                           : info.buffer_length;
    latency_.exchange(latency);

    const size_t values = size_t(2) * size_t(frames);
    // The mix is always stereo, 2 values per frame, whatever the device's channel count; it is
    // converted to the device layout only at the end.
    int32_t* mix = static_cast<int32_t*>(scratch_realloc(nullptr, values * sizeof(int32_t), 16));
    if (!mix) {
        std::memset(out, 0, size_t(frames) * size_t(channels) * sizeof(int16_t));
        return;
    }
    std::memset(mix, 0, values * sizeof(int32_t));
    mixer_.mix(mix, frames);
    {
        mutex::lock hook(hook_lock_);
        mix_hook(mix, frames, mixer_rate_);
    }
    if (!float_source.is_empty()) {
        float* music = static_cast<float*>(scratch_realloc(nullptr, values * sizeof(float), 16));
        if (music) {
            std::memset(music, 0, values * sizeof(float));
            float_source(music, frames);
            for (size_t i = 0; i < values; ++i) {
                float u = float(double(next_dither()) * (1.0 / 4294967296.0));
                // Dither in [-0.49, 0.49) is added to the scaled sample, which is then rounded
                // half away from zero; NaN gives 0 and the rest is clamped to 16 bits. A sample of
                // 0.5 at gain 1 gives 16383.5 plus dither, so 16383 or 16384.
                float v = u * 0.98f - 0.49f + music_gain * 32767.0f * music[i];
                float r = v < 0 ? v - 0.5f : v + 0.5f;
                int64_t k = std::isnan(r) ? 0 : r < -32768.0f ? -32768 : r > 32767.0f ? 32767 : int64_t(r);
                mix[i] += int32_t(k);
            }
            scratch_free(music, 16);
        }
    }
    // Either the music file or the streams are mixed, never both.
    if (music_file_.is_open())
        mix_music(mix, frames);
    else
        mix_streams(mix, frames);
    for (int32_t i = 0; i < frames; ++i) {
        int64_t l = mix[2 * i], r = mix[2 * i + 1];
        int16_t* f = out + size_t(i) * size_t(channels);
        // Mono averages the two sides, so 30000 and 20000 give 25000. Stereo clamps each side, so
        // 40000 becomes 32767, and any further channels are silent.
        if (channels == 1) {
            f[0] = int16_t(clamp16((l + r) / 2));
            continue;
        }
        f[0] = int16_t(clamp16(l));
        f[1] = int16_t(clamp16(r));
        for (int32_t c = 2; c < channels; ++c)
            f[c] = 0;
    }
    scratch_free(mix, 16);
}

}  // namespace tessel
