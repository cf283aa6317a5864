/*
 * Tests string_builder, whose text array starts in an inline buffer, marked by a negative
 * capacity, and moves to scratch storage when it outgrows it. view and c_str append a terminating
 * zero on demand, tracked by the terminated flag, and the next append removes it first. The tests
 * cover appends, printf-style and brace formatting, HTML escaping, column tracking and swaps
 * between inline and scratch storage.
 */
#include "framework/core/string_builder.h"

#include "framework/core/string.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace tessel;

namespace {

std::string text_of(string_builder& b)
{
    // view terminates the text, so the length is taken from the view rather than from text.count.
    text_ref v = b.view();
    return std::string(v.text, size_t(v.length));
}

}  // namespace

TEST(string_builder, inline_buffer_then_scratch_storage)
{
    string_builder b;
    std::string chunk(string_builder::inline_size, 'x');
    b.append_bytes(chunk.data(), int32_t(chunk.size()));
    // Filling the inline buffer: the length of 1025 equals inline_size, and the negative capacity
    // shows the storage is still inline.
    EXPECT_EQ(b.text.capacity, -string_builder::inline_size);
    EXPECT_EQ(b.length(), 1025);
    // The terminator no longer fits inline.
    const char* c = b.c_str();
    // The terminator needs one more byte, so the text moves to scratch storage with capacity 1537
    // while the length stays 1025.
    EXPECT_EQ(b.text.capacity, 1537);
    EXPECT_EQ(std::strlen(c), 1025u);
    EXPECT_EQ(b.length(), 1025);

    b.reset();
    // reset drops the storage entirely, yet the builder can be used again.
    EXPECT_EQ(b.text.capacity, 0);
    EXPECT_EQ(b.text.data, nullptr);
    b.append_cstr("again");
    EXPECT_EQ(text_of(b), "again");
}

TEST(string_builder, termination_is_added_once)
{
    string_builder b("seed");
    text_ref first = b.view();
    text_ref second = b.view();
    EXPECT_EQ(first.text, second.text);
    EXPECT_EQ(second.length, 4);
    // count includes the terminator, 4 characters plus 1, and the second view adds no second one.
    EXPECT_EQ(b.text.count, 5);
    b.append_char('!');  // removes the terminator first
    // Still 5: the terminator is dropped before '!' is appended.
    EXPECT_EQ(b.text.count, 5);
    EXPECT_STREQ(b.c_str(), "seed!");

    string_builder empty;
    EXPECT_EQ(empty.view().length, 0);
    // An empty builder's view adds no terminator, yet c_str still returns an empty string.
    EXPECT_EQ(empty.text.count, 0);
    EXPECT_STREQ(empty.c_str(), "");
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(empty.length(), 0);
}

TEST(string_builder, appends)
{
    string_builder b;
    b.append(string("s")).append_cstr(nullptr).append_cstr("c").append_text_ref(text_ref::literal("t"));
    // append_char encodes code points as UTF-8, so 0xe9 becomes two bytes and -1 becomes '?'.
    b.append_char(0xe9).append_char(-1);
    EXPECT_EQ(text_of(b), "sct\xc3\xa9?");
    // printf replaces the contents, while appendf adds to them.
    b.printf("%I64u moves", uint64_t(40));
    EXPECT_EQ(text_of(b), "40 moves");
    b.appendf(", %s", "done");
    EXPECT_EQ(text_of(b), "40 moves, done");
    // Formatted text ends at its first zero byte.
    b.clear();
    b.appendf("a%cb", 0);
    EXPECT_EQ(text_of(b), "a");
}

TEST(string_builder, long_formatted_text_is_cut)
{
    std::string big(70000, 'y');
    string_builder b("<");
    b.appendf("%s", big.c_str());
    // Formatted text is cut to 63999 bytes after the existing '<'.
    EXPECT_EQ(b.length(), 1 + 63999);
    std::string medium(3000, 'z');
    // printf clears first, so only the new formatted text remains.
    b.printf("%s|%d", medium.c_str(), 5);
    EXPECT_EQ(text_of(b), medium + "|5");
}

TEST(string_builder, column)
{
    string_builder b;
    EXPECT_EQ(b.column(), 1);
    b.append_cstr("1. e4 e5");
    EXPECT_EQ(b.column(), 9);
    b.append_cstr("\n");
    EXPECT_EQ(b.column(), 1);
    b.append_cstr("2.");
    EXPECT_EQ(b.column(), 3);
    b.c_str();
    EXPECT_EQ(b.column(), 3);  // the terminator is no column
    // Newline and carriage return both reset the column to 1; columns count from 1, so 8
    // characters put it at 9.
    b.append_cstr("\r");
    EXPECT_EQ(b.column(), 1);
}

TEST(string_builder, html_escapes)
{
    string_builder b;
    b.append_html(text_ref::literal("<a href=\"x\">Tom's & Jerry's</a>\n"), false);
    EXPECT_EQ(text_of(b), "&lt;a href=&quot;x&quot;&gt;Tom&#39;s &amp; Jerry&#39;s&lt;/a&gt;\n");
    b.clear();
    b.append_html(text_ref::literal("a\nb"), true);
    // With the second argument true, each newline is preceded by <br>.
    EXPECT_EQ(text_of(b), "a<br>\nb");
}

TEST(string_builder, brace_formatter)
{
    struct {
        const char* format;
        const char* arg;
        bool complete;
        const char* expected;
    } cases[] = {
        {"engine writes to stderr: {}", "abc", true, "engine writes to stderr: abc"},
        {"{{x}} {}", "v", true, "{x} v"},
        {"[{3}]", "first", true, "[first]"},
        {"{} and {}", "one", false, "one and {}"},
        {"no placeholder", "unused", true, "no placeholder"},
    };
    for (const auto& c : cases) {
        string_builder b;
        text_ref arg = text_ref::from_chars(c.arg, -1);
        // format_braces returns false and leaves a placeholder as written when no argument is left
        // for it; doubled braces give one literal brace, and the test expects {3} to take the only
        // argument.
        EXPECT_EQ(b.format_braces(text_ref::from_chars(c.format, -1), &arg, 1), c.complete) << c.format;
        EXPECT_EQ(text_of(b), c.expected) << c.format;
    }
}

TEST(string_builder, swap_with_inline_and_scratch_sides)
{
    std::string long_text(2000, 'L');
    string_builder a("short a"), b("bb"), c;
    c.append_bytes(long_text.data(), int32_t(long_text.size()));

    a.swap(b);  // both inline
    EXPECT_EQ(text_of(a), "bb");
    EXPECT_EQ(text_of(b), "short a");
    // Short texts stay inline after the swap: a's data points to its own inline buffer, not b's.
    EXPECT_EQ(a.text.data, a.text.inline_buffer());

    a.swap(c);  // inline with scratch
    EXPECT_TRUE(text_of(a) == long_text);
    EXPECT_EQ(text_of(c), "bb");
    // Swapping inline with scratch moves the scratch storage to a and puts the short text into c's
    // own inline buffer.
    EXPECT_EQ(c.text.data, c.text.inline_buffer());
    EXPECT_GT(a.text.capacity, 0);

    // Moving text as the formatter's users do: reset, swap, copy the flag.
    string_builder target;
    target.reset();
    target.swap(a);
    target.terminated = a.terminated;
    EXPECT_TRUE(text_of(target) == long_text);
    // a received target's storage, which reset had emptied.
    EXPECT_TRUE(a.empty());
}
