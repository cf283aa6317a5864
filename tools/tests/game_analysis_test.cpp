/*
 * Drives game_analysis end to end with scripted engines: each test feeds score reports, runs the
 * analysis over a small PGN and checks the comments, NAGs, move classes, better lines and progress
 * text it writes. The fixture binds a main-thread queue, builds a scheduler with fixed budgets and
 * an engine unloader, and routes the analysis callbacks into plain fields (messages, progress,
 * output, stop_reason, done). A run needs construct, then start, then a loop of queue flushes and
 * tick calls until finished or stopped sets done. The player factory builds a scripted_engine over
 * the fixture's blocks and counts its calls.
 */
#include "tools/game_analysis.h"

#include "chess/pgn_game.h"
#include "engines/engine_unloader.h"
#include "framework/core/concurrency_config.h"
#include "framework/core/main_thread_queue.h"
#include "framework/core/scheduler.h"
#include "framework/core/thread.h"
#include "tools/scripted_engine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace orvane;
using namespace tessel;

namespace {

struct analysis_fixture : ::testing::Test {
    callable_queue queue;
    // Budgets set in SetUp are 4 cores, 1024 memory and 2 I/O cores; the Hash 4096 case in
    // early_ends is refused against that 1024.
    strong_ref<concurrency_config> limits = make_ref<concurrency_config>();
    scheduler* sched = nullptr;
    engine_unloader* unloader = nullptr;
    strong_ref<game_analysis> analysis;
    engine_entry entry;
    // Score reports the scripted engine replays, filled by feed, one block per analysed position.
    array<scripted_engine::block> blocks;
    std::vector<std::string> messages;
    std::string output, progress, stop_reason;
    // 0 while running, 1 once finished fired, 2 once stopped fired; run and run_again return it.
    int done = 0;
    // early_ends checks this stays 0 when a game has no moves to analyse.
    int factory_calls = 0;

    void SetUp() override
    {
        // Bound before the scheduler and analysis exist, so the callables they post land in this
        // queue, which the tests flush by hand.
        bind_main_thread_queue(&queue);
        limits->core_budget.store(4);
        limits->memory_budget.store(1024);
        limits->io_core_budget.store(2);
        sched = new scheduler(limits.get());
        unloader = new engine_unloader();
        entry.name = string("stand-in");
        entry.protocol = protocol_uci;
        make_analysis();
    }
    void make_analysis()
    {
        analysis = make_ref<game_analysis>(sched, unloader);
        analysis->time_per_move = 0.0;
        // The factory reads the fixture's blocks when an engine is made, so a feed between runs
        // changes the scores of the next run.
        analysis->player_factory.bind_lambda([this](const engine_entry&, adjudicator* rules) {
            ++factory_calls;
            return strong_ref<engine_player>(make_ref<scripted_engine>(rules, blocks));
        });
        analysis->user_message.bind_lambda(
            [this](int32_t, text_ref text) { messages.push_back(std::string(text.text, size_t(text.length))); });
        analysis->progress_changed.bind_lambda([this](text_ref text) { progress = std::string(text.text, size_t(text.length)); });
        analysis->finished.bind_lambda([this](text_ref text) {
            output = std::string(text.text, size_t(text.length));
            done = 1;
        });
        analysis->stopped.bind_lambda([this](text_ref text) {
            stop_reason = std::string(text.text, size_t(text.length));
            done = 2;
        });
    }
    void TearDown() override
    {
        // The analysis goes first and its posted callables are flushed, so nothing still runs
        // against the unloader and scheduler when they are shut down and deleted.
        analysis = nullptr;
        queue.flush();
        unloader->shutdown();
        delete unloader;
        sched->shutdown();
        delete sched;
        reset_queue_hooks();
    }
    void feed(const char* script)
    {
        string error;
        // The script holds lines as an engine would print them, and a line of -- starts the next
        // block; a parse failure aborts the test with the parser's error.
        ASSERT_TRUE(scripted_engine::parse_script(script, script + std::strlen(script), blocks, &error)) << error.c_str();
    }
    // Runs the analysis to its end (at most 30 s); 1 finished, 2 stopped early. An
    // earlier run's budget comes back from the unloader's thread in its own time (on a
    // busy machine after several runs): it is waited for, as the next run needs it.
    int run(const char* pgn)
    {
        EXPECT_TRUE(analysis->construct(text_ref::from_chars(pgn, -1)));
        return run_again();
    }
    // "Run" once more on the game as the last run left it.
    int run_again()
    {
        // Waits up to about 30 s for a previous run's task to leave the scheduler, flushing so
        // work posted back to the main thread can finish.
        for (int i = 0; i < 30000 && sched->task_count() != 0; ++i) {
            queue.flush();
            thread_platform::sleep(1);
        }
        // Cleared before start, because a start that fails can fire stopped at once and set done
        // to 2 before it returns.
        done = 0;
        output.clear();
        // A refused start returns whatever stopped set: 2 for an empty game or a missing engine, 0
        // if no callback fired.
        if (!analysis->start(&entry, text_ref::from_string(entry.name)))
            return done;
        // Each pass flushes posted callables, then ticks the analysis, and sleeps 1 ms only while
        // neither finished nor stopped has fired.
        for (int i = 0; i < 30000 && !done; ++i) {
            queue.flush();
            analysis->tick();
            if (!done)
                thread_platform::sleep(1);
        }
        return done;
    }
};

// One White move gives two positions to analyse: after 1. e4 and the start.
const char* const one_move = "[Event \"t\"]\n\n1. e4 *\n";

TEST_F(analysis_fixture, judging_one_move_from_fed_scores)
{
    // Block 1 is the position after 1. e4 (Black's view), block 2 the start position.
    struct {
        const char* after;   // Black's report after 1. e4
        const char* before;  // White's report at the start
        const char* comment;
        int nag;
        int move_class;
    } cases[] = {
        {"score cp -30", "score cp 30", "0.30/17", -1, 0},
        {"score cp 120", "score cp 15", "mistake -1.20/17 (135 cp loss)", 2, 2},
        // A gain is no loss: +0.15 before, -0.75 for Black after.
        {"score cp -75", "score cp 15", "0.75/17", -1, 0},
        {"score cp 40", "score cp 15", "inaccuracy -0.40/17 (55 cp loss)", 6, 1},
        {"score cp 30000", "score cp -20", "blunder -300.00/17 (9980 cp loss)", 4, 3},
        // Mates clamp to 10000: a mate for the opponent after a mate before is 20000.
        {"score mate 2", "score mate 3", "blunder -M2/17 (20000 cp loss)", 4, 3},
        {"score mate -2", "score mate 3", "+M2/17", -1, 0},
    };
    // Trace of the mistake row: Black's +120 after 1. e4 is -120 for White and White had +15
    // before, so the loss is 15 - (-120) = 135, and the before block's pv d2d4 d7d5 becomes the
    // better line. In the cp 30000 row the comment prints -300.00, but the loss uses the clamped
    // 10000: -20 - (-10000) = 9980.
    for (const auto& c : cases) {
        const std::string script = std::string("info depth 17 ") + c.after + " pv e7e5\n--\ninfo depth 17 " + c.before +
                                   " pv d2d4 d7d5\n";
        feed(script.c_str());
        ASSERT_EQ(run(one_move), 1) << stop_reason;
        const pgn_game* g = analysis->game();
        const pgn_move_node& node = g->nodes[analysis->ply(1).node];
        ASSERT_EQ(node.comment_count, 1) << c.after;
        EXPECT_STREQ(g->comments_of(node)[0].c_str(), c.comment) << c.after << " / " << c.before;
        EXPECT_EQ(node.nag, c.nag) << c.after;
        EXPECT_EQ(analysis->ply(1).move_class, c.move_class);
        // A better line is kept only for a judged move; it is the two-move pv of the before block.
        EXPECT_EQ(analysis->ply(1).better_line.count, c.move_class ? 2 : 0);
        EXPECT_NE(output.find("[orvane_internal_analysis \"1\"]"), std::string::npos) << output;
        if (c.move_class) {
            EXPECT_NE(output.find("(1. d4 d5)"), std::string::npos) << output;
        }
    }
}

TEST_F(analysis_fixture, stalemate_is_judged_against_zero_and_mate_is_not_judged)
{
    // 1. Qb6 stalemates the king on a8; 1. Qb7# mates.
    feed("info depth 9 score cp 900 pv g1g8\n");
    // After Qb6 the position is scored 0 rather than from a block, so the start's +900 is a 900 cp
    // loss, and the comment carries no score or depth.
    ASSERT_EQ(run("[FEN \"k7/2K5/8/8/8/8/8/6Q1 w - - 0 1\"]\n[SetUp \"1\"]\n\n1. Qb6 *\n"), 1) << stop_reason;
    ASSERT_EQ(analysis->ply_count(), 2);
    EXPECT_TRUE(analysis->ply(1).ends_game);
    const pgn_move_node& node = analysis->game()->nodes[analysis->ply(1).node];
    ASSERT_EQ(node.comment_count, 1);
    EXPECT_STREQ(analysis->game()->comments_of(node)[0].c_str(), "blunder (900 cp loss)");
    // A finished run reports ply -1 at 100.0% together with the tallies of each class.
    EXPECT_EQ(analysis->progress_text(), string("ply -1 (100.0%) (0x inaccuracy 0x mistake 1x blunder)"));

    feed("info depth 9 score mate 1 pv g1b6\n");
    ASSERT_EQ(run("[FEN \"k7/8/2K5/8/8/8/8/1Q6 w - - 0 1\"]\n[SetUp \"1\"]\n\n1. Qb7# *\n"), 1) << stop_reason;
    const pgn_move_node& mate = analysis->game()->nodes[analysis->ply(1).node];
    EXPECT_EQ(mate.comment_count, 0);
    EXPECT_EQ(mate.nag, -1);
}

TEST_F(analysis_fixture, source_annotations_go_book_stays_and_the_game_constructed_again_starts_clean)
{
    // The source text carries a BOOK comment, a $1 NAG, a plain comment, a variation and $2; the
    // run drops all of them and keeps only a lowercase book mark.
    const char* pgn = "[Event \"t\"]\n\n1. e4 {BOOK move} $1 e5 {a comment} (1... c5) 2. Nf3 $2 *\n";
    // Visiting order: after 2. Nf3, after 1... e5, after 1. e4, the start.
    feed("info depth 5 score cp -20 pv b8c6\n--\n"
         "info depth 5 score cp 25 pv g1f3\n--\n"
         "info depth 5 score cp 80 pv g8f6\n--\n"
         "info depth 5 score cp 20 pv e2e4\n");
    // The second round constructs the same text again, so no annotation from round one may carry
    // over.
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(run(pgn), 1) << stop_reason;
        // 1. e4: before 20, after 80 -> 100 loss, a mistake, still marked book.
        // 1... e5: before 80, after 25 -> 105, a mistake. 2. Nf3: before 25, after -20 -> 5.
        EXPECT_NE(output.find("{book mistake -0.80/5 (100 cp loss)}"), std::string::npos) << output;
        EXPECT_NE(output.find("(1. e4) e5 $2 {mistake 0.25/5 (105"), std::string::npos) << output;
        EXPECT_NE(output.find("{0.20/5}"), std::string::npos) << output;
        EXPECT_EQ(output.find("BOOK"), std::string::npos) << output;
        EXPECT_EQ(output.find("a comment"), std::string::npos) << output;
        EXPECT_EQ(output.find("c5"), std::string::npos) << output;
        EXPECT_EQ(output.find("$1"), std::string::npos) << output;
        // Three chained finds: a third occurrence of mistake must not exist, so each round writes
        // exactly the two judgements checked above.
        EXPECT_EQ(output.find("mistake", output.find("mistake", output.find("mistake") + 1) + 1), std::string::npos)
            << "annotations doubled in round " << round << ":\n" << output;
    }
    // A book move without a judgement still says "book".
    feed("info depth 5 score cp -20 pv b8c6\n--\n"
         "info depth 5 score cp 25 pv g1f3\n--\n"
         "info depth 5 score cp 80 pv g8f6\n--\n"
         "info depth 5 score upperbound cp 20 pv e2e4\n");
    // An upperbound score at the start counts as no score, so this run stops instead of finishing.
    ASSERT_EQ(run(pgn), 2);
    EXPECT_EQ(stop_reason, "no score from engine; you may want to increase max time per move");
}

TEST_F(analysis_fixture, variations_keep_later_plies_in_place)
{
    feed("info depth 5 score cp 300 pv c7c5\n--\n"   // after 2. Nf3 (Black): 300 for Black
         "info depth 5 score cp 20 pv b1c3\n--\n"    // after 1... e5 (White to move)
         "info depth 5 score cp -250 pv g1f3\n--\n"  // after 1. e4 (Black to move)
         "info depth 5 score cp 20 pv d2d4\n");      // the start
    ASSERT_EQ(run("[Event \"t\"]\n\n1. e4 e5 2. Nf3 *\n"), 1) << stop_reason;
    // 2. Nf3: before 20, after 300 -> blunder; 1... e5: before -250, after 20 -> none;
    // 1. e4: before 20, after -250 -> none (a gain).
    EXPECT_EQ(analysis->ply(3).move_class, 3);
    EXPECT_EQ(analysis->ply(2).move_class, 0);
    EXPECT_EQ(analysis->ply(1).move_class, 0);
    // The loss is 20 - (-300) = 320, and Nc3 comes from the before block's pv b1c3.
    EXPECT_NE(output.find("2. Nf3 $4 {blunder -3.00/5 (320 cp loss)} (2. Nc3)"), std::string::npos) << output;
    EXPECT_EQ(progress, "ply -1 (100.0%) (0x inaccuracy 0x mistake 1x blunder)");
}

TEST_F(analysis_fixture, early_ends)
{
    feed("info depth 5 score cp 20\n");
    // An empty movetext stops before any engine is asked for.
    ASSERT_EQ(run("[Event \"t\"]\n\n*\n"), 2);
    EXPECT_EQ(stop_reason, "no moves to analyze");
    EXPECT_EQ(factory_calls, 0);

    ASSERT_TRUE(analysis->construct(text_ref::from_chars(one_move, -1)));
    // With no entry, start refuses at once and stopped names the engine that was passed in.
    EXPECT_FALSE(analysis->start(nullptr, text_ref::literal("missing")));
    EXPECT_EQ(stop_reason, "engine not found: missing");

    // More memory than the scheduler allows.
    engine_entry big = entry;
    // A Hash option of 4096 asks for more memory than the 1024 budget, so the scheduler refuses it
    // and no task stays registered.
    big.options = json_value::make_object();
    json_value hash = json_value::make_object();
    hash.set(string("name"), json_value::from_cstr("Hash"));
    hash.set(string("value"), json_value::from_number(4096));
    big.options.set(string("Hash"), hash);
    EXPECT_FALSE(analysis->start(&big, text_ref::literal("stand-in")));
    EXPECT_EQ(stop_reason, "out of scheduler budget to run stand-in");
    EXPECT_EQ(sched->task_count(), 0);

    // A step whose block holds no score; the progress line keeps the ply reached.
    feed("info depth 5 pv e7e5\n--\ninfo depth 5 score cp 10\n");
    // Block 1, after 1. e4, has no score: the run stops at ply 1 of 2, shown as 50%, and the stop
    // reason is appended to the progress line.
    ASSERT_EQ(run(one_move), 2);
    EXPECT_EQ(stop_reason, "no score from engine; you may want to increase max time per move");
    EXPECT_EQ(progress, "ply 1 (50.0%) (0x inaccuracy 0x mistake 0x blunder): "
                        "no score from engine; you may want to increase max time per move");
    // After the stop the analysis is idle and current is -1.
    EXPECT_FALSE(analysis->running());
    EXPECT_EQ(analysis->current(), -1);
}

TEST_F(analysis_fixture, a_stopped_run_keeps_its_comments_and_the_next_run_appends)
{
    const char* pgn = "[Event \"t\"]\n\n1. e4 e5 2. Nf3 *\n";
    ASSERT_TRUE(analysis->construct(text_ref::from_chars(pgn, -1)));
    // Before any run the line shows where the run begins.
    EXPECT_EQ(analysis->progress_text(), string("ply 3 (25.0%) (0x inaccuracy 0x mistake 0x blunder)"));
    // The position after 1. e4 gets no score: 2. Nf3 is judged, then the run ends.
    feed("info depth 5 score cp -20 pv b8c6\n--\n"
         "info depth 5 score cp 25 pv g1f3\n--\n"
         "info depth 5 pv g8f6\n");
    // run_again starts on the game as it was constructed above, without constructing it again.
    ASSERT_EQ(run_again(), 2);
    EXPECT_EQ(progress, "ply 1 (75.0%) (0x inaccuracy 0x mistake 0x blunder): "
                        "no score from engine; you may want to increase max time per move");
    const pgn_move_node& nf3 = analysis->game()->nodes[analysis->ply(3).node];
    ASSERT_EQ(nf3.comment_count, 1);
    // Nf3 had 25 before and -20 for Black after, so +0.20 for White; a 5 cp loss gives no class,
    // only the score.
    EXPECT_STREQ(analysis->game()->comments_of(nf3)[0].c_str(), "0.20/5");

    feed("info depth 6 score cp -20 pv b8c6\n--\n"
         "info depth 6 score cp 25 pv g1f3\n--\n"
         "info depth 6 score cp 80 pv g8f6\n--\n"
         "info depth 6 score cp 20 pv e2e4\n");
    // The second run appends a depth-6 score to the existing Nf3 comment instead of replacing it.
    ASSERT_EQ(run_again(), 1) << stop_reason;
    EXPECT_NE(output.find("2. Nf3 {0.20/5 0.20/6}"), std::string::npos) << output;
    EXPECT_NE(output.find("e5 $2 {mistake 0.25/6 (105 cp loss)}"), std::string::npos) << output;
    // Two mistakes: 1. e4 loses 20 - (-80) = 100 and 1... e5 loses 80 - (-25) = 105.
    EXPECT_EQ(analysis->class_count(2), 2);
}

}  // namespace
