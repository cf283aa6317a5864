/*
 * Implements the software mixer. Emitters on any thread encode voice changes as command words in
 * the pending buffer, and mix() on the mixing thread swaps the buffers, applies the words, then
 * renders. Voices live in two intrusive lists, audible_ and silent_, and every change to playing
 * or volume_value is followed by a list move, so membership tracks audible(). Each mix sorts the
 * audible voices by priority and loudness, renders up to max_mixed_voices of them plus a
 * look-ahead, cross-fades against the previous look-ahead and advances the rest without output.
 */
#include "framework/audio/software_mixer.h"

#include "framework/audio/sample.h"
#include "framework/core/profile_zone.h"
#include "framework/core/scratch_arena.h"

#include <climits>
#include <cstring>

namespace tessel {

namespace {

// Truncating x ± 0.5 toward zero rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
int32_t round_away(double x)
{
    return int32_t(x < 0 ? x - 0.5 : x + 0.5);
}

float clamp_float(float x, float lo, float hi)
{
    // NaN clamps to lo.
    return x > lo ? (x < hi ? x : hi) : lo;
}

// The frame a voice stops at: its end, or its sample's frame count when that is 0.
uint32_t stop_frame(const mix_source* v)
{
    uint32_t frames = v->sample_ref->frames > 0 ? uint32_t(v->sample_ref->frames) : 0;
    // A negative frame count counts as 0. With 5000 frames, end 1000 stops at 1000, while end 0 or
    // 6000 stops at 5000.
    return v->state.end != 0 && v->state.end < frames ? v->state.end : frames;
}

}  // namespace

int32_t mix_volume_word(float volume)
{
    // Volume 1.0 gives 2^24 (16777216) and 0.5 gives 8388608; values below 0, and NaN, give 0.
    return round_away(double(clamp_float(volume, 0.0f, 1.0f)) * 16777216.0);
}

int32_t mix_pan_word(float pan)
{
    // Pan 1.0 gives 0xff0000 (16711680), the top of the pan word's range.
    return round_away(double(clamp_float(pan, 0.0f, 1.0f)) * 16711680.0);
}

int32_t mix_pitch_word(float pitch)
{
    // 16.16 fixed point: pitch 1.0 gives 65536, and the clamp at 1024 keeps the word at most 2^26.
    return round_away(double(clamp_float(pitch, 0.0f, 1024.0f)) * 65536.0);
}

void mix_command_buffer::clear()
{
    // Dropping last_selected matters because voices is emptied: the next emitter must push a fresh
    // select word, since apply starts each buffer with no voice selected.
    words.clear();
    voices.clear();
    samples.clear();
    data.clear();
    last_selected = nullptr;
}

void mix_voice_list::append(mix_source* v)
{
    // v must not be in any list, since its links are overwritten.
    v->next = nullptr;
    v->previous = tail;
    if (tail)
        tail->next = v;
    else
        head = v;
    tail = v;
    ++count;
}

void mix_voice_list::unlink(mix_source* v)
{
    // v must be in this list: head, tail and count change without a membership check.
    if (v->previous)
        v->previous->next = v->next;
    else
        head = v->next;
    if (v->next)
        v->next->previous = v->previous;
    else
        tail = v->previous;
    v->previous = v->next = nullptr;
    --count;
}

// ---- voices and their command emitters ----

mix_source::mix_source(software_mixer& owner) : mixer(&owner)
{
}

void mix_source::lock_commands()
{
    // The emitters touch the pending buffer without locking, so callers bracket them with
    // lock_commands and unlock_commands.
    mixer->command_lock.lock();
}

void mix_source::unlock_commands()
{
    mixer->command_lock.unlock();
}

void mix_source::select()
{
    mix_command_buffer& b = mixer->pending();
    // apply keeps the selected voice across words, so consecutive commands for one voice share one
    // select.
    if (b.last_selected == this)
        return;
    int32_t index = -1;
    // The search keeps each voice at one index per buffer; that index is what the select word
    // carries.
    for (int32_t i = 0; i < b.voices.count; ++i) {
        if (b.voices[i] == this) {
            index = i;
            break;
        }
    }
    if (index < 0)
        index = b.voices.push(this);
    b.words.push(mix_op_select);
    b.words.push(index);
    b.last_selected = this;
}

void mix_source::emit(int32_t opcode, int32_t argument)
{
    // Each plain command is two words, opcode then argument, after any select.
    select();
    mix_command_buffer& b = mixer->pending();
    b.words.push(opcode);
    b.words.push(argument);
}

void mix_source::set_sample(sample* s)
{
    if (s)
        s->wait_loaded();
    mix_command_buffer& b = mixer->pending();
    // The strong reference in samples keeps the sample alive until the buffer is applied and
    // cleared; a null s is stored too and clears the voice's sample when applied.
    int32_t index = b.samples.count;
    b.samples.push(strong_ref<sample>(s));
    emit(mix_op_set_sample, index);
}

void mix_source::set_volume(float volume)
{
    emit(mix_op_volume, mix_volume_word(volume));
}

void mix_source::set_pan(float pan)
{
    emit(mix_op_pan, mix_pan_word(pan));
}

void mix_source::set_pitch(float pitch)
{
    emit(mix_op_pitch, mix_pitch_word(pitch));
}

void mix_source::play(bool from_start)
{
    select();
    // Play, continue and stop carry no argument, matching the zero counts for opcodes 8 to 10 in
    // apply.
    mixer->pending().words.push(from_start ? mix_op_play : mix_op_continue);
}

void mix_source::stop()
{
    select();
    mixer->pending().words.push(mix_op_stop);
}

void mix_source::seek(float fraction)
{
    // Turned into a frame in apply: 0.5 encodes as 8388608, which with 1000 frames gives frame
    // 500.
    emit(mix_op_seek, round_away(double(clamp_float(fraction, 0.0f, 1.0f)) * 16777216.0));
}

void mix_source::set_end(float fraction)
{
    emit(mix_op_set_end, round_away(double(clamp_float(fraction, 0.0f, 1.0f)) * 16777216.0));
}

void mix_source::set_filter(const float* taps, int32_t count)
{
    select();
    mix_command_buffer& b = mixer->pending();
    // A negative count or null taps encodes zero taps, which apply turns into removing the filter.
    if (count < 0 || !taps)
        count = 0;
    int32_t index = b.data.count;
    // The taps go into data as raw float bits, 2 x count words; the command records only where
    // they start.
    for (int32_t i = 0; i < 2 * count; ++i) {
        int32_t bits;
        std::memcpy(&bits, &taps[i], 4);
        b.data.push(bits);
    }
    // Five words, the opcode plus the four arguments apply expects; it pushes its own select
    // because emit carries a single argument.
    b.words.push(mix_op_filter);
    b.words.push(count);
    b.words.push(0);
    b.words.push(index);
    b.words.push(0);
}

void mix_source::set_filter_on(bool on)
{
    emit(mix_op_filter_on, on ? 1 : 0);
}

// ---- the mixer ----

software_mixer::software_mixer()
{
    // mixed_ holds exactly max_mixed_voices slots, and overlap_ one stereo look-ahead of 2 x
    // period_ values, starting silent.
    mix_build_pan_table();
    mixed_.resize_fill(max_mixed_voices, nullptr);
    overlap_.resize_fill(2 * period_, 0);
}

software_mixer::~software_mixer()
{
    // destroy_voice unlinks the list head each time, so each loop ends once its list is empty.
    overlap_.release();
    filter_buffer_.release();
    buffers_[0].clear();
    buffers_[1].clear();
    while (audible_.head)
        destroy_voice(audible_.head);
    while (silent_.head)
        destroy_voice(silent_.head);
}

void software_mixer::reset_overlap()
{
    // Two interleaved values per frame; a period of 0 leaves it empty and skips the memset.
    overlap_.resize(2 * period_);
    if (overlap_.count > 0)
        std::memset(overlap_.data, 0, size_t(overlap_.count) * sizeof(int32_t));
}

void software_mixer::set_rate(int32_t rate)
{
    // Held because mix reads period_ and overlap_ under the same lock.
    spin_lock::scoped_lock hold(voice_lock);
    rate_ = rate;
    // 44100 Hz gives 216 frames and 48000 Hz 235; a rate below 204 gives 0, which turns look-ahead
    // and cross-fade off.
    period_ = rate > 0 ? rate / 204 : 0;
    reset_overlap();
}

mix_source* software_mixer::create_voice()
{
    // Allocated before the lock is taken; a new voice is not playing, so it starts in silent_.
    mix_source* v = pool_new<mix_source>(*this);
    spin_lock::scoped_lock hold(voice_lock);
    silent_.append(v);
    return v;
}

void software_mixer::unlink_voice(mix_source* v)
{
    // Relies on list membership matching audible(), which update_lists and mix maintain.
    if (v->audible())
        audible_.unlink(v);
    else
        silent_.unlink(v);
}

void software_mixer::destroy_voice(mix_source* v)
{
    if (!v)
        return;
    {
        // Voice lock before command lock, the documented order. Nulling the voice's entries in
        // both buffers makes apply select nullptr for them, so words already queued for it are
        // dropped.
        spin_lock::scoped_lock hold_voices(voice_lock);
        spin_lock::scoped_lock hold_commands(command_lock);
        for (mix_command_buffer& b : buffers_) {
            for (mix_source*& entry : b.voices) {
                if (entry == v)
                    entry = nullptr;
            }
            // Cleared so that select() never treats this pointer as selected and searches and
            // pushes anew instead.
            if (b.last_selected == v)
                b.last_selected = nullptr;
        }
        unlink_voice(v);
    }
    // The filter and sample are released outside both locks, once the voice is unreachable from
    // the lists and buffers.
    v->filter.set_length(0);
    v->sample_ref.reset();
    pool_delete(v);
}

void software_mixer::recompute_step(mix_source* v)
{
    if (!v->sample_ref || rate_ <= 0)
        return;
    uint64_t rate = v->sample_ref->rate > 0 ? uint64_t(v->sample_ref->rate) : 0;
    // Pitch times sample rate over output rate, in 16.16: pitch 65536 at 22050 Hz into 44100 Hz
    // gives 32768, so step 0 and fraction 0x8000, half a frame per output frame. The 64-bit
    // product holds a pitch up to 2^26.
    uint64_t step16 = uint64_t(v->pitch) * rate / uint64_t(rate_);
    v->state.step = int32_t(step16 >> 16);
    v->state.step_fraction = uint16_t(step16);
}

void software_mixer::update_lists(mix_source* v, bool was_audible)
{
    bool now = v->audible();
    // was_audible is taken before the change, so a voice moves only when that change flipped
    // audible().
    if (now == was_audible)
        return;
    if (was_audible) {
        audible_.unlink(v);
        silent_.append(v);
    } else {
        silent_.unlink(v);
        audible_.append(v);
    }
}

void software_mixer::apply(mix_command_buffer& b)
{
    // Argument words per opcode 0 to 12; nothing, play, continue and stop take none, the filter
    // takes four.
    static const int32_t argument_count[13] = {1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 4, 1};
    // Commands before the first select, or after a select of an out-of-range or destroyed entry,
    // find v null and are dropped.
    mix_source* v = nullptr;
    const int32_t* w = b.words.data;
    const int32_t count = b.words.count;
    for (int32_t i = 0; i < count;) {
        const int32_t op = w[i++];
        // An unknown opcode consumes only its own word.
        if (op < 0 || op > mix_op_filter_on)
            continue;
        // A command cut short at the end of the words ends the pass.
        if (i + argument_count[op] > count)
            break;
        const int32_t* a = w + i;
        i += argument_count[op];
        if (op == mix_op_select) {
            v = a[0] >= 0 && a[0] < b.voices.count ? b.voices[a[0]] : nullptr;
            continue;
        }
        if (!v)
            continue;
        switch (op) {
        case mix_op_set_sample: {
            strong_ref<sample> s;
            if (a[0] >= 0 && a[0] < b.samples.count)
                s = b.samples[a[0]];
            // The reference is swapped under the voice's write lock; the step is then recomputed
            // from the new sample's rate.
            rw_mutex::write_lock hold(v->sample_lock);
            v->sample_ref = s;
            hold.write_unlock();
            recompute_step(v);
            break;
        }
        case mix_op_seek:
            if (v->sample_ref) {
                uint64_t frames = v->sample_ref->frames > 0 ? uint64_t(v->sample_ref->frames) : 0;
                // With 1000 frames and argument 8388608 this gives 500; a result at or past the
                // end becomes 0, and for 0 no mix_seek is made.
                uint64_t p = (frames * uint32_t(a[0])) >> 24;
                if (p >= frames)
                    p = 0;
                if (p != 0)
                    mix_seek(uint32_t(p), *v->sample_ref, v->state);
            }
            break;
        case mix_op_set_end:
            if (v->sample_ref) {
                uint64_t frames = v->sample_ref->frames > 0 ? uint64_t(v->sample_ref->frames) : 0;
                // An end of 0 makes stop_frame use the sample's frame count.
                v->state.end = uint32_t((frames * uint32_t(a[0])) >> 24);
            }
            break;
        case mix_op_volume: {
            bool was = v->audible();
            // volume_value keeps the unscaled word for audible() and the mix order, while
            // render_voice rescales state.volume by master_gain for each render.
            v->volume_value = v->state.volume = uint32_t(a[0]);
            update_lists(v, was);
            break;
        }
        case mix_op_pan:
            v->pan_value = v->state.pan = uint32_t(a[0]);
            break;
        case mix_op_pitch:
            v->pitch = uint32_t(a[0]);
            recompute_step(v);
            break;
        case mix_op_play:
            // Starting over resets the position, its fraction, the published position and both
            // ADPCM decoder states, then proceeds as continue.
            v->state.position = 0;
            v->state.fraction = 0;
            v->published_position.exchange(0);
            v->state.decoder[0] = ima_adpcm_state();
            v->state.decoder[1] = ima_adpcm_state();
            [[fallthrough]];
        case mix_op_continue: {
            bool was = v->audible();
            v->playing.exchange(1);
            recompute_step(v);
            update_lists(v, was);
            break;
        }
        case mix_op_stop: {
            bool was = v->audible();
            v->playing.exchange(0);
            update_lists(v, was);
            break;
        }
        case mix_op_filter: {
            int32_t taps = a[0] > 0 ? a[0] : 0;
            // The range check runs in 64 bits so a large index cannot overflow; a range beyond
            // data leaves zero taps, which removes the filter.
            if (a[2] < 0 || int64_t(a[2]) + 2 * int64_t(taps) > b.data.count)
                taps = 0;
            v->filter.set_length(taps);
            if (taps != 0)
                v->filter.load(reinterpret_cast<const float*>(b.data.data + a[2]), false);
            break;
        }
        case mix_op_filter_on:
            v->filter_on = a[0];
            break;
        default:
            break;
        }
    }
}

void software_mixer::flush_internal()
{
    profile_zone zone(1, "software_mixer::flush_internal");
    {
        // Only the pointer swap holds the command lock, so emitters wait just for it; the old
        // buffer is applied and cleared without it, and clearing drops its sample references.
        spin_lock::scoped_lock hold(command_lock);
        mix_command_buffer* b = pending_;
        pending_ = spare_;
        spare_ = b;
    }
    apply(*spare_);
    spare_->clear();
}

void software_mixer::sort_order(int32_t first, int32_t last)
{
    // Quicksort on the keys with the middle entry as pivot; short ranges by insertion.
    order_entry* e = order_.data;
    while (last - first + 1 > 8) {
        // Hoare partition: when it ends, entries first..j have keys at most the pivot and i..last
        // at least the pivot.
        const int64_t pivot = e[first + (last - first) / 2].key;
        int32_t i = first, j = last;
        while (i <= j) {
            while (e[i].key < pivot)
                ++i;
            while (e[j].key > pivot)
                --j;
            if (i <= j) {
                order_entry t = e[i];
                e[i] = e[j];
                e[j] = t;
                ++i;
                --j;
            }
        }
        // Recursing into the smaller side and looping on the larger keeps the recursion depth
        // logarithmic.
        if (j - first < last - i) {
            sort_order(first, j);
            first = i;
        } else {
            sort_order(i, last);
            last = j;
        }
    }
    // Ranges of 8 or fewer entries are finished by insertion sort.
    for (int32_t i = first + 1; i <= last; ++i) {
        order_entry t = e[i];
        int32_t k = i - 1;
        while (k >= first && e[k].key > t.key) {
            e[k + 1] = e[k];
            --k;
        }
        e[k + 1] = t;
    }
}

void software_mixer::render_voice(mix_source* v, int32_t* buffer, int32_t n)
{
    mix_play_state& st = v->state;
    const sample& s = *v->sample_ref;
    const uint32_t volume = st.volume;
    // master_gain is 16.16: 0x8000 halves the voice's volume for this render only; the unscaled
    // value is restored below.
    st.volume = uint32_t((uint64_t(master_gain) * volume) >> 16);
    mix_render(n, buffer, 2, s, st);
    // The look-ahead of period_ frames is rendered past the block from a copy of the state, which
    // is then restored, so the next block starts right after frame n.
    mix_play_state saved = st;
    if (period_ > 0)
        mix_render(period_, buffer + 2 * n, 2, s, st);
    st = saved;
    st.volume = volume;
    // The published position is the one at the end of the block, not of the look-ahead.
    v->published_position.exchange(int32_t(st.position));
}

// A voice with a filter: rendered into the left channel alone, then through its
// mono-in, stereo-out convolver into the mix.
void software_mixer::render_filtered(mix_source* v, int32_t* buffer, int32_t n)
{
    // Block plus look-ahead frames, two values each, zeroed since rendering adds into it.
    const int32_t total = 2 * (n + period_);
    filter_buffer_.resize(total);
    std::memset(filter_buffer_.data, 0, size_t(total) * sizeof(int32_t));
    mix_play_state& st = v->state;
    const uint32_t pan = st.pan;
    const int32_t pan_change = st.pan_change;
    // Both pan fields are zeroed for this render and restored after it, so the voice's own pan
    // survives.
    st.pan = 0;
    st.pan_change = 0;
    render_voice(v, filter_buffer_.data, n);
    st.pan = pan;
    st.pan_change = pan_change;
    const int32_t frames = n + period_;
    for (int32_t i = 0; i < frames; ++i) {
        // Filter history is saved at the block boundary and restored after the look-ahead,
        // matching render_voice, so the next block continues from frame n.
        if (i == n)
            v->filter.save(filter_history_);
        float left, right;
        // Samples go to float at 1/32768 per step and back at 32768, added into both channels.
        v->filter.process(float(filter_buffer_[2 * i]) * (1.0f / 32768.0f), left, right);
        buffer[2 * i] += round_away(double(left) * 32768.0);
        buffer[2 * i + 1] += round_away(double(right) * 32768.0);
    }
    v->filter.restore(filter_history_);
}

void software_mixer::advance_silently(mix_source* v, int32_t n)
{
    // Only playing voices with a sample move forward, advanced without output.
    if (v->playing.load() != 0 && v->sample_ref) {
        mix_advance(n, *v->sample_ref, v->state);
        v->published_position.exchange(int32_t(v->state.position));
    }
    // A voice that is not rendered loses its filter taps here.
    if (v->filter.length() != 0)
        v->filter.set_length(0);
}

void software_mixer::mix(int32_t* out, int32_t n)
{
    profile_zone zone(1, "software_mixer::mix");
    if (n <= 0)
        return;
    // The voice lock is held for the whole mix, so create_voice and destroy_voice wait for the
    // block; commands queued before the flush take effect from this block on.
    spin_lock::scoped_lock hold(voice_lock);
    flush_internal();
    // The cross-fade spans period_ frames at the start of the block, so period_ must not exceed n:
    // n 128 at 44100 Hz turns 216 into 64, and n 1 gives 0, which turns look-ahead off.
    if (n < period_) {
        // A device that asks for blocks shorter than the period gets half a block of
        // look-ahead from now on.
        period_ = n / 2;
        reset_overlap();
    }

    order_.clear();
    for (mix_source* v = audible_.head; v; v = v->next) {
        // Lower keys mix first: lower priority numbers, then louder voices within a priority.
        // Priority 32 at full volume gives (32 << 32) - 16777216; a voice not playing sorts last.
        int64_t key = v->playing.load() != 0 ? (int64_t(v->priority) << 32) - int64_t(v->volume_value) : INT64_MAX;
        order_.push({v, key});
    }
    if (order_.count > 1)
        sort_order(0, order_.count - 1);
    const int32_t mixed_count = order_.count < max_mixed_voices ? order_.count : max_mixed_voices;
    for (int32_t i = 0; i < max_mixed_voices; ++i)
        mixed_[i] = i < mixed_count ? order_[i].voice : nullptr;

    const size_t values = size_t(2) * size_t(n + period_);
    // Stereo values for n frames plus the look-ahead. When the scratch allocation fails, the block
    // adds nothing and no voice advances.
    int32_t* buffer = static_cast<int32_t*>(scratch_realloc(nullptr, values * sizeof(int32_t), 16));
    if (!buffer)
        return;
    std::memset(buffer, 0, values * sizeof(int32_t));

    for (int32_t i = 0; i < mixed_count; ++i) {
        mix_source* v = mixed_[i];
        if (!v->sample_ref)
            continue;
        // A filter is used only when it has taps and is switched on.
        if (v->filter.length() != 0 && v->filter_on != 0)
            render_filtered(v, buffer, n);
        else
            render_voice(v, buffer, n);
        // A non-looping voice that reached its stop frame is stopped and moved to silent_ at once,
        // keeping the lists in step with audible().
        if (v->sample_ref->loop_mode == 0 && v->state.position >= stop_frame(v) && v->playing.load() != 0) {
            v->playing.exchange(0);
            audible_.unlink(v);
            silent_.append(v);
        }
    }

    if (period_ > 0) {
        // Weight w falls from 256 at the first frame: with period 216, d is 303, frame 108 gets
        // 129 and frame 215 gets 2. Each value becomes w/256 of the previous look-ahead plus the
        // rest of the new block; this block's look-ahead then replaces overlap_.
        const int32_t d = 65536 / period_;
        int32_t* look_ahead = buffer + 2 * n;
        for (int32_t i = 0; i < 2 * period_; ++i) {
            const int32_t w = 256 - (((i >> 1) * d) >> 8);
            buffer[i] += int32_t((int64_t(w) * (int64_t(overlap_[i]) - buffer[i])) >> 8);
            overlap_[i] = look_ahead[i];
        }
    }
    // Added, not stored, since the caller zeroes out.
    for (int32_t i = 0; i < 2 * n; ++i)
        out[i] += buffer[i];
    scratch_free(buffer, 16);

    // Silent voices advance before the unmixed audible ones are moved into silent_ below, so none
    // of those advances twice.
    for (mix_source* v = silent_.head; v; v = v->next)
        advance_silently(v, n);
    // Audible voices past the mixed ones advance in silence and stop like mixed ones, here against
    // the sample's frame count.
    for (int32_t i = mixed_count; i < order_.count; ++i) {
        mix_source* v = order_[i].voice;
        advance_silently(v, n);
        if (v->playing.load() != 0 && v->sample_ref && v->sample_ref->loop_mode == 0 &&
            int64_t(v->state.position) >= int64_t(v->sample_ref->frames)) {
            v->playing.exchange(0);
            audible_.unlink(v);
            silent_.append(v);
        }
    }
}

}  // namespace tessel
