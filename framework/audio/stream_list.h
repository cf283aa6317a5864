// stream_list: the audio player's streams, read by its fill on the mixing thread.
// Streams are added and removed on any thread under the list's lock, which the fill
// also holds while it reads them. A decoder thread, when started, keeps every stream
// that has a source topped up at the list's rate (one pass per block time).
#pragma once

#include "framework/audio/audio_stream.h"
#include "framework/core/mutex.h"
#include "framework/core/thread.h"

namespace tessel {

class stream_list {
public:
    stream_list();
    ~stream_list();
    stream_list(const stream_list&) = delete;
    stream_list& operator=(const stream_list&) = delete;

    // Returns the stream's index, or -1.
    int32_t add(strong_ref<audio_stream> s);
    bool remove(int32_t index);
    int32_t count();
    strong_ref<audio_stream> at(int32_t index);
    bool fade(int32_t index, float target, int32_t frames);
    bool set_paused(int32_t index, bool paused);

    // With lock() held (the fill): the stream count, and up to n frames of 16-bit
    // stereo from stream `index` with its volume and kind (-1: no such stream).
    int32_t count_locked() const { return streams_.count; }
    int32_t read(int32_t index, int16_t* out, int32_t n, float& volume, int32_t& kind);

    // A rate above 0 also stops the decoder thread and sets the blocks per second.
    void set_rate(int32_t rate);
    int32_t rate() const { return rate_; }
    int32_t blocks_per_second() const { return blocks_per_second_; }
    // One decoder pass over every stream with a source; returns the blocks written.
    // Each stream has one writer: call it by hand only while no decoder runs.
    int32_t decode_all();
    bool start_decoder();
    void stop_decoder();

    mutex& lock() { return lock_; }

private:
    void decoder_loop(thread& t);

    mutex lock_;
    array<strong_ref<audio_stream>> streams_;
    int32_t rate_ = 44100;
    int32_t blocks_per_second_ = 173;
    strong_ref<thread> decoder_;
};

}  // namespace tessel
