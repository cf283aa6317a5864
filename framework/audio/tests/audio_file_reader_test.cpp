/*
 * Checks audio_file_reader against WAVE files built in memory. One test reads past the end of a
 * short stereo file, first with rewinding and then without. The other reads a mono 22050 Hz file
 * as stereo at 48000 Hz, with a linear or a poly4 resampler, and compares each block with a
 * resampler of the same kind fed the same samples by hand.
 */
#include "framework/audio/audio_file_reader.h"

#include "framework/audio/sample_format.h"
#include "framework/audio/tests/audio_test_files.h"
#include "framework/core/memory_stream.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace tessel;
using namespace audio_test;

namespace {

TEST(audio_file_reader, rewinds_at_the_end_to_fill_the_block)
{
    std::vector<int16_t> in = test_signal(100, 2, 1);
    bytes file = pcm_wave(1, 2, 8000, 16, le_samples16(in));
    strong_ref<memory_stream> source = memory_stream::from_data(file.data(), int32_t(file.size()));
    strong_ref<audio_file_reader> reader = make_ref<audio_file_reader>();
    ASSERT_TRUE(reader->open(source.get()));
    EXPECT_EQ(reader->source_rate(), 8000);
    EXPECT_EQ(reader->source_channels(), 2);
    // A rate of 0 and a format with 0 channels are both refused.
    EXPECT_FALSE(reader->set_rate(0));
    EXPECT_FALSE(reader->set_format(sample_int16, 0));
    ASSERT_TRUE(reader->set_rate(8000));
    reader->set_rewind_at_end(true);
    std::vector<int16_t> out(2 * 150);
    int32_t got = 0;
    // The file has 100 frames: the read takes all 100, rewinds and takes 50 more. The reader then
    // stands at frame 50, and output sample i equals input sample i mod 200.
    ASSERT_TRUE(reader->read(out.data(), 150, got));
    EXPECT_EQ(got, 150);
    EXPECT_TRUE(reader->has_ended());
    EXPECT_EQ(reader->frames_read(), 50u);
    for (size_t i = 0; i < 300; ++i)
        ASSERT_EQ(out[i], in[i % 200]) << i;
    // Without the rewind a short read is zero-filled and says what it read.
    reader->set_rewind_at_end(false);
    // Only frames 50..99 remain, so 50 frames are read; frames 50..79 of the block, samples
    // 100..159, are zeros.
    ASSERT_TRUE(reader->read(out.data(), 80, got));
    EXPECT_EQ(got, 50);
    for (size_t i = 100; i < 160; ++i)
        ASSERT_EQ(out[i], 0);
}

TEST(audio_file_reader, resamples_as_the_resampler_does)
{
    std::vector<int16_t> in = test_signal(3000, 1, 2);
    bytes file = pcm_wave(1, 1, 22050, 16, le_samples16(in));
    for (int kind : {0, 1}) {
        strong_ref<memory_stream> source = memory_stream::from_data(file.data(), int32_t(file.size()));
        strong_ref<audio_file_reader> reader = make_ref<audio_file_reader>();
        ASSERT_TRUE(reader->open(source.get()));
        reader->select_resampler(kind);
        reader->set_format(sample_int16, 2);
        reader->set_rate(48000);
        linear_resampler linear;
        poly4_resampler poly4;
        resampler& r = kind ? static_cast<resampler&>(poly4) : static_cast<resampler&>(linear);
        r.set_format(sample_int16, 2);
        r.set_input_rate(22050);
        r.set_output_rate(48000);
        size_t used = 0;
        std::vector<int16_t> got(2 * 700), want(2 * 700);
        // Twelve blocks of 700 frames need about 8400 × 22050 / 48000 ≈ 3859 input frames, more
        // than the 3000 in the file. The reference is therefore padded with zeros, and the reader
        // must end the same way.
        for (int block = 0; block < 12; ++block) {
            int32_t delivered = 0;
            ASSERT_TRUE(reader->read(got.data(), 700, delivered));
            EXPECT_EQ(delivered, 700);
            int m = r.input_frames_needed(700);
            int16_t* p = reinterpret_cast<int16_t*>(r.input_buffer(m));
            for (int f = 0; f < m; ++f, ++used)
                p[2 * f] = p[2 * f + 1] = used < in.size() ? in[used] : 0;
            r.process(want.data(), 700);
            ASSERT_EQ(got, want) << kind << " " << block;
        }
        EXPECT_TRUE(reader->has_ended());
    }
}

}  // namespace
