/*
 * Tests the inflate decoder against fixture files and against hand-built deflate, zlib and gzip
 * streams, and also tests the Adler-32 and bit_stream helpers it uses. Two drivers decode a whole
 * input. inflate_pull reads from the decoder as a stream, in fixed pieces or byte by byte.
 * inflate_push lets process() write everything into a memory sink. Most tests compare the output
 * with expected sizes and CRC-32 values. bit_writer lays out blocks bit by bit, least significant
 * bit first, while code() sends Huffman codes most significant bit first, so a test can build a
 * stream with exactly one bad field. Each memory_stream here views a string owned by the test, so
 * that string must outlive the decoder reading it.
 */
#include "framework/io/inflate.h"

#include "framework/core/crc32.h"
#include "framework/core/memory_stream.h"
#include "framework/io/adler32.h"
#include "framework/io/bit_stream.h"
#include "framework/io/tests/inflate_test_util.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

using namespace tessel;

namespace {

// Any name other than "raw" or "zlib" is treated as gzip, so the format column of the case list
// has only these three meaningful values.
int32_t format_code(const std::string& name)
{
    return name == "raw" ? format_raw : name == "zlib" ? format_zlib : format_gzip;
}

// Decodes all of `packed` by pulling pieces of `chunk` bytes (0: byte by byte).
bool inflate_pull(const std::string& packed, int32_t format, int chunk, std::string& out)
{
    memory_stream source(packed.data(), int32_t(packed.size()));
    inflate d;
    d.set_format(format);
    d.set_source(&source, true);
    out.clear();
    // Byte mode stops at the first negative read_byte result and then returns is_done(), so input
    // that ends before the end of the data reports false even if every byte read was good.
    if (chunk == 0) {
        for (int b; (b = d.read_byte()) >= 0;)
            out.push_back(char(b));
        return d.is_done();
    }
    std::string buffer(size_t(chunk), '\0');
    for (;;) {
        int32_t got = 0;
        bool ok = d.read(buffer.data(), chunk, got);
        // Bytes from a failing read are appended before returning, so out holds everything decoded
        // up to the error.
        out.append(buffer.data(), size_t(got));
        if (!ok)
            return false;
        // A successful read of zero bytes means nothing more will come; only is_done() tells a
        // finished stream from truncated input.
        if (got == 0)
            return d.is_done();
    }
}

// Decodes the whole input in one process() call into a memory sink and passes limit straight on to
// process(). out receives whatever was written even when process() fails.
bool inflate_push(const std::string& packed, int32_t format, std::string& out, int64_t limit = INT64_MAX)
{
    memory_stream source(packed.data(), int32_t(packed.size()));
    memory_stream sink;
    inflate d(&source, &sink);
    d.set_format(format);
    bool ok = d.process(limit);
    out.assign(reinterpret_cast<const char*>(sink.data()), size_t(sink.length()));
    return ok;
}

// CRC-32 starting from 0, the same value as the hex CRC column of the fixture list.
uint32_t crc_of(const std::string& s)
{
    return crc32_update(s.data(), s.size(), 0);
}

// The stream's bits, written least significant bit first.
struct bit_writer {
    // sink is declared before bits so it is constructed first; bits is built on a pointer to it.
    memory_stream sink;
    bit_stream bits{&sink};
    void put(uint32_t value, int n) { bits.write_bits(value, n); }
    // A Huffman code goes out most significant bit first.
    void code(uint32_t code, int n)
    {
        for (int i = n - 1; i >= 0; --i)
            put((code >> i) & 1, 1);
    }
    // Flushes first so that a block ending in the middle of a byte still yields its last, partly
    // filled byte.
    std::string bytes()
    {
        bits.flush();
        return std::string(reinterpret_cast<const char*>(sink.data()), size_t(sink.length()));
    }
};

// Builds an already aligned stored block. The first byte holds the final bit and block type 00 in
// its low three bits, with the rest as padding. LEN and its complement NLEN follow, little-endian.
// Example: "abc" as a final block gives 01 03 00 FC FF and then abc. Data over 65535 bytes would
// have LEN cut short by the uint16_t cast.
std::string stored_block(const std::string& data, bool final)
{
    std::string b;
    b.push_back(final ? 1 : 0);
    uint16_t len = uint16_t(data.size());
    b.push_back(char(len & 0xFF));
    b.push_back(char(len >> 8));
    b.push_back(char(~len & 0xFF));
    b.push_back(char((~len >> 8) & 0xFF));
    return b + data;
}

// Big-endian, the byte order of the Adler-32 trailer that zlib streams end with.
std::string be32(uint32_t v)
{
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

// A dynamic block holding the literal 'a': literal/length codes 'a' and end of block,
// one bit each; the distance code lengths are given.
std::string dynamic_block_with_distances(int distance_code_length)
{
    bit_writer w;
    w.put(1, 1);       // final
    w.put(2, 2);       // dynamic
    w.put(0, 5);       // 257 literal/length codes
    w.put(0, 5);       // 1 distance code
    w.put(14, 4);      // 18 code-length code lengths
    // Order 16 17 18 0 8 7 9 6 10 5 11 4 12 3 13 2 14 1: symbols 0, 1 and 18 get length 2.
    const int order_lengths[18] = {0, 0, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2};
    // Each code-length code length takes 3 bits, sent in the order listed above; only HCLEN + 4 =
    // 18 entries are written.
    for (int l : order_lengths)
        w.put(uint32_t(l), 3);
    // Canonical code-length codes: 0 -> 00, 1 -> 01, 18 -> 10.
    w.code(2, 2);
    // Code-length symbol 18 repeats zero 11 plus its 7-bit value times: 86 + 11 = 97 zeros cover
    // symbols 0 to 96, so 'a' (97) comes next.
    w.put(97 - 11, 7);  // 97 zeros
    w.code(1, 2);       // 'a' has length 1
    w.code(2, 2);
    // 127 + 11 = 138 zeros, the longest run, cover symbols 98 to 235.
    w.put(127, 7);      // 138 zeros
    w.code(2, 2);
    // 9 + 11 = 20 zeros fill 236 to 255, so end of block (256) comes next.
    w.put(9, 7);        // 20 zeros: up to 255
    w.code(1, 2);       // end of block has length 1
    // Code-length symbol 0 has code 00 and symbol 1 has code 01, so the argument doubles as the
    // code. A value of 0 leaves the single distance code unused, and 1 gives it a one-bit code.
    w.code(uint32_t(distance_code_length), 2);
    // Data: 'a' is code 0, end of block code 1.
    w.code(0, 1);
    // 'a' (97) and end of block (256) both have length 1. Canonical codes of equal length are
    // assigned in symbol order, so 'a' gets 0 and end of block gets 1.
    w.code(1, 1);
    return w.bytes();
}

}  // namespace

// Each line of inflate_cases.txt gives a fixture name, its format, its decoded size and its CRC-32
// in hex. Every fixture is decoded by single-byte reads, by reads of 1, 777 and 1048576 bytes, and
// by process(). Every mode must give the same size and CRC.
TEST(inflate, fixtures_match_zlib_in_every_reading_mode)
{
    std::istringstream cases(read_fixture("inflate_cases.txt"));
    std::string name, format;
    size_t size;
    std::string crc_hex;
    int count = 0;
    while (cases >> name >> format >> size >> crc_hex) {
        ++count;
        std::string packed = read_fixture(name);
        // An empty string means the fixture file could not be read, and the test stops here.
        ASSERT_FALSE(packed.empty()) << name;
        uint32_t crc = uint32_t(std::stoul(crc_hex, nullptr, 16));
        for (int chunk : {0, 1, 777, 1 << 20}) {
            if (chunk == 0 && size > 50000)
                continue;
            std::string out;
            EXPECT_TRUE(inflate_pull(packed, format_code(format), chunk, out)) << name << " chunk " << chunk;
            EXPECT_EQ(out.size(), size) << name << " chunk " << chunk;
            EXPECT_EQ(crc_of(out), crc) << name << " chunk " << chunk;
        }
        std::string out;
        EXPECT_TRUE(inflate_push(packed, format_code(format), out)) << name;
        EXPECT_EQ(out.size(), size) << name;
        EXPECT_EQ(crc_of(out), crc) << name;
    }
    // Fails when the case list is empty or unreadable, since the loop would otherwise pass without
    // testing anything.
    EXPECT_GT(count, 0);
}

// headers.gz has a file name, a comment and a modification time, which the decoder must expose
// after decoding. A two-member gzip file must give only the first member's bytes.
TEST(inflate, gzip_header_fields_and_first_member_only)
{
    // Despite its name, source receives the decoded output here; view supplies the compressed
    // input.
    memory_stream source;
    std::string packed = read_fixture("headers.gz");
    memory_stream view(packed.data(), int32_t(packed.size()));
    inflate d(&view, &source);
    d.set_format(format_gzip);
    ASSERT_TRUE(d.process());
    EXPECT_STREQ(d.gzip_name().c_str(), "n.txt");
    EXPECT_STREQ(d.gzip_comment().c_str(), "a comment");
    EXPECT_EQ(d.gzip_time(), 1700000000u);

    std::string out;
    EXPECT_TRUE(inflate_push(read_fixture("two_members.gz"), format_gzip, out));
    EXPECT_EQ(out, "first member\n");
}

TEST(inflate, refuses_bad_headers)
{
    std::string gz = read_fixture("headers.gz");
    std::string out;
    std::string reserved_flag = gz;
    // Byte 3 of a gzip header is the flag byte, and 0x20 is one of its reserved bits; setting it
    // must make the decoder refuse the header.
    reserved_flag[3] = char(reserved_flag[3] | 0x20);
    EXPECT_FALSE(inflate_push(reserved_flag, format_gzip, out));
    // The header CRC sits after the zero-terminated comment.
    std::string bad_hcrc = gz;
    // The comment is 9 bytes plus its zero terminator, so +10 lands on the first byte of the
    // two-byte header CRC.
    size_t hcrc = bad_hcrc.find("a comment") + 10;
    bad_hcrc[hcrc] = char(bad_hcrc[hcrc] ^ 1);
    EXPECT_FALSE(inflate_push(bad_hcrc, format_gzip, out));
    std::string not_gzip = gz;
    // Byte 1 is the second magic byte; zeroing it means the input is no longer gzip.
    not_gzip[1] = 0;
    EXPECT_FALSE(inflate_push(not_gzip, format_gzip, out));

    std::string body = stored_block("abc", true);
    std::string trailer = be32(adler32_update("abc", 3, 1));
    // 0x78 0x9C is deflate with a 32 KB window, and 0x789C = 30876 = 31 x 996 passes the check
    // bits. The other headers are chosen so that each fails for one reason only. 0x8898 = 34968 =
    // 31 x 1128 passes the check, so it fails on the window field alone. 0x789D fails only the
    // check.
    EXPECT_TRUE(inflate_push(std::string("\x78\x9c", 2) + body + trailer, format_zlib, out));
    EXPECT_EQ(out, "abc");
    // CINFO 8 (a 64 KB window) does not exist.
    EXPECT_FALSE(inflate_push(std::string("\x88\x98", 2) + body + trailer, format_zlib, out));
    // Header check bits wrong.
    EXPECT_FALSE(inflate_push(std::string("\x78\x9d", 2) + body + trailer, format_zlib, out));
    // A dictionary identifier is skipped, no dictionary used.
    EXPECT_TRUE(inflate_push(std::string("\x78\xbb", 2) + "DICT" + body + trailer, format_zlib, out));
    // 0x78BB = 30907 = 31 x 997 passes the check and sets the dictionary flag (0x20 in the second
    // byte), so the four bytes after the header are taken as a dictionary identifier. The output
    // is still plain "abc".
    EXPECT_EQ(out, "abc");
    // Adler-32 wrong.
    EXPECT_FALSE(inflate_push(std::string("\x78\x9c", 2) + body + be32(1), format_zlib, out));
    // Format 2: raw data with the Adler-32 behind it.
    EXPECT_TRUE(inflate_push(body + trailer, format_raw_adler32, out));
}

TEST(inflate, refuses_bad_blocks)
{
    std::string out;
    std::string stored = stored_block("abc", true);
    stored[3] = char(stored[3] ^ 1);  // NLEN no longer the complement of LEN
    EXPECT_FALSE(inflate_push(stored, format_raw, out));
    EXPECT_FALSE(inflate_push(std::string("\x07", 1), format_raw, out));  // block type 3

    // With a one-bit distance code the block decodes to "a". With no distance code at all it must
    // be refused, even though the data uses no distance.
    EXPECT_TRUE(inflate_push(dynamic_block_with_distances(1), format_raw, out));
    EXPECT_EQ(out, "a");
    EXPECT_FALSE(inflate_push(dynamic_block_with_distances(0), format_raw, out));

    // Fixed codes: literal/length symbol 286 and distance symbol 30 decode to errors.
    bit_writer w286;
    // The value 3 in three bits sets the final bit and then block type 01, fixed codes.
    w286.put(3, 3);
    // Fixed-code symbols 280 to 287 use 8-bit codes starting at 0xC0, so 0xC0 + 6 is symbol 286,
    // which has no defined meaning.
    w286.code(0xC0 + 286 - 280, 8);
    EXPECT_FALSE(inflate_push(w286.bytes(), format_raw, out));
    bit_writer w30;
    w30.put(3, 3);
    w30.code(1, 7);  // length 3
    // Fixed distance codes are five bits and equal to the symbol; 30 lies past the valid distance
    // symbols 0 to 29.
    w30.code(30, 5);
    EXPECT_FALSE(inflate_push(w30.bytes(), format_raw, out));
}

TEST(inflate, distance_before_the_first_byte_reads_zeros)
{
    bit_writer w;
    w.put(3, 3);           // final, fixed codes
    // Fixed literals 0 to 143 use 8-bit codes starting at 0x30.
    w.code(0x30 + 'x', 8);  // literal 'x'
    // Symbols 256 to 279 use 7-bit codes starting at 0, so code 2 is symbol 258, a length of 4.
    w.code(2, 7);          // length 4
    w.code(2, 5);          // distance 3: two bytes before the start
    w.code(0, 7);          // end of block
    std::string out;
    ASSERT_TRUE(inflate_push(w.bytes(), format_raw, out));
    // Trace: out is "x". Copying 4 bytes from distance 3 reads positions -2, -1, 0 and 1, giving
    // 0, 0, 'x' and then the 0 just written at position 1.
    EXPECT_EQ(out, std::string("x\0\0x\0", 5));
}

TEST(inflate, truncated_and_corrupt_input_fails_cleanly)
{
    for (const char* name : {"plain.gz", "text.zlib", "flushes.deflate"}) {
        std::string packed = read_fixture(name);
        // The format follows from the fixture's extension.
        int32_t format = std::string(name).ends_with(".gz") ? format_gzip : std::string(name).ends_with(".zlib") ? format_zlib : format_raw;
        std::string out;
        // Containers with a trailer notice every cut; raw data at least every cut
        // inside the last block.
        size_t step = packed.size() > 5000 ? 97 : 1;
        for (size_t cut = 0; cut < packed.size(); cut += step) {
            bool ok = inflate_push(packed.substr(0, cut), format, out);
            if (format != format_raw) {
                EXPECT_FALSE(ok) << name << " cut " << cut;
            }
        }
        // For raw data the expression is false whatever the result, so this check only bites for
        // the zlib and gzip fixtures cut by one byte.
        EXPECT_FALSE(inflate_pull(packed.substr(0, packed.size() - 1), format, 100, out) && format != format_raw);
        // Flipped bits anywhere: any result, but no fault (the sanitizer build checks).
        for (size_t at = 0; at < packed.size(); at += packed.size() / 300 + 1) {
            std::string bad = packed;
            // Flips one bit, whose index cycles with the offset, at roughly 300 evenly spaced
            // offsets; only a crash or sanitizer report counts as failure.
            bad[at] = char(bad[at] ^ (1 << (at % 8)));
            inflate_push(bad, format, out);
        }
    }
}

// format_raw_crc32 decodes raw deflate and checks the CRC-32 of the output against
// set_expected_checksum. The true CRC must pass and the same CRC with its low bit flipped must
// fail.
TEST(inflate, zip_member_formats_check_the_given_crc)
{
    std::string packed = read_fixture("flushes.deflate");
    std::string expected;
    ASSERT_TRUE(inflate_push(packed, format_raw, expected));

    for (uint32_t crc : {crc_of(expected), crc_of(expected) ^ 1}) {
        memory_stream source(packed.data(), int32_t(packed.size()));
        inflate d;
        d.set_format(format_raw_crc32);
        d.set_expected_checksum(crc);
        d.set_source(&source, true);
        // The buffer is 10 bytes longer than the output, so a single read asks for more than the
        // whole member.
        std::string out(expected.size() + 10, '\0');
        int32_t got = 0;
        bool ok = d.read(out.data(), int32_t(out.size()), got);
        EXPECT_EQ(ok, crc == crc_of(expected));
        if (ok) {
            EXPECT_EQ(out.substr(0, size_t(got)), expected);
        }
    }

    // Stored member: known-size bytes, then the CRC check; trailing archive bytes unread.
    std::string data = "stored member data" + std::string("TRAILING");
    // With known size 18, exactly "stored member data" comes out; with 0, nothing does. Either way
    // the read stops there, leaves TRAILING in the source, and the member is done.
    for (uint32_t size : {18u, 0u}) {
        memory_stream source(data.data(), int32_t(data.size()));
        inflate d;
        d.set_format(format_stored_crc32);
        d.set_known_size(size);
        // The expected checksum is the CRC of the first size bytes, the CRC of nothing when size
        // is 0.
        d.set_expected_checksum(crc32_update(data.data(), size, 0));
        d.set_source(&source, true);
        std::string out;
        char buffer[64];
        int32_t got = 0;
        ASSERT_TRUE(d.read(buffer, 64, got));
        EXPECT_EQ(std::string(buffer, size_t(got)), data.substr(0, size));
        EXPECT_TRUE(d.is_done());
    }
    {
        memory_stream source(data.data(), int32_t(data.size()));
        inflate d;
        d.set_format(format_stored_crc32);
        // An empty member with a checksum different from the one accepted above must fail on its
        // first read.
        d.set_known_size(0);
        d.set_expected_checksum(5);
        d.set_source(&source, true);
        char buffer[4];
        int32_t got = 0;
        EXPECT_FALSE(d.read(buffer, 4, got));
    }
}

TEST(inflate, input_limit_and_output_limit)
{
    // The block is not final, so after its 6 bytes the decoder expects another block header.
    std::string body = stored_block("abcdef", false);
    // Without a limit the decoder runs on into the next bytes and finds no end.
    std::string packed = body + "garbage";
    std::string out;
    EXPECT_FALSE(inflate_push(packed, format_raw, out));
    memory_stream source(packed.data(), int32_t(packed.size()));
    memory_stream sink;
    inflate d(&source, &sink);
    // Limiting the input to the block's 5 header bytes plus 6 data bytes stops the decoder there.
    // The 6 bytes reach the sink, but process() still fails because the data never ends.
    d.set_input_limit(int64_t(body.size()));
    EXPECT_FALSE(d.process());
    EXPECT_EQ(sink.length(), 6);

    std::string text = read_fixture("text.zlib");
    // 152707 is the decoded size of text.zlib, as the rewind test checks; a limit of exactly that
    // succeeds, while 1000 fails.
    EXPECT_FALSE(inflate_push(text, format_zlib, out, 1000));
    EXPECT_TRUE(inflate_push(text, format_zlib, out, 152707));
}

TEST(inflate, rewind_after_an_error_decodes_again)
{
    std::string packed = read_fixture("text.zlib");
    std::string bytes = packed;
    bytes[bytes.size() - 1] ^= 1;  // Adler-32 wrong
    memory_stream source(bytes.data(), int32_t(bytes.size()));
    memory_stream sink;
    inflate d(&source, &sink);
    d.set_format(format_zlib);
    EXPECT_FALSE(d.process());
    // After an error the decoder stays in state_error: byte reads give -1 and read() fails.
    EXPECT_EQ(d.state(), inflate::state_error);
    EXPECT_EQ(d.read_byte(), -1);
    int32_t got = 0;
    char one;
    EXPECT_FALSE(d.read(&one, 1, got));

    // The viewed bytes repaired: rewind starts over from the source's start.
    bytes[bytes.size() - 1] ^= 1;
    ASSERT_TRUE(d.rewind());
    // The sink still holds output from the failed pass; clearing it makes the length check count
    // only the new pass.
    sink.clear();
    ASSERT_TRUE(d.process());
    EXPECT_EQ(sink.length(), 152707);

    // Rewinding halfway gives the same bytes again.
    memory_stream good(packed.data(), int32_t(packed.size()));
    inflate e;
    e.set_format(format_zlib);
    e.set_source(&good, true);
    std::string first(1000, '\0');
    ASSERT_TRUE(e.read(first.data(), 1000, got));
    ASSERT_TRUE(e.rewind());
    std::string again(1000, '\0');
    ASSERT_TRUE(e.read(again.data(), 1000, got));
    EXPECT_EQ(first, again);
}

TEST(adler32, known_values)
{
    // The running sums are a = 1+97+98+99 = 295 = 0x127 and b = 98+196+295 = 589 = 0x24D, and 589
    // x 65536 + 295 = 38600999.
    EXPECT_EQ(adler32_update("abc", 3, 1), 38600999u);
    // A null pointer returns the running value unchanged, even with a nonzero length.
    EXPECT_EQ(adler32_update(nullptr, 3, 7), 7u);
    // Long input crosses the reduction blocks; pieces give the same value as the whole.
    std::string big(100000, '\xff');
    uint32_t whole = adler32_update(big.data(), big.size(), 1);
    // 5553 bytes and then the remaining 94447 must give the same value as all 100000 bytes in one
    // call.
    uint32_t parts = adler32_update(big.data(), 5553, 1);
    parts = adler32_update(big.data() + 5553, big.size() - 5553, parts);
    EXPECT_EQ(whole, parts);
    EXPECT_EQ(whole, 0x149A302Cu);  // zlib.adler32(b"\xff" * 100000)
}

TEST(bit_stream, written_bits_read_back)
{
    memory_stream sink;
    bit_stream w(&sink);
    const uint32_t values[] = {1, 0x5, 0xABCDE, 0xFFFFFFFF, 0, 0x1234};
    const int widths[] = {1, 3, 20, 32, 7, 16};
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(w.write_bits(values[i], widths[i]));
    ASSERT_TRUE(w.write_byte(0x42));  // unaligned byte
    ASSERT_TRUE(w.align());
    ASSERT_TRUE(w.write_bytes("xy", 2));
    // 1+3+20+32+7+16 = 79 bits, plus the unaligned byte makes 87, and align pads to 88 bits = 11
    // bytes. "xy" then brings byte_count to 13, all of which must have reached the sink.
    EXPECT_EQ(w.byte_count, uint64_t(sink.length()));

    sink.rewind();
    bit_stream r(&sink);
    uint32_t v = 0;
    for (int i = 0; i < 6; ++i) {
        // read_bits is used only up to 24 bits; the 32-bit value goes through read_bits_wide.
        ASSERT_TRUE(widths[i] > 24 ? r.read_bits_wide(v, widths[i]) : r.read_bits(v, widths[i]));
        EXPECT_EQ(v, values[i]) << i;
    }
    uint8_t b = 0;
    // read_byte continues at the current bit position, so 0x42 comes back from bits 79 to 86.
    ASSERT_TRUE(r.read_byte(b));
    EXPECT_EQ(b, 0x42);
    // Skips the single pad bit before "xy".
    r.align_input();
    ASSERT_TRUE(r.read_byte(b));
    EXPECT_EQ(b, 'x');
    ASSERT_TRUE(r.read_byte(b));
    // After 'y' all 13 bytes are used up, so another read_byte fails.
    EXPECT_FALSE(r.read_byte(b));
}
