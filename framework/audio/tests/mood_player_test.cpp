#include "framework/audio/mood_player.h"

#include "framework/audio/qvx_file.h"
#include "framework/audio/sample_format.h"
#include "framework/audio/tests/audio_test_files.h"
#include "framework/audio/wave_file.h"
#include "framework/core/core_init.h"
#include "framework/core/logger.h"
#include "framework/core/memory_stream.h"
#include "framework/core/random.h"
#include "framework/io/container_format.h"
#include "framework/io/deflate_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace tessel;
using namespace audio_test;

namespace {

struct messages {
    std::vector<std::string> lines;
    void receive(int, text_ref m) { lines.emplace_back(m.text, size_t(m.length)); }
};

class mood_player_test : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        core_init();
        // Chunks of 1000 frames: a tone, a loud constant, and one without frames.
        std::vector<int16_t> tone = test_signal(1000, 2, 8);
        write_file(chunk_path("tone"), qvx_encode(tone, 2, 8000, 64, 8, qvx_exact_length));
        std::vector<int16_t> loud(2000, 30000);
        write_file(chunk_path("loud"), qvx_encode(loud, 2, 8000, 64, 8, qvx_exact_length));
        // Version 0x0100, 8000 Hz, stereo, 8 code bits, frames of 64, frame count 0.
        const uint8_t head[16] = {'q', 'v', 'x', 0x1A, 0x00, 0x01, 0, 0, 0x40, 0x1F, 0, 0, 2, 8, 64, 0};
        bytes empty(32, 0);
        std::copy(head, head + 16, empty.begin());
        strong_ref<memory_stream> z = make_ref<memory_stream>();
        {
            deflate_stream d(z.get(), format_zlib, 6);
            d.close();
        }
        empty.insert(empty.end(), z->data(), z->data() + z->length());
        write_file(chunk_path("empty"), empty);
    }
    static void TearDownTestSuite() { core_shutdown(); }

    static std::string chunk_path(const char* name)
    {
        std::string p = temp_path((std::string("orvane_mood_") + name + ".qvx").c_str());
        std::replace(p.begin(), p.end(), '\\', '/');
        return p;
    }

    static void record(void* context, int32_t index) { static_cast<std::vector<int>*>(context)->push_back(index); }

    // Loads the definition (with "@name" standing for a chunk file's path) and reads
    // `frames` frames; the chunks that started come back in order.
    strong_ref<mood_player> play(std::string definition, int frames, std::vector<int>& started,
                                 std::vector<int16_t>* out = nullptr, bool* loaded = nullptr)
    {
        for (const char* name : {"tone", "loud", "empty"}) {
            std::string key = std::string("@") + name;
            for (size_t at; (at = definition.find(key)) != std::string::npos;)
                definition.replace(at, key.size(), chunk_path(name));
        }
        strong_ref<mood_player> mood = make_ref<mood_player>();
        mood->set_seed(1234);
        mood->on_chunk_start = &record;
        mood->on_chunk_context = &started;
        strong_ref<memory_stream> source = memory_stream::from_cstr(definition.c_str());
        bool ok = mood->load(*source, string("*mood*"));
        if (loaded)
            *loaded = ok;
        std::vector<int16_t> buffer(2000);
        for (int done = 0; ok && done < frames;) {
            int32_t got = 0;
            EXPECT_TRUE(mood->read(buffer.data(), std::min(1000, frames - done), 2, got, sample_int16));
            if (out)
                out->insert(out->end(), buffer.begin(), buffer.begin() + got * 2);
            if (got == 0)
                break;
            done += got;
        }
        return mood;
    }
};

TEST_F(mood_player_test, successor_masks)
{
    struct sequence_case {
        const char* definition;
        int frames;
        std::vector<int> started;
        bool playing_at_end;
    };
    const sequence_case cases[] = {
        // Alternation from whichever chunk the start allows. A chunk of 1000 frames
        // leads for 500 and hands over at the end of that block: reads of 1000 frames
        // run in blocks of 256, 256, 256 and 232, so the chunks start at frames 0, 512,
        // 1256, 1768 and 2512.
        {"chunk { file \"@tone\" mask 1 } chunk { file \"@tone\" mask 0 } start 1", 3000, {1, 0, 1, 0, 1}, true},
        {"chunk { file \"@tone\" mask 1, 64 } chunk { file \"@tone\" mask 0, 99 } start 0", 1200, {0, 1, 0}, true},
        // No chunk allowed first: nothing plays.
        {"chunk { file \"@tone\" } chunk { file \"@tone\" } start 2", 1000, {}, false},
        // A chunk that excludes everyone stops the music after it.
        {"chunk { file \"@tone\" mask 1 } chunk { file \"@tone\" exclude 0, 1 } start 0", 5000, {0, 1}, false},
        // One chunk: always chunk 0.
        {"// one\nchunk { file \"@tone\" }", 2100, {0, 0, 0, 0}, true},
    };
    for (const sequence_case& c : cases) {
        std::vector<int> started;
        strong_ref<mood_player> mood = play(c.definition, c.frames, started);
        EXPECT_EQ(started, c.started) << c.definition;
        EXPECT_EQ(mood->is_playing(), c.playing_at_end) << c.definition;
    }
}

TEST_F(mood_player_test, draws_follow_the_generator)
{
    // Three chunks: two bits a draw, and a 3 is drawn again.
    std::vector<int> started;
    play("chunk { file \"@tone\" } chunk { file \"@tone\" } chunk { file \"@tone\" }", 8000, started);
    rng64 g;
    g.seed(1234);
    std::vector<int> expected;
    uint64_t buffer = 0;
    int left = 0;
    while (expected.size() < started.size()) {
        if (left < 2) {
            buffer = g.next();
            left = 64;
        }
        int v = int(buffer & 3);
        buffer >>= 2;
        left -= 2;
        if (v < 3)
            expected.push_back(v);
    }
    EXPECT_EQ(started, expected);
    EXPECT_GE(started.size(), 12u);
}

TEST_F(mood_player_test, tail_mixes_under_the_next_chunk_with_clamping)
{
    std::vector<int> started;
    std::vector<int16_t> out;
    play("chunk { file \"@loud\" }", 1500, started, &out);
    ASSERT_EQ(out.size(), 3000u);
    // The first chunk leads for half its length (to the end of a 256-frame block),
    // then both sound together: 30000 + 30000 clamps at 32767.
    int clamped = 0;
    for (size_t i = 2 * 600; i < 2 * 900; ++i)
        clamped += out[i] == 32767;
    EXPECT_EQ(clamped, 2 * 300);
    for (size_t i = 2 * 100; i < 2 * 400; ++i)
        EXPECT_NEAR(out[i], 30000, 1000);
}

TEST_F(mood_player_test, chunks_without_frames_end_the_block)
{
    std::vector<int> started;
    std::vector<int16_t> out;
    strong_ref<mood_player> mood = play("chunk { file \"@empty\" } chunk { file \"@empty\" full }", 5000, started, &out);
    EXPECT_TRUE(out.empty());
    EXPECT_LE(started.size(), 4u);
    // A chunk that does not open stops the music.
    started.clear();
    mood = play("chunk { file \"no/such/chunk.qvx\" }", 1000, started, &out);
    EXPECT_EQ(started, std::vector<int>{0});
    EXPECT_FALSE(mood->is_playing());
}

TEST_F(mood_player_test, syntax_errors)
{
    struct error_case {
        const char* definition;
        const char* message;
    };
    const error_case cases[] = {
        {"chunk { file \"a\" }\n\n42", "expected identitifier at line 3 in file *mood*"},
        {"tune { }", "unexpected token at line 1 in file *mood*"},
        {"true { }", "unexpected token at line 1 in file *mood*"},
        {"chunk\n file", "expected `{' at line 2 in file *mood*"},
        {"chunk { file 12 }", "expected string at line 1 in file *mood*"},
        {"chunk { mask }", "expected number at line 1 in file *mood*"},
        {"chunk { loop }", "unexpected token at line 1 in file *mood*"},
        {"start 1, , 2", "expected number at line 1 in file *mood*"},
    };
    messages sink;
    log_callback callback;
    callback.bind_method<&messages::receive>(&sink);
    logger::instance()->add_callback(callback);
    for (const error_case& c : cases) {
        sink.lines.clear();
        std::vector<int> started;
        bool loaded = true;
        play(c.definition, 0, started, nullptr, &loaded);
        EXPECT_FALSE(loaded) << c.definition;
        ASSERT_FALSE(sink.lines.empty()) << c.definition;
        EXPECT_EQ(sink.lines.back(), c.message) << c.definition;
    }
    // A definition is a short text: beyond 1 MB it is refused before parsing.
    sink.lines.clear();
    std::vector<int> none;
    bool huge_loaded = true;
    play(std::string((1 << 20) + 1, ' '), 0, none, nullptr, &huge_loaded);
    EXPECT_FALSE(huge_loaded);
    EXPECT_EQ(sink.lines, std::vector<std::string>{"mood definition *mood* is larger than 1 MB"});
    logger::instance()->remove_callback(callback);
    // An empty definition loads and plays nothing.
    std::vector<int> started;
    bool loaded = false;
    strong_ref<mood_player> mood = play("/* nothing */", 100, started, nullptr, &loaded);
    EXPECT_TRUE(loaded);
    EXPECT_EQ(mood->sample_rate(), 44100);
    EXPECT_EQ(mood->channels(), 2);
}

TEST_F(mood_player_test, wave_file_reads_a_mood)
{
    std::string definition = "chunk { file \"" + chunk_path("tone") + "\" }";
    strong_ref<memory_stream> source = memory_stream::from_cstr(definition.c_str());
    wave_file w;
    ASSERT_TRUE(w.open(source.get()));
    EXPECT_TRUE(w.is_mood());
    EXPECT_EQ(w.sample_rate, 8000u);
    EXPECT_EQ(w.channels, 2);
    int16_t buffer[2 * 300];
    int32_t got = 0;
    EXPECT_TRUE(w.read(buffer, 300, 2, got, sample_int16));
    EXPECT_EQ(got, 300);
    EXPECT_FALSE(w.read(buffer, 300, 2, got, sample_float));
    // The definition was read into memory: there is nothing to rewind.
    EXPECT_FALSE(w.rewind());
    w.close();
    EXPECT_FALSE(w.is_mood());
}

}  // namespace
