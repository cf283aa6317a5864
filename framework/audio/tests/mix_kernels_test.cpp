#include "framework/audio/mix_kernels.h"

#include "framework/audio/ima_adpcm.h"
#include "framework/audio/sample.h"
#include "framework/audio/software_mixer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace tessel;

namespace {

// A finished 16-bit sample of the given interleaved values plus a silent guard frame.
strong_ref<sample> make_sample(const std::vector<int16_t>& values, int channels, int loop_start = -1)
{
    strong_ref<sample> s = make_ref<sample>(true);
    const int frames = int(values.size()) / channels;
    s->channels = uint8_t(channels);
    s->frames = frames;
    std::vector<int16_t> data = values;
    for (int c = 0; c < channels; ++c)
        data.push_back(loop_start >= 0 ? values[size_t(loop_start * channels + c)] : 0);
    s->data.resize(int32_t(data.size() * 2));
    std::memcpy(s->data.data, data.data(), data.size() * 2);
    if (loop_start >= 0) {
        s->loop_mode = loop_forward;
        s->loop_start = loop_start;
        s->loop_end = frames;
    }
    s->finished.store(1);
    return s;
}

std::vector<int16_t> ramp_values(int n, int scale, int offset = 0)
{
    std::vector<int16_t> v;
    for (int i = 0; i < n; ++i)
        v.push_back(int16_t(offset + (i + 1) * scale));
    return v;
}

mix_play_state state_at(uint32_t volume, uint32_t pan, uint32_t step, uint16_t step_fraction = 0)
{
    mix_play_state st;
    st.volume = volume;
    st.pan = pan;
    st.step = int32_t(step);
    st.step_fraction = step_fraction;
    return st;
}

class mix_kernels : public ::testing::Test {
protected:
    void SetUp() override { mix_build_pan_table(); }
};

TEST_F(mix_kernels, pan_table_and_centre_gains)
{
    const uint32_t* t = mix_pan_table();
    EXPECT_EQ(t[0], 0u);
    EXPECT_EQ(t[4095], 0xffffffu);
    EXPECT_EQ(t[2040], uint32_t(std::sqrt(2040.0 / 4095.0) * 16777215.0 + 0.5));
    // Pan 0.5 is 0x7f8000: index 2040, the left channel slightly louder.
    EXPECT_EQ(mix_pan_word(0.5f), 0x7f8000);
    EXPECT_EQ(mix_pan_right(0x7f8000, false), t[2040]);
    EXPECT_EQ(mix_pan_left(0x7f8000, false), t[2055]);
    EXPECT_GT(t[2055], t[2040]);
    // The linear law.
    EXPECT_EQ(mix_pan_left(0x300000, true), 0xcfffffu);
    EXPECT_EQ(mix_pan_right(0x300000, true), 0x300000u);
}

TEST_F(mix_kernels, full_volume_hard_left_passes_samples_unchanged)
{
    std::vector<int16_t> v = {1000, -1000, 32767, -32768, 5, -5, 0, 77};
    strong_ref<sample> s = make_sample(v, 1);
    mix_play_state st = state_at(1u << 24, 0, 1);
    std::vector<int32_t> out(16, 0);
    EXPECT_TRUE(mix_render(8, out.data(), 2, *s, st));
    for (size_t i = 0; i < v.size(); ++i) {
        EXPECT_EQ(out[2 * i], v[i]) << i;
        // Right gain 0 still adds s >> 16: 0 for positive samples, -1 for negative.
        EXPECT_EQ(out[2 * i + 1], v[i] < 0 ? -1 : 0) << i;
    }
    EXPECT_EQ(st.position, 8u);
}

TEST_F(mix_kernels, non_looping_sample_stops_at_its_end)
{
    strong_ref<sample> s = make_sample(ramp_values(100, 10), 1);
    mix_play_state st = state_at(1u << 24, 0, 1);
    std::vector<int32_t> out(512, 0);
    EXPECT_TRUE(mix_render(256, out.data(), 2, *s, st));
    EXPECT_EQ(st.position, 100u);
    EXPECT_EQ(out[2 * 99], 1000);
    for (int i = 100; i < 256; ++i)
        ASSERT_EQ(out[2 * i], 0) << i;
    // At its end the voice renders nothing more and says so.
    std::vector<int32_t> more(8, 0);
    EXPECT_TRUE(mix_render(4, more.data(), 2, *s, st));
    EXPECT_EQ(more, std::vector<int32_t>(8, 0));
}

TEST_F(mix_kernels, looping_positions_wrap_into_the_loop)
{
    strong_ref<sample> s = make_sample(ramp_values(10, 100), 1, 0);
    mix_play_state st = state_at(1u << 24, 0, 3);
    st.position = 9;
    const uint32_t expected[] = {2, 5, 8, 1};
    for (uint32_t e : expected) {
        int32_t out[2] = {0, 0};
        mix_render(1, out, 2, *s, st);
        EXPECT_EQ(st.position, e);
    }
    // A jump of more than a whole loop goes round modulo the loop length.
    strong_ref<sample> l = make_sample(ramp_values(10, 100), 1, 4);
    mix_play_state far = state_at(1u << 24, 0, 23);
    far.position = 5;
    int32_t out[2] = {0, 0};
    mix_render(1, out, 2, *l, far);
    EXPECT_EQ(far.position, 4u + (28u - 10u) % 6u);
}

TEST_F(mix_kernels, interpolation_and_fraction_carry)
{
    // Half-speed playback: each second frame lies halfway between two frames.
    strong_ref<sample> s = make_sample({0, 1000, -1000, 3}, 1);
    mix_play_state st = state_at(1u << 24, 0, 0, 0x8000);
    std::vector<int32_t> out(12, 0);
    mix_render(6, out.data(), 2, *s, st);
    const int32_t expected[] = {0, 0 + ((1000 * (0x8000 >> 1)) >> 15), 1000, 1000 + ((-2000 * 0x4000) >> 15), -1000,
                                -1000 + ((1003 * 0x4000) >> 15)};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(out[2 * i], expected[i]) << i;
    EXPECT_EQ(st.position, 3u);
    EXPECT_EQ(st.fraction, 0);
}

TEST_F(mix_kernels, stereo_samples_take_the_left_gain_on_both_channels)
{
    strong_ref<sample> s = make_sample({1000, -2000, 3000, 4000}, 2);
    mix_play_state st = state_at(1u << 24, 0xff0000, 1);
    std::vector<int32_t> out(4, 0);
    mix_render(2, out.data(), 2, *s, st);
    // The pan is ignored: 0x8000 gives index 8, left gain T[4087] on both channels.
    const int64_t g = ((int64_t(1) << 24) * mix_pan_table()[4087] >> 24 >> 8) + 1;
    EXPECT_EQ(out[0], int32_t((1000 * g) >> 16));
    EXPECT_EQ(out[1], int32_t((-2000 * g) >> 16));
    EXPECT_EQ(out[2], int32_t((3000 * g) >> 16));
    EXPECT_EQ(out[3], int32_t((4000 * g) >> 16));
}

TEST_F(mix_kernels, one_output_channel_and_ramps)
{
    // Mono output of a stereo sample: the truncating average of each frame. On one
    // channel the gain is the volume itself: full volume (2^24) is a hair above unity.
    strong_ref<sample> stereo = make_sample({3, 4, -3, -4, 1001, 0}, 2);
    mix_play_state st = state_at(1u << 24, 0, 1);
    std::vector<int32_t> out(3, 0);
    EXPECT_TRUE(mix_render(3, out.data(), 1, *stereo, st));
    EXPECT_EQ(out, (std::vector<int32_t>{3, -4, 500}));
    // Volume 0 without a change only advances.
    mix_play_state quiet = state_at(0, 0, 1);
    std::vector<int32_t> none(3, 0);
    EXPECT_TRUE(mix_render(2, none.data(), 1, *stereo, quiet));
    EXPECT_EQ(quiet.position, 2u);
    EXPECT_EQ(none, std::vector<int32_t>(3, 0));
    // A volume ramp on one channel: the gain moves by the change after each frame.
    strong_ref<sample> mono = make_sample({10000, 10000, 10000}, 1);
    mix_play_state ramp = state_at(0x800000, 0, 1);
    ramp.volume_change = 0x100000;
    std::vector<int32_t> r(3, 0);
    mix_render(3, r.data(), 1, *mono, ramp);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(r[size_t(i)], int32_t((10000 * (((0x800000 + i * 0x100000) >> 8) + 1)) >> 16)) << i;
    // Two channels with a pan ramp: each channel's change is (end gain - start gain) / n.
    mix_play_state pan_ramp = state_at(1u << 24, 0, 1);
    pan_ramp.pan_change = 0x800000 / 3;
    std::vector<int32_t> p(6, 0);
    mix_render(3, p.data(), 2, *mono, pan_ramp);
    const int64_t left0 = mix_pan_left(0, false), right0 = mix_pan_right(0, false);
    const int64_t left_end = mix_pan_left(3 * (0x800000 / 3), false);
    const int64_t right_end = mix_pan_right(3 * (0x800000 / 3), false);
    for (int i = 0; i < 3; ++i) {
        int64_t gl = left0 + i * ((left_end - left0) / 3), gr = right0 + i * ((right_end - right0) / 3);
        EXPECT_EQ(p[size_t(2 * i)], int32_t((10000 * ((gl >> 8) + 1)) >> 16)) << i;
        EXPECT_EQ(p[size_t(2 * i + 1)], int32_t((10000 * ((gr >> 8) + 1)) >> 16)) << i;
    }
}

TEST_F(mix_kernels, refusals)
{
    strong_ref<sample> s = make_sample({1, 2, 3}, 1);
    mix_play_state st = state_at(1u << 24, 0, 1);
    int32_t out[8] = {};
    EXPECT_FALSE(mix_render(2, nullptr, 2, *s, st));
    EXPECT_FALSE(mix_render(2, out, 3, *s, st));
    EXPECT_FALSE(mix_render(0, out, 2, *s, st));
    s->bits = 8;
    EXPECT_FALSE(mix_render(2, out, 2, *s, st));
    s->bits = 16;
    s->finished.store(0);
    EXPECT_FALSE(mix_render(2, out, 2, *s, st));
    s->finished.store(1);
    s->bits = 4;
    EXPECT_FALSE(mix_render(2, out, 1, *s, st));  // no 4-bit kernel for one channel
    EXPECT_EQ(st.position, 0u);
}

// 4-bit samples decode on the fly: the kernel's output follows an ADPCM decoder run
// nibble by nibble, one frame behind, interpolated at the fraction.
TEST_F(mix_kernels, adpcm_decoded_on_the_fly)
{
    for (int channels : {1, 2}) {
        SCOPED_TRACE(channels);
        const int frames = 301;
        std::vector<uint8_t> data(channels == 1 ? (frames + 1) / 2 : frames);
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = uint8_t((i * 37 + 11) ^ (i >> 3));
        strong_ref<sample> s = make_ref<sample>(true);
        s->bits = 4;
        s->channels = uint8_t(channels);
        s->frames = frames;
        s->data.resize(int32_t(data.size()));
        std::memcpy(s->data.data, data.data(), data.size());
        s->finished.store(1);

        mix_play_state st = state_at(1u << 24, 0, 1, 0x4000);  // 1.25 frames per output frame
        std::vector<int32_t> out(2 * 200, 0);
        mix_render(200, out.data(), 2, *s, st);

        ima_adpcm_state dec[2];
        uint32_t p = 0, fraction = 0;
        auto nibble = [&](uint32_t k, int c) {
            return channels == 1 ? (data[k >> 1] >> ((k & 1) * 4)) & 15 : (data[k] >> (4 * c)) & 15;
        };
        for (int i = 0; i < 200; ++i) {
            for (int c = 0; c < channels; ++c) {
                int32_t a = dec[c].previous_predictor, b = dec[c].predictor;
                int32_t v = int16_t(a + (((b - a) * int32_t(fraction >> 1)) >> 15));
                // A stereo sample plays at pan 0x8000: the left gain T[4087] on both.
                int64_t gain = channels == 1 ? 0xffffff : mix_pan_table()[4087];
                int32_t expected = int32_t((int64_t(v) * ((gain >> 8) + 1)) >> 16);
                ASSERT_EQ(out[size_t(2 * i + c)], expected) << i;
            }
            uint32_t f = fraction + 0x4000;
            uint32_t next = p + 1 + (f >> 16);
            fraction = f & 0xffff;
            for (uint32_t k = p; k < next; ++k)
                for (int c = 0; c < channels; ++c)
                    ima_adpcm::decode(dec[c], nibble(k, c));
            p = next;
        }
        EXPECT_EQ(st.position, p);
        EXPECT_EQ(st.decoder[0].predictor, dec[0].predictor);

        // Advancing silently and seeking bring the decoders to the same place.
        mix_play_state a = state_at(1u << 24, 0, 1, 0x4000);
        mix_advance(200, *s, a);
        EXPECT_EQ(a.position, p);
        EXPECT_EQ(a.decoder[0].predictor, dec[0].predictor);
        EXPECT_EQ(a.decoder[channels - 1].step_index, dec[channels - 1].step_index);
        mix_play_state back = a;
        mix_seek(10, *s, back);
        ima_adpcm_state ten;
        for (uint32_t k = 0; k < 10; ++k)
            ima_adpcm::decode(ten, nibble(k, 0));
        EXPECT_EQ(back.position, 10u);
        EXPECT_EQ(back.decoder[0].predictor, ten.predictor);
    }
}

TEST_F(mix_kernels, advance_stops_or_wraps)
{
    strong_ref<sample> once = make_sample(ramp_values(100, 1), 1);
    mix_play_state st = state_at(0, 0, 1, 0x8000);
    mix_advance(60, *once, st);
    EXPECT_EQ(st.position, 90u);
    mix_advance(60, *once, st);
    EXPECT_EQ(st.position, 100u);  // stops at the frame count
    strong_ref<sample> loop = make_sample(ramp_values(100, 1), 1, 40);
    mix_play_state l = state_at(0, 0, 1);
    l.position = 90;
    mix_advance(25, *loop, l);
    EXPECT_EQ(l.position, 55u);
    mix_advance(200, *loop, l);
    EXPECT_EQ(l.position, 40u + (255u - 100u) % 60u);
}

}  // namespace

namespace {

// Guards of the kernels for states no command of the player makes.
TEST_F(mix_kernels, states_outside_the_sample_stay_inside_it)
{
    // A 4-bit voice stepping past its end decodes only the nibbles the data holds.
    strong_ref<sample> s = make_ref<sample>(true);
    s->bits = 4;
    s->frames = 5;
    s->data.resize(3);
    s->data[0] = 0x71;
    s->data[1] = 0x27;
    s->data[2] = 0x03;
    s->finished.store(1);
    mix_play_state st = state_at(1u << 24, 0, 4);
    std::vector<int32_t> out(20, 0);
    EXPECT_TRUE(mix_render(10, out.data(), 2, *s, st));
    EXPECT_EQ(st.position, 8u);
    ima_adpcm_state expected;
    for (int k = 0; k < 5; ++k)
        ima_adpcm::decode(expected, (s->data[k >> 1] >> ((k & 1) * 4)) & 15);
    EXPECT_EQ(st.decoder[0].predictor, expected.predictor);

    // A voice end set before the loop start leaves no loop: the voice stops there.
    strong_ref<sample> l = make_sample(ramp_values(10, 100), 1, 5);
    mix_play_state early = state_at(1u << 24, 0, 1);
    early.end = 3;
    std::vector<int32_t> o(20, 0);
    EXPECT_TRUE(mix_render(10, o.data(), 2, *l, early));
    EXPECT_EQ(early.position, 3u);
    EXPECT_EQ(o[2 * 2], 300);
    EXPECT_EQ(o[2 * 3], 0);
    // An end beyond the sample counts as its frame count.
    mix_play_state late = state_at(1u << 24, 0, 1);
    late.end = 1000;
    std::vector<int32_t> p(40, 0);
    strong_ref<sample> once = make_sample(ramp_values(10, 100), 1);
    mix_render(20, p.data(), 2, *once, late);
    EXPECT_EQ(late.position, 10u);
}

}  // namespace
