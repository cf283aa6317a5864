// The stream ring as the fill reads it: leftovers across reads, a full ring, paused
// and source-less streams, fades, and the stream list's indexes.
#include "framework/audio/audio_stream.h"
#include "framework/audio/stream_list.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tessel;

namespace {

// Block b of a stereo stream: frame i holds (b * 256 + i, -(b * 256 + i)).
std::vector<int16_t> stereo_block(int b)
{
    std::vector<int16_t> v(2 * stream_block_frames);
    for (int i = 0; i < stream_block_frames; ++i) {
        v[2 * i] = int16_t(b * stream_block_frames + i);
        v[2 * i + 1] = int16_t(-(b * stream_block_frames + i));
    }
    return v;
}

TEST(audio_stream, reads_cross_blocks_and_keep_the_rest_of_a_block)
{
    strong_ref<audio_stream> s = make_ref<audio_stream>(2, 3);
    // Three blocks asked for: the ring holds four.
    for (int b = 0; b < 4; ++b)
        ASSERT_TRUE(s->write_block(stereo_block(b).data()));
    EXPECT_FALSE(s->write_block(stereo_block(4).data()));
    std::vector<int16_t> out(2 * 1024);
    int32_t total = 0;
    for (int32_t n : {100, 300, 1, 400, 199}) {
        ASSERT_EQ(s->read(out.data() + 2 * total, n), n);
        total += n;
    }
    for (int32_t i = 0; i < total; ++i)
        ASSERT_EQ(out[2 * i], int16_t(i)) << i;
    // A block is free for the writer once its first frame is read: the rest waits in
    // the leftover. The last read gives what is left.
    EXPECT_EQ(s->free_blocks(), 4);
    ASSERT_TRUE(s->write_block(stereo_block(4).data()));
    EXPECT_EQ(s->read(out.data(), 1000), 1024 + 256 - total);
    EXPECT_EQ(out[0], int16_t(total));
    EXPECT_EQ(s->read(out.data(), 10), 0);
    EXPECT_EQ(s->delivered(), 1024 + 256);
}

TEST(audio_stream, mono_is_heard_on_both_sides_and_paused_or_empty_streams_give_nothing)
{
    strong_ref<audio_stream> mono = make_ref<audio_stream>(1, 1);
    std::vector<int16_t> block(stream_block_frames, 1234);
    std::vector<int16_t> out(2 * stream_block_frames);
    EXPECT_EQ(mono->read(out.data(), 10), 0);  // nothing written and no source
    ASSERT_TRUE(mono->write_block(block.data()));
    mono->paused.store(true);
    EXPECT_EQ(mono->read(out.data(), 10), 0);
    mono->paused.store(false);
    ASSERT_EQ(mono->read(out.data(), 10), 10);
    EXPECT_EQ(out[0], 1234);
    EXPECT_EQ(out[1], 1234);
}

TEST(audio_stream, a_fade_steps_each_frame_to_its_target_and_stops_there)
{
    strong_ref<audio_stream> s = make_ref<audio_stream>(2, 4);
    std::vector<int16_t> loud(2 * stream_block_frames, 10000);
    for (int b = 0; b < 4; ++b)
        ASSERT_TRUE(s->write_block(loud.data()));
    s->fade_to(0.0f, 100);
    std::vector<int16_t> out(2 * 400);
    ASSERT_EQ(s->read(out.data(), 400), 400);
    EXPECT_EQ(out[0], 10000);
    EXPECT_EQ(out[2 * 50], 5000);
    EXPECT_LE(out[2 * 99], 100);
    EXPECT_EQ(out[2 * 100], 0);
    EXPECT_EQ(out[2 * 399 + 1], 0);
    EXPECT_TRUE(s->faded_out());
    // A constant gain other than 1 scales every sample, rounding half away from zero.
    s->fade_to(0.33333f, 0);
    EXPECT_FALSE(s->faded_out());
    ASSERT_EQ(s->read(out.data(), 10), 10);
    EXPECT_EQ(out[0], 3333);
}

TEST(stream_list, indexes_beyond_the_list_read_minus_one)
{
    stream_list list;
    strong_ref<audio_stream> s = make_ref<audio_stream>(2, 1);
    s->volume = 0.5f;
    s->kind = 1;
    ASSERT_EQ(list.add(s), 0);
    std::vector<int16_t> out(20);
    float volume = 0;
    int32_t kind = 0;
    mutex::lock hold(list.lock());
    EXPECT_EQ(list.read(0, out.data(), 10, volume, kind), 0);
    EXPECT_EQ(volume, 0.5f);
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(list.read(1, out.data(), 10, volume, kind), -1);
    EXPECT_EQ(list.read(-1, out.data(), 10, volume, kind), -1);
}

TEST(stream_list, a_rate_sets_the_blocks_per_second)
{
    stream_list list;
    EXPECT_EQ(list.blocks_per_second(), 173);
    list.set_rate(48000);
    EXPECT_EQ(list.rate(), 48000);
    EXPECT_EQ(list.blocks_per_second(), (48000 + 255) / 256);
}

}  // namespace
