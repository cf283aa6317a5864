/*
 * Unit tests of move generation and ordering, make and unmake, static exchange, perft and
 * coordinate move input. Each test starts from the fixture's start position and switches positions
 * with set_up, which fails the test if a FEN is refused. Squares are numbered file plus eight
 * times rank from a1 = 0, as static_exchange computes from move text, so e2 is 12 and e4 is 28.
 * position_snapshot comparisons show that a call left the record bit for bit as it was.
 */
#include "engine/tests/engine_fixture.h"

#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "engine/makemove.h"
#include "engine/movegen.h"
#include "engine/output.h"
#include "engine/perft.h"
#include "engine/see.h"

using movegen_test = engine_test;

// The text move_text writes into t becomes a std::string before t goes out of scope.
static std::string text_of(const engine_move& m) {
    char t[8];
    return move_text(t, &m);
}

TEST_F(movegen_test, start_position_order) {
    engine_move list[MAX_MOVES];
    const int count = generate_moves(state(), WHITE, list, ~0ull);
    std::string all;
    for (int i = 0; i < count; i++) all += text_of(list[i]) + " ";
    // Double pushes come first, then single pushes, then knight moves, each group in file order.
    EXPECT_EQ(all, "a2a4 b2b4 c2c4 d2d4 e2e4 f2f4 g2g4 h2h4 a2a3 b2b3 c2c3 d2d3 e2e3 f2f3 g2g3 h2h3 "
                   "b1a3 b1c3 g1f3 g1h3 ");
    // list[4] is e2e4, whose en-passant square is e3, 4 + 8*2 = 20. The moves from index 8 on are
    // single steps and knight moves, which set none.
    EXPECT_EQ(list[4].new_ep_square, 20);
    for (int i = 8; i < count; i++) EXPECT_EQ(list[i].new_ep_square, -1);
}

TEST_F(movegen_test, promotions_in_order_with_scores) {
    set_up("1n1r4/2P5/8/8/8/8/k7/4K3 w - - 0 1");
    engine_move list[MAX_MOVES];
    // With mask 1 << 50, only moves of the pawn on c7 (2 + 8*6 = 50) come out: four promotions
    // each to c8, d8 and b8.
    const int count = generate_moves(state(), WHITE, list, 1ull << 50);
    ASSERT_EQ(count, 12);
    const char* const expected[12] = {"c7c8q", "c7c8r", "c7c8b", "c7c8n", "c7d8q", "c7d8r",
                                      "c7d8b", "c7d8n", "c7b8q", "c7b8r", "c7b8b", "c7b8n"};
    const int base[4] = {35875, 35400, 35225, 35225};
    const int gain[3] = {0, 500, 325};
    for (int i = 0; i < 12; i++) {
        EXPECT_EQ(text_of(list[i]), expected[i]);
        // Each score is the promotion piece's base plus a gain set by the target square: nothing
        // on c8, the rook on d8, the knight on b8. For example, c7d8r scores base[1] + gain[1] =
        // 35400 + 500 = 35900.
        EXPECT_EQ(list[i].score, base[i % 4] + gain[i / 4]) << expected[i];
        EXPECT_EQ(list[i].piece, PAWN);
    }
    // generate_captures lists all three queen promotions, including the one to the empty c8.
    const int captures = generate_captures(state(), WHITE, list);
    int queen_promotions = 0;
    for (int i = 0; i < captures; i++) queen_promotions += list[i].kind == MOVE_PROMO_QUEEN;
    EXPECT_EQ(queen_promotions, 3);
}

TEST_F(movegen_test, castling_conditions) {
    struct castle_case {
        const char* fen;
        bool king_side, queen_side;
    };
    // The case comments name what decides each case. A rook on b4 attacks only b1, which the king
    // never crosses, so both castles stay allowed.
    const castle_case cases[] = {
        {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", true, true},
        {"4k3/8/8/8/8/8/8/RN2K1NR w KQ - 0 1", false, false},  // squares occupied
        {"4k3/8/8/8/4r3/8/8/R3K2R w KQ - 0 1", false, false},  // in check
        {"4k3/8/8/8/5r2/8/8/R3K2R w KQ - 0 1", false, true},   // passes f1
        {"4k3/8/8/8/6r1/8/8/R3K2R w KQ - 0 1", false, true},   // lands on g1
        {"4k3/8/8/8/3r4/8/8/R3K2R w KQ - 0 1", true, false},   // passes d1
        {"4k3/8/8/8/1r6/8/8/R3K2R w KQ - 0 1", true, true},    // b1 attacked only
        {"4k3/8/8/8/8/8/8/R3K2R w - - 0 1", false, false},     // no rights
    };
    for (const castle_case& c : cases) {
        set_up(c.fen);
        engine_move list[MAX_MOVES];
        // Mask 0 keeps every other move out, so each listed move must be a castle.
        const int count = generate_moves(state(), WHITE, list, 0);  // castling ignores the mask
        bool king_side = false, queen_side = false;
        for (int i = 0; i < count; i++) {
            ASSERT_EQ(list[i].kind, MOVE_CASTLE) << c.fen;
            EXPECT_EQ(list[i].score, 30000);
            // The king lands on g1 (6) for a king-side castle and on c1 (2) for a queen-side
            // castle.
            king_side |= list[i].to == 6;
            queen_side |= list[i].to == 2;
        }
        EXPECT_EQ(king_side, c.king_side) << c.fen;
        EXPECT_EQ(queen_side, c.queen_side) << c.fen;
    }
}

TEST_F(movegen_test, hash_move_boost) {
    engine_move list[MAX_MOVES];
    const int count = generate_moves(state(), WHITE, list, ~0ull);
    // A hash move packs from in the low byte and to in the next byte. 12 | 36 << 8 is e2e5, which
    // is not in the list, so 0 is returned. e2e4 is found, and its entry, list[4], is lifted to
    // 1000000.
    EXPECT_EQ(boost_hash_move((uint16_t)(12 | (36 << 8)), list, count), 0);
    EXPECT_EQ(boost_hash_move((uint16_t)(12 | (28 << 8)), list, count), 1);
    EXPECT_EQ(list[4].score, 1000000);
    // An empty list never matches.
    EXPECT_EQ(boost_hash_move(12, list, 0), 0);
}

TEST_F(movegen_test, static_exchange) {
    struct see_case {
        const char* fen;
        const char* move;
        int score;
    };
    const see_case cases[] = {
        {"4k3/8/8/3q4/4P3/8/8/4K3 w - - 0 1", "e4d5", 50900},          // undefended queen
        {"4k3/8/4p3/3p4/8/8/8/3QK3 w - - 0 1", "d1d5", -800},          // pawn defended by pawn
        {"4k3/8/4b3/3r4/4P3/8/8/4K3 w - - 0 1", "e4d5", 50400},        // rook defended once
        {"4k3/5b2/8/3r4/8/8/3R4/3RK3 w - - 0 1", "d2d5", 50300},       // x-ray rook joins
        {"8/8/3k4/4p3/8/5N2/8/4K3 w - - 0 1", "f3e5", -200},           // king recaptures
        {"8/8/3k4/4p3/8/5N2/8/4RK2 w - - 0 1", "f3e5", 50100},         // king may not recapture
        {"7k/2q5/8/4p3/8/5N2/8/5K2 w - - 0 1", "f3e5", -200},         // queen recaptures
        {"8/2q5/8/4p2k/3P4/5N2/8/5K2 w - - 0 1", "f3e5", 50100},       // queen declines
    };
    for (const see_case& c : cases) {
        set_up(c.fen);
        const position_snapshot before = position_snapshot::of(state());
        // For "e4d5" this gives from = 4 + 8*3 = 28 and to = 3 + 8*4 = 35.
        const int from = (c.move[0] - 'a') + 8 * (c.move[1] - '1');
        const int to = (c.move[2] - 'a') + 8 * (c.move[3] - '1');
        EXPECT_EQ(see_capture(state(), from, to, state()->side), c.score) << c.fen;
        // see_capture must leave the record exactly as it found it.
        EXPECT_TRUE(position_snapshot::of(state()) == before) << c.fen;
    }
    // The en-passant capture on d6 must be listed first, ahead of the king moves, with score
    // 50000.
    set_up("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1");
    engine_move list[MAX_MOVES];
    ASSERT_GT(generate_moves(state(), WHITE, list, ~0ull), 0);
    EXPECT_EQ(list[0].kind, MOVE_EN_PASSANT);
    EXPECT_EQ(list[0].score, 50000);
}

// Every legal move of a random walk through sharp positions is made and taken
// back: the record must come back bit for bit, and the kept key must match a key
// computed from scratch.
TEST_F(movegen_test, make_unmake_restores_everything) {
    const char* const starts[] = {
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    };
    // A fixed seed makes the 60-ply walks the same on every run.
    std::mt19937 random(12345);
    for (const char* fen : starts) {
        set_up(fen);
        for (int ply = 0; ply < 60; ply++) {
            engine_move list[MAX_MOVES];
            const int count = generate_moves(state(), state()->side, list, ~0ull);
            const position_snapshot before = position_snapshot::of(state());
            std::vector<int> legal;
            for (int i = 0; i < count; i++) {
                // A refused move must leave no trace. An accepted one must keep the key and
                // occupancy in step, and unmaking it must restore every snapshot field.
                if (make_move(state(), &list[i])) {
                    ASSERT_TRUE(position_snapshot::of(state()) == before) << "refused move left traces";
                    continue;
                }
                ASSERT_EQ(state()->key, compute_key(state())) << text_of(list[i]);
                ASSERT_EQ(state()->occupied, state()->colours[0] | state()->colours[1]);
                unmake_move(state());
                ASSERT_TRUE(position_snapshot::of(state()) == before) << text_of(list[i]);
                legal.push_back(i);
            }
            // Mate or stalemate ends the walk for this start early.
            if (legal.empty()) break;
            // Only a move already found legal is played, so make_move must accept it.
            ASSERT_EQ(make_move(state(), &list[legal[random() % legal.size()]]), 0);
        }
    }
}

TEST_F(movegen_test, rights_and_counters_after_moves) {
    set_up("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 3 1");
    // Castling moves the rook from h1 (7) to f1 (5), and as a move that is neither a capture nor a
    // pawn move it raises fifty from 3 to 4.
    ASSERT_EQ(play_move_text(state(), "e1g1"), 1);
    EXPECT_EQ(state()->castling, 12);
    EXPECT_EQ(state()->fifty, 4);
    EXPECT_EQ(state()->squares[5], ROOK);
    EXPECT_EQ(state()->squares[7], 0);
    // a8a1 captures the rook on a1, so fifty goes back to 0 and castling falls from 12 to 4.
    ASSERT_EQ(play_move_text(state(), "a8a1"), 1);
    EXPECT_EQ(state()->castling, 4);
    EXPECT_EQ(state()->fifty, 0);

    set_up("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    // Capturing the h8 rook with the h1 rook leaves only the two queen-side rights.
    ASSERT_EQ(play_move_text(state(), "h1h8"), 1);
    EXPECT_EQ(state()->castling, CASTLE_WQ | CASTLE_BQ);
}

TEST_F(movegen_test, coordinate_input) {
    // These three are refused: a pawn step too long, a text too short, and a file beyond h. None
    // of them moves anything, since e2e4 is still playable afterwards.
    EXPECT_EQ(play_move_text(state(), "e2e5"), 0);
    EXPECT_EQ(play_move_text(state(), "e2"), 0);
    EXPECT_EQ(play_move_text(state(), "i2i4"), 0);
    EXPECT_EQ(play_move_text(state(), "e2e4"), 1);
    EXPECT_EQ(state()->side, BLACK);
    EXPECT_EQ(state()->ep_square, 20);

    struct promotion_case {
        const char* text;
        int type;
    };
    // A missing or unknown promotion letter gives a queen, which is the piece then found on e8,
    // square 60.
    for (const promotion_case& c : {promotion_case{"e7e8", QUEEN}, {"e7e8n", KNIGHT}, {"e7e8b", BISHOP},
                                    {"e7e8r", ROOK}, {"e7e8x", QUEEN}}) {
        set_up("8/k3P3/8/8/8/8/8/4K3 w - - 0 1");
        ASSERT_EQ(play_move_text(state(), c.text), 1) << c.text;
        EXPECT_EQ(state()->squares[60], c.type) << c.text;
    }
    set_up("8/8/8/8/8/4k3/8/4K3 w - - 0 1");
    EXPECT_EQ(play_move_text(state(), "e1e2"), 0) << "next to the other king";
    set_up("4k3/8/8/8/1b6/8/3B4/4K3 w - - 0 1");
    EXPECT_EQ(play_move_text(state(), "d2e3"), 0) << "pinned bishop";
}

// Moves typed in beyond the game history's capacity are refused with a message
// instead of running over the undo records.
TEST_F(movegen_test, game_history_limit) {
    const char* const shuffle[4] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    testing::internal::CaptureStdout();
    int played = 0;
    // Four knight moves return to the start, so the loop can run well past UNDO_SIZE plies.
    // play_move_text adds 1 only for the GAME_PLY_LIMIT moves it accepts.
    for (int i = 0; i < UNDO_SIZE + 50; i++) played += play_move_text(state(), shuffle[i % 4]);
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_EQ(played, GAME_PLY_LIMIT);
    EXPECT_EQ(state()->game_ply, GAME_PLY_LIMIT);
    EXPECT_NE(said.find("refused"), std::string::npos) << said.substr(0, 200);
    // Two plies are taken back below the limit, and perft must still work there, counting 8902
    // nodes at depth 3.
    for (int i = 0; i < 2; i++) unmake_move(state());
    state()->search_ply = 0;
    EXPECT_EQ(perft(state(), 3), 8902);
}

// Each line with a ";D1 " field yields its FEN, which is the text before that field, and the
// counts that follow as pairs of depth label and number. For example, ";D1 20 ;D2 400" gives 20
// and 400. Lines without the field are skipped.
static std::vector<std::pair<std::string, std::vector<int64_t>>> read_perft_suite() {
    std::vector<std::pair<std::string, std::vector<int64_t>>> suite;
    std::ifstream file(std::string(ORVANE_TEST_DATA) + "/../../data/positions.epd");
    std::string line;
    while (std::getline(file, line)) {
        size_t first = line.find(";D1 ");
        if (first == std::string::npos) continue;
        std::vector<int64_t> counts;
        std::istringstream rest(line.substr(first));
        std::string depth;
        int64_t count;
        while (rest >> depth >> count) counts.push_back(count);
        suite.push_back({line.substr(0, first), counts});
    }
    return suite;
}

TEST_F(movegen_test, perft_of_the_standard_positions) {
    const auto suite = read_perft_suite();
    ASSERT_EQ(suite.size(), 6u);
    for (const auto& [fen, counts] : suite) {
        set_up(fen.c_str());
        const position_snapshot before = position_snapshot::of(state());
        // The loop stops at the first expected count above 3000000.
        for (size_t d = 0; d < counts.size() && counts[d] <= 3000000; d++)
            EXPECT_EQ(perft(state(), (unsigned)d + 1), counts[d]) << fen << " depth " << d + 1;
        EXPECT_TRUE(position_snapshot::of(state()) == before);
    }
    // Depth 0 counts the position itself as one node, and a mated or stalemated side has no nodes
    // at depth 1.
    EXPECT_EQ(perft(state(), 0), 1);
    set_up("7k/6Q1/6K1/8/8/8/8/8 b - - 0 1");  // mated
    EXPECT_EQ(perft(state(), 1), 0);
    set_up("7k/8/6QK/8/8/8/8/8 b - - 0 1");  // stalemated
    EXPECT_EQ(perft(state(), 1), 0);
    EXPECT_EQ(perft(state(), 0), 1);
}

static std::vector<std::string> read_data_lines(const char* name) {
    // Binary mode keeps any carriage return in the line, so the measured lengths are the bytes
    // fgets would read.
    std::ifstream file(std::string(ORVANE_TEST_DATA) + "/../../data/" + name, std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(file, line)) lines.push_back(line);
    return lines;
}

// Joins the first count words of text with single spaces: for count 4, the board, side, castling
// and en-passant fields.
static std::string first_fields(const std::string& text, int count) {
    std::istringstream words(text);
    std::string word, fields;
    for (int i = 0; i < count && words >> word; i++) fields += (i ? " " : "") + word;
    return fields;
}

// The console's "test" command keeps 256 lines of "positions.epd" read with a
// 256-byte fgets each, sets them up with parse_fen and offers the numbers 0 to the
// count on line 2 of "themes.epd". Every line must come through whole and set up
// the position it spells out, a legal one.
TEST_F(movegen_test, console_test_positions_are_sound) {
    const std::vector<std::string> positions = read_data_lines("positions.epd");
    const std::vector<std::string> themes = read_data_lines("themes.epd");
    ASSERT_FALSE(positions.empty());
    ASSERT_LE(positions.size(), 256u);
    ASSERT_GE(themes.size(), 2u);
    EXPECT_EQ(themes[1], std::to_string(positions.size() - 1));
    // themes holds two header lines, then one line per position that starts with "k : ".
    ASSERT_EQ(themes.size(), positions.size() + 2);
    // The length plus one for the newline must stay under 256, so a 256-byte fgets reads each line
    // whole.
    for (const std::string& line : themes) EXPECT_LT(line.size() + 1, 256u) << line;

    const uint64_t first_and_last_ranks = 0xFF000000000000FFull;
    for (size_t k = 0; k < positions.size(); k++) {
        const std::string& line = positions[k];
        EXPECT_LT(line.size() + 1, 256u) << "position " << k;
        EXPECT_EQ(themes[k + 2].rfind(std::to_string(k) + " : ", 0), 0u) << themes[k + 2];
        std::string said;
        ASSERT_EQ(parse(line.c_str(), &said), 0) << "position " << k << ": " << said;
        // Only the first four fields, the position itself, are compared.
        EXPECT_EQ(first_fields(position_to_fen(state()), 4), first_fields(line, 4)) << "position " << k;
        const int other = state()->side ^ 1;
        // The side not to move must not be in check, or the position could not arise.
        EXPECT_FALSE(is_attacked(state(), state()->king_square[other], state()->side)) << "position " << k;
        // No pawn may stand on the first rank (bits 0 to 7) or the last rank (bits 56 to 63).
        EXPECT_EQ(state()->pieces[PAWN] & first_and_last_ranks, 0u) << "position " << k;
    }
}

TEST_F(movegen_test, divide_prints_each_root_move) {
    testing::internal::CaptureStdout();
    const int64_t total = divide(state(), 1);
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_EQ(total, 20);
    // divide prints each root move with its count, "a2a4 1" first, and ends with a "moves : "
    // total line.
    EXPECT_EQ(said.substr(0, 9), "a2a4 1\nb2");
    EXPECT_NE(said.find("g1h3 1\nmoves : 20\n"), std::string::npos) << said;

    set_up("8/k3P3/8/8/8/8/8/4K3 w - - 0 1");
    testing::internal::CaptureStdout();
    divide(state(), 1);
    const std::string promotions = testing::internal::GetCapturedStdout();
    // Each of the four promotions prints as a bare "e7e8" line, without a piece letter.
    EXPECT_EQ(promotions.substr(0, 28), "e7e8 1\ne7e8 1\ne7e8 1\ne7e8 1\n");
}
