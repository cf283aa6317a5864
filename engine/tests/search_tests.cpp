/*
 * Exercises the search and its helpers on small positions. search_test gives each test a cleared
 * 65536-entry transposition table, no node or move-time bound and the book turned off, and turns
 * the book back on afterwards. best_of runs a silent think to a fixed depth, and play feeds move
 * texts through play_move_text.
 */
#include <cstdio>
#include <string>

#include "engine/book.h"
#include "engine/clock.h"
#include "engine/makemove.h"
#include "engine/movegen.h"
#include "engine/nn.h"
#include "engine/output.h"
#include "engine/perft.h"
#include "engine/search.h"
#include "engine/tests/engine_fixture.h"
#include "engine/tt.h"

class search_test : public engine_test {
protected:
    void SetUp() override {
        engine_test::SetUp();
        nn_init(state());
        // Reallocating only when the size differs keeps the existing table; tt_clear still empties
        // it.
        if (tt_size != 65536) {
            ASSERT_TRUE(tt_allocate(65536));
        }
        tt_clear();
        state()->node_limit = ~0ull;
        move_time = 1073741823;
        own_book = 0;
    }
    // own_book is global, so it is turned back on for whatever runs next.
    void TearDown() override { own_book = 1; }
    std::string best_of(int depth, int32_t* score) {
        search_result r;
        think(&r, state(), depth, SEARCH_SILENT, score);
        char t[8];
        return move_text(t, &r.best);
    }
    void play(const char* moves) {
        char word[8];
        int n = 0;
        for (const char* c = moves;; c++) {
            if (*c == ' ' || !*c) {
                word[n] = 0;
                if (n) {
                    ASSERT_TRUE(play_move_text(state(), word)) << word;
                }
                n = 0;
                if (!*c) break;
            } else {
                word[n++] = *c;
            }
        }
        // search_ply goes back to 0 so later searches and pvs calls start at the root.
        state()->search_ply = 0;
    }
};

TEST_F(search_test, finds_mates_and_scores_them_by_distance) {
    int32_t score = 0;
    set_up("6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1");
    EXPECT_EQ(best_of(6, &score), "a1a8");
    // The expected values fit a mate score of 32768 minus the distance in plies, turned into moves
    // rounding up: 32767 is one ply, mate in 1; 32765 is three plies, mate in 2; -32766 is being
    // mated after two plies, -1.
    EXPECT_EQ(score, 32767);
    EXPECT_EQ(mate_distance(32767), 1);
    EXPECT_EQ(mate_distance(32765), 2);
    EXPECT_EQ(mate_distance(-32766), -1);
    EXPECT_EQ(mate_distance(-32764), -2);
    // No legal move: no best move, however deep.
    set_up("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1");
    EXPECT_EQ(best_of(4, &score), "0000");
}

TEST_F(search_test, wins_hanging_material_and_leaves_the_position_as_found) {
    set_up("4k3/8/8/3q4/8/8/3R4/4K3 w - - 0 1");
    const position_snapshot before = position_snapshot::of(state());
    int32_t score = 0;
    EXPECT_EQ(best_of(5, &score), "d2d5");
    EXPECT_GT(score, 200);  // a rook up
    // The search must restore the position exactly and leave accumulator_top null, as outside a
    // search.
    EXPECT_TRUE(position_snapshot::of(state()) == before);
    EXPECT_EQ(state()->accumulator_top, nullptr);
}

TEST_F(search_test, node_limit_and_clock_stop_from_the_third_iteration) {
    state()->node_limit = 100;
    search_result r;
    think(&r, state(), 20, SEARCH_SILENT, nullptr);
    EXPECT_NE(r.best.kind, MOVE_NONE);  // depths 1 and 2 always complete
    EXPECT_LT(state()->nodes + state()->qnodes, 100000u);
    state()->node_limit = ~0ull;
    move_time = 0;
    think(&r, state(), 20, SEARCH_SILENT, nullptr);
    EXPECT_NE(r.best.kind, MOVE_NONE);
}

// The hard limit binds every iteration: with no time left the search gives up
// before its first iteration ends and still answers with a legal move.
TEST_F(search_test, hard_time_limit_stops_even_the_first_iterations) {
    set_up("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
    time_limit = 0;
    state()->limit_start.store(millisecond_clock());
    search_result r;
    think(&r, state(), 20, SEARCH_SILENT, nullptr);
    // time_limit is global, so it is cleared right away for later searches and tests.
    time_limit = NO_TIME_LIMIT;
    EXPECT_LT(state()->nodes + state()->qnodes, 1024u);
    engine_move legal[MAX_MOVES];
    const int count = legal_moves(state(), legal);
    bool found = false;
    // Only from and to are compared, which is enough to show the answer is one of the legal moves.
    for (int i = 0; i < count; i++) found = found || (legal[i].from == r.best.from && legal[i].to == r.best.to);
    EXPECT_TRUE(found);
    // A limit still far away changes nothing.
    time_limit = 1000000;
    state()->limit_start.store(millisecond_clock());
    think(&r, state(), 4, SEARCH_SILENT, nullptr);
    time_limit = NO_TIME_LIMIT;
    EXPECT_NE(r.best.kind, MOVE_NONE);
    // All but the reserve, and a sixteenth of what is left where the reserve is more.
    EXPECT_EQ(clock_limit(1000), 820);
    EXPECT_EQ(clock_limit(200), 100);
    EXPECT_EQ(clock_limit(80), 5);
    EXPECT_EQ(clock_limit(-50), 0);
}

TEST_F(search_test, draw_rules) {
    // Knights out and back: the start position stands again with one earlier copy.
    play("g1f3 g8f6 f3g1 f6g8");
    EXPECT_EQ(repetition_count(state()), 1);
    // The window starts at the last capture: the position right after it counts,
    // none before it.
    set_up("4k3/8/8/8/8/3p4/8/R3K3 w - - 0 1");
    // The rook takes the pawn with a3d3. The final position, with the rook on d3, the king on e8
    // and white to move, appeared once before, after black's first e7e8, so exactly one earlier
    // copy counts.
    play("a1a3 e8e7 a3d3 e7e8 d3a3 e8e7 a3d3 e7e8");
    EXPECT_EQ(repetition_count(state()), 1);

    struct material_case {
        const char* fen;
        int draw;
    };
    // draw is 1 for bare kings, a lone bishop, or bishop against knight, and 0 for two knights,
    // two bishops or a pawn.
    const material_case cases[] = {
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", 1},
        {"4k3/8/8/8/8/8/8/4KB2 w - - 0 1", 1},
        {"4k1n1/8/8/8/8/8/8/4KB2 w - - 0 1", 1},
        {"4k3/8/8/8/8/8/8/3NKN2 w - - 0 1", 0},
        {"4k3/8/8/8/8/8/8/3BKB2 w - - 0 1", 0},
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", 0},
    };
    for (const material_case& c : cases) {
        set_up(c.fen);
        EXPECT_EQ(insufficient_material(state()), c.draw) << c.fen;
    }
    // The fifty-move rule scores 0 below the root even when the side is mated.
    set_up("7k/5Q2/6K1/8/8/8/8/8 w - - 99 80");
    play("f7g7");
    // Qg7 mates and brings the halfmove clock to 100: at ply 0 pvs returns the mated score -32768,
    // at ply 1 the fifty-move rule gives 0.
    EXPECT_EQ(pvs(state(), -32768, 32768, 1, 0, game_phase(state())), -32768);
    state()->search_ply = 1;
    EXPECT_EQ(pvs(state(), -32768, 32768, 1, 0, game_phase(state())), 0);
    state()->search_ply = 0;
}

TEST_F(search_test, time_budgets) {
    struct budget_case {
        int ply, movestogo, time, inc, expected;
    };
    const budget_case cases[] = {
        {0, 0, 60000, 0, 1200},   {41, 0, 60000, 0, 600},   {0, 0, 60000, 1000, 4333}, {41, 0, 60000, 1000, 7833},
        {81, 0, 60000, 1000, 12333}, {0, 40, 60000, 0, 1500}, {0, 1, 60000, 500, 3500}, {0, 0, 9, 0, 0},
    };
    for (const budget_case& c : cases)
        EXPECT_EQ(allot_time(c.ply, c.movestogo, c.time, c.inc), c.expected) << c.ply << " " << c.time << " " << c.inc;
    // A large increment with little time left must not be spent before it arrives.
    const int tight[][4] = {{0, 1, 300, 10000}, {0, 0, 200, 5000}, {90, 0, 100, 2000}, {0, 5, 50, 60000}, {0, 0, -20, 0}};
    for (auto& t : tight) {
        const int budget = allot_time(t[0], t[1], t[2], t[3]);
        // Each budget must be below the clock left, or below 1 (so 0) when no time is left, and
        // never negative.
        EXPECT_LT(budget, t[2] > 0 ? t[2] : 1) << t[2] << " + " << t[3];
        EXPECT_GE(budget, 0);
    }
}

TEST_F(search_test, transposition_table) {
    struct size_case {
        int64_t mb;
        uint64_t entries;
    };
    // Entry counts are powers of two, and 1 MB, 0 and negative sizes all give the 65536-entry
    // floor.
    const size_case sizes[] = {{32, 2097152}, {100, 4194304}, {1, 65536}, {0, 65536}, {-5, 65536}};
    for (const size_case& c : sizes) {
        ASSERT_TRUE(tt_resize(c.mb));
        EXPECT_EQ(tt_size, c.entries) << c.mb;
    }
    // Same size keeps the contents.
    state()->search_ply = 5;
    const engine_move move{0, 12, 28, PAWN, 0, MOVE_QUIET, 20};
    tt_store(state(), 6, 32760, BOUND_EXACT, &move);
    ASSERT_TRUE(tt_resize(1));
    tt_data e;
    ASSERT_TRUE(tt_probe(state()->key, &e));
    // Stored at ply 5, the mate score 32760 is kept as 32765; read back at ply 3 it becomes 32762.
    // The move packs from in the low byte and to above it: 12 | 28 << 8.
    EXPECT_EQ(e.score, 32765);
    EXPECT_EQ(score_from_tt(e.score, 3), 32762);
    EXPECT_EQ(e.move, 12 | 28 << 8);
    // A store without a move keeps the slot's move.
    tt_store(state(), 2, -5, BOUND_UPPER, nullptr);
    ASSERT_TRUE(tt_probe(state()->key, &e));
    EXPECT_EQ(e.move, 12 | 28 << 8);
    // Depth and bound are replaced even though the new depth 2 is below the stored 6.
    EXPECT_EQ(e.depth, 2);
    EXPECT_EQ(e.bound, BOUND_UPPER);
    state()->search_ply = 0;
}

TEST_F(search_test, killers_and_history) {
    engine_move list[3] = {{0, 1, 18, KNIGHT, 0, MOVE_QUIET, -1}, {0, 6, 21, KNIGHT, 0, MOVE_QUIET, -1},
                           {0, 12, 28, PAWN, 0, MOVE_QUIET, 20}};
    state()->history[WHITE][PAWN][28] = 19990;
    state()->history[WHITE][KNIGHT][18] = -19995;
    update_history(state(), list, 2, 4);
    // list[2] gains 16 and the two earlier moves lose 16. The values fit an entry halved once it
    // passes its limit: 19990 + 16 = 20006 gives 10003, -19995 - 16 = -20011 gives -10005, and 0 -
    // 16 stays -16.
    EXPECT_EQ(state()->history[WHITE][PAWN][28], 10003);
    EXPECT_EQ(state()->history[WHITE][KNIGHT][18], -10005);
    EXPECT_EQ(state()->history[WHITE][KNIGHT][21], -16);

    update_killers(state(), &list[0]);
    update_killers(state(), &list[1]);
    // The newest killer takes slot 0 and the previous first moves to slot 1.
    EXPECT_EQ(state()->killers[0][0].from, 6);
    EXPECT_EQ(state()->killers[0][1].from, 1);
    update_killers(state(), &list[1]);  // already first: unchanged
    EXPECT_EQ(state()->killers[0][1].from, 1);

    engine_move picks[3] = {{5, 0, 0, 0, 0, 1, -1}, {9, 1, 0, 0, 0, 1, -1}, {9, 2, 0, 0, 0, 1, -1}};
    pick_move(picks, 3, 0);
    // The first field is the ordering score; pick_move brings the highest to index 0, keeping the
    // earlier of equal scores.
    EXPECT_EQ(picks[0].from, 1);  // first of equal scores
}

TEST_F(search_test, first_move_book_only_in_the_standard_start_position) {
    for (int i = 0; i < 20; i++) {
        int from = -1, to = -1;
        book_move(state(), &from, &to);
        const std::string m = square_pair_text(from, to);
        EXPECT_TRUE(m == "d2d4" || m == "e2e4" || m == "c2c4" || m == "g2g3" || m == "b2b3") << m;
    }
    // Move 1 of a set-up position that is not the start position: no first-move draw.
    set_up("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKB1R w KQkq - 0 1");
    int from = -1, to = -1;
    testing::internal::CaptureStdout();
    book_move(state(), &from, &to);
    testing::internal::GetCapturedStdout();
    // from staying -1 means no book move was given.
    EXPECT_EQ(from, -1);
    // The fixed replies after 1.e4 and 1.d4.
    set_up(START_POSITION);
    play("e2e4");
    book_move(state(), &from, &to);
    const std::string reply = square_pair_text(from, to);
    EXPECT_TRUE(reply == "e7e5" || reply == "c7c5") << reply;
}
