/*
 * Tests reading PGN text into a pgn_game. Fixture games are split by the file indexer, parsed,
 * compared with a reference tree line, then written and read again. Inline cases cover tokens,
 * variation links, error messages with line numbers, the nesting limit, header-only reads, byte
 * handling and FEN starts. The last test drives the lexer directly, passing a moving pointer to
 * next_token.
 */
#include "chess/indexed_file.h"
#include "chess/pgn_lexer.h"
#include "chess/result_reason.h"
#include "chess_test_util.h"
#include "framework/core/memory_stream.h"
#include "pgn_test_util.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace orvane;

namespace {

// Reads the fixture in binary mode so carriage returns reach the parser untouched. A file that
// cannot be opened yields an empty string.
std::string read_data(const char* name)
{
    std::ifstream in(std::string(ORVANE_TEST_DATA) + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Splits a PGN file into its games with the indexer.
std::vector<std::string> games_of(const std::string& text)
{
    // The indexer reads from a stream over the test text.
    auto source = tessel::memory_stream::from_data(text.data(), int32_t(text.size()));
    tessel::strong_ref<pgn_file> f = tessel::make_ref<pgn_file>();
    f->open_stream(source.get(), UINT64_MAX);
    EXPECT_TRUE(f->index());
    std::vector<std::string> games;
    for (uint64_t i = 0; i < f->game_count(); ++i) {
        // Extents are byte offsets into the same text, so substr gives exactly each game's bytes.
        file_extent e = f->game_extent(i);
        games.push_back(text.substr(size_t(e.offset), size_t(e.length)));
    }
    return games;
}

// The reference file holds one tree line per game, in file order.
std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::stringstream s(text);
    for (std::string line; std::getline(s, line);)
        lines.push_back(line);
    return lines;
}

// For each game, the tree must match the reference line. Writing it and reading it back must give
// the same flattened tree and result. Writing that second game must reproduce the text byte for
// byte.
TEST(pgn_reader, reads_the_same_tree_as_an_independent_parser_and_writes_it_back)
{
    std::vector<std::string> games = games_of(read_data("pgn_tree.pgn"));
    std::vector<std::string> expected = lines_of(read_data("pgn_tree_reference.txt"));
    ASSERT_EQ(games.size(), expected.size());
    for (size_t i = 0; i < games.size(); ++i) {
        pgn_game game;
        std::string error;
        ASSERT_TRUE(parse_pgn(game, games[i], &error)) << i << ": " << error;
        EXPECT_EQ(tree_of(game), expected[i]) << i;
        pgn_game again;
        std::string written = write_pgn(game);
        ASSERT_TRUE(parse_pgn(again, written, &error)) << written << error;
        EXPECT_EQ(flat_tree_of(again), expected[i]) << written;
        EXPECT_EQ(write_pgn(again), written);
        EXPECT_EQ(again.result, game.result);
    }
}

// Empty text still yields the seven roster tags and a root node.
TEST(pgn_reader, empty_text_and_results)
{
    pgn_game game;
    ASSERT_TRUE(parse_pgn(game, ""));
    EXPECT_EQ(game.tags.count(), 7);
    EXPECT_EQ(game.nodes.count, 1);

    ASSERT_TRUE(parse_pgn(game, "1. e4 e5 2. Nf3 *"));
    EXPECT_EQ(game.nodes.count, 4);
    EXPECT_EQ(game.result, result_unknown);
    // A "*" result leaves the last move unmarked.
    EXPECT_EQ(game.nodes[3].last_result_move, 0);

    // Reading stops at the first game's result: the second game's tag is never applied, and only
    // that game's four nodes exist.
    ASSERT_TRUE(parse_pgn(game, "1. e4 e5 2. Nf3 1-0\n\n[Event \"next\"]\n1. d4 *"));
    EXPECT_EQ(game.result, result_white_wins);
    EXPECT_EQ(game.nodes.count, 4);
    EXPECT_EQ(game.nodes[3].last_result_move, 1);
    EXPECT_STREQ(game.tag("Event")->c_str(), "?");
}

TEST(pgn_reader, tokens_of_the_movetext)
{
    struct row {
        const char* text;
        const char* tree;
    };
    // Move numbers are not checked against the move, and 0-0 reads as castling. A later suffix
    // annotation replaces an earlier one, and a NAG keeps at most three digits. A ';' comment runs
    // to the line end, a '%' skips the rest of its line, CRLF inside a comment becomes LF, and
    // "<>" is ignored.
    const row rows[] = {
        {"1.e4 1...e5 7. Nf3", "e4[e5[Nf3[]]]"},
        {"1. e4 e5 2. Nf3 Nf6 3. Bc4 Bc5 4. 0-0 O-O", "e4[e5[Nf3[Nf6[Bc4[Bc5[O-O[O-O[]]]]]]]]"},
        {"1. e4!? e5 $14", "e4$5[e5$14[]]"},
        {"1. e4 $1234 e5", "e4$123[e5[]]"},
        {"1. e4 ?? ! e5 ?!", "e4$1[e5$6[]]"},
        {"1. e4 ; rest of line\n e5 % skipped e6\n", "e4{ rest of line}[e5[]]"},
        {"1. e4 {two\r\nlines} e5", "e4{two\nlines}[e5[]]"},
        {"<> 1. e4", "e4[]"},
    };
    for (const row& r : rows) {
        pgn_game game;
        std::string error;
        ASSERT_TRUE(parse_pgn(game, r.text, &error)) << r.text << ": " << error;
        EXPECT_EQ(tree_of(game), r.tree) << r.text;
    }
}

// Nodes are 0 root, 1 e4, 2 d4, 3 d5, 4 e5. The d4 variation hangs from e4's parent, the root, at
// depth 1. The main-line next links skip it: e4's next is e5 at node 4, and variation -1 marks a
// main-line node.
TEST(pgn_reader, variations_link_to_the_move_they_replace)
{
    pgn_game game;
    ASSERT_TRUE(parse_pgn(game, "1. e4 (1. d4 d5) 1... e5"));
    ASSERT_EQ(game.nodes.count, 5);
    EXPECT_EQ(game.nodes[2].variation, 0);
    EXPECT_EQ(game.nodes[2].parent, 0);
    EXPECT_EQ(game.nodes[3].variation, 0);
    EXPECT_EQ(game.variations[0].depth, 1);
    EXPECT_EQ(game.nodes[0].next, 1);
    EXPECT_EQ(game.nodes[1].next, 4);
    EXPECT_EQ(game.nodes[4].variation, -1);

    // A comment after ")" belongs to the last move read, inside the variation.
    ASSERT_TRUE(parse_pgn(game, "1. e4 (1. d4 d5) {after} e5"));
    EXPECT_EQ(game.nodes[3].comment_count, 1);
    EXPECT_EQ(game.nodes[1].comment_count, 0);
}

// Every failure returns false and puts the same message into both the out-parameter and
// game.error_text. Errors at a token name the line it stands on, while an unclosed variation at
// the end of the text names no line. A variation with no move before it is an unexpected token, at
// the start or directly inside another variation.
TEST(pgn_reader, failures_name_the_line)
{
    struct row {
        const char* text;
        const char* message;
    };
    const row rows[] = {
        {"1. e4 $", "digit expected after NAG at line 1"},
        {"1. e4 \"abc\n\"", "EOL in string constant at line 1"},
        {"[Event \"a\"]\n[Site \"b\n\"]", "expected a string at line 2"},
        {"1. e4 \x01 e5 @", "invalid character at line 1"},
        {"[\"x\" \"y\"]", "expected a symbol at line 1"},
        {"[Event x]", "expected a string at line 1"},
        {"[Event \"x\" \"y\"]", "expected `]' at line 1"},
        {"[FEN \"8/8/8 w\"]\n1. e4", "invalid FEN at line 1"},
        {"[Event \"a\"] 1. e4 [Site \"b\"]", "unexpected tag at line 1"},
        {"1. e4 e5\n2. Ke3", "invalid move at line 2"},
        {"1. e4 e5 )", "extraneous RAV close at line 1"},
        {"1. e4 \"string\"", "unexpected token at line 1"},
        {"1. e4 ]", "unexpected token at line 1"},
        {"1. e4 (1. d4 d5", "unclosed RAV"},
        {"( 1. d4 )", "unexpected token at line 1"},
        {"1. e4 ( ( 1. d4 ) )", "unexpected token at line 1"},
    };
    for (const row& r : rows) {
        pgn_game game;
        std::string error;
        EXPECT_FALSE(parse_pgn(game, r.text, &error)) << r.text;
        EXPECT_EQ(error, r.message) << r.text;
        EXPECT_STREQ(game.error_text.c_str(), r.message);
    }
}

// Variations nested without bound would make every later edit of the line walk them
// all: the reader takes max_rav_depth levels and refuses one more, closed or not.
TEST(pgn_reader, nesting_deeper_than_the_limit_is_refused)
{
    // Builds depth nested "(1. d4" openings after 1. e4, closing them all only when asked.
    auto nested = [](int32_t depth, bool closed) {
        std::string text = "1. e4 ";
        for (int32_t i = 0; i < depth; ++i)
            text += "(1. d4 ";
        if (closed)
            text += std::string(size_t(depth), ')');
        return text + " *";
    };
    const struct {
        int32_t depth;
        bool closed;
        const char* message;  // null: read
    } rows[] = {{pgn_game::max_rav_depth, true, nullptr},
                {pgn_game::max_rav_depth + 1, true, "RAV nested too deeply at line 1"},
                {200000, true, "RAV nested too deeply at line 1"},
                {200000, false, "RAV nested too deeply at line 1"}};
    for (const auto& r : rows) {
        pgn_game game;
        std::string error;
        // The parse succeeds at exactly max_rav_depth. Even when it fails, variations.count never
        // exceeds the limit, so nothing past it is built.
        EXPECT_EQ(parse_pgn(game, nested(r.depth, r.closed), &error), r.message == nullptr) << r.depth;
        EXPECT_EQ(error, r.message ? r.message : "") << r.depth;
        EXPECT_LE(game.variations.count, pgn_game::max_rav_depth) << r.depth;
    }
}

// The full parse fails on "zz9", but parse_headers reads only the tags and leaves the game with
// just its root.
TEST(pgn_reader, headers_only_reading)
{
    pgn_game game;
    const std::string text = "[Event \"e\"]\n[White \"w\"]\n\n1. e4 zz9 *";
    EXPECT_FALSE(parse_pgn(game, text));
    tessel::string error;
    ASSERT_TRUE(game.parse_headers(text.data(), text.data() + text.size(), &error));
    EXPECT_STREQ(game.tag("White")->c_str(), "w");
    EXPECT_EQ(game.nodes.count, 1);
}

TEST(pgn_reader, byte_order_mark_and_latin1_text)
{
    pgn_game game;
    std::string error;
    // The byte order mark before the first tag is skipped.
    ASSERT_TRUE(parse_pgn(game, "\xEF\xBB\xBF[Event \"x\"]\n1. e4 *", &error)) << error;
    EXPECT_STREQ(game.tag("Event")->c_str(), "x");

    // Latin-1 bytes become UTF-8 once, in tags and comments alike; UTF-8 stays as it is.
    ASSERT_TRUE(parse_pgn(game, "[White \"J\xE9r\xF4me\"]\n1. e4 {caf\xE9 \xC3\xA9t\xC3\xA9} *", &error));
    EXPECT_STREQ(game.white_name().c_str(), "J\xC3\xA9r\xC3\xB4me");
    EXPECT_STREQ(game.comments[0].c_str(), "caf\xC3\xA9 \xC3\xA9t\xC3\xA9");
    std::string written = write_pgn(game);
    EXPECT_NE(written.find("{caf\xC3\xA9 \xC3\xA9t\xC3\xA9}"), std::string::npos) << written;
    EXPECT_NE(written.find("[White \"J\xC3\xA9r\xC3\xB4me\"]"), std::string::npos) << written;
    // No '?' in the movetext means nothing was replaced on writing, unlike the non-UTF-8 case in
    // the writer test.
    EXPECT_EQ(written.find('?', written.find("\n\n")), std::string::npos) << written;
}

// The game starts with Black to move at move 12, so the first move is Kd7. The board before e4
// carries fullmove 13.
TEST(pgn_reader, fen_tag_sets_the_start)
{
    pgn_game game;
    std::string error;
    ASSERT_TRUE(parse_pgn(game, "[SetUp \"1\"]\n[FEN \"4k3/8/8/8/8/8/4P3/4K3 b - - 0 12\"]\n12... Kd7 13. e4 *", &error))
        << error;
    EXPECT_EQ(fen_of(game.nodes[0].position), "4k3/8/8/8/8/8/4P3/4K3 b - - 0 12");
    EXPECT_EQ(tree_of(game), "Kd7[e4[]]");
    EXPECT_EQ(game.nodes[2].position.fullmove_number, 13);
}

TEST(pgn_lexer, line_breaks_count_once)
{
    const std::string text = "a\r\nb\rc\nd";
    pgn_lexer lexer;
    pgn_token token;
    const char* p = text.data();
    int64_t lines[4];
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(lexer.next_token(token, &p, text.data() + text.size()), pgn_symbol);
        lines[i] = token.line;
    }
    EXPECT_EQ(lines[0], 1);
    EXPECT_EQ(lines[1], 2);
    EXPECT_EQ(lines[2], 3);
    EXPECT_EQ(lines[3], 4);
    EXPECT_EQ(lexer.next_token(token, &p, text.data() + text.size()), pgn_end);
}

}  // namespace
