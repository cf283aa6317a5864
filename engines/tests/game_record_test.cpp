/*
 * Tests for the game record and its adjudicator. Moves are read from text on the current board by
 * `play`, and each result is copied into an `outcome` for comparison. Most adjudication checks
 * come from one table: each row configures a fresh adjudicator, plays its moves and scores under
 * the record's write lock, and then compares the result code, reason and text. The tablebase test
 * installs a counting kit for the length of the test, so probes can be counted and faults forced.
 * The last test covers the result strings and which reason codes count as anomalies.
 */
#include "engines/adjudicator.h"
#include "engines/game_record.h"

#include "chess/syzygy.h"
#include "engines/fault_guard.h"
#include "framework/core/logger.h"
#include "framework/core/string_builder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace orvane;
using namespace tessel;

namespace {

// The flag set to true marks the score as present. A default `move_score{}` is the missing score,
// which the cases below use to block score-based rules.
move_score scored(int cp) { return {cp, true}; }

// Plays SAN or coordinate moves; false at the first refused one.
bool play(game_record& r, const std::vector<const char*>& moves, const std::vector<move_score>& scores = {})
{
    // Scores pair with moves by index, and moves past the end of the score list get
    // `move_score{}`. Each move is parsed on the board as it stands after the previous one, so the
    // list must be a legal sequence from the record's position.
    for (size_t i = 0; i < moves.size(); ++i) {
        const char* cursor = moves[i];
        move m = r.current_board().san_to_move(&cursor);
        // A refused move stops the sequence at once, which callers turn into a test failure with
        // `ASSERT_TRUE`.
        if (!r.play_move(m, i < scores.size() ? scores[i] : move_score{}))
            return false;
    }
    return true;
}

// The text is copied into a `std::string`, so comparisons do not depend on the snapshot staying
// alive.
struct outcome {
    int code;
    int reason;
    std::string text;
};

outcome result_of(game_record& r)
{
    result_snapshot s = r.get_result();
    return {s.code, s.reason, s.text.c_str()};
}

}  // namespace

TEST(game_record, starts_at_the_standard_position)
{
    game_record r(nullptr);
    EXPECT_EQ(r.legal_move_count(), 20);
    EXPECT_TRUE(r.is_running());
    EXPECT_EQ(r.move_count(), 0);
    EXPECT_EQ(r.ponder_move(), 0u);
    EXPECT_FALSE(r.get_result().valid);
}

// A null move passes the turn: after it black is to move with black's 20 replies. The full move
// number rises only after black's move (e5 takes it from 1 to 2), not after white's.
TEST(game_record, null_moves_illegal_moves_and_move_numbers)
{
    game_record r(nullptr);
    ASSERT_TRUE(r.play_move(null_move, {}));
    EXPECT_TRUE(r.black_to_move());
    EXPECT_EQ(r.move_count(), 1);
    EXPECT_EQ(r.legal_move_count(), 20);
    EXPECT_EQ(r.current_board().fullmove_number, 1);
    ASSERT_TRUE(play(r, {"e5"}));
    EXPECT_EQ(r.current_board().fullmove_number, 2);
    ASSERT_TRUE(play(r, {"e4"}));
    EXPECT_EQ(r.current_board().fullmove_number, 2);

    const char* cursor = "Nf6";
    r.set_ponder_move(r.current_board().san_to_move(&cursor));
    EXPECT_NE(r.ponder_move(), 0u);
    // A refused move must clear the stored ponder move while leaving the move count and the
    // position unchanged.
    const board before = r.current_board();
    EXPECT_FALSE(r.play_move(make_move_code(square_at(4, 8), square_at(4, 4)), {}));
    EXPECT_EQ(r.ponder_move(), 0u);
    EXPECT_EQ(r.move_count(), 3);
    EXPECT_TRUE(r.current_board().same_position(before));
}

// 75 rounds of 4 plies make 300 plies, and scores and position keys are kept for each. Entry 296 =
// 74 × 4 is the first ply of the last round, scored with i = 74.
TEST(game_record, long_games_keep_every_ply)
{
    game_record r(nullptr);
    for (int i = 0; i < 75; ++i)
        ASSERT_TRUE(play(r, {"Nf3", "Nf6", "Ng1", "Ng8"}, {scored(i), scored(-i), {}, scored(1)}));
    EXPECT_EQ(r.move_count(), 300);
    EXPECT_EQ(r.get_scores().count, 300);
    EXPECT_EQ(r.get_position_keys().count, 300);
    EXPECT_EQ(r.get_scores().data[296].score, 74);
}

// A code of 0 is refused, the first real result is taken, and any later one is refused until
// `reset`. The fifty-move draw yields code 3 with its text.
TEST(game_record, results_are_set_once_with_the_reason_text)
{
    game_record r(nullptr);
    EXPECT_FALSE(r.set_result(0, reason_none, nullptr));
    ASSERT_TRUE(r.set_result(result_draw, reason_fifty_moves, nullptr));
    EXPECT_FALSE(r.set_result(result_white_wins, reason_white_mates, "x"));
    outcome o = result_of(r);
    EXPECT_EQ(o.code, 3);
    EXPECT_EQ(o.text, "draw by 50 move rule");
    r.reset();
    ASSERT_TRUE(r.set_result(result_white_wins, reason_none, nullptr));
    EXPECT_EQ(result_of(r).text, "");
    // A concurrent reset cannot take the text of a snapshot away.
    result_snapshot s = r.get_result();
    r.reset();
    r.set_result(result_black_wins, reason_none, "a much longer text that replaces the old one");
    EXPECT_STREQ(s.text.c_str(), "");
}

TEST(game_record, refused_fen_leaves_the_record_alone)
{
    game_record r(nullptr);
    ASSERT_TRUE(play(r, {"e4"}));
    // With white to move, the black king on e8 stands in check from the rook on e1, so the FEN is
    // refused and the earlier move stays. With black to move the same placement is accepted and
    // starts a record with no moves.
    EXPECT_FALSE(r.set_fen("4k3/8/8/8/8/8/8/4RK2 w - - 0 1"));
    EXPECT_EQ(r.move_count(), 1);
    ASSERT_TRUE(r.set_fen("4k3/8/8/8/8/8/8/4RK2 b - - 0 1"));
    EXPECT_EQ(r.move_count(), 0);
    EXPECT_TRUE(r.is_running());
}

TEST(game_record, threefold_counts_keys_of_the_same_side_to_move)
{
    game_record r(nullptr);
    // After one round the start position has occurred twice with white to move; the second round
    // makes it three times.
    ASSERT_TRUE(play(r, {"Nf3", "Nf6", "Ng1", "Ng8"}));
    EXPECT_FALSE(r.is_threefold());
    ASSERT_TRUE(play(r, {"Nf3", "Nf6", "Ng1", "Ng8"}));
    EXPECT_TRUE(r.is_threefold());
}

TEST(game_record, ponder_board_does_not_touch_the_game)
{
    game_record r(nullptr);
    // Ra8 mates here. The ponder board after it has no legal moves, yet the game itself must keep
    // running.
    ASSERT_TRUE(r.set_fen("6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1"));
    const char* cursor = "Ra8";
    r.set_ponder_move(r.current_board().san_to_move(&cursor));
    int32_t legal = -1;
    r.get_ponder_board(&legal);
    EXPECT_EQ(legal, 0);
    EXPECT_TRUE(r.is_running());
    r.set_ponder_move(0);
    r.get_ponder_board(&legal);
    EXPECT_EQ(legal, 0);
    EXPECT_EQ(r.ponder_move(), 0u);
}

// Each case: settings, start position, moves with scores, and the expected end.
struct adjudication_case {
    const char* name;
    void (*setup)(adjudicator&);
    const char* fen;  // null: the start position
    std::vector<const char*> moves;
    std::vector<move_score> scores;
    outcome expected;  // code 0: still running
};

// Leaves the adjudicator's defaults, so only the rules of chess end these games.
void no_rules(adjudicator&) {}

TEST(adjudicator, decides_by_the_rules_and_the_switched_rules)
{
    const move_score none{};
    // Codes are 1 white wins, 2 black wins, 3 draw. In the resign rows white scores −950 and −1200
    // on its moves. With `resign_both`, black's 30 and 40 do not agree, but 950 and 1000 do, so
    // the game ends after Bc4.
    const adjudication_case cases[] = {
        {"fools mate", no_rules, nullptr, {"f3", "e5", "g4", "Qh4"}, {}, {2, 10, "black wins by checkmate"}},
        {"white mates", no_rules, "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", {"Ra8"}, {}, {1, 9, "white wins by checkmate"}},
        {"stalemate", no_rules, "7k/8/6K1/8/8/8/8/5Q2 w - - 0 1", {"Qf7"}, {}, {3, 15, "draw by stalemate"}},
        {"bishop only", no_rules, "4k3/8/8/8/8/8/3r4/3BK3 w - - 0 1", {"Kxd2"}, {}, {3, 16, "draw by insufficient material"}},
        {"fifty", no_rules, "4k3/8/8/8/8/8/8/R3K3 w - - 99 80", {"Ra2"}, {}, {3, 18, "draw by 50 move rule"}},
        {"threefold", no_rules, nullptr, {"Nf3", "Nf6", "Ng1", "Ng8", "Nf3", "Nf6", "Ng1", "Ng8"}, {},
         {3, 17, "draw by three-fold repetition"}},
        {"score draw", [](adjudicator& a) { a.draw_enabled = true; a.draw_move_number = 2; a.draw_move_count = 2; },
         nullptr, {"e4", "e5", "Nf3", "Nc6"}, {scored(5), scored(-5), scored(10), scored(-10)},
         {3, 19, "draw by adjudication"}},
        {"score draw needs every score", [](adjudicator& a) { a.draw_enabled = true; a.draw_move_number = 1; a.draw_move_count = 2; },
         nullptr, {"e4", "e5", "Nf3", "Nc6"}, {scored(5), none, scored(10), scored(-10)}, {0, 0, ""}},
        {"move count", [](adjudicator& a) { a.movecount_enabled = true; a.movecount = 2; },
         nullptr, {"e4", "e5", "Nf3"}, {scored(50), scored(50), scored(-10)}, {3, 21, "draw by adjudication (movecount)"}},
        {"white resigns", [](adjudicator& a) { a.resign_enabled = true; },
         nullptr, {"e4", "e5", "Nf3", "Nc6"}, {scored(-950), scored(30), scored(-1200), scored(40)},
         {2, 12, "black wins by adjudication"}},
        {"both must agree", [](adjudicator& a) { a.resign_enabled = true; a.resign_both = true; },
         nullptr, {"e4", "e5", "Nf3", "Nc6"}, {scored(-950), scored(30), scored(-1200), scored(40)}, {0, 0, ""}},
        {"both agree", [](adjudicator& a) { a.resign_enabled = true; a.resign_both = true; },
         nullptr, {"e4", "e5", "Nf3", "Nc6", "Bc4"}, {scored(-950), scored(950), scored(-1200), scored(1000), scored(-990)},
         {2, 12, "black wins by adjudication"}},
        {"missing resign score", [](adjudicator& a) { a.resign_enabled = true; },
         nullptr, {"e4", "e5", "Nf3", "Nc6"}, {scored(-950), scored(30), none, scored(40)}, {0, 0, ""}},
        {"unfair opening", [](adjudicator& a) { a.unfair_opening = true; a.unfair_opening_movecount = 2; },
         nullptr, {"e4", "e5", "Nf3", "Nc6", "Bc4"}, {none, scored(100), scored(-80), scored(200), scored(-300)},
         {3, 24, "unfair opening"}},
        {"fair opening", [](adjudicator& a) { a.unfair_opening = true; a.unfair_opening_movecount = 2; },
         nullptr, {"e4", "e5", "Nf3", "Nc6", "Bc4"}, {none, scored(100), scored(50), scored(200), scored(-300)},
         {0, 0, ""}},
        // A count of 0 examines one move of each side, as 1 does, instead of deciding at
        // the first scored move.
        {"resign count 0, even scores", [](adjudicator& a) { a.resign_enabled = true; a.resign_move_count = 0; },
         nullptr, {"e4", "e5"}, {scored(30), scored(20)}, {0, 0, ""}},
        {"resign count 0, one losing score", [](adjudicator& a) { a.resign_enabled = true; a.resign_move_count = 0; },
         nullptr, {"e4", "e5"}, {scored(-950), scored(30)}, {2, 12, "black wins by adjudication"}},
        {"unfair count 0, fair start", [](adjudicator& a) { a.unfair_opening = true; a.unfair_opening_movecount = 0; },
         nullptr, {"e4", "e5", "Nf3"}, {none, scored(10), scored(-5)}, {0, 0, ""}},
        {"unfair count -3, unfair start", [](adjudicator& a) { a.unfair_opening = true; a.unfair_opening_movecount = -3; },
         nullptr, {"e4", "e5", "Nf3"}, {none, scored(100), scored(-200)}, {3, 24, "unfair opening"}},
    };
    // Each case gets its own adjudicator handed to a single record. The write lock covers setting
    // the FEN and playing, and is released before `result_of` reads the result.
    for (const adjudication_case& c : cases) {
        adjudicator* rules = adjudicator::create();
        c.setup(*rules);
        game_record r(rules);
        rw_mutex::write_lock guard(r.lock);
        if (c.fen) {
            ASSERT_TRUE(r.set_fen(c.fen)) << c.name;
        }
        ASSERT_TRUE(play(r, c.moves, c.scores)) << c.name;
        guard.write_unlock();
        const outcome o = result_of(r);
        EXPECT_EQ(o.code, c.expected.code) << c.name;
        EXPECT_EQ(o.reason, c.expected.reason) << c.name;
        EXPECT_EQ(o.text, c.expected.text) << c.name;
    }
}

// With a move count of 0 the draw comes at move number 2 after black's reply, with no scores given
// at all.
TEST(adjudicator, score_draw_with_no_move_count_needs_only_the_move_number)
{
    adjudicator* rules = adjudicator::create();
    rules->draw_enabled = true;
    rules->draw_move_number = 2;
    rules->draw_move_count = 0;
    game_record r(rules);
    ASSERT_TRUE(play(r, {"e4"}));
    EXPECT_TRUE(r.is_running());
    ASSERT_TRUE(play(r, {"e5"}));
    EXPECT_EQ(result_of(r).reason, reason_draw_adjudicated);
}

namespace {

// A tablebase kit that covers five men, counts its probes and answers a fixed value
// or faults.
struct counting_kit final : syzygy_kit {
    // `probes` counts every `probe_wdl` call, including one that faults. `value` is the answer
    // given to each probe.
    int probes = 0;
    int value = 0;
    bool fault = false;
    bool init(const char*) override { return true; }
    void release() override {}
    int32_t largest() override { return 5; }
    int32_t wdl_file_count() override { return 1; }
    bool probe_wdl(const syzygy_position&, int32_t& v) override
    {
        ++probes;
        // The fault is raised before `v` is written, so a faulting probe never delivers a value.
        if (fault)
            fault_guard_raise();
        v = value;
        return true;
    }
    uint32_t probe_root(const syzygy_position&, int32_t&, uint32_t*) override { return 0; }
};

// Installs the kit and initialises tablebases on entry, then frees them and removes the kit on
// exit, so later tests do not see this kit.
struct kit_scope {
    explicit kit_scope(syzygy_kit* k)
    {
        syzygy_use_kit(k);
        syzygy_init("kit");
    }
    ~kit_scope()
    {
        syzygy_free();
        syzygy_use_kit(nullptr);
    }
};

}  // namespace

TEST(adjudicator, tablebase_rule_probes_after_captures_and_survives_a_fault)
{
    counting_kit kit;
    kit_scope scope(&kit);
    // Probed only after a capture or pawn move, without castling rights.
    {
        adjudicator* rules = adjudicator::create();
        rules->tb_enabled = true;
        game_record r(rules);
        ASSERT_TRUE(r.set_fen("4k3/8/8/8/8/2n5/8/R3K2R w - - 3 40"));
        kit.value = 2;  // a win for the side to move after the capture
        // A king step that is neither a capture nor a pawn move must not probe.
        ASSERT_TRUE(play(r, {"Kd2"}));
        EXPECT_EQ(kit.probes, 0);
        ASSERT_TRUE(r.set_fen("4k3/8/8/8/8/2n5/8/R3K3 w - - 3 40"));
        // Only the capture Kxc3 probes. Black is then to move, so the kit's value 2 makes black
        // the winner, giving code 2 with the black tablebase reason.
        ASSERT_TRUE(play(r, {"Kd2", "Kd7", "Kxc3"}));
        EXPECT_EQ(kit.probes, 1);
        const outcome o = result_of(r);
        EXPECT_EQ(o.code, 2);
        EXPECT_EQ(o.reason, reason_black_tablebase);
    }
    // A fault turns the rule off for every record of the game, logged once.
    {
        int logged = 0;
        // Counts only the level 5 message announcing that tablebase adjudication is off, to prove
        // it is logged once across both records.
        log_callback counter([&logged](int level, text_ref message) {
            if (level == 5 && message.equals_cstr("failed to read tablebases => tb adjudication disabled!"))
                ++logged;
        });
        logger::instance()->add_callback(counter);
        kit.probes = 0;
        kit.fault = true;
        adjudicator* rules = adjudicator::create();
        rules->tb_enabled = true;
        // Both records below share this adjudicator, so an extra reference is taken for the
        // second.
        rules->add_ref();
        game_record first(rules);
        game_record second(rules);
        ASSERT_TRUE(first.set_fen("4k3/8/8/8/8/2n5/8/R3K3 w - - 3 40"));
        ASSERT_TRUE(play(first, {"Kd2", "Kd7", "Kxc3"}));
        EXPECT_EQ(kit.probes, 1);
        // One faulting probe switches the rule off in the shared settings. The second record
        // therefore never probes, and the first gets no result from the fault.
        EXPECT_FALSE(rules->tb_enabled.load());
        ASSERT_TRUE(second.set_fen("4k3/8/8/8/8/2n5/8/R3K3 w - - 3 40"));
        ASSERT_TRUE(play(second, {"Kd2", "Kd7", "Kxc3"}));
        EXPECT_EQ(kit.probes, 1);
        EXPECT_TRUE(first.is_running());
        // The other rules still decide.
        ASSERT_TRUE(second.set_fen("4k3/8/8/8/8/8/3r4/3BK3 w - - 0 1"));
        ASSERT_TRUE(play(second, {"Kxd2"}));
        EXPECT_EQ(result_of(second).reason, reason_insufficient_material);
        // Removed before `counter` and `logged` go out of scope.
        logger::instance()->remove_callback(counter);
        EXPECT_EQ(logged, 1);
    }
}

TEST(result_texts, strings_and_anomalies)
{
    string_builder out;
    // The flag selects between the two forms of the draw text. Here the form with multibyte
    // characters is expected.
    append_result_string(out, result_draw, true);
    EXPECT_EQ(std::string(out.c_str()), "\xC2\xBD-\xC2\xBD");
    out.clear();
    // Code 0 appends nothing, so the output is just "1-0" followed by "1/2-1/2".
    append_result_string(out, 0, false);
    append_result_string(out, result_white_wins, false);
    append_result_string(out, result_draw, false);
    EXPECT_EQ(std::string(out.c_str()), "1-01/2-1/2");
    // Reasons 3 to 8 and 22 to 24 must be anomalies, and every other reason from 0 to 28 must not
    // be. Reason 24, the unfair opening above, is among the anomalies.
    for (int reason = 0; reason <= 28; ++reason) {
        const bool anomaly = (reason >= 3 && reason <= 8) || (reason >= 22 && reason <= 24);
        EXPECT_EQ(result_reason_is_anomaly(uint8_t(reason)), anomaly) << reason;
    }
}
