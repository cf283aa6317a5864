// audio_stream: one stream of 16-bit frames that the audio player's fill mixes beside
// its voices (music, or a long effect). A producer writes whole blocks of 256 frames
// into a ring; the mixing thread reads any number of frames from it, keeping the rest
// of a block it started as a leftover for the next read.
//
// The ring has one writer and one reader: the writer owns the write counter, the
// reader the read counter; each block read advances the read counter atomically, so
// the writer sees the room it freed. A fade moves the gain by a step per frame until
// it reaches its target.
//
// The producer side: write_block() by hand, or a source (an audio_file_reader) that
// the stream list's decoder reads from. A stream without a source, or a paused one,
// delivers nothing.
#pragma once

#include "framework/audio/audio_file_reader.h"
#include "framework/core/array.h"
#include "framework/core/ref_counted.h"

#include <atomic>

namespace tessel {

constexpr int32_t stream_block_frames = 256;

class audio_stream : public ref_counted {
public:
    // channels 1 or 2; the ring holds the next power of two of at least `blocks` blocks.
    audio_stream(int32_t channels, int32_t blocks);
    ~audio_stream() override;

    // Producer side. Writes one block of 256 frames in the stream's channels; false
    // when the ring is full.
    bool write_block(const int16_t* frames);
    int32_t free_blocks() const;
    // Reads from the source until the ring is full or the source gives nothing more;
    // a last short block is padded with silence. Returns the blocks written.
    int32_t decode(int32_t rate);
    // Set before the stream joins a stream list (the decoder reads it unlocked).
    void set_source(strong_ref<audio_file_reader> source) { source_ = source; }
    bool has_source() const { return bool(source_); }

    // Reader side (the mixing thread): up to n frames of 16-bit stereo into out, or 0
    // when paused or without a source. The fade is applied here.
    int32_t read(int16_t* out, int32_t n);

    // Moves the gain to `target` over `frames` frames (at once when frames <= 0). Not
    // thread-safe against read(): once the stream is in a list, fade through the list.
    void fade_to(float target, int32_t frames);

    int32_t channels() const { return channels_; }
    bool faded_out() const { return faded_out_; }
    int64_t delivered() const { return delivered_; }
    float gain() const { return gain_; }

    std::atomic<bool> paused{false};
    // What the fill mixes the stream at: volume x the gain of its kind (0 music, 1 effect).
    float volume = 1.0f;
    int32_t kind = 0;

private:
    int32_t read_raw(int16_t* out, int32_t n);
    void apply_gain(int16_t* frames, int32_t n);

    int32_t channels_;
    array<int16_t> blocks_;
    uint32_t mask_ = 0;
    std::atomic<uint32_t> read_counter_{0};
    std::atomic<uint32_t> write_counter_{0};
    int16_t leftover_[2 * stream_block_frames];
    int32_t leftover_pos_ = 0;
    int32_t leftover_len_ = 0;
    float gain_ = 1.0f;
    float target_ = 1.0f;
    float step_ = 0.0f;
    bool faded_out_ = false;
    int64_t delivered_ = 0;
    strong_ref<audio_file_reader> source_;
};

}  // namespace tessel
