/*
 * Moves 16-bit audio from one producer to the mixing thread through a ring of fixed-size blocks,
 * and applies a gain ramp on the way out. The producer fills whole blocks with write_block or
 * decode. The reader copies one block at a time into a leftover buffer, widens it to stereo and
 * applies the fade. Both counters only grow and wrap as unsigned values, so their difference stays
 * the fill level across wraparound, and the mask picks the slot.
 */
#include "framework/audio/audio_stream.h"

#include "framework/audio/sample_format.h"

#include <cstring>

namespace tessel {

namespace {

// Rounds half away from zero and clamps to 16 bits: 1000 x 0.5 gives 500, and -3 x 0.5 is -1.5,
// which rounds to -2. A NaN product gives 0.
inline int16_t scaled(int32_t sample, float gain)
{
    float x = float(sample) * gain;
    float r = x < 0 ? x - 0.5f : x + 0.5f;
    if (!(r > -32768.0f))
        return r == r ? int16_t(-32768) : int16_t(0);
    if (r >= 32767.0f)
        return 32767;
    return int16_t(int32_t(r));
}

}  // namespace

// Any channel count but 1 becomes 2. Blocks below 1 count as 1, and the ring rounds up to a power
// of two capped at 2^20, so 5 blocks give 8 slots and mask 7.
audio_stream::audio_stream(int32_t channels, int32_t blocks) : channels_(channels == 1 ? 1 : 2)
{
    uint32_t ring = 1;
    while (ring < uint32_t(blocks < 1 ? 1 : blocks) && ring < (1u << 20))
        ring <<= 1;
    mask_ = ring - 1;
    blocks_.resize(int32_t(ring) * stream_block_frames * channels_);
}

audio_stream::~audio_stream() = default;

int32_t audio_stream::free_blocks() const
{
    // The acquire load pairs with the reader's release store, so a slot counted as free has
    // already been copied out.
    return int32_t(mask_ + 1) - int32_t(write_counter_.load() - read_counter_.load(std::memory_order_acquire));
}

bool audio_stream::write_block(const int16_t* frames)
{
    if (free_blocks() <= 0)
        return false;
    const uint32_t w = write_counter_.load();
    const size_t values = size_t(stream_block_frames) * size_t(channels_);
    std::memcpy(blocks_.data + size_t(w & mask_) * values, frames, values * sizeof(int16_t));
    write_counter_.store(w + 1, std::memory_order_release);
    return true;
}

int32_t audio_stream::decode(int32_t rate)
{
    if (!source_ || !source_->is_open())
        return 0;
    // The source is set to this rate and to 16-bit frames in the stream's own channels, so its
    // blocks match the ring layout. A refusal writes nothing.
    if (!source_->set_rate(rate) || !source_->set_format(sample_int16, channels_))
        return 0;
    int16_t block[2 * stream_block_frames];
    int32_t written = 0;
    while (free_blocks() > 0) {
        int32_t got = 0;
        if (!source_->read(block, stream_block_frames, got) || got <= 0)
            break;
        // read() pads a short block with silence.
        write_block(block);
        ++written;
        // A short block means the source ran dry, so no further read is tried.
        if (got < stream_block_frames)
            break;
    }
    return written;
}

int32_t audio_stream::read_raw(int16_t* out, int32_t n)
{
    int32_t done = 0;
    const size_t values = size_t(stream_block_frames) * size_t(channels_);
    while (done < n) {
        // With one channel both sides take the same value. With two, the frame's first and last
        // values are left and right.
        if (leftover_pos_ < leftover_len_) {
            int32_t take = leftover_len_ - leftover_pos_;
            if (take > n - done)
                take = n - done;
            const int16_t* from = leftover_ + size_t(leftover_pos_) * size_t(channels_);
            int16_t* to = out + size_t(done) * 2;
            for (int32_t i = 0; i < take; ++i) {
                to[2 * i] = from[i * channels_];
                to[2 * i + 1] = from[i * channels_ + channels_ - 1];
            }
            leftover_pos_ += take;
            done += take;
            continue;
        }
        const uint32_t r = read_counter_.load();
        if (r == write_counter_.load(std::memory_order_acquire))
            break;
        // The block is copied out before the read counter moves, because the writer may reuse the
        // slot as soon as it does.
        std::memcpy(leftover_, blocks_.data + size_t(r & mask_) * values, values * sizeof(int16_t));
        read_counter_.store(r + 1, std::memory_order_release);
        leftover_pos_ = 0;
        leftover_len_ = stream_block_frames;
    }
    return done;
}

void audio_stream::apply_gain(int16_t* frames, int32_t n)
{
    // During a fade each frame gets the current gain and then one step, and crossing the target
    // snaps to it. fade_to(0, 100) from 1 steps by -0.01 and reaches 0 after 100 frames.
    if (step_ != 0.0f) {
        for (int32_t i = 0; i < n; ++i) {
            frames[2 * i] = scaled(frames[2 * i], gain_);
            frames[2 * i + 1] = scaled(frames[2 * i + 1], gain_);
            if (step_ != 0.0f) {
                gain_ += step_;
                if ((step_ > 0 && gain_ >= target_) || (step_ < 0 && gain_ <= target_)) {
                    gain_ = target_;
                    step_ = 0.0f;
                }
            }
        }
    } else if (gain_ != 1.0f) {
        for (int32_t i = 0; i < 2 * n; ++i)
            frames[i] = scaled(frames[i], gain_);
    }
    faded_out_ = gain_ <= 0.0f && gain_ == target_;
}

int32_t audio_stream::read(int16_t* out, int32_t n)
{
    if (paused.load() || (!source_ && write_counter_.load() == 0) || n <= 0)
        return 0;
    const int32_t got = read_raw(out, n);
    apply_gain(out, got);
    delivered_ += got;
    return got;
}

void audio_stream::fade_to(float target, int32_t frames)
{
    target_ = target;
    if (frames <= 0 || target == gain_) {
        gain_ = target;
        step_ = 0.0f;
    } else {
        step_ = (target - gain_) / float(frames);
    }
    faded_out_ = gain_ <= 0.0f && gain_ == target_;
}

}  // namespace tessel
