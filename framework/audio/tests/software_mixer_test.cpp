// The mixer's commands, lists and look-ahead. Its output sample for sample is held to
// the Python model (mix_model.py) by the orvane-check mix tests.
#include "framework/audio/software_mixer.h"

#include "framework/audio/sample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace tessel;

namespace {

// Builds a finished sample directly, without loading: frames copies of value followed by a zero
// guard frame, with data sized in bytes as (frames + 1) * 2.
strong_ref<sample> constant_sample(int frames, int16_t value, int32_t rate = 44100)
{
    strong_ref<sample> s = make_ref<sample>(true);
    s->rate = rate;
    s->frames = frames;
    std::vector<int16_t> data(size_t(frames) + 1, value);
    data.back() = 0;
    s->data.resize(int32_t(data.size() * 2));
    std::memcpy(s->data.data, data.data(), data.size() * 2);
    s->finished.store(1);
    return s;
}

TEST(software_mixer, emitters_encode_fixed_point_words)
{
    struct row {
        float x;
        int32_t volume, pan, pitch;
    } rows[] = {
        {0.5f, 0x800000, 0x7f8000, 0x8000},
        {1.0f, 0x1000000, 0xff0000, 0x10000},
        {-3.0f, 0, 0, 0},
        {2.0f, 0x1000000, 0xff0000, 0x20000},
        {0.3f, int32_t(0.3f * 16777216.0 + 0.5), int32_t(double(0.3f) * 16711680.0 + 0.5),
         int32_t(double(0.3f) * 65536.0 + 0.5)},
        {5000.0f, 0x1000000, 0xff0000, 1024 << 16},
    };
    // Volume scales by 2^24 up to 1.0, pan by 0xff0000 and pitch by 65536, each rounded and
    // clamped: 0.5 gives 0x800000, 0x7f8000 and 0x8000, negatives give 0, 2.0 caps volume and pan
    // but doubles pitch, and pitch stops at 1024 << 16.
    for (const row& r : rows) {
        SCOPED_TRACE(r.x);
        EXPECT_EQ(mix_volume_word(r.x), r.volume);
        EXPECT_EQ(mix_pan_word(r.x), r.pan);
        EXPECT_EQ(mix_pitch_word(r.x), r.pitch);
    }
    EXPECT_EQ(mix_volume_word(std::nanf("")), 0);
}

TEST(software_mixer, consecutive_commands_for_one_voice_select_it_once)
{
    software_mixer m;
    mix_source* a = m.create_voice();
    mix_source* b = m.create_voice();
    strong_ref<sample> s = constant_sample(10, 100);
    a->lock_commands();
    a->set_sample(s.get());
    a->set_volume(1.0f);
    b->set_pan(0.0f);
    a->play(true);
    a->unlock_commands();
    // Commands from both voices land in one pending list under a's lock; a select word is written
    // only when the voice changes, so a's set_sample and volume share one select, b's pan needs
    // select 1 and a's play needs select 0 again; play has no operand and volume 1.0 is 1 << 24.
    const std::vector<int32_t> expected = {mix_op_select, 0, mix_op_set_sample, 0, mix_op_volume, 1 << 24,
                                           mix_op_select, 1, mix_op_pan, 0, mix_op_select, 0, mix_op_play};
    const array<int32_t>& w = m.pending().words;
    EXPECT_EQ(std::vector<int32_t>(w.data, w.data + w.count), expected);
    EXPECT_EQ(m.pending().voices.count, 2);
    EXPECT_EQ(m.pending().samples.count, 1);
}

TEST(software_mixer, period_follows_rate_and_short_blocks)
{
    software_mixer m;
    // The default period is 551; at 44100 Hz it is 216 frames and at 48000 Hz it is 235.
    EXPECT_EQ(m.period(), 551);
    m.set_rate(44100);
    EXPECT_EQ(m.period(), 216);
    m.set_rate(48000);
    EXPECT_EQ(m.period(), 235);
    std::vector<int32_t> out(2 * 100, 0);
    // A 100-frame block is shorter than the period of 235, so the period becomes half the block,
    // 50, and a later block of the same size keeps it at 50.
    m.mix(out.data(), 100);
    EXPECT_EQ(m.period(), 50);  // halved for good
    m.mix(out.data(), 100);
    EXPECT_EQ(m.period(), 50);
}

TEST(software_mixer, voices_move_between_lists_and_stop_at_their_end)
{
    software_mixer m;
    m.set_rate(44100);
    mix_source* v = m.create_voice();
    strong_ref<sample> s = constant_sample(300, 1000);
    v->lock_commands();
    v->set_sample(s.get());
    v->set_volume(0.0f);
    v->play(true);
    v->unlock_commands();
    std::vector<int32_t> out(2 * 256, 0);
    m.mix(out.data(), 256);
    // Playing at volume 0: silent list, advancing without sound.
    EXPECT_EQ(m.audible_count(), 0);
    // At volume 0 the voice sits in the silent list, yet its published position still advances by
    // the whole block.
    EXPECT_EQ(v->published_position.load(), 256);
    EXPECT_EQ(out, std::vector<int32_t>(out.size(), 0));

    v->lock_commands();
    v->set_volume(1.0f);
    v->play(true);  // restarts at frame 0
    v->unlock_commands();
    std::fill(out.begin(), out.end(), 0);
    m.mix(out.data(), 256);
    EXPECT_EQ(m.audible_count(), 1);
    EXPECT_EQ(v->state.position, 256u);
    // The first block fades in from the (silent) look-ahead of the block before.
    EXPECT_EQ(out[0], 0);
    EXPECT_GT(out[2 * 200], out[2 * 10]);
    // By frame 250 the fade-in is over, and the first output channel equals the sample value 1000.
    EXPECT_EQ(out[2 * 250], 1000);
    // The 300-frame sample has 44 frames left after 256, so this block ends it: the voice stops
    // playing and moves back to the silent list.
    m.mix(out.data(), 256);
    EXPECT_EQ(v->playing.load(), 0);
    EXPECT_EQ(m.audible_count(), 0);
    EXPECT_EQ(m.silent_count(), 1);
}

TEST(software_mixer, seek_and_end_fractions)
{
    software_mixer m;
    m.set_rate(44100);
    mix_source* v = m.create_voice();
    strong_ref<sample> s = constant_sample(1000, 1);
    v->lock_commands();
    v->set_sample(s.get());
    v->play(true);
    // Seek takes a fraction of the frame count: 0.25 of 1000 lands on frame 250, and the 16 mixed
    // frames bring the position to 266.
    v->seek(0.25f);
    v->unlock_commands();
    std::vector<int32_t> out(2 * 16, 0);
    m.mix(out.data(), 16);
    EXPECT_EQ(v->state.position, 250u + 16u);
    // A fraction of 1.0 gives the frame count itself, which is not a place to go.
    v->lock_commands();
    v->seek(1.0f);
    v->set_end(0.5f);
    v->unlock_commands();
    m.mix(out.data(), 16);
    // The refused seek leaves the voice where it was, while set_end(0.5) sets the end to 500 of
    // the 1000 frames.
    EXPECT_EQ(v->state.position, 266u + 16u);
    EXPECT_EQ(v->state.end, 500u);
}

}  // namespace
