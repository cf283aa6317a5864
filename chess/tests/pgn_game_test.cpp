/*
 * Tests the editing side of pgn_game. Games are built either by parse_pgn from text or by add_move
 * at a cursor, which is a node index where node 0 is the root holding the start position. The
 * results are read back through tags, node fields, tree_of and movetext_of. The delegates
 * move_followed and line_truncated are bound to lambdas that count calls, and they are reset
 * before the counters they capture go out of scope.
 */
#include "chess/eco_tree.h"
#include "chess/pgn_game.h"
#include "chess/result_reason.h"
#include "chess_test_util.h"
#include "pgn_test_util.h"

#include <gtest/gtest.h>

using namespace orvane;
using tessel::string;

namespace {

// Reads the move in the board after node `after`, so it is built against the position the move
// will be played from. position_after returns that board by value.
move coord(const pgn_game& game, int32_t after, const char* text)
{
    board b = game.position_after(after);
    return read_coord(b, text);
}

// Joins the tags in stored order, so the comparisons also check the order of the roster, not just
// its contents.
std::string tags_of(const pgn_game& game)
{
    std::string out;
    for (const auto& e : game.tags)
        out += std::string(e.key.c_str()) + "=" + e.value.c_str() + ";";
    return out;
}

// clear drops extra tags such as Annotator but keeps the seven roster tags at their placeholder
// values.
TEST(pgn_game, clear_leaves_the_seven_roster_tags_and_no_nodes)
{
    pgn_game game;
    game.set_tag(tessel::text_ref::literal("Annotator"), tessel::text_ref::literal("x"));
    game.clear();
    EXPECT_EQ(tags_of(game), "Event=?;Site=?;Date=????.??.??;Round=?;White=?;Black=?;Result=*;");
    // A cleared game has no nodes at all; the root appears only once a move or a start FEN is set.
    EXPECT_EQ(game.nodes.count, 0);
    EXPECT_TRUE(game.white_name() == "?");
}

TEST(pgn_game, add_move_builds_the_root_dates_the_game_and_follows_existing_moves)
{
    pgn_game game;
    game.clear();
    int32_t cursor = 0;
    // On a game with no nodes, the first add_move creates root node 0 and the move's node 1, then
    // moves the cursor to the new node. It also replaces the placeholder Date and adds an
    // 8-character Time tag.
    ASSERT_TRUE(game.add_move(cursor, read_coord(from_fen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"), "e2e4")));
    EXPECT_EQ(game.nodes.count, 2);
    EXPECT_EQ(cursor, 1);
    EXPECT_NE(game.tag("Date")->c_str(), std::string("????.??.??"));
    EXPECT_EQ(game.tag("Time")->length(), 8);
    ASSERT_TRUE(game.add_move(cursor, coord(game, 1, "e7e5")));
    EXPECT_EQ(cursor, 2);

    // Playing e7e5 again from node 1, where that move already exists, follows the existing node
    // instead of adding one. The count stays 3, the cursor goes to node 2, and move_followed fires
    // once.
    int followed = 0;
    game.move_followed.bind_lambda([&followed] { ++followed; });
    cursor = 1;
    ASSERT_TRUE(game.add_move(cursor, coord(game, 1, "e7e5")));
    EXPECT_EQ(cursor, 2);
    EXPECT_EQ(followed, 1);
    EXPECT_EQ(game.nodes.count, 3);
    // The lambda holds a reference to the local counter, so it is unbound before the counter goes
    // out of scope.
    game.move_followed.reset();
}

TEST(pgn_game, an_illegal_move_changes_nothing)
{
    pgn_game game;
    ASSERT_TRUE(parse_pgn(game, "[ECO \"C20\"]\n1. e4 (1. d4) e5 2. Nf3 {c} 1-0"));
    std::string before = write_pgn(game);
    int truncated = 0;
    game.line_truncated.bind_lambda([&truncated] { ++truncated; });
    int32_t cursor = 1;
    board after_e4 = game.position_after(1);
    move illegal = make_move_code(square_at(4, 4), square_at(4, 6));  // e4-e6 is no pawn move
    EXPECT_FALSE(after_e4.is_legal(illegal));
    EXPECT_FALSE(game.add_move(cursor, illegal));
    EXPECT_EQ(cursor, 1);
    EXPECT_EQ(truncated, 0);
    EXPECT_EQ(game.result, result_white_wins);
    // Date stays the placeholder and no Time tag appears: the stamping seen when a move was added
    // happens only when add_move succeeds.
    EXPECT_STREQ(game.tag("Date")->c_str(), "????.??.??");
    EXPECT_EQ(game.tag("Time"), nullptr);
    EXPECT_EQ(write_pgn(game), before);
    game.line_truncated.reset();

    // On a cleared game the failing move must not leave a root node behind.
    pgn_game empty;
    empty.clear();
    cursor = 0;
    EXPECT_FALSE(empty.add_move(cursor, illegal));
    EXPECT_EQ(empty.nodes.count, 0);
}

// A different move where a continuation exists removes that continuation and its variations. The
// test expects line_truncated to fire once, the result to drop to unknown with Result "*", and the
// final comment to be emptied.
TEST(pgn_game, another_move_cuts_the_continuation_and_its_variations)
{
    pgn_game game;
    // Alternatives to e4 (d4) stay; the continuation after e4 and its variation go.
    ASSERT_TRUE(parse_pgn(game, "1. e4 (1. d4 d5) 1... e5 (1... c5 2. Nf3) 2. Nf3 {end} 1-0"));
    game.set_final_comment(string("final"));
    int truncated = 0;
    game.line_truncated.bind_lambda([&truncated] { ++truncated; });
    // Node 1 is e4, so d7d5 is played in the position where e5 and its c5 variation stood.
    int32_t cursor = 1;
    ASSERT_TRUE(game.add_move(cursor, coord(game, 1, "d7d5")));
    EXPECT_EQ(truncated, 1);
    // e5, the c5 variation and 2. Nf3 are gone. d4 d5 survives because it is an alternative to e4,
    // not part of the continuation after it.
    EXPECT_EQ(tree_of(game), "e4[d5[]] d4[d5[]]");
    EXPECT_EQ(game.result, result_unknown);
    EXPECT_STREQ(game.tag("Result")->c_str(), "*");
    EXPECT_TRUE(game.final_comment.is_empty());
    // The new move stands after the alternatives to e4, in text order.
    EXPECT_EQ(cursor, game.nodes.count - 1);
    EXPECT_EQ(movetext_of(game), "1. e4 (1. d4 d5) d5 *\n");
    game.line_truncated.reset();
}

TEST(pgn_game, a_move_inside_a_variation_goes_after_its_sub_variations)
{
    pgn_game game;
    ASSERT_TRUE(parse_pgn(game, "1. e4 (1. d4 d5 (1... Nf6) 2. c4) 1... e5 *"));
    // Node 2 is d4; play 1... e6 after it: d5, c4 and the Nf6 alternative go.
    int32_t cursor = 2;
    // Confirms that node 2 really is d4, with Black to move, before the test relies on that index.
    ASSERT_STREQ(fen_of(game.position_after(2)).c_str(), "rnbqkbnr/pppppppp/8/8/3P4/8/PPP1PPPP/RNBQKBNR b KQkq - 0 1");
    ASSERT_TRUE(game.add_move(cursor, coord(game, 2, "e7e6")));
    // d4's own continuation d5, its Nf6 sub-variation and c4 are removed, and e6 becomes d4's next
    // move.
    EXPECT_EQ(tree_of(game), "e4[e5[]] d4[e6[]]");
    EXPECT_EQ(movetext_of(game), "1. e4 (1. d4 e6) e5 *\n");
}

// The standard start position only sets fen_text and a single root node. Any other position also
// sets SetUp "1" and a FEN tag, and a FEN that fails to parse returns false and leaves fen_text as
// it was.
TEST(pgn_game, start_fen_sets_tags_only_for_other_positions)
{
    pgn_game game;
    game.clear();
    ASSERT_TRUE(game.set_start_fen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", true));
    EXPECT_EQ(game.tag("SetUp"), nullptr);
    EXPECT_EQ(game.tag("FEN"), nullptr);
    EXPECT_STREQ(game.fen_text.c_str(), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    EXPECT_EQ(game.nodes.count, 1);

    const char* fen = "4k3/8/8/8/8/8/8/4K2R w K - 0 12";
    ASSERT_TRUE(game.set_start_fen(fen, true));
    EXPECT_STREQ(game.tag("SetUp")->c_str(), "1");
    EXPECT_STREQ(game.tag("FEN")->c_str(), fen);
    EXPECT_FALSE(game.set_start_fen("not a fen", true));
    EXPECT_STREQ(game.fen_text.c_str(), fen);
}

TEST(pgn_game, comments_results_and_move_numbers)
{
    pgn_game game;
    ASSERT_TRUE(parse_pgn(game, "1. e4 {a} {b} {c} e5 2. Nf3 *"));
    // Three brace comments after one move are kept together as comment_count 3 on node 1.
    // set_comment then replaces all of them with one.
    EXPECT_EQ(game.nodes[1].comment_count, 3);
    ASSERT_TRUE(game.set_comment(1, string("only")));
    EXPECT_EQ(game.nodes[1].comment_count, 1);
    EXPECT_STREQ(game.comments_of(game.nodes[1])[0].c_str(), "only");
    // The game has nodes 0 to 3 (root, e4, e5, Nf3), so -1 and 4 are out of range and refused.
    EXPECT_FALSE(game.set_comment(-1, string("x")));
    EXPECT_FALSE(game.set_comment(4, string("x")));

    // With reason 0 the Result tag becomes "0-1" and Termination is set but empty. The last node,
    // Nf3 at index 3, is marked with last_result_move 1.
    game.set_result(result_black_wins, 0);
    EXPECT_STREQ(game.tag("Result")->c_str(), "0-1");
    EXPECT_STREQ(game.tag("Termination")->c_str(), "");
    EXPECT_EQ(game.nodes[3].last_result_move, 1);
    game.set_result(result_draw, reason_repetition);
    EXPECT_STREQ(game.tag("Termination")->c_str(), "draw by three-fold repetition");
    // Reason 200 leaves Termination empty again, replacing the repetition text.
    game.set_result(result_white_wins, 200);
    EXPECT_STREQ(game.tag("Termination")->c_str(), "");
    // The last move, Nf3, belongs to move 2.
    EXPECT_EQ(game.last_move_number(), 2);

    // Stripping clears both the per-node counts and the shared comments pool.
    game.strip_comments();
    EXPECT_EQ(game.nodes[1].comment_count, 0);
    EXPECT_EQ(game.comments.count, 0);
}

TEST(pgn_game, insert_variation_stops_at_the_first_illegal_move)
{
    pgn_game game;
    ASSERT_TRUE(parse_pgn(game, "1. e4 e5 2. Nf3 Nc6 *"));
    // Removing variations first makes the inserted line variations[0], which the checks below
    // depend on.
    game.strip_variations();
    // Replace 2. Nf3 by 2. Bc4 Nf6 and an illegal third move.
    board b = game.nodes[3].position;
    tessel::array<move> moves;
    moves.push(read_coord(b, "f1c4"));
    board b2 = b;
    b2.make_move(moves[0]);
    moves.push(read_coord(b2, "g8f6"));
    moves.push(make_move_code(square_at(1, 1), square_at(1, 5)));  // b1-b5 is no move
    // insert_variation returns the number of moves it inserted, 2 here, and trims the caller's
    // array to those moves.
    EXPECT_EQ(game.insert_variation(3, moves), 2);
    EXPECT_EQ(moves.count, 2);
    EXPECT_EQ(tree_of(game), "e4[e5[Nf3[Nc6[]] Bc4[Nf6[]]]]");
    // Both new positions carry fullmove 2: the board before Bc4 and the board before Black's
    // reply.
    EXPECT_EQ(game.nodes[4].position.fullmove_number, 2);
    EXPECT_EQ(game.nodes[5].position.fullmove_number, 2);
    EXPECT_EQ(game.variations[0].depth, 2);
    EXPECT_EQ(movetext_of(game), "1. e4 e5 2. Nf3 (2. Bc4 Nf6) Nc6 *\n");

    // Stripping removes the variation's nodes as well as its record.
    game.strip_variations();
    EXPECT_EQ(tree_of(game), "e4[e5[Nf3[Nc6[]]]]");
    EXPECT_EQ(game.variations.count, 0);
}

// Each parse with game.eco set walks the tree along the main line. The tags end at the deepest
// node that has info, and the walk stops at the first move the tree does not hold.
TEST(pgn_game, classification_follows_the_tree_and_stops_where_the_line_leaves_it)
{
    // A small tree: e4 (B00 "King's pawn"), e4 e5 (C20), e4 e5 Nf3 (C40).
    eco_tree tree;
    // child_for is used to give each move its node under the parent, building the three-move tree
    // by hand.
    tree.root = new eco_node;
    board b;
    b.set_start_position();
    move e4 = read_coord(b, "e2e4");
    eco_node* n1 = tree.root->child_for(e4);
    n1->info = new eco_info{string("B00"), string("King's pawn")};
    b.make_move(e4);
    move e5 = read_coord(b, "e7e5");
    eco_node* n2 = n1->child_for(e5);
    n2->info = new eco_info{string("C20"), string("Open game")};
    b.make_move(e5);
    move nf3 = read_coord(b, "g1f3");
    n2->child_for(nf3)->info = new eco_info{string("C40"), string("King's knight")};

    pgn_game game;
    // The tree is attached before parsing so that parse classifies the game.
    game.eco = &tree;
    ASSERT_TRUE(parse_pgn(game, "1. e4 e5 2. Nf3 Nc6 *"));
    // The walk reaches Nf3's C40. Nc6 has no node, so the walk stops there.
    EXPECT_STREQ(game.tag("ECO")->c_str(), "C40");
    // The game already names C20 and has Opening "?". The test expects ECO to stay C20 while
    // Opening is filled from the deepest node reached.
    ASSERT_TRUE(parse_pgn(game, "[ECO \"C20\"]\n[Opening \"?\"]\n1. e4 e5 2. Nf3 *"));
    EXPECT_STREQ(game.tag("ECO")->c_str(), "C20");
    EXPECT_STREQ(game.tag("Opening")->c_str(), "King's knight");
    // 1. e4 c5 2. e5?? is not 1. e4 e5: the walk ends at c5 and the tags stay at B00.
    ASSERT_TRUE(parse_pgn(game, "1. e4 c5 2. Nf3 e5 *"));
    EXPECT_STREQ(game.tag("ECO")->c_str(), "B00");
    // Moving back and playing another move re-classifies from scratch.
    ASSERT_TRUE(parse_pgn(game, "1. e4 c5 *"));
    int32_t cursor = 1;
    ASSERT_TRUE(game.add_move(cursor, coord(game, 1, "e7e5")));
    EXPECT_STREQ(game.tag("ECO")->c_str(), "C20");
    // A game from a set-up position is not classified.
    ASSERT_TRUE(parse_pgn(game, "[FEN \"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1\"]\n1. e4 *"));
    // A set-up position is left unclassified, and no tree cursor is kept.
    EXPECT_EQ(game.tag("ECO"), nullptr);
    EXPECT_EQ(game.eco_cursor, nullptr);
}

TEST(pgn_game, create_and_release)
{
    // create hands out a heap game. The test expects release on that single reference to return 0.
    pgn_game* game = pgn_game::create();
    ASSERT_NE(game, nullptr);
    game->clear();
    ASSERT_TRUE(parse_pgn(*game, "1. e4 {x} *"));
    EXPECT_EQ(game->release(), 0);
}

}  // namespace
