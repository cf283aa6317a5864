/*
 * Tests the deflater, deflate_stream, huffman_code and suffix_sort against the framework's
 * inflater. Inputs come from seeded generators, so every run sees the same bytes: make_text gives
 * repetitive word text and make_noise gives bytes that do not compress. compress feeds deflate in
 * chosen write sizes and finishes the stream. decode inflates and also requires that the whole
 * packed input was consumed. The tests check round trips at levels 0 to 11 in each container,
 * byte-exact container output, level clamping, buffering, failure handling, code length limits and
 * suffix order.
 */
#include "framework/io/deflate.h"

#include "framework/core/core_init.h"
#include "framework/core/memory_stream.h"
#include "framework/io/deflate_stream.h"
#include "framework/io/huffman_code.h"
#include "framework/io/inflate.h"
#include "framework/io/suffix_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace tessel;

namespace {

// Deterministic word salad: repetitive like prose, with some variety.
std::string make_text(size_t size, uint32_t seed)
{
    // The trailing "\n" entry makes a line break one word choice among the 21.
    static const char* words[] = {"the",   "engine", "moves",  "a",      "pawn",     "to",      "e4",
                                  "and",   "white",  "black",  "castles", "queen",   "side",    "draw",
                                  "by",    "repetition", "tournament", "round", "analysis", "depth", "\n"};
    std::string s;
    uint32_t x = seed;
    while (s.size() < size) {
        // Bits 16 and up choose the word. A zero in the low three bits (one step in eight) puts a
        // comma after it, and a low byte of 1 (one in 256) appends the number itself.
        x = x * 1664525u + 1013904223u;
        s += words[(x >> 16) % (sizeof(words) / sizeof(words[0]))];
        s += (x & 7) == 0 ? ", " : " ";
        if ((x & 0xFF) == 1)
            s += std::to_string(x);
    }
    s.resize(size);
    return s;
}

std::string make_noise(size_t size, uint32_t seed)
{
    std::string s(size, '\0');
    uint32_t x = seed;
    for (char& c : s) {
        x = x * 1664525u + 1013904223u;
        // Each byte is the top eight bits of the next state; the tests use this as data that does
        // not compress.
        c = char(x >> 24);
    }
    return s;
}

// Compresses `input` written in pieces of the given sizes (cycled; empty: one write).
std::string compress(const std::string& input, int32_t format, int32_t level, const std::vector<int>& pieces = {})
{
    memory_stream sink;
    {
        // The deflater lives in its own scope, so it is gone before the sink is read.
        deflate d;
        d.set_sink(&sink);
        d.set_format(format);
        d.set_level(level);
        size_t at = 0;
        size_t i = 0;
        while (at < input.size()) {
            // With pieces {1, 2, 3, 4093}, the input goes in as writes of 1, 2, 3, 4093, 1, 2 ...
            // bytes, and the last write is cut to what is left. Empty input makes no write at all,
            // only the finish.
            size_t n = pieces.empty() ? input.size() : size_t(pieces[i++ % pieces.size()]);
            n = std::min(n, input.size() - at);
            int32_t taken = -1;
            EXPECT_TRUE(d.write(input.data() + at, int32_t(n), taken));
            EXPECT_EQ(taken, int32_t(n));
            at += n;
        }
        EXPECT_TRUE(d.finish_stream());
    }
    return std::string(reinterpret_cast<const char*>(sink.data()), size_t(sink.length()));
}

// Decodes with the framework's inflater; false when the data is not one valid stream.
bool decode(const std::string& packed, int32_t format, std::string& out, inflate* seen = nullptr)
{
    memory_stream source(packed.data(), int32_t(packed.size()));
    memory_stream sink;
    inflate local;
    // A caller can pass its own inflater to read the gzip header fields after decoding.
    inflate& d = seen ? *seen : local;
    d.set_format(format);
    d.set_source(&source, true);
    d.set_sink(&sink);
    bool ok = d.process();
    // out holds whatever was decoded, even when decoding fails.
    out.assign(reinterpret_cast<const char*>(sink.data()), size_t(sink.length()));
    // Every byte of the stream must have been used.
    return ok && source.position() == source.length();
}

std::string hex(const std::string& bytes)
{
    std::string s;
    char buffer[4];
    for (unsigned char c : bytes) {
        std::snprintf(buffer, sizeof buffer, "%02x", c);
        s += buffer;
    }
    return s;
}

// A sink that accepts `room` bytes and then fails.
class failing_sink : public memory_stream {
public:
    explicit failing_sink(int32_t room) : room_(room) {}
    bool write(const void* data, int32_t n, int32_t& done) override
    {
        // A write larger than the remaining room fails whole, with nothing written. Smaller writes
        // use up the room, so room 0 fails the first non-empty write.
        if (n > room_) {
            done = 0;
            return false;
        }
        room_ -= n;
        return memory_stream::write(data, n, done);
    }

private:
    int32_t room_;
};

}  // namespace

TEST(deflate, every_level_and_container_round_trips_and_ignores_write_splits)
{
    struct input_case {
        const char* name;
        std::string data;
    };
    std::vector<input_case> inputs = {
        {"empty", ""},
        {"one byte", "x"},
        {"short text", "abcabcabcabcabc hello hello hello"},
        {"one value", std::string(100000, 'a')},
        {"text", make_text(150000, 1)},
        {"noise", make_noise(140000, 2)},  // stored blocks, pieces of 65535 bytes
        {"text then noise", make_text(40000, 3) + make_noise(50000, 4) + make_text(40000, 3)},
    };
    // The splits are single bytes, exactly 32768, one past it, and one piece larger than every
    // input, which makes a single write.
    const std::vector<std::vector<int>> splits = {{1, 2, 3, 4093}, {32768}, {32769, 7}, {65536 * 3}};
    for (const input_case& in : inputs) {
        for (int32_t level = 0; level <= 11; ++level) {
            for (int32_t format : {format_raw, format_raw_adler32, format_zlib, format_gzip}) {
                if (level == 11 && format != format_gzip && in.data.size() > 1000)
                    continue;  // the slow level once per input is enough
                std::string packed = compress(in.data, format, level);
                std::string out;
                ASSERT_TRUE(decode(packed, format, out)) << in.name << " level " << level << " format " << format;
                ASSERT_TRUE(out == in.data) << in.name << " level " << level << " format " << format;
                // Split invariance is checked only for gzip, against the unsplit output. At level
                // 11 only the first two splits run.
                if (format != format_gzip)
                    continue;
                for (size_t k = 0; k < (level == 11 ? 2 : splits.size()); ++k)
                    ASSERT_TRUE(compress(in.data, format, level, splits[k]) == packed)
                        << in.name << " level " << level << " split " << splits[k][0];
            }
        }
    }
}

TEST(deflate, compresses_text_better_at_higher_levels)
{
    std::string text = make_text(200000, 5);
    size_t level1 = compress(text, format_raw, 1).size();
    size_t level9 = compress(text, format_raw, 9).size();
    size_t level11 = compress(text, format_raw, 11).size();
    // Each higher level must compress strictly smaller, and level 1 must already bring word text
    // below a third of its size.
    EXPECT_LT(level9, level1);
    EXPECT_LT(level11, level9);
    EXPECT_LT(level1, text.size() / 3);
}

TEST(deflate, empty_streams_have_exact_containers)
{
    // An empty final fixed block is 3 header bits and the 7-bit end-of-block code.
    EXPECT_EQ(hex(compress("", format_raw, 9)), "0300");
    EXPECT_EQ(hex(compress("", format_zlib, 9)), "78da030000000001");
    EXPECT_EQ(hex(compress("", format_gzip, 9)), "1f8b08000000000002ff03000000000000000000");
    // Format 5 ends in a non-final empty stored block, after an empty fixed block.
    EXPECT_EQ(hex(compress("", format_stored_crc32, 9)), "02000000ffff");

    // With a name and a time set, the expected header has flag byte 08 instead of 00, then the
    // time in little-endian order, then the name and a zero byte. The empty block and trailer
    // after it are the same as above.
    memory_stream sink;
    {
        deflate d;
        d.set_sink(&sink);
        d.set_format(format_gzip);
        d.gzip_name = "engines.json";
        d.gzip_time = 0x5F3759DF;
        ASSERT_TRUE(d.finish_stream());
    }
    std::string packed(reinterpret_cast<const char*>(sink.data()), size_t(sink.length()));
    EXPECT_EQ(hex(packed), "1f8b0808df59375f02ff" + hex("engines.json") + "00" + "03000000000000000000");
    inflate seen;
    std::string out;
    ASSERT_TRUE(decode(packed, format_gzip, out, &seen));
    EXPECT_STREQ(seen.gzip_name().c_str(), "engines.json");
    EXPECT_EQ(seen.gzip_time(), 0x5F3759DFu);
}

TEST(deflate, container_trailers_and_format_variants)
{
    std::string text = make_text(70000, 6);
    std::string raw = compress(text, format_raw, 6);
    // The crc32 raw variant writes exactly the raw bytes.
    EXPECT_EQ(compress(text, format_raw_crc32, 6), raw);

    std::string zlib = compress(text, format_zlib, 6);
    EXPECT_EQ(zlib.substr(0, 2), "\x78\xda");
    // The zlib stream here is two header bytes, the raw data and four trailing bytes. The adler32
    // raw variant is the raw data plus those same four bytes.
    EXPECT_EQ(zlib.substr(2, raw.size()), raw);
    EXPECT_EQ(compress(text, format_raw_adler32, 6), raw + zlib.substr(zlib.size() - 4));

    // Format 5: the same data, then a non-final empty stored block, byte aligned; an
    // empty final fixed block appended makes it a complete raw stream.
    std::string flushed = compress(text, format_stored_crc32, 6);
    EXPECT_EQ(hex(flushed.substr(flushed.size() - 4)), "0000ffff");
    std::string out;
    // "\x03\x00" is the empty final fixed block from the raw empty stream above.
    ASSERT_TRUE(decode(flushed + std::string("\x03\x00", 2), format_raw, out));
    EXPECT_TRUE(out == text);
}

TEST(deflate, levels_outside_the_range_are_clamped)
{
    std::string text = make_text(5000, 7);
    // Levels above 11 act as 11, levels below 0 act as 0, and level() reports the clamped value.
    EXPECT_EQ(compress(text, format_raw, 12), compress(text, format_raw, 11));
    EXPECT_EQ(compress(text, format_raw, -3), compress(text, format_raw, 0));
    deflate d;
    d.set_level(99);
    EXPECT_EQ(d.level(), 11);
}

TEST(deflate, short_input_reaches_the_sink_only_at_the_finish)
{
    memory_stream sink;
    deflate d;
    d.set_sink(&sink);
    d.set_format(format_zlib);
    std::string text = make_text(32767, 8);
    int32_t taken = 0;
    ASSERT_TRUE(d.write(text.data(), int32_t(text.size()), taken));
    // 32767 bytes stay buffered: nothing reaches the sink, yet total_input already counts them.
    EXPECT_EQ(sink.length(), 0);
    EXPECT_EQ(d.total_input(), text.size());
    ASSERT_TRUE(d.write("z", 1, taken));  // the first 32 KiB step now runs
    EXPECT_GT(sink.length(), 0);
    ASSERT_TRUE(d.finish_stream());
    // After the finish, a second finish succeeds, but writes fail with taken 0 and the sink does
    // not change.
    EXPECT_TRUE(d.finish_stream());  // already finished: true, nothing more
    int32_t length = sink.length();
    EXPECT_FALSE(d.write("a", 1, taken));
    EXPECT_EQ(taken, 0);
    EXPECT_EQ(sink.length(), length);
}

TEST(deflate, refuses_bad_counts_and_reports_sink_failures)
{
    memory_stream sink;
    deflate d;
    d.set_sink(&sink);
    int32_t taken = 5;
    // A negative count fails and resets taken to 0, and finishing with no sink fails.
    EXPECT_FALSE(d.write("abc", -1, taken));
    EXPECT_EQ(taken, 0);

    deflate no_sink;
    EXPECT_FALSE(no_sink.finish_stream());

    std::string noise = make_noise(300000, 9);
    // Each room is far smaller than the 300000 bytes of packed noise, so the sink must fail either
    // in the write or in the finish.
    for (int32_t room : {0, 1, 100, 70000}) {
        failing_sink broken(room);
        deflate f;
        f.set_sink(&broken);
        f.set_format(format_gzip);
        bool ok = f.write(noise.data(), int32_t(noise.size()), taken);
        if (ok)
            ok = f.finish_stream();
        EXPECT_FALSE(ok) << room;
        // Once broken, the stream stays broken and touches nothing more.
        EXPECT_FALSE(f.write("abc", 3, taken)) << room;
        EXPECT_FALSE(f.finish_stream()) << room;
    }
}

TEST(deflate, long_runs_become_the_longest_matches)
{
    // One literal, three matches of 258 and one of 225, all at distance 1: a fixed block
    // of 3 + 8 + 3 x (8 + 5) + (8 + 5 + 5) + 7 bits.
    std::string packed = compress(std::string(1000, 'a'), format_raw, 9);
    // The second 7 rounds the 75 bits up to 10 whole bytes.
    EXPECT_EQ(packed.size(), size_t((3 + 8 + 3 * 13 + 18 + 7 + 7) / 8));
    std::string out;
    ASSERT_TRUE(decode(packed, format_raw, out));
    EXPECT_EQ(out, std::string(1000, 'a'));
}

TEST(deflate, level_11_is_the_same_with_and_without_the_job_system)
{
    std::string text = make_text(90000, 10) + make_noise(3000, 11) + std::string(5000, 'q') + make_text(30000, 10);
    // The same level-11 bytes are expected whether compressed before core_init or between
    // core_init and core_shutdown.
    std::string alone = compress(text, format_zlib, 11);
    core_init();
    std::string with_jobs = compress(text, format_zlib, 11);
    core_shutdown();
    EXPECT_TRUE(alone == with_jobs);
    std::string out;
    ASSERT_TRUE(decode(alone, format_zlib, out));
    EXPECT_TRUE(out == text);
}

TEST(deflate_stream, is_write_only_and_finishes_on_close)
{
    memory_stream sink;
    deflate_stream s(&sink, format_gzip, 9);
    EXPECT_EQ(s.caps(), 37);
    char buffer[4];
    int32_t done = 7;
    // Reading, position, size, seeking, rewinding and cloning are all refused.
    EXPECT_FALSE(s.read(buffer, 4, done));
    EXPECT_EQ(s.tell(), -1);
    EXPECT_EQ(s.size(), -1);
    EXPECT_FALSE(s.seek(0, stream::from_start));
    EXPECT_FALSE(s.rewind());
    EXPECT_EQ(s.clone(), nullptr);
    std::string text = make_text(40000, 12);
    ASSERT_TRUE(stream::write_exact(s, text.data(), int32_t(text.size())));
    int32_t before = sink.length();
    // flush succeeds without passing anything to the sink; only close ends the stream, and a
    // second close still returns true.
    EXPECT_TRUE(s.flush());
    EXPECT_EQ(sink.length(), before);
    ASSERT_TRUE(s.close());
    EXPECT_TRUE(s.close());
    std::string out;
    ASSERT_TRUE(decode(std::string(reinterpret_cast<const char*>(sink.data()), size_t(sink.length())), format_gzip,
                       out));
    EXPECT_TRUE(out == text);
}

TEST(deflate_stream, finishes_when_destroyed_without_close)
{
    for (int32_t format : {format_raw, format_zlib, format_gzip}) {
        memory_stream sink;
        { deflate_stream s(&sink, format, 1); }
        std::string out = "x";
        EXPECT_TRUE(decode(std::string(reinterpret_cast<const char*>(sink.data()), size_t(sink.length())), format, out))
            << format;
        EXPECT_EQ(out, "");
    }
}

TEST(huffman_code, lengths_stay_within_the_limit_and_form_complete_codes)
{
    struct code_case {
        const char* name;
        int32_t n;
        int32_t limit;
        std::vector<int32_t> counts;
    };
    // Fibonacci counts give the most lopsided Huffman tree, as deep as the alphabet is long, so
    // the limits of 15 for 30 symbols and 7 for 19 must cut the lengths down.
    std::vector<int32_t> fibonacci(30);
    fibonacci[0] = fibonacci[1] = 1;
    for (size_t i = 2; i < fibonacci.size(); ++i)
        fibonacci[i] = fibonacci[i - 1] + fibonacci[i - 2];
    std::vector<int32_t> fibonacci19(fibonacci.begin(), fibonacci.begin() + 19);
    // Byte counts (s * 7919) % 1000 are zero only at s = 0, symbols 256 to 269 get 1, and the rest
    // get 0.
    std::vector<int32_t> literal_like(288, 0);
    for (int32_t s = 0; s < 288; ++s)
        literal_like[size_t(s)] = s < 256 ? (s * 7919) % 1000 : (s < 270 ? 1 : 0);
    const code_case cases[] = {
        {"fibonacci distances", 30, 15, fibonacci},
        {"fibonacci code lengths", 19, 7, fibonacci19},
        {"literal-like", 288, 15, literal_like},
    };
    huffman_code code;
    for (const code_case& c : cases) {
        code.build(c.counts.data(), c.n, c.limit);
        double kraft = 0;
        for (int32_t s = 0; s < c.n; ++s) {
            EXPECT_LE(code.length(s), c.limit) << c.name << " " << s;
            // A symbol must get a length exactly when it has a count.
            EXPECT_EQ(code.length(s) == 0, c.counts[size_t(s)] == 0) << c.name << " " << s;
            if (code.length(s))
                kraft += 1.0 / double(1 << code.length(s));
        }
        // A Kraft sum of exactly 1 means the code is complete, with no unused code space.
        EXPECT_DOUBLE_EQ(kraft, 1.0) << c.name;
    }
}

TEST(huffman_code, alphabets_with_fewer_than_two_symbols_get_a_neighbour)
{
    huffman_code code;
    int32_t counts[30] = {};
    code.build(counts, 30, 15);
    // With no symbol used, the last two get one-bit codes. With only 29 used, 28 joins it; with
    // only 4 used, its successor 5 joins, and 3 stays unused.
    EXPECT_EQ(code.length(28), 1);
    EXPECT_EQ(code.length(29), 1);
    counts[29] = 5;
    code.build(counts, 30, 15);
    EXPECT_EQ(code.length(28), 1);
    EXPECT_EQ(code.length(29), 1);
    counts[29] = 0;
    counts[4] = 5;
    code.build(counts, 30, 15);
    EXPECT_EQ(code.length(4), 1);
    EXPECT_EQ(code.length(5), 1);
    EXPECT_EQ(code.length(3), 0);
}

TEST(suffix_sort, orders_suffixes_with_the_end_after_every_byte)
{
    // Alphabet 1 makes every byte the same, the case that needs the most doubling rounds. n starts
    // at 256 because only from there does the end sort after every byte.
    for (int32_t alphabet : {1, 2, 4, 256}) {
        for (int32_t n : {256, 300, 5000, 9000}) {
            std::string s = make_noise(size_t(n), uint32_t(n * 31 + alphabet));
            for (char& c : s)
                c = char('a' + uint8_t(c) % alphabet);
            const uint8_t* t = reinterpret_cast<const uint8_t*>(s.data());
            std::vector<int32_t> sa(static_cast<size_t>(n));
            suffix_sort(t, n, sa.data());
            for (int32_t i = 0; i + 1 < n; ++i) {
                int32_t a = sa[size_t(i)];
                int32_t b = sa[size_t(i) + 1];
                int32_t k = 0;
                while (a + k < n && b + k < n && t[a + k] == t[b + k])
                    ++k;
                // A suffix that ends first sorts after the longer one.
                bool ordered = b + k == n ? true : a + k == n ? false : t[a + k] < t[b + k];
                ASSERT_TRUE(ordered) << "alphabet " << alphabet << " n " << n << " at " << i;
            }
        }
    }
}

TEST(deflate, level_11_round_trips_texts_shorter_than_the_byte_range)
{
    // Below 256 bytes the end of the text sorts among the byte values.
    for (int32_t n = 1; n < 300; n += 7) {
        for (int32_t alphabet : {2, 3, 200}) {
            // Bytes lie at the top of the range (250 downward), so as n runs from 1 to 295, the
            // end value n falls below, among and above them.
            std::string s = make_noise(size_t(n), uint32_t(n * 7 + alphabet));
            for (char& c : s)
                c = char(250 - uint8_t(c) % alphabet);
            std::string out;
            ASSERT_TRUE(decode(compress(s, format_raw, 11), format_raw, out)) << n << " " << alphabet;
            ASSERT_TRUE(out == s) << n << " " << alphabet;
        }
    }
}

TEST(deflate, long_stored_blocks_go_out_in_pieces_with_one_final_bit)
{
    // Level 11 keeps incompressible steps in one block, stored in 65535-byte pieces.
    std::string noise = make_noise(200000, 13);
    std::string packed = compress(noise, format_raw, 11);
    std::vector<std::pair<int, int>> pieces;  // length, final bit
    for (size_t at = 0; at + 5 <= packed.size();) {
        uint8_t head = uint8_t(packed[at]);
        // Each block is read byte-aligned. Bits 1 and 2 of the first byte give the type, which
        // must be 0 for stored, followed by the length and its complement, low byte first.
        ASSERT_EQ((head >> 1) & 3, 0) << "stored block expected at " << at;
        int length = uint8_t(packed[at + 1]) | uint8_t(packed[at + 2]) << 8;
        int complement = uint8_t(packed[at + 3]) | uint8_t(packed[at + 4]) << 8;
        ASSERT_EQ(length ^ 0xFFFF, complement);
        pieces.emplace_back(length, head & 1);
        at += 5 + size_t(length);
    }
    // 200000 bytes = 3 × 65535 + 3395, and only the last piece carries the final bit.
    const std::vector<std::pair<int, int>> expected = {{65535, 0}, {65535, 0}, {65535, 0}, {3395, 1}};
    EXPECT_EQ(pieces, expected);
    std::string out;
    ASSERT_TRUE(decode(packed, format_raw, out));
    EXPECT_TRUE(out == noise);
}
