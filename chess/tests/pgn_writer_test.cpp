/*
 * Tests writing a pgn_game back to text. Most cases parse text and compare only the movetext, the
 * part after the tag block's blank line. Others check the roster of a cleared game, Black-first
 * numbering, escaping in tags and comments, the 80-column line breaking, and that the wrapped text
 * reads back to the same tree.
 */
#include "chess_test_util.h"
#include "pgn_test_util.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace orvane;

namespace {

// EXPECT rather than ASSERT, so a parse failure is reported and the row's comparison still runs on
// whatever was read.
std::string rewritten(const char* text)
{
    pgn_game game;
    std::string error;
    EXPECT_TRUE(parse_pgn(game, text, &error)) << text << ": " << error;
    return movetext_of(game);
}

TEST(pgn_writer, a_cleared_game_writes_the_roster_and_a_star)
{
    pgn_game game;
    game.clear();
    EXPECT_EQ(write_pgn(game), "[Event \"?\"]\n[Site \"?\"]\n[Date \"????.??.??\"]\n[Round \"?\"]\n"
                               "[White \"?\"]\n[Black \"?\"]\n[Result \"*\"]\n\n*\n");
}

TEST(pgn_writer, movetext_forms)
{
    struct row {
        const char* in;
        const char* out;
    };
    // A variation's first Black move is written without "1...". A NAG is written before the
    // comments. A comment left empty, including one that held only braces, is dropped, and a
    // comment before the first move stays in front of it.
    const row rows[] = {
        {"1. e4 e5 2. Nf3 1-0", "1. e4 e5 2. Nf3 1-0\n"},
        {"1. e4 e5 (1... c5 2. Nf3) 2. Nf3 *", "1. e4 e5 (c5 2. Nf3) 2. Nf3 *\n"},
        {"1. e4 e5 (1... c5 2. Nf3 (2. c3)) 2. Nf3 *", "1. e4 e5 (c5 2. Nf3 (2. c3)) 2. Nf3 *\n"},
        {"1. e4 (1. d4) (1. c4) 1... e5 *", "1. e4 (1. d4) (1. c4) e5 *\n"},
        {"1. e4 e5 (1... c5) *", "1. e4 e5 (c5) *\n"},
        {"1. e4 e5 (1... c5 2. Nf3 (2. c3 d5)) *", "1. e4 e5 (c5 2. Nf3 (2. c3 d5)) *\n"},
        {"1. e4 {a} $1 e5 {b} 0-1", "1. e4 $1 {a} e5 {b} 0-1\n"},
        {"1. e4 {} e5 1/2-1/2", "1. e4 e5 1/2-1/2\n"},
        {"1. e4 {{{} e5 1/2-1/2", "1. e4 e5 1/2-1/2\n"},
        {"{before} 1. e4 *", "{before} 1. e4 *\n"},
    };
    for (const row& r : rows)
        EXPECT_EQ(rewritten(r.in), r.out) << r.in;
}

TEST(pgn_writer, start_with_black_to_move)
{
    // A Black-to-move start begins with "12...", and White's next move gets its own number.
    EXPECT_EQ(rewritten("[FEN \"4k3/8/8/8/8/8/4P3/4K3 b - - 0 12\"]\n12... Kd7 13. e4 *"), "12... Kd7 13. e4 *\n");
}

TEST(pgn_writer, braces_and_quotes_are_kept_out_of_the_syntax)
{
    pgn_game game;
    ASSERT_TRUE(parse_pgn(game, "1. e4 *"));
    game.set_comment(1, tessel::string("a {b} c"));
    game.set_tag(tessel::text_ref::literal("White"), tessel::text_ref::literal("say \"hi\" \\ bye\n"));
    game.set_final_comment(tessel::string("the end"));
    std::string written = write_pgn(game);
    // In a tag value, quotes and backslashes are escaped and the trailing newline is dropped.
    // Braces inside a comment are removed, and the final comment follows the last move, before the
    // result.
    EXPECT_NE(written.find("[White \"say \\\"hi\\\" \\\\ bye\"]\n"), std::string::npos) << written;
    EXPECT_EQ(movetext_of(game), "1. e4 {a b c} {the end} *\n");
    // Bytes that are not UTF-8 in a text set by a caller come out as '?'.
    game.set_comment(1, tessel::string::from_chars("x\xFFy", 3));
    EXPECT_EQ(movetext_of(game), "1. e4 {x?y} {the end} *\n");
}

TEST(pgn_writer, long_lines_break_after_the_item_that_reaches_80_columns)
{
    pgn_game game;
    std::string error;
    const char* text =
        "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 5. O-O Be7 6. Re1 b5 7. Bb3 d6 8. c3 O-O 9. h3 Nb8 "
        "10. d4 Nbd7 11. c4 c6 12. cxb5 axb5 13. Nc3 Bb7 14. Bg5 b4 15. Nb1 h6 16. Bh4 c5 17. dxe5 "
        "Nxe4 18. Bxe7 Qxe7 19. exd6 Qf6 20. Nbd2 Nxd6 21. Nc4 Nxc4 22. Bxc4 Nb6 {a comment long "
        "enough to be wrapped at a blank somewhere past the eightieth column of its line} 23. Ne5 *";
    ASSERT_TRUE(parse_pgn(game, text, &error)) << error;
    std::string movetext = movetext_of(game);
    std::stringstream s(movetext);
    std::vector<std::string> lines;
    for (std::string line; std::getline(s, line);)
        lines.push_back(line);
    ASSERT_GE(lines.size(), 3u);
    // Every line but the last must be at least 80 characters long, since a break comes only once
    // that column is reached.
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        const std::string& line = lines[i];
        EXPECT_GE(line.size(), 80u) << line;
    }
    // The break follows the move that brings the line to 80 columns or more,
    // and a blank of a comment met past column 80 becomes the line break.
    EXPECT_EQ(lines[0], "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 5. O-O Be7 6. Re1 b5 7. Bb3 d6 8. c3 O-O");
    EXPECT_EQ(lines[1], "9. h3 Nb8 10. d4 Nbd7 11. c4 c6 12. cxb5 axb5 13. Nc3 Bb7 14. Bg5 b4 15. Nb1 h6 16. Bh4");
    EXPECT_EQ(lines[2], "c5 17. dxe5 Nxe4 18. Bxe7 Qxe7 19. exd6 Qf6 20. Nbd2 Nxd6 21. Nc4 Nxc4 22. Bxc4 Nb6 {a");
    // A line that begins with a Black move has no number in front of it.
    for (const std::string& line : lines)
        EXPECT_EQ(line.find("..."), std::string::npos) << line;
    // Reading the wrapped text back gives the same tree once the comment's line break is read as a
    // blank.
    pgn_game again;
    ASSERT_TRUE(parse_pgn(again, write_pgn(game), &error)) << error;
    EXPECT_EQ(flat_tree_of(again), tree_of(game));
}

TEST(pgn_writer, an_open_variation_is_closed_before_the_result)
{
    pgn_game game;
    ASSERT_TRUE(parse_pgn(game, "1. e4 e5 (1... c5 2. Nf3 (2. c3 d5)) *"));
    // Drop the main line after e5 so the text ends inside the variations.
    game.nodes.resize(game.nodes.count);
    EXPECT_EQ(movetext_of(game), "1. e4 e5 (c5 2. Nf3 (2. c3 d5)) *\n");
}

}  // namespace
