/*
 * Exercises the UTF-8 decoder and encoder, the converters between narrow encodings, UTF-16 and
 * UTF-8, the UTF-8 iterator, the Unicode lower-case and class tables, and the case-insensitive
 * text_ref tests. The converters are driven through helpers that first measure with a null output,
 * then convert into a buffer of exactly that size, so every conversion case checks both passes.
 * Tables of cases pin down three things: how broken input is replaced, where a cursor ends up, and
 * what a full output buffer holds.
 */
#include "framework/core/text_encoding.h"
#include "framework/core/text_ref.h"
#include "framework/core/unicode.h"
#include "framework/core/utf8_iterator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tessel;

namespace {

// Two passes: with a null buffer of size zero the converter returns the number of units the whole
// conversion needs, and the second call must then write exactly that many. The other two helpers
// follow the same pattern for UTF-8 and for narrow output.
std::u16string to_utf16(const std::string& bytes, int32_t encoding)
{
    int32_t n = encoding_to_utf16(bytes.data(), int32_t(bytes.size()), nullptr, 0, encoding);
    std::u16string out(size_t(n), u'\0');
    EXPECT_EQ(encoding_to_utf16(bytes.data(), int32_t(bytes.size()), out.data(), n, encoding), n);
    return out;
}

std::string to_utf8(const std::string& bytes, int32_t encoding)
{
    int32_t n = encoding_to_utf8(bytes.data(), int32_t(bytes.size()), nullptr, 0, encoding);
    std::string out(size_t(n), '\0');
    EXPECT_EQ(encoding_to_utf8(bytes.data(), int32_t(bytes.size()), out.data(), n, encoding), n);
    return out;
}

std::string from_utf16(const std::u16string& units, int32_t encoding)
{
    int32_t n = utf16_to_encoding(units.data(), int32_t(units.size()), nullptr, 0, encoding);
    std::string out(size_t(n), '\0');
    EXPECT_EQ(utf16_to_encoding(units.data(), int32_t(units.size()), out.data(), n, encoding), n);
    return out;
}

}  // namespace

// Each case gives the input, the expected code point (-1 for failure) and how far utf8_decode
// moves the cursor it takes by reference. The two failure kinds differ. A bad continuation byte
// leaves the cursor on that byte, so the next call reads it again. A byte that cannot lead leaves
// the cursor where it was.
TEST(utf8_decode, sequences_and_cursor_positions)
{
    struct {
        std::string bytes;
        int32_t code_point;
        int32_t consumed;
    } cases[] = {
        {"A", 'A', 1},
        {"\xc3\xa9", 0xe9, 2},
        {"\xe2\x82\xac", 0x20ac, 3},
        {"\xf0\x9f\x98\x80", 0x1f600, 4},
        {"\xf8\x88\x80\x80\x80", 0x200000, 5},
        {"\xfd\xbf\xbf\xbf\xbf\xbf", 0x7fffffff, 6},
        {"\xc0\x80", 0, 2},           // overlong forms decode as they stand
        {"\xed\xa0\x80", 0xd800, 3},  // so do surrogates
        {"\xc3\x41", -1, 1},          // stops on the byte that broke the sequence
        {"\xe2\x82", -1, 2},          // cut short by the end
        {"\x80", -1, 0},              // cannot lead: cursor unchanged
        {"\xfe", -1, 0},
        {"", -1, 0},
    };
    // The cursor is passed in and moved, so consumed is measured as its distance from the start of
    // the bytes.
    for (const auto& c : cases) {
        const char* p = c.bytes.data();
        EXPECT_EQ(utf8_decode(p, c.bytes.data() + c.bytes.size()), c.code_point) << c.bytes;
        EXPECT_EQ(p - c.bytes.data(), c.consumed) << c.bytes;
    }

    // Trace: 0xc3 followed by 'A' is a broken sequence, so the Latin-1 fallback returns the lead
    // byte itself (0xc3) and steps over only that byte. Then 'A' is read on its own, the valid
    // pair decodes to 0xe9, and the end gives -1.
    std::string mixed = "\xc3\x41\xc3\xa9";
    const char* p = mixed.data();
    const char* end = p + mixed.size();
    EXPECT_EQ(utf8_decode_or_latin1(p, end), 0xc3);
    EXPECT_EQ(utf8_decode_or_latin1(p, end), 'A');
    EXPECT_EQ(utf8_decode_or_latin1(p, end), 0xe9);
    EXPECT_EQ(utf8_decode_or_latin1(p, end), -1);
}

// The list walks the boundaries of each sequence length from one to six bytes. For each value the
// encoder must write as many bytes as utf8_sequence_length reports, and decoding them must give
// back the same value and consume all of them.
TEST(utf8_encode, lengths_and_round_trip)
{
    for (int32_t cp : {0, 0x7f, 0x80, 0x7ff, 0x800, 0xffff, 0x10000, 0x1fffff, 0x200000,
                       0x3ffffff, 0x4000000, 0x7fffffff}) {
        char buffer[8];
        int32_t n = utf8_encode(cp, buffer, buffer + sizeof buffer);
        EXPECT_EQ(n, utf8_sequence_length(cp)) << cp;
        const char* p = buffer;
        EXPECT_EQ(utf8_decode(p, buffer + n), cp);
        EXPECT_EQ(p, buffer + n);
    }
    // With a one-byte buffer, 0x80 needs two bytes, so nothing is written and 0 is returned,
    // leaving 'x' in place. A negative code point instead writes a single '?' and returns 1, while
    // its sequence length is 0.
    char one[1] = {'x'};
    EXPECT_EQ(utf8_encode(0x80, one, one + 1), 0);
    EXPECT_EQ(one[0], 'x');
    EXPECT_EQ(utf8_encode(-5, one, one + 1), 1);
    EXPECT_EQ(one[0], '?');
    EXPECT_EQ(utf8_sequence_length(-1), 0);
}

TEST(text_encoding, utf8_to_utf16)
{
    EXPECT_EQ(to_utf16("ab\xc3\xa9\xe2\x82\xac", encoding_utf8), u"ab\u00e9\u20ac");
    // Beyond the plane: one question mark, no surrogate pair.
    EXPECT_EQ(to_utf16("\xf0\x9f\x98\x80!", encoding_utf8), u"?!");
    // The byte that ends a broken sequence is kept.
    EXPECT_EQ(to_utf16("\xc3\x41", encoding_utf8), u"?A");
    // Each stray continuation byte becomes its own '?', while a sequence cut off by the end of the
    // input below becomes a single '?'.
    EXPECT_EQ(to_utf16("\x80\x80x", encoding_utf8), u"??x");
    EXPECT_EQ(to_utf16("x\xe2\x82", encoding_utf8), u"x?");
    // An embedded NUL is converted like any other byte, because the length argument, not a
    // terminator, bounds the input.
    EXPECT_EQ(to_utf16(std::string("a\0b", 3), encoding_utf8), std::u16string(u"a\0b", 3));
    // Encoding 6 reads the broken lead as Latin-1.
    EXPECT_EQ(to_utf16("\xc3\x41", encoding_utf8_or_latin1), u"\u00c3A");

    // A full output stops at the last unit that fits.
    char16_t small[2];
    // Output room for two units: 'a' and 'b' are written, 'c' is dropped, and the count returned
    // is the number written, 2.
    EXPECT_EQ(encoding_to_utf16("abc", 3, small, 2, encoding_utf8), 2);
    EXPECT_EQ(small[1], u'b');
}

TEST(text_encoding, narrow_to_utf8)
{
    // Under encoding_utf8_or_latin1 the broken lead 0xc3 becomes U+00C3, written as two UTF-8
    // bytes, while valid sequences on the next line pass through unchanged.
    EXPECT_EQ(to_utf8("\xc3\x41", encoding_utf8_or_latin1), "\xc3\x83" "A");
    EXPECT_EQ(to_utf8("\xc3\xa9\xe2\x82\xac", encoding_utf8_or_latin1), "\xc3\xa9\xe2\x82\xac");
    EXPECT_EQ(to_utf8("\xe9", encoding_iso8859_1), "\xc3\xa9");
    EXPECT_EQ(to_utf8("\xb1", encoding_iso8859_2), "\xc4\x85");             // a ogonek
    EXPECT_EQ(to_utf8("\x80\x81", encoding_windows1252), "\xe2\x82\xac?");  // 0x81 undefined
    EXPECT_EQ(to_utf8("\x8a\x98", encoding_windows1250), "\xc5\xa0?");      // 0x98 undefined
    EXPECT_EQ(to_utf8("\xff", encoding_utf8), "\xff");                      // copied as is

    // Encoding 0 follows the process default.
    set_default_encoding(encoding_iso8859_1);
    // The default encoding is process-wide state. Passing encoding_default back must leave
    // default_encoding() reporting UTF-8, so later tests see the usual default.
    EXPECT_EQ(to_utf8("\xe9", encoding_default), "\xc3\xa9");
    set_default_encoding(encoding_default);
    EXPECT_EQ(default_encoding(), encoding_utf8);

    // Characters are never cut in half when the output is full.
    char out[3];
    // Trace: 'a' needs one byte and each 0xe9 needs two. With two bytes of room only 'a' fits,
    // giving 1. With three, 'a' and one two-byte character fit, giving 3, and the second character
    // is left out whole.
    EXPECT_EQ(encoding_to_utf8("a\xe9\xe9", 3, out, 2, encoding_iso8859_1), 1);
    EXPECT_EQ(encoding_to_utf8("a\xe9\xe9", 3, out, 3, encoding_iso8859_1), 3);
}

TEST(text_encoding, utf16_to_narrow)
{
    // Each unit on its own: a surrogate pair becomes two three-byte sequences.
    EXPECT_EQ(from_utf16(u"\xd83d\xde00", encoding_utf8), "\xed\xa0\xbd\xed\xb8\x80");
    EXPECT_EQ(from_utf16(u"a\u00e9\u20ac", encoding_utf8), "a\xc3\xa9\xe2\x82\xac");
    // U+20AC has a byte in Windows-1252 (0x80) but U+0105 does not, so it becomes '?'.
    EXPECT_EQ(from_utf16(u"a\u00e9\u20ac\u0105", encoding_windows1252), "a\xe9\x80?");
    EXPECT_EQ(from_utf16(u"\u0105\u20ac", encoding_iso8859_2), "\xb1?");
    EXPECT_EQ(from_utf16(u"\u0160\u00e9", encoding_windows1250), "\x8a\xe9");
    // Latin-1 maps only up to U+00FF, so U+0100 is replaced.
    EXPECT_EQ(from_utf16(u"\u00ff\u0100", encoding_iso8859_1), "\xff?");

    // Every defined byte of every code page comes back unchanged.
    for (int32_t enc = encoding_iso8859_1; enc <= encoding_windows1250; ++enc) {
        for (int b = 0; b < 256; ++b) {
            char byte = char(b);
            char16_t unit;
            ASSERT_EQ(encoding_to_utf16(&byte, 1, &unit, 1, enc), 1);
            if (unit == u'?' && b != '?')
                continue;  // undefined in this code page
            char back = 0;
            EXPECT_EQ(utf16_to_encoding(&unit, 1, &back, 1, enc), 1);
            EXPECT_EQ(uint8_t(back), b) << "encoding " << enc;
        }
    }
}

TEST(utf8_iterator, walks_code_points_and_broken_bytes)
{
    // Trace: the stray 0x80 at offset 0 reads as '?' with length 1, and 'a' sits at 1. The
    // two-byte 0xe9 is at 2. The 0xc3 at 4 is broken by the 'A' that follows, so it gives '?' with
    // length 1, and 'A' is then read at 5. The four-byte sequence at 6 stays one code point,
    // unlike the UTF-16 converter, which replaces it.
    std::string text = "\x80" "a\xc3\xa9\xc3\x41\xf0\x9f\x98\x80";
    struct step {
        int32_t code_point, length, offset;
    };
    std::vector<step> steps;
    for (utf8_iterator it = utf8_iterator::begin(text.data(), int32_t(text.size())); !it.at_end();
         it.advance()) {
        // index counts code points, not bytes, so it must match the number of steps recorded so
        // far.
        EXPECT_EQ(it.index, int32_t(steps.size()));
        steps.push_back({it.code_point, it.length, it.byte_offset});
    }
    std::vector<step> expected = {{'?', 1, 0}, {'a', 1, 1}, {0xe9, 2, 2},
                                  {'?', 1, 4}, {'A', 1, 5}, {0x1f600, 4, 6}};
    ASSERT_EQ(steps.size(), expected.size());
    for (size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(steps[i].code_point, expected[i].code_point) << i;
        EXPECT_EQ(steps[i].length, expected[i].length) << i;
        EXPECT_EQ(steps[i].offset, expected[i].offset) << i;
    }
    // An empty range is at its end immediately, and its code_point reads -1.
    utf8_iterator empty = utf8_iterator::begin("", 0);
    EXPECT_TRUE(empty.at_end());
    EXPECT_EQ(empty.code_point, -1);
}

TEST(unicode, lower_case_and_classes)
{
    // Cases worth noting: 0x130 lowers to plain 'i'; 0xd7 sits among Latin-1 capitals but has no
    // lower case; title case 0x1c5 goes to 0x1c6; 0x1e9e lowers into the Latin-1 range. Values
    // outside 0 through 0x10ffff come back unchanged.
    struct {
        int32_t cp, lower;
    } lower_cases[] = {
        {'A', 'a'},          {'z', 'z'},          {0x130, 0x69},       {0xc0, 0xe0},
        {0xd7, 0xd7},        {0x100, 0x101},      {0x101, 0x101},      {0x178, 0xff},
        {0x1c5, 0x1c6},      {0x391, 0x3b1},      {0x410, 0x430},      {0x1e9e, 0xdf},
        {0x2160, 0x2170},    {0xff21, 0xff41},    {0x10400, 0x10428},  {0x1e900, 0x1e922},
        {-1, -1},            {0x110000, 0x110000},
    };
    for (const auto& c : lower_cases)
        EXPECT_EQ(unicode_to_lower(c.cp), c.lower) << std::hex << c.cp;

    // Values inside large blocks (0x4e01, 0xac01, 0x20000) and at a block's last code point
    // (0x9fff) must be classed correctly. Out-of-range values are neither letters nor numbers.
    struct {
        int32_t cp;
        bool letter, number;
    } classes[] = {
        {'a', true, false},     {'5', false, true},     {' ', false, false},
        {0xaa, true, false},    {0xb2, false, true},    {0xbd, false, true},
        {0x4e00, true, false},  {0x4e01, true, false},  {0x9fff, true, false},
        {0xac01, true, false},  {0x2160, false, true},  {0x0660, false, true},
        {0x1d7ce, false, true}, {0x20000, true, false}, {0x1f600, false, false},
        {-1, false, false},     {0x110000, false, false},
    };
    for (const auto& c : classes) {
        EXPECT_EQ(unicode_is_letter(c.cp), c.letter) << std::hex << c.cp;
        EXPECT_EQ(unicode_is_number(c.cp), c.number) << std::hex << c.cp;
    }
}

TEST(text_ref, case_insensitive_tests)
{
    auto ref = [](const char* s) { return text_ref::from_chars(s, -1); };
    EXPECT_TRUE(ref("GAMES.PGN").ends_with_nocase(ref(".pgn")));
    EXPECT_FALSE(ref("games.pgx").ends_with_nocase(ref(".pgn")));
    // A suffix longer than the text never matches.
    EXPECT_FALSE(ref("pgn").ends_with_nocase(ref(".pgn")));
    EXPECT_TRUE(ref("").ends_with_nocase(ref("")));
    // The comparison is case-insensitive per code point: each accented letter here differs in case
    // between the two sides, yet the texts match.
    EXPECT_TRUE(ref("\xc3\x89t\xc3\xa9").ends_with_nocase(ref("\xc3\xa9T\xc3\x89")));

    // 0x130 lowers to 'i' (see the table above), so a two-byte first character matches a one-byte
    // prefix character. The match goes by lowered code points, not by byte counts.
    EXPECT_TRUE(ref("\xc4\xb0stanbul").starts_with_nocase(ref("istan")));
    EXPECT_TRUE(ref("abc").starts_with_nocase(ref("")));
    EXPECT_FALSE(ref("ab").starts_with_nocase(ref("abc")));

    // contains_char searches by code point, so a three-byte character is found as one value.
    EXPECT_TRUE(ref("a\xe2\x82\xac").contains_char(0x20ac));
    EXPECT_FALSE(ref("abc").contains_char('d'));
}
