/*
 * Checks crash_message_format, which writes the code as eight zero-padded lowercase hex digits and
 * then the address in hex, and returns the length written.
 */
#include "framework/core/crash_filter.h"

#include <gtest/gtest.h>

#include <string>

TEST(crash_filter, message_format)
{
    struct format_case {
        uint32_t code;
        uintptr_t address;
        const char* text;
    };
    const format_case cases[] = {
        {0xC0000005, 0x7ff6a1b2c3d4, "exception c0000005 near code ptr 0x7ff6a1b2c3d4"},
        {0x80000002, 0, "exception 80000002 near code ptr 0x0"},
        {0x1d, 0xfffffffffffffff0, "exception 0000001d near code ptr 0xfffffffffffffff0"},
    };
    for (const format_case& c : cases) {
        char out[96];
        int length = tessel::crash_message_format(out, sizeof out, c.code, c.address);
        EXPECT_EQ(std::string(out), c.text);
        EXPECT_EQ(length, int(std::string(c.text).size()));
    }
    char small[12];
    // A 12-byte buffer holds 11 characters plus the terminator, so the text is cut to "exception
    // 0" and 11 is returned.
    EXPECT_EQ(tessel::crash_message_format(small, sizeof small, 5, 5), 11);
    EXPECT_EQ(std::string(small), "exception 0");
}
