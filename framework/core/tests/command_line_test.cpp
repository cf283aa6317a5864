#include "framework/core/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using tessel::child_command_line;
using tessel::quote_argument;
using tessel::split_command_line;

TEST(command_line, executable_is_quoted_only_when_it_has_a_blank)
{
    struct row {
        const char* executable;
        const char* arguments;
        const char* line;
    };
    const row rows[] = {
        {"C:/engines/x.exe", "-v", "C:/engines/x.exe -v"},
        {"C:/my engines/x.exe", "", "\"C:/my engines/x.exe\" "},
        {"\"C:/my engines/x.exe\"", "a b", "\"C:/my engines/x.exe\" a b"},
        {"x", nullptr, "x "},
        {"", "a", " a"},
    };
    for (const row& r : rows)
        EXPECT_EQ(child_command_line(r.executable, r.arguments), r.line) << r.executable;
    EXPECT_EQ(tessel::unquoted_executable("\"C:/my engines/x.exe\""), "C:/my engines/x.exe");
    EXPECT_EQ(tessel::unquoted_executable("/usr/games/stockfish"), "/usr/games/stockfish");
}

TEST(command_line, splits_by_the_c_runtime_rules)
{
    struct row {
        const char* line;
        std::vector<std::string> args;
    };
    const row rows[] = {
        {"prog a b\tc", {"prog", "a", "b", "c"}},
        {"  prog   a  ", {"", "prog", "a"}},  // a leading blank is an empty program name
        {"\"C:\\my dir\\x.exe\" -v", {"C:\\my dir\\x.exe", "-v"}},
        {"C:\\dir\\x.exe\\ a", {"C:\\dir\\x.exe\\", "a"}},  // no escapes in the name
        {"p \"a b\" c", {"p", "a b", "c"}},
        {"p a\"b c\"d", {"p", "ab cd"}},
        {"p \"\"", {"p", ""}},
        {"p \\\"a", {"p", "\"a"}},            // 1 backslash before a quote: literal quote
        {"p \\\\\"a b\"", {"p", "\\a b"}},    // 2 backslashes: one, and the quote opens
        {"p \\\\\\\"a", {"p", "\\\"a"}},      // 3 backslashes: one and a literal quote
        {"p a\\\\b", {"p", "a\\\\b"}},        // backslashes not before a quote stay
        {"p \"a\"\"b\" c", {"p", "a\"b", "c"}},  // "" inside quotes: a literal quote
        {"p \"a b", {"p", "a b"}},            // an open quote runs to the end
        {"p a\\", {"p", "a\\"}},
        {"", {}},
    };
    for (const row& r : rows)
        EXPECT_EQ(split_command_line(r.line), r.args) << r.line;
}

TEST(command_line, quoted_arguments_split_back_unchanged)
{
    const char* const args[] = {"plain", "", "two words", "tab\there", "say \"hi\"", "c:\\dir\\", "a\\\\\"b",
                                "trailing\\", "\\\\server\\share", "\"", "--opt=1"};
    std::string line = "prog";
    for (const char* a : args)
        line += " " + quote_argument(a);
    std::vector<std::string> split = split_command_line(line.c_str());
    ASSERT_EQ(split.size(), std::size(args) + 1);
    for (size_t i = 0; i < std::size(args); ++i)
        EXPECT_EQ(split[i + 1], args[i]);
    // Plain arguments stay as they stand.
    EXPECT_EQ(quote_argument("-x"), "-x");
    EXPECT_EQ(quote_argument("c:\\a\\b"), "c:\\a\\b");
    EXPECT_EQ(quote_argument(""), "\"\"");
}
