/*
 * Checks format_text, a printf-style formatter that writes into a caller-sized buffer and returns
 * the length of the whole text. Cases cover Microsoft size prefixes, C99 integer flags, strings,
 * wide text written as UTF-8, pointers, unknown specs, floats compared against the C library's
 * snprintf, and cut-off output.
 */
#include "framework/core/text_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

using namespace tessel;

namespace {

// Formats into a 512-byte buffer and checks that the returned count equals the length actually
// written. Every case using fmt must therefore fit; cut-off output is tested separately below.
template <typename... A>
std::string fmt(const char* format, A... args)
{
    char out[512];
    int32_t n = format_text(out, int32_t(sizeof out), format, args...);
    EXPECT_EQ(n, int32_t(std::strlen(out))) << format;
    return out;
}

}  // namespace

TEST(text_format, microsoft_size_prefixes)
{
    EXPECT_EQ(fmt("%I64d", int64_t(-1234567890123)), "-1234567890123");
    EXPECT_EQ(fmt("%I64u", uint64_t(18446744073709551615u)), "18446744073709551615");
    EXPECT_EQ(fmt("%I64x|%I64X", uint64_t(0xdeadbeefcafeull), uint64_t(255)), "deadbeefcafe|FF");
    EXPECT_EQ(fmt("%Ix", size_t(0x7ff612345678)), "7ff612345678");
    EXPECT_EQ(fmt("%Iu %Id", size_t(42), ptrdiff_t(-7)), "42 -7");
    EXPECT_EQ(fmt("%I32d %I32u", int32_t(-5), uint32_t(4000000000u)), "-5 4000000000");
    EXPECT_EQ(fmt("%08I64x", uint64_t(0xabc)), "00000abc");
    // The crash box's text.
    EXPECT_EQ(fmt("exception %08x near code ptr 0x%Ix", 0xc0000005u, size_t(0x401000)),
              "exception c0000005 near code ptr 0x401000");
}

TEST(text_format, integers)
{
    // Cases to note: %.0lld of 0 prints nothing at all. The 0 flag is ignored once a precision is
    // given, so %08.3lld pads with spaces. The # flag adds no prefix to a zero in hex.
    struct {
        const char* format;
        long long value;
        const char* expected;
    } cases[] = {
        {"%lld", -42, "-42"},          {"%5lld|", 42, "   42|"},       {"%-5lld|", 42, "42   |"},
        {"%05lld", -42, "-0042"},      {"%+lld", 42, "+42"},          {"% lld", 42, " 42"},
        {"%.4lld", 7, "0007"},         {"%.0lld", 0, ""},             {"%08.3lld", 7, "     007"},
        {"%#llx", 255, "0xff"},        {"%#llX", 255, "0XFF"},        {"%#llx", 0, "0"},
        {"%#llo", 8, "010"},           {"%#.0llo", 0, "0"},           {"%llo", 8, "10"},
        {"%lld", (-9223372036854775807ll - 1), "-9223372036854775808"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fmt(c.format, c.value), c.expected) << c.format;

    EXPECT_EQ(fmt("%d %i %u", -1, 2, 3u), "-1 2 3");
    // Promoted ints are narrowed: 0x1ff as a signed char gives -1, 0x18000 as a short gives
    // -32768, and 0x1ff as an unsigned char gives 255.
    EXPECT_EQ(fmt("%hhd %hd %hhu", 0x1ff, 0x18000, 0x1ff), "-1 -32768 255");
    EXPECT_EQ(fmt("%ld %zu %jd %td", 5l, size_t(6), intmax_t(7), ptrdiff_t(8)), "5 6 7 8");
    // Each * takes its int argument before the value: width 4 with value 1 gives "   1". A
    // negative star width means left-justify, as the next line shows.
    EXPECT_EQ(fmt("%*d|%-*d|%.*d", 4, 1, 3, 2, 3, 3), "   1|2  |003");
    EXPECT_EQ(fmt("%*d|", -4, 1), "1   |");
}

TEST(text_format, text_pointers_and_odd_specs)
{
    EXPECT_EQ(fmt("%s|%6s|%-6s|%.2s", "abc", "abc", "abc", "abc"), "abc|   abc|abc   |ab");
    EXPECT_EQ(fmt("%s", static_cast<const char*>(nullptr)), "(null)");
    EXPECT_EQ(fmt("%c%c%3c", 'a', 'b', 'c'), "ab  c");
    // Wide arguments are written as UTF-8, and precision counts output bytes but never splits a
    // character.
    EXPECT_EQ(fmt("%lc|%ls", wint_t(0xe9), L"\u20acx"), "\xc3\xa9|\xe2\x82\xacx");
    EXPECT_EQ(fmt("%.3ls|", L"\u20acx"), "\xe2\x82\xac|");  // never half a character
    // %p prints 16 upper-case hex digits with leading zeros.
    EXPECT_EQ(fmt("%p", reinterpret_cast<void*>(0x1234abcd)), "000000001234ABCD");
    EXPECT_EQ(fmt("100%%"), "100%");
    // An unknown conversion and a lone trailing % are copied as they stand.
    EXPECT_EQ(fmt("%y|%"), "%y|%");
    int written = 99;
    EXPECT_EQ(fmt("ab%ncd", &written), "abcd");
    EXPECT_EQ(written, 99);  // %n stores nothing
}

// Every format is run on every value with the C library's snprintf as the reference, so rounding,
// exponent form and subnormals must match it exactly.
TEST(text_format, floats_match_the_c_library)
{
    const char* formats[] = {"%f",   "%.0f", "%#.0f", "%.3f", "%e",   "%.0e", "%#.0e", "%.10e",
                             "%E",   "%g",   "%G",    "%.0g", "%#g",  "%.3g", "%.10g", "%+08.2f",
                             "% e",  "%-12.4g|", "%012.3e", "%.17g"};
    double values[] = {0.0,     -0.0,   1.0,      -1.5,     0.1,     123456789.0, 1e-5,
                       1e-4,    1e15,   1e16,     2.5,      0.5,     9.9999999,   1e300,
                       3.14159265358979, 6.02214076e23, -2.2250738585072014e-308, 5e-324};
    for (const char* f : formats) {
        for (double v : values) {
            char expected[512];
            std::snprintf(expected, sizeof expected, f, v);
            EXPECT_EQ(fmt(f, v), expected) << f << " of " << v;
        }
    }
    EXPECT_EQ(fmt("%f %F %e", INFINITY, -INFINITY, NAN), "inf -INF nan");
    EXPECT_EQ(fmt("%5.1f|%-6g|", INFINITY, 2.0), "  inf|2     |");
    EXPECT_EQ(fmt("%a %A", 1.0, 3.0), "0x1p+0 0X1.8P+1");
    EXPECT_EQ(fmt("%.3a", 1.0), "0x1.000p+0");
    EXPECT_EQ(fmt("%Lf", static_cast<long double>(0.25)), "0.250000");
}

TEST(text_format, cut_output_counts_the_whole_text)
{
    char out[8];
    // Trace: "abcdef-12345" is 12 characters. The 8-byte buffer holds 7 of them plus the
    // terminator, and the return value still reports 12.
    EXPECT_EQ(format_text(out, int32_t(sizeof out), "%s-%d", "abcdef", 12345), 12);
    EXPECT_STREQ(out, "abcdef-");
    EXPECT_EQ(format_text(nullptr, 0, "%d", 123456), 6);
    // A huge width is counted, not written.
    EXPECT_EQ(format_text(out, int32_t(sizeof out), "%100000000d", 1), 100000000);
    EXPECT_STREQ(out, "       ");
    // Fractions longer than any double's exact expansion end in zeros.
    std::string long_fraction(3000, '\0');
    // "0." plus 1500 digits gives 1502. After "0.5" every digit up to n must be '0'.
    int32_t n = format_text(long_fraction.data(), 3000, "%.1500f", 0.5);
    EXPECT_EQ(n, 1502);
    EXPECT_EQ(long_fraction.substr(0, 4), "0.50");
    EXPECT_EQ(long_fraction.find_first_not_of('0', 3), size_t(n));
}
