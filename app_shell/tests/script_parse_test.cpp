/*
 * Checks the script driver's text handling: splitting one line into words, parsing a whole script
 * into numbered lines, and escaping text for dump output. Whitespace, tabs included, separates
 * words. Double quotes keep spaces inside a word and allow escapes.
 */
#include "app_shell/script_driver.h"

#include <gtest/gtest.h>

using namespace orvane;

TEST(script_parse, words)
{
    const struct {
        const char* line;
        std::vector<std::string> words;
    } cases[] = {
        {"cmd cm_quit", {"cmd", "cm_quit"}},
        {"  wait_log   \"script: 3\"  5 ", {"wait_log", "script: 3", "5"}},
        {"type \"a \\\"quoted\\\" \\\\ word\\nnext\"", {"type", "a \"quoted\" \\ word\nnext"}},
        {"set \"\" x", {"set", "", "x"}},
        {"open C:\\games\\a.pgn", {"open", "C:\\games\\a.pgn"}},
        {"tab\tseparated", {"tab", "separated"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> words;
        std::string error;
        EXPECT_TRUE(split_script_words(c.line, words, error)) << c.line << ": " << error;
        EXPECT_EQ(words, c.words) << c.line;
    }
    std::vector<std::string> words;
    std::string error;
    EXPECT_FALSE(split_script_words("type \"open", words, error));
    EXPECT_EQ(error, "unterminated quote");
    // An escape other than the ones above, here \t, fails the split.
    EXPECT_FALSE(split_script_words("type \"\\t\"", words, error));
}

TEST(script_parse, lines_keep_their_numbers_and_skip_comments)
{
    std::vector<script_line> lines;
    std::string error;
    ASSERT_TRUE(parse_script("\xEF\xBB\xBFwait 1\r\n\n# a comment\n   # indented comment\n  dump tabs\nquit", lines, error));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].number, 1);
    EXPECT_EQ(lines[0].text, "wait 1");
    EXPECT_EQ(lines[1].number, 5);
    EXPECT_EQ(lines[1].words, (std::vector<std::string>{"dump", "tabs"}));
    EXPECT_EQ(lines[2].number, 6);
    EXPECT_FALSE(parse_script("wait 1\ncmd \"x\n", lines, error));
    // A word error from one line is reported with that line's number in front.
    EXPECT_EQ(error, "line 2: unterminated quote");
}

TEST(script_parse, dump_text_escapes)
{
    // Backslashes are doubled, "\n" becomes the two characters \n, and "\r" is dropped, so "c\r\n"
    // ends as "c\\n".
    EXPECT_EQ(escape_dump_text("a\\b\nc\r\n"), "a\\\\b\\nc\\n");
    EXPECT_EQ(escape_dump_text("plain"), "plain");
}
