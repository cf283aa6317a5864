// software_mixer: turns playing samples into one 32-bit stereo stream.
//
// The mixer owns its voices (mix_source). Other threads never touch a voice: they
// append fixed-point command words to the pending command buffer under the command
// lock, and the mixing thread swaps the buffers and applies the words at the start of
// each mix. Each mix renders the block plus a look-ahead of one period (rate / 204
// frames) and cross-fades the start of the block from the look-ahead of the block
// before, so that changes applied at block boundaries do not click. At most 32 voices
// sound at once (the loudest); the others advance in silence.
//
// Lock order: voice lock, then command lock; a voice's sample lock inside the voice
// lock. The command lock is held by the mixing thread only while it swaps the buffers.
#pragma once

#include "framework/audio/mix_kernels.h"
#include "framework/audio/stereo_fir.h"
#include "framework/core/array.h"
#include "framework/core/ref_counted.h"
#include "framework/core/rw_mutex.h"
#include "framework/core/spin_lock.h"

#include <atomic>

namespace tessel {

class sample;
class software_mixer;
class mix_source;

// Command opcodes; arguments follow the opcode word.
enum mix_opcode : int32_t {
    mix_op_select = 0,      // index into the buffer's voices
    mix_op_set_sample = 1,  // index into the buffer's samples
    mix_op_seek = 2,        // 24-bit fraction of the frame count
    mix_op_set_end = 3,     // 24-bit fraction of the frame count
    mix_op_volume = 4,      // 0..2^24
    mix_op_pan = 5,         // 0..0xff0000
    mix_op_pitch = 6,       // 16.16
    mix_op_nothing = 7,
    mix_op_play = 8,        // from the start
    mix_op_continue = 9,
    mix_op_stop = 10,
    mix_op_filter = 11,     // tap count, unused, index into the data words, unused
    mix_op_filter_on = 12,  // 0 or 1
};

// Fixed-point encodings of the emitters (rounded half away from zero).
int32_t mix_volume_word(float volume);
int32_t mix_pan_word(float pan);
int32_t mix_pitch_word(float pitch);

struct mix_command_buffer {
    array<int32_t> words;
    array<mix_source*> voices;
    array<strong_ref<sample>> samples;
    array<int32_t> data;  // filter taps (float bits)
    mix_source* last_selected = nullptr;

    void clear();
};

// A voice of the mixer. Its play state belongs to the mixing thread; the emitters
// append commands and need the command lock held (lock_commands .. unlock_commands).
class mix_source {
public:
    TESSEL_POOL_NAME("mix_source", 32);

    explicit mix_source(software_mixer& owner);

    void lock_commands();
    void unlock_commands();

    // Waits for the sample's load first (running jobs meanwhile): call it with the
    // sample already loaded when other threads must not wait on the command lock.
    void set_sample(sample* s);
    void set_volume(float volume);
    void set_pan(float pan);
    void set_pitch(float pitch);
    void play(bool from_start);
    void stop();
    void seek(float fraction);
    void set_end(float fraction);
    // taps: 2 x count floats (left response, then right); count 0 removes the filter.
    void set_filter(const float* taps, int32_t count);
    void set_filter_on(bool on);

    bool audible() const { return playing.load() != 0 && volume_value > 0; }

    mix_source* previous = nullptr;
    mix_source* next = nullptr;
    strong_ref<sample> sample_ref;
    mix_play_state state;
    uint32_t volume_value = 0;
    uint32_t pan_value = 0x800000;
    uint32_t pitch = 0x10000;
    int32_t priority = 32;
    std::atomic<int32_t> playing{0};
    std::atomic<int32_t> published_position{0};
    software_mixer* mixer;
    stereo_fir filter;
    int32_t filter_on = 1;
    rw_mutex sample_lock;

private:
    void select();
    void emit(int32_t opcode, int32_t argument);
};

struct mix_voice_list {
    mix_source* head = nullptr;
    mix_source* tail = nullptr;
    int32_t count = 0;

    void append(mix_source* v);
    void unlink(mix_source* v);
};

class software_mixer {
public:
    static constexpr int32_t max_mixed_voices = 32;
    static constexpr int32_t initial_period = 551;

    software_mixer();
    ~software_mixer();
    software_mixer(const software_mixer&) = delete;
    software_mixer& operator=(const software_mixer&) = delete;

    // rate / 204 becomes the period (216 at 44100 Hz); the overlap starts from zeros.
    void set_rate(int32_t rate);
    mix_source* create_voice();
    void destroy_voice(mix_source* v);
    // Adds n stereo frames to out (interleaved; the caller zeroes it). Mixing thread.
    void mix(int32_t* out, int32_t n);

    int32_t rate() const { return rate_; }
    int32_t period() const { return period_; }
    int32_t audible_count() const { return audible_.count; }
    int32_t silent_count() const { return silent_.count; }

    // The pending buffer; the command lock must be held.
    mix_command_buffer& pending() { return *pending_; }

    spin_lock voice_lock;
    spin_lock command_lock;
    uint32_t master_gain = 0x10000;  // 16.16

private:
    struct order_entry {
        mix_source* voice;
        int64_t key;
    };

    void flush_internal();
    void apply(mix_command_buffer& buffer);
    void update_lists(mix_source* v, bool was_audible);
    void recompute_step(mix_source* v);
    void render_voice(mix_source* v, int32_t* buffer, int32_t n);
    void render_filtered(mix_source* v, int32_t* buffer, int32_t n);
    void advance_silently(mix_source* v, int32_t n);
    void sort_order(int32_t first, int32_t last);
    void reset_overlap();
    void unlink_voice(mix_source* v);

    int32_t rate_ = 44100;
    int32_t period_ = initial_period;
    array<mix_source*> mixed_;
    array<order_entry> order_;
    mix_voice_list audible_;
    mix_voice_list silent_;
    mix_command_buffer buffers_[2];
    mix_command_buffer* pending_ = &buffers_[0];
    mix_command_buffer* spare_ = &buffers_[1];
    array<int32_t> overlap_;
    array<int32_t> filter_buffer_;
    stereo_fir_history filter_history_;
};

}  // namespace tessel
