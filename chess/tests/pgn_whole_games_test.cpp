// Where the whole games of a PGN text end: a result in movetext ends a game, one in a
// tag, string or comment does not; a game without its result, blanks and NULs after
// the last whole game are left out; malformed text that ends with a result on its
// line is kept. Fed whole or a byte at a time, the answer is the same.
#include "chess/pgn_whole_games.h"

#include <gtest/gtest.h>

#include <string>

using namespace orvane;

TEST(pgn_whole_games, finds_the_end_of_the_last_whole_game)
{
    const std::string game = "[Event \"e\"]\n[Result \"1-0\"]\n\n1. e4 {+0.3/1 0.1s} e5 {1-0 later} 1-0\n\n";
    struct whole_case {
        const char* what;
        std::string text;
        size_t end;
    } cases[] = {
        {"nothing", "", 0},
        {"blanks and NULs only", std::string("\n \r\n\0\0", 6), 0},
        {"one game", game, game.size()},
        {"its line end only", game.substr(0, game.size() - 1), game.size() - 1},
        {"no line end", game.substr(0, game.size() - 2), game.size() - 2},
        {"padding after it", game + "\n\n\n" + std::string(40, '\0'), game.size()},
        {"cut in its tags", game.substr(0, 20), 0},
        {"cut after a result inside a comment", game.substr(0, game.find("later")), 0},
        {"cut inside its result", game.substr(0, game.size() - 3), 0},
        {"two games, the second cut short", game + game.substr(0, 30), game.size()},
        {"two games, the second cut in its moves", game + game.substr(0, game.find("e5")), game.size()},
        {"a game without tags", "1. d4 d5 1/2-1/2\n", 17},
        {"an unknown result", "[Event \"x\"]\n1. d4 *\n", 20},
        {"escape and line comments", "%1-0\n1. e4 ; 0-1\ne5 0-1\n", 24},
        {"a comment never closed, its line ending in a result", "1. e4 {open\n1-0\n[Event \"x\"]\n1. d4", 16},
        {"a result glued to the next game", "1. e4 1-0[Event \"x\"]\n1. d4", 9},
    };
    for (const whole_case& c : cases) {
        SCOPED_TRACE(c.what);
        pgn_whole_games whole;
        whole.feed(c.text.data(), int32_t(c.text.size()));
        EXPECT_EQ(whole.end(), int64_t(c.end));
        pgn_whole_games bytes;
        for (char ch : c.text)
            bytes.feed(&ch, 1);
        EXPECT_EQ(bytes.end(), int64_t(c.end));
    }
}
