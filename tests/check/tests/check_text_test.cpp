/*
 * Runs the strhash, utf16 and format subcommands of orvane-check through run_check and compares
 * their exact stdout. Bad or missing arguments must end the command with exit code 1.
 */
#include "tests/check/tests/run_check.h"

#include <gtest/gtest.h>

TEST(check_text, strhash_prints_the_listed_hashes)
{
    // Five arguments give five hash lines in argument order. The shell passes the quoted "{{" as
    // one argument.
    check_result r = run_check("strhash abc a quit stop \"{{\"");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "505eed4d\n228e9d07\n0a75f78c\n32ea3d42\n325d2be1\n");
    // Giving no words to hash is an error.
    EXPECT_EQ(run_check("strhash 2>&1").exit_code, 1);
}

TEST(check_text, utf16_keeps_the_byte_after_a_broken_sequence)
{
    struct {
        const char* hex;
        const char* units;
    } cases[] = {
        {"c341", "003f 0041\n"},
        {"41c3a9e282ac", "0041 00e9 20ac\n"},
        {"f09f9880", "003f\n"},
        {"80", "003f\n"},
    };
    // Each case gives the hex bytes to decode and the UTF-16 units expected, in hex. In "c341", c3
    // opens a two-byte sequence that 41 does not continue: the c3 becomes 003f and the 41 is still
    // decoded. The four-byte f09f9880 comes out as one 003f, not a surrogate pair.
    for (const auto& c : cases) {
        check_result r = run_check(std::string("utf16 ") + c.hex);
        EXPECT_EQ(r.exit_code, 0) << c.hex;
        EXPECT_EQ(r.out, c.units) << c.hex;
    }
    // Input with a non-hex digit (z) or an odd count of digits is refused.
    EXPECT_EQ(run_check("utf16 c3z1 2>&1").exit_code, 1);
    EXPECT_EQ(run_check("utf16 c34 2>&1").exit_code, 1);
}

TEST(check_text, format_reads_microsoft_size_prefixes_the_same_on_both_builds)
{
    struct {
        const char* args;
        const char* out;
    } cases[] = {
        {"format \"%I64d %I64u\" -1234567890123 18446744073709551615",
         "-1234567890123 18446744073709551615\n"},
        {"format \"0x%Ix %I32d\" 0x7ff612345678 -5", "0x7ff612345678 -5\n"},
        {"format \"[%-6s|%5.1f|%08.3lld|%%]\" abc 2.25 -42", "[abc   |  2.2|    -042|%]\n"},
        {"format \"%*d|%.*s\" 4 7 2 abcdef", "   7|ab\n"},
        {"format \"exception %08x near code ptr 0x%Ix\" 3221225477 4198400",
         "exception c0000005 near code ptr 0x401000\n"},
    };
    // Both builds must print 2.25 with %5.1f as " 2.2", and -42 with %08.3lld as "    -042".
    for (const auto& c : cases) {
        check_result r = run_check(c.args);
        EXPECT_EQ(r.exit_code, 0) << c.args;
        EXPECT_EQ(r.out, c.out) << c.args;
    }
    // A missing argument, a non-number for %d and an extra argument are each refused.
    EXPECT_EQ(run_check("format \"%d\" 2>&1").exit_code, 1);
    EXPECT_EQ(run_check("format \"%d\" twelve 2>&1").exit_code, 1);
    EXPECT_EQ(run_check("format \"%d\" 1 2 2>&1").exit_code, 1);
}
