/*
 * Runs the engine player layer against the fake engine at FAKE_ENGINE_PATH and checks search ids,
 * the protocol factory and its bye player, crash events, the GUI opening book, option aliases,
 * clocks and time limits, pv and integer parsing, the unloader's queue, and how a search is
 * charged. The test players derive from engine_player and stub each protocol hook, so only the
 * base class's own machinery runs. Tests that depend on time swap the clocks' tick source for
 * counters the test moves itself, so charges and forfeits come out exact. The tests take the
 * record's or clock's rw_mutex write lock before calling code that changes or reads them under it.
 */
#include "engines/adjudicator.h"
#include "engines/bye_player.h"
#include "engines/engine_clock.h"
#include "engines/engine_info.h"
#include "engines/engine_player.h"
#include "engines/engine_unloader.h"
#include "engines/token_reader.h"

#include "configuration/time_control_config.h"
#include "framework/core/clock.h"
#include "framework/core/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using namespace orvane;
using namespace tessel;

namespace {

// A player of no protocol around fake-engine: its quit writes "quit".
class plain_player final : public engine_player {
public:
    explicit plain_player(adjudicator* rules = nullptr) : engine_player(rules) {}
    // Calls the base class's start steps in order: take_entry first, so open_own_book and
    // start_process see the entry. The flag and the timeout are ignored.
    bool start(bool, const engine_entry& entry, int32_t) override
    {
        take_entry(entry);
        open_own_book(entry);
        return start_process();
    }
    bool shutdown(int32_t) override { return true; }
    // quit is the only stub that reaches the process: it sends the literal line quit.
    void quit() override { send(text_ref::literal("quit")); }
    bool new_game(bool) override { return true; }
    bool opponent_moved(const int32_t*, const move_score*, int32_t) override { return true; }
    bool set_option(text_ref, const json_value&) override { return true; }
    // Installs an entry without starting a process, as the book and alias tests need.
    void use_entry(const engine_entry& entry) { take_entry(entry); }
};

// Builds an entry for the program at FAKE_ENGINE_PATH, pushing args in the order given as its
// command-line arguments.
engine_entry fake_entry(std::initializer_list<const char*> args)
{
    engine_entry e;
    e.name = "fake";
    e.command = FAKE_ENGINE_PATH;
    for (const char* a : args)
        e.arguments.push(string(a));
    return e;
}

// Polls flag once per millisecond for up to ms tries. The final load also catches a flag set after
// the last sleep.
bool wait_until(const std::atomic<int>& flag, int ms)
{
    for (int i = 0; i < ms && !flag.load(); ++i)
        thread::sleep(1);
    return flag.load() != 0;
}

}  // namespace

TEST(engine_player, search_ids_are_process_wide_and_start_at_two)
{
    // Other tests of this program begin searches too: the first id of a run is seen in
    // a fresh process, which runs only this statement.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The death test runs the block in a child process, so no search already begun by other tests
    // in the parent moves the first id. std::_Exit ends the child without destructors or test
    // teardown, and its exit code carries the result.
    EXPECT_EXIT(
        {
            strong_ref<plain_player> first = make_ref<plain_player>();
            first->begin_search();
            std::_Exit(first->search_id() == 2 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");

    strong_ref<plain_player> a = make_ref<plain_player>();
    strong_ref<plain_player> b = make_ref<plain_player>();
    // A player that never searched has id 0. begin_search returns the id held before and takes the
    // next one from a counter that all players share, so a's and b's calls give id, id + 1 and id
    // + 2.
    EXPECT_EQ(a->search_id(), 0);
    EXPECT_EQ(a->begin_search(), 0);
    const int64_t id = a->search_id();
    EXPECT_GE(id, 2);
    b->begin_search();
    EXPECT_EQ(b->search_id(), id + 1);
    EXPECT_EQ(a->begin_search(), id);
    EXPECT_EQ(a->search_id(), id + 2);
}

TEST(engine_player, factory_makes_the_bye_and_consumes_the_adjudicator)
{
    // Protocols 0, 4 and -1 give no player. Each must leave the strong count at 1, the test's own
    // reference, so the release below ends the adjudicator.
    for (int protocol : {0, 4, -1}) {
        adjudicator* rules = adjudicator::create();
        rules->add_ref();
        EXPECT_FALSE(create_engine_player(protocol, rules));
        EXPECT_EQ(rules->strong.load(), 1) << protocol;
        rules->release();
    }
    adjudicator* rules = adjudicator::create();
    rules->add_ref();
    strong_ref<engine_player> bye = create_engine_player(protocol_bye, rules);
    ASSERT_TRUE(bye);
    // The bye player holds one reference beyond the test's, and resetting bye drops it back to 1.
    EXPECT_EQ(rules->strong.load(), 2);
    int resigns = 0;
    std::string resign_text = "?";
    // go on the bye resigns at once, in the calling thread, with empty text. It never reports a
    // move or info.
    bye->resign.bind_lambda([&](text_ref t) {
        ++resigns;
        resign_text.assign(t.text, size_t(t.length));
    });
    int other = 0;
    bye->move_found.bind_lambda([&](int32_t, move_score) { ++other; });
    bye->info.bind_lambda([&](const engine_info&) { ++other; });
    EXPECT_TRUE(bye->start(false, engine_entry(), 1000));
    EXPECT_TRUE(bye->new_game(true));
    EXPECT_TRUE(bye->set_fen("8/8/8/8/8/8/8/8 w - - 0 1"));
    // start, new_game and set_fen all succeed without any process, so is_loaded stays false.
    EXPECT_FALSE(bye->is_loaded());
    bye->go();
    EXPECT_EQ(resigns, 1);
    EXPECT_EQ(resign_text, "");
    EXPECT_EQ(other, 0);
    // After go the bye is off. Analysis still moves it to analysing and then to ready.
    EXPECT_EQ(bye->state(), state_off);
    bye->start_analysis();
    EXPECT_EQ(bye->state(), state_analysing);
    bye->stop_analysis();
    EXPECT_EQ(bye->state(), state_ready);
    EXPECT_TRUE(bye->close(10));
    bye.reset();
    EXPECT_EQ(rules->strong.load(), 1);
    rules->release();
}

TEST(engine_player, crash_raises_disconnected_unless_detached)
{
    // Runs once with events bound and once detached: only the bound run may raise disconnected and
    // the finished info.
    for (bool detach : {false, true}) {
        strong_ref<plain_player> p = make_ref<plain_player>();
        std::atomic<int> disconnects{0};
        std::atomic<int> finished{0};
        p->disconnected.bind_lambda([&] { disconnects.fetch_add(1); });
        // Counts only the info raised when the process ends: that exact text, flags string|log and
        // multipv 0.
        p->info.bind_lambda([&](const engine_info& i) {
            if (i.text.equals_cstr("engine process finished") && i.flags == (info_string | info_log) &&
                i.multipv == 0)
                finished.fetch_add(1);
        });
        // The fake engine gets --crash-at 1. The test then waits for the crash events after it
        // sends go.
        ASSERT_TRUE(p->start(false, fake_entry({"--crash-at", "1"}), 1000));
        if (detach)
            p->detach_events();
        p->send_text("go");
        if (!detach) {
            // Each wait allows up to a minute for slow machines. The detached run has no event to
            // wait for, so it only sleeps.
            EXPECT_TRUE(wait_until(disconnects, 60000));
            EXPECT_TRUE(wait_until(finished, 60000));
        } else {
            thread::sleep(300);
        }
        // close still succeeds after the crash, and afterwards send_text fails because no process
        // is left.
        EXPECT_TRUE(p->close(30000));
        EXPECT_EQ(disconnects.load(), detach ? 0 : 1);
        EXPECT_FALSE(p->send_text("isready"));
    }
}

TEST(engine_player, gui_book_plays_until_it_runs_dry)
{
    // The test skips unless this book file exists.
    const char* book = "/usr/share/games/gnuchess/book.bin";
    if (FILE* f = std::fopen(book, "rb"))
        std::fclose(f);
    else
        GTEST_SKIP() << "gnuchess-book is not installed";
    // Upper-case .BIN is a polyglot book; an engine whose OwnBook is off keeps its own.
    struct book_case {
        const char* file;
        bool own_book_off;
        bool active;
    };
    // Copies the book to an upper-case BOOK.BIN in the temp dir.
    const std::string upper = testing::TempDir() + "BOOK.BIN";
    {
        FILE* in = std::fopen(book, "rb");
        FILE* out = std::fopen(upper.c_str(), "wb");
        char buf[65536];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, in)) > 0;)
            std::fwrite(buf, 1, n, out);
        std::fclose(in);
        std::fclose(out);
    }
    // Only the upper-case copy, with the engine's OwnBook on, turns the GUI book on. The
    // lower-case file with OwnBook off, a .txt name and a missing file all leave it off.
    const book_case cases[] = {{upper.c_str(), false, true}, {book, true, false}, {"book.txt", false, false},
                               {"/no/such/book.bin", false, false}};
    for (const book_case& c : cases) {
        strong_ref<plain_player> p = make_ref<plain_player>();
        engine_entry e = fake_entry({});
        // force_own_book names the file that open_own_book tries. The OwnBook check option is
        // built so that option_value can read it back.
        e.force_own_book = c.file;
        json_value own = json_value::make_object();
        own.set(string("name"), json_value::from_cstr("OwnBook"));
        own.set(string("type"), json_value::from_cstr("check"));
        own.set(string("value"), json_value::from_bool(!c.own_book_off));
        e.options = json_value::make_object();
        e.options.set(string("OwnBook"), own);
        p->use_entry(e);
        p->open_own_book(e);
        EXPECT_EQ(p->own_book_active(), c.active) << c.file;
        if (!c.active)
            continue;
        // Once the GUI book is active, the entry's OwnBook value has been set to false, which is
        // checked on the copy that get_entry returns.
        const engine_entry copy = p->get_entry();
        const json_value* value = copy.option_value(text_ref::literal("OwnBook"));
        ASSERT_TRUE(value);
        EXPECT_FALSE(value->boolean);
        // From the record's initial position the book yields a move, so the code is non-zero.
        EXPECT_NE(p->own_book_move(), 0);
        // A position the book does not know ends the book for good.
        {
            // own_book_move reads the record, so the test changes the record only under its write
            // lock.
            rw_mutex::write_lock guard(p->record.lock);
            p->record.set_fen("4k3/8/8/8/8/8/8/4K2R w K - 0 1");
        }
        EXPECT_EQ(p->own_book_move(), 0);
        EXPECT_FALSE(p->own_book_active());
        {
            rw_mutex::write_lock guard(p->record.lock);
            p->record.reset();
        }
        // Even after reset to the initial position the book stays off, because one miss ends it
        // for good.
        EXPECT_EQ(p->own_book_move(), 0);
    }
    std::remove(upper.c_str());
}

TEST(engine_player, option_alias_names_the_option)
{
    strong_ref<plain_player> p = make_ref<plain_player>();
    engine_entry e;
    json_value hash = json_value::make_object();
    hash.set(string("name"), json_value::from_cstr("Hash"));
    hash.set(string("alias"), json_value::from_cstr("memory"));
    e.options = json_value::make_object();
    e.options.set(string("Hash"), hash);
    p->use_entry(e);
    // An alias resolves to the option's key. A name with no alias comes back unchanged.
    EXPECT_STREQ(p->resolve_option_alias(text_ref::literal("memory")).c_str(), "Hash");
    EXPECT_STREQ(p->resolve_option_alias(text_ref::literal("Threads")).c_str(), "Threads");
}

// --- clocks -----------------------------------------------------------------------

TEST(engine_clock, periods_repeats_odds_and_margins)
{
    time_limits tc;
    tc.move_time = 0;
    tc.margin = 0.05;
    // One period of 40 moves with 120 s base and 1 s increment. moves_to_go counts plies: 80, or
    // 79 when the second argument is true. own_remaining starts at 120 + 1 = 121.
    tc.periods.push({40, 120, 1});
    engine_clock c;
    c.set_limits(tc, false, 1.0);
    EXPECT_EQ(c.moves_to_go, 80);
    EXPECT_DOUBLE_EQ(c.own_remaining, 121);
    c.set_limits(tc, true, 1.0);
    EXPECT_EQ(c.moves_to_go, 79);

    // The engine's 40th move ends the period: the last one repeats.
    c.set_limits(tc, false, 1.0);
    // With 2 plies left the engine's next move ends the period, and own_move_plies gives 100. With
    // 3 left it gives 1.
    c.moves_to_go = 2;
    EXPECT_EQ(c.own_move_plies(), 100);
    // charge(1.0) takes 1 s off without overstepping and returns false. count_moves_locked(100)
    // then crosses the period end and returns true. It adds the increment and a fresh period: 121
    // - 1 + 1 + 121 = 242, and moves_to_go goes back to 80.
    EXPECT_FALSE(c.charge(1.0));
    {
        rw_mutex::write_lock guard(c.lock);
        EXPECT_TRUE(c.count_moves_locked(100));
    }
    EXPECT_DOUBLE_EQ(c.own_remaining, 121 - 1 + 1 + 121);
    EXPECT_EQ(c.moves_to_go, 80);
    EXPECT_DOUBLE_EQ(c.own_increment, 1);
    EXPECT_DOUBLE_EQ(c.opponent_increment, 1);
    c.moves_to_go = 3;
    EXPECT_EQ(c.own_move_plies(), 1);

    // Overstepping: no increment, the negative time stays.
    c.own_remaining = 5.0;
    // charge returns true when it oversteps: 5.2 s against 5 s leaves -0.2.
    EXPECT_TRUE(c.charge(5.2));
    EXPECT_NEAR(c.own_remaining, -0.2, 1e-9);

    // Fixed time per move is never charged.
    time_limits fixed;
    fixed.move_time = 1.0;
    fixed.margin = 0.05;
    c.set_limits(fixed, false, 1.0);
    // With move_time 1.0 and margin 0.05, charge flags a think between 1.04 and 1.06 s and leaves
    // own_remaining at the move time. overstepped(x, 1.0) flips between 2.04 and 2.06, 1.0 higher.
    EXPECT_TRUE(c.charge(1.06));
    EXPECT_FALSE(c.charge(1.04));
    EXPECT_DOUBLE_EQ(c.own_remaining, 1.0);
    EXPECT_TRUE(c.overstepped(2.06, 1.0));
    EXPECT_FALSE(c.overstepped(2.04, 1.0));

    // Odds scale times and nodes, not depth or margin.
    time_limits odds;
    odds.move_time = 0;
    odds.nodes = 1001;
    odds.depth = 9;
    odds.margin = 0.05;
    odds.periods.push({0, 60, 2});
    c.set_limits(odds, false, 0.5);
    // Period {0, 60, 2} at odds 0.5 halves base and increment: 30 + 1 = 31, increment 1. Nodes
    // 1001 * 0.5 = 500.5 rounds up to 501.
    EXPECT_DOUBLE_EQ(c.own_remaining, 31);
    EXPECT_DOUBLE_EQ(c.own_increment, 1);
    EXPECT_EQ(c.limits.nodes, 501);
    EXPECT_EQ(c.limits.depth, 9);
    EXPECT_DOUBLE_EQ(c.limits.margin, 0.05);
    // A rest-of-game period never counts moves.
    EXPECT_EQ(c.moves_to_go, 0);
    // Odds that are not finite count as none; negative ones as 0; nodes never wrap.
    struct odds_case {
        double odds;
        double remaining;
        int64_t nodes;
    } cases[] = {{std::nan(""), 62, 1001}, {HUGE_VAL, 62, 1001}, {-HUGE_VAL, 62, 1001},
                 {-3, 0, 0},               {1e9, 62e9, 1001000000000}};
    // Each case starts again from the same limits. Odds taken as 1 give 60 + 2 = 62 and 1001
    // nodes, odds 0 give 0 and 0, and 1e9 scales both by 1e9.
    for (const odds_case& k : cases) {
        c.set_limits(odds, false, k.odds);
        EXPECT_DOUBLE_EQ(c.own_remaining, k.remaining) << k.odds;
        EXPECT_EQ(c.limits.nodes, k.nodes) << k.odds;
    }
    // (INT64_MAX / 2) * 1e9 is far beyond int64_t, and the node limit clamps to INT64_MAX.
    odds.nodes = INT64_MAX / 2;
    c.set_limits(odds, false, 1e9);
    EXPECT_EQ(c.limits.nodes, INT64_MAX);
    // A rest-of-game period has no move count, so count_moves_locked reports no period end.
    rw_mutex::write_lock guard(c.lock);
    EXPECT_FALSE(c.count_moves_locked(100));
}

TEST(time_limits, sets_without_a_clock_get_one_by_default)
{
    // A tournament set with no periods falls back to one period of 120 s with a 1 s increment.
    // Fixed time 0 becomes 1 s per move, while 0.5 is kept. Infinite mode has no periods and no
    // move time.
    time_control_set set;
    set.periods.resize(0);
    set.mode = time_control_tournament;
    time_limits t = time_limits::from_set(set);
    ASSERT_EQ(t.periods.count, 1);
    EXPECT_DOUBLE_EQ(t.periods[0].base, 120);
    EXPECT_DOUBLE_EQ(t.periods[0].increment, 1);
    EXPECT_DOUBLE_EQ(t.move_time, 0);
    set.mode = time_control_fixed_time;
    set.fixed_time = 0;
    EXPECT_DOUBLE_EQ(time_limits::from_set(set).move_time, 1.0);
    set.fixed_time = 0.5;
    EXPECT_DOUBLE_EQ(time_limits::from_set(set).move_time, 0.5);
    set.mode = time_control_infinite;
    t = time_limits::from_set(set);
    EXPECT_EQ(t.periods.count, 0);
    EXPECT_DOUBLE_EQ(t.move_time, 0);
}

// --- reports and tokens -------------------------------------------------------------

TEST(engine_info, pv_from_coordinate_moves)
{
    board start;
    start.set_start_position();
    struct pv_case {
        const char* moves;
        move ponder;
        int count;
        const char* text;
        const char* rest;
    };
    const move e2e4 = make_move_code(square_at(4, 2), square_at(4, 4));
    // Each case gives the moves, a ponder move, the expected count, the move text and the unread
    // rest. A ponder move is printed in parentheses ahead of the pv and played first, which makes
    // e7e5 legal. Reading stops at the first token that is not a legal move (the repeated e2e4,
    // the malformed e2e4x, the word score) and returns a pointer to it.
    const pv_case cases[] = {
        {"e2e4 e7e5", 0, 2, "e4 e5", ""},
        {"e7e5 g1f3 score", e2e4, 2, "(e4) e5 Nf3", "score"},
        {"e2e4 e2e4", 0, 1, "e4", "e2e4"},
        {"e2e4x", 0, 0, "", "e2e4x"},
        {"", 0, 0, "", ""},
    };
    for (const pv_case& c : cases) {
        auto info = std::make_unique<engine_info>();
        const char* rest = info->read_pv(start, c.ponder, c.moves, false);
        // The pointer returned may still sit on the space before the rest.
        while (*rest == ' ')
            ++rest;
        // flags is exactly info_pv even when no move was read.
        EXPECT_EQ(info->flags, uint32_t(info_pv)) << c.moves;
        EXPECT_EQ(info->pv_count, c.count) << c.moves;
        EXPECT_STREQ(info->pv_text, c.text) << c.moves;
        EXPECT_EQ(info->pv_text_length, int32_t(std::strlen(c.text)));
        EXPECT_STREQ(rest, c.rest) << c.moves;
    }
    // A pv longer than the record keeps its first 499 moves and the text that fits.
    std::string shuffle;
    // 150 repeats of a four-move knight shuffle make 600 legal moves, more than the record holds.
    for (int i = 0; i < 150; ++i)
        shuffle += "g1f3 g8f6 f3g1 f6g8 ";
    auto info = std::make_unique<engine_info>();
    info->read_pv(start, 0, shuffle.c_str(), false);
    EXPECT_EQ(info->pv_count, engine_info::max_pv_moves);
    // The slot after the last kept move holds 0, which ends the list.
    EXPECT_EQ(info->pv_moves[engine_info::max_pv_moves], 0);
    EXPECT_LE(info->pv_text_length, engine_info::max_pv_text);
    EXPECT_EQ(int32_t(std::strlen(info->pv_text)), info->pv_text_length);
    // Every shuffle move is written Nf3, Nf6, Ng1 or Ng8, so a text that ends on 1, 3, 6 or 8 was
    // not cut mid-move.
    EXPECT_NE(std::strchr("1368", info->pv_text[info->pv_text_length - 1]), nullptr);  // a whole move
}

TEST(token_reader, integers_saturate)
{
    struct int_case {
        const char* text;
        int64_t value;
        bool valid;
        int consumed;
    };
    // Leading spaces and one sign are accepted. A lone sign is invalid but consumes the sign, and
    // text with no digits consumes nothing. Out-of-range values saturate at the int64_t limits
    // while every digit is still consumed.
    const int_case cases[] = {
        {"  42 x", 42, true, 4},           {"-17", -17, true, 3},
        {"+5", 5, true, 2},                {"-", 0, false, 1},
        {"abc", 0, false, 0},              {"99999999999999999999", INT64_MAX, true, 20},
        {"-99999999999999999999", INT64_MIN, true, 21},
        {"9223372036854775807", INT64_MAX, true, 19},
        {"-9223372036854775808", INT64_MIN, true, 20},
    };
    for (const int_case& c : cases) {
        const char* cursor = c.text;
        int_token t = parse_int_token(&cursor);
        EXPECT_EQ(t.value, c.value) << c.text;
        EXPECT_EQ(t.valid, c.valid) << c.text;
        // consumed is how far parse_int_token advanced the cursor.
        EXPECT_EQ(int(cursor - c.text), c.consumed) << c.text;
    }
}

// --- unloader ---------------------------------------------------------------------

TEST(engine_unloader, callbacks_run_in_order_and_shutdown_drains_the_queue)
{
    engine_unloader u;
    std::mutex lock;
    std::vector<int> order;
    std::atomic<int> go{0};
    // The first callback holds the worker while the queue grows past its slots.
    u.post_callback(delegate<void()>([&] {
        while (!go.load())
            thread::sleep(1);
    }));
    for (int i = 0; i < 3; ++i)
        u.post_callback(delegate<void()>([&, i] {
            std::lock_guard<std::mutex> g(lock);
            order.push_back(i);
        }));
    // Freeing the first callback and sleeping 20 ms lets the worker take up the queue while the
    // other 37 callbacks are posted.
    go.store(1);
    thread::sleep(20);
    for (int i = 3; i < 40; ++i)
        u.post_callback(delegate<void()>([&, i] {
            std::lock_guard<std::mutex> g(lock);
            order.push_back(i);
        }));
    // unload with an empty reference goes through the queue too. shutdown must run every callback
    // still queued before it returns.
    strong_ref<engine_player> none;
    u.unload(none);
    u.shutdown();
    // All 40 callbacks ran, in the order posted.
    ASSERT_EQ(order.size(), 40u);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(order[size_t(i)], i);
}

TEST(engine_unloader, closes_engines_in_parallel_without_disconnects)
{
    engine_unloader u;
    std::atomic<int> disconnects{0};
    std::vector<strong_ref<engine_player>> players;
    for (int i = 0; i < 3; ++i) {
        strong_ref<plain_player> p = make_ref<plain_player>();
        // The third engine crashed before its unload.
        ASSERT_TRUE(p->start(false, fake_entry({"--crash-at", "1"}), 1000));
        p->disconnected.bind_lambda([&] { disconnects.fetch_add(1); });
        players.emplace_back(p.get());
    }
    // Timed from before the unloads, so all three closes together must finish under 9.9 s.
    const uint32_t start = clock::now_ms();
    std::atomic<int> callback{0};
    for (auto& p : players)
        u.unload(p);
    // The callback is posted after the three unloads, so once it has run the queue is past them.
    u.post_callback(delegate<void()>([&] { callback.store(1); }));
    // In parallel and without a kill: all done before one close's 10 s wait for an
    // engine that does not quit, however slow the machine is otherwise.
    EXPECT_TRUE(wait_until(callback, 9900));
    u.shutdown();
    EXPECT_LT(clock::now_ms() - start, 9900u);
    // After shutdown no close is in flight, and unloaded engines raised no disconnected.
    EXPECT_EQ(u.closing_count(), 0);
    EXPECT_EQ(disconnects.load(), 0);
}

TEST(engine_unloader, after_its_shutdown_the_thread_that_gives_an_entry_handles_it)
{
    // A game may hand its engines over after the unloader stopped (its last reference
    // went late); nobody else would take them.
    engine_unloader u;
    u.shutdown();
    strong_ref<plain_player> p = make_ref<plain_player>();
    ASSERT_TRUE(p->start(false, fake_entry({}), 1000));
    strong_ref<engine_player> engine(p.get());
    // After shutdown, unload runs in the caller: the reference is cleared and the process has
    // ended before unload returns. A posted callback also runs at once in this thread.
    u.unload(engine);
    EXPECT_FALSE(engine);
    EXPECT_FALSE(p->process_running());
    bool called = false;
    u.post_callback(delegate<void()>([&] { called = true; }));
    EXPECT_TRUE(called);
    // A second shutdown is allowed.
    u.shutdown();
}

namespace {

// Counts the calls that tell an engine about a new period, and checks that they come
// with the clock lock held.
class period_player final : public engine_player {
public:
    period_player() : engine_player(nullptr) {}
    bool start(bool, const engine_entry&, int32_t) override { return true; }
    bool shutdown(int32_t) override { return true; }
    void quit() override {}
    bool new_game(bool) override { return true; }
    bool opponent_moved(const int32_t*, const move_score*, int32_t) override { return true; }
    bool set_option(text_ref, const json_value&) override { return true; }
    // Records whether the game clock's lock is held when the base class reports new limits, which
    // clocks_charge_count_and_forfeit checks.
    void time_limits_changed() override
    {
        ++changes;
        locked = game_clock().lock.is_locked();
    }
    int changes = 0;
    bool locked = false;
};

// The time source for tests that set it, read through test_ticks. With 1000 ticks per second,
// adding 3000 is 3 s.
uint64_t g_ticks = 0;
uint64_t test_ticks() { return g_ticks; }

}  // namespace

TEST(engine_player, clocks_charge_count_and_forfeit)
{
    strong_ref<period_player> p = make_ref<period_player>();
    p->thinking_clock().set_time_source(&test_ticks, 1000);
    time_limits tc;
    tc.move_time = 0;
    tc.margin = 0.05;
    // One move in 10 s without increment gives moves_to_go of 2 plies.
    tc.periods.push({1, 10, 0});
    p->set_time_limits(tc);
    EXPECT_EQ(p->game_clock().moves_to_go, 2);

    // A report while not thinking charges nothing.
    p->start_clock();
    g_ticks += 3000;
    p->stop_clock();
    EXPECT_DOUBLE_EQ(p->think_time(), 3.0);
    // charge_clock charges only in state_thinking. Pondering leaves 10 s, and thinking takes 3
    // off, to 7. Neither call oversteps.
    EXPECT_FALSE(p->charge_clock(state_pondering));
    EXPECT_DOUBLE_EQ(p->get_clock().remaining, 10);
    EXPECT_FALSE(p->charge_clock(state_thinking));
    EXPECT_DOUBLE_EQ(p->get_clock().remaining, 7);
    {
        rw_mutex::write_lock guard(p->record.lock);
        // Called under the record's write lock. One own move ends the one-move period and adds 10,
        // for 17, and time_limits_changed fires once with the clock lock held.
        p->count_moves(p->game_clock().own_move_plies());
    }
    EXPECT_EQ(p->changes, 1);
    EXPECT_TRUE(p->locked);
    EXPECT_DOUBLE_EQ(p->get_clock().remaining, 17);

    // The forfeit check raises its event at every check while the engine overthinks.
    int forfeits = 0;
    p->time_forfeit.bind_lambda([&forfeits] { ++forfeits; });
    p->start_clock();
    // The clock keeps running from here. After 17 s with 17 s left there is no forfeit; at 18.1 s
    // both checks fire.
    g_ticks += 17000;
    p->check_time_forfeit(1.0);
    EXPECT_EQ(forfeits, 0);  // not thinking
    p->set_state(state_thinking);
    p->check_time_forfeit(1.0);
    EXPECT_EQ(forfeits, 0);
    g_ticks += 1100;
    p->check_time_forfeit(1.0);
    p->check_time_forfeit(1.0);
    EXPECT_EQ(forfeits, 2);
}

TEST(engine_player, illegal_gui_moves_are_logged_and_reported)
{
    strong_ref<period_player> p = make_ref<period_player>();
    std::string reported, logged;
    uint32_t flags = 0;
    p->illegal_move.bind_lambda([&](text_ref t) { reported.assign(t.text, size_t(t.length)); });
    p->info.bind_lambda([&](const engine_info& i) {
        logged = i.text.c_str();
        flags = i.flags;
    });
    // apply_gui_move works on the record, so the write lock is held for the whole test.
    rw_mutex::write_lock guard(p->record.lock);
    // e2e5 is illegal from the initial position. The call returns false, raises illegal_move with
    // the coordinate text and logs an error info.
    EXPECT_FALSE(p->apply_gui_move(int32_t(make_move_code(square_at(4, 2), square_at(4, 5))), {}));
    EXPECT_EQ(reported, "e2e5");
    EXPECT_EQ(logged, "got illegal move from GUI: e2e5");
    EXPECT_EQ(flags, uint32_t(info_string | info_log | info_error));
    // e2e4 is accepted and stored as the record's one move.
    EXPECT_TRUE(p->apply_gui_move(int32_t(make_move_code(square_at(4, 2), square_at(4, 4))), {}));
    EXPECT_EQ(p->record.move_count(), 1);
}

TEST(think_clock, stops_at_a_read_stamp)
{
    think_clock clock;
    clock.set_time_source(&test_ticks, 1000);
    g_ticks = 1000;
    clock.start();
    EXPECT_TRUE(clock.running());
    g_ticks = 5000;
    // stop_at ends the think at the given tick, so time between reading a line and handling it is
    // not counted: 1200 - 1000 = 200 ticks = 0.2 s.
    clock.stop_at(1200);  // read at 1200, handled at 5000
    EXPECT_FALSE(clock.running());
    EXPECT_DOUBLE_EQ(clock.elapsed(), 0.2);
    clock.start();
    // A stamp before the start gives 0, never a negative time.
    clock.stop_at(4000);  // a stamp before the start measures nothing
    EXPECT_DOUBLE_EQ(clock.elapsed(), 0.0);
}

namespace {

// The ticks of a charge test: the test's own thread, which writes the commands, and
// every other thread (the pipe readers) see separate counts, so the test decides
// where each stamp falls whatever the scheduling.
thread_local bool t_writer = false;
std::atomic<uint64_t> g_writer_ticks{0};
std::atomic<uint64_t> g_reader_ticks{0};
// Returns the writer count on the test's own thread and the reader count everywhere else.
uint64_t split_ticks() { return t_writer ? g_writer_ticks.load() : g_reader_ticks.load(); }

// Matches the move line of either protocol: UCI bestmove or xboard move.
bool is_move_line(text_ref line)
{
    return line.starts_with(text_ref::literal("bestmove")) || line.starts_with(text_ref::literal("move "));
}

template <class F>
bool wait_for(F done)
{
    // Polls up to 20000 times with a 1 ms sleep each.
    for (int i = 0; i < 20000 && !done(); ++i)
        thread::sleep(1);
    return done();
}

}  // namespace

// A search is charged from just before the write that began it to the read that
// brought its move, however long the write took and the move then waited for the
// shared bestmove lock or for a slow listener of the engine's lines.
TEST(engine_player, a_move_is_charged_from_its_command_to_its_read)
{
    enum delay_kind { held_lock, slow_listener };
    struct charge_case {
        const char* name;
        int32_t protocol;
        bool ponderhit;  // the charged search is a ponder search the opponent's move hit
        delay_kind delay;
    };
    const charge_case cases[] = {
        {"uci go, bestmove lock held", protocol_uci, false, held_lock},
        {"uci go, slow listener", protocol_uci, false, slow_listener},
        {"uci ponderhit, bestmove lock held", protocol_uci, true, held_lock},
        {"xboard go, bestmove lock held", protocol_xboard, false, held_lock},
        {"xboard go, slow listener", protocol_xboard, false, slow_listener},
    };
    // Only this thread reads the writer ticks. The pipe reader threads keep t_writer false.
    t_writer = true;
    for (const charge_case& c : cases) {
        SCOPED_TRACE(c.name);
        g_writer_ticks = 0;
        g_reader_ticks = 0;
        std::atomic<int> armed{0}, moves_read{0}, moves_found{0}, running_at_write{-1};
        spin_lock move_lock;
        strong_ref<engine_player> p = create_engine_player(c.protocol, adjudicator::create());
        ASSERT_TRUE(p);
        p->thinking_clock().set_time_source(&split_ticks, 1000);
        p->set_bestmove_lock(&move_lock);
        // In slow_listener cases the listener pushes reader time 8 s forward while it handles the
        // move line. The charge must still be 0.2 s, so the read stamp has to be taken before
        // listeners run.
        p->line_received.bind_lambda([&](text_ref line, bool) {
            if (!is_move_line(line))
                return;
            if (armed.load() && c.delay == slow_listener)
                g_reader_ticks += 8000;
            moves_read.fetch_add(1);
        });
        // Fires on the writing thread for the command that starts the charged search: a plain go
        // (not go ponder), or ponderhit. It records whether the think clock already runs, then
        // moves writer time 5 ms on.
        p->line_sent.bind_lambda([&](text_ref line) {
            const std::string text(line.text, size_t(line.length));
            const bool begins = c.ponderhit ? text == "ponderhit"
                                            : text.rfind("go", 0) == 0 && text.find(" ponder") == std::string::npos;
            if (!armed.load() || !t_writer || !begins)
                return;
            running_at_write = p->thinking_clock().running() ? 1 : 0;
            g_writer_ticks = 1005;  // the write takes 5 ms
        });
        p->move_found.bind_lambda([&](int32_t, move_score) { moves_found.fetch_add(1); });

        engine_entry e;
        e.name = "fake";
        e.command = FAKE_ENGINE_PATH;
        e.protocol = c.protocol;
        // The extra arguments ask the fake engine for the xboard protocol and for pondering.
        if (c.protocol == protocol_xboard)
            e.arguments.push(string("--xboard"));
        if (c.ponderhit)
            e.arguments.push(string("--ponder"));
        ASSERT_TRUE(p->start(false, e, 60000));
        ASSERT_TRUE(p->new_game(c.ponderhit));
        ASSERT_TRUE(p->set_fen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"));
        time_limits tc;
        tc.move_time = 0;
        tc.margin = 0.05;
        tc.periods.push({0, 100, 0});
        p->set_time_limits(tc);
        // The opponent also has 100 s and no increment.
        p->set_opponent_clock(100, 0);
        int32_t hit = 0;
        // For ponderhit, a first go brings a move and the player goes on to ponder. The record's
        // ponder move is then sent as the opponent's reply, so it hits.
        if (c.ponderhit) {
            p->go();
            ASSERT_TRUE(wait_for([&] { return moves_found.load() == 1 && p->state() == state_pondering; }));
            rw_mutex::read_lock guard(p->record.lock);
            hit = int32_t(p->record.ponder_move());
        }
        // Remaining time just before the charged search, to compare with the charge.
        const double before = p->get_clock().remaining;
        const int read_before = moves_read.load(), found_before = moves_found.load();

        // The charged search starts at writer tick 1000 and its answer is read at reader tick
        // 1200, so the expected charge is 0.2 s.
        g_writer_ticks = 1000;
        g_reader_ticks = 1200;  // the engine's answer is read 200 ms after the start
        armed = 1;
        // Holding the bestmove lock keeps the move from being handled after it is read.
        if (c.delay == held_lock)
            move_lock.lock();
        if (c.ponderhit)
            ASSERT_TRUE(p->opponent_moved(&hit, nullptr, 1));
        else
            p->go();
        // The clock had already started at tick 1000, before the write; the 5 ms the write took
        // must not count.
        EXPECT_EQ(running_at_write.load(), 1);
        ASSERT_TRUE(wait_for([&] { return moves_read.load() > read_before; }));
        if (c.delay == held_lock) {
            // Reader time jumps to 9200 before the lock is freed. The charge must stay at the read
            // stamp of 1200.
            g_reader_ticks = 9200;  // the lock is had 8 s later
            move_lock.unlock();
        }
        ASSERT_TRUE(wait_for([&] { return moves_found.load() > found_before; }));
        // Both the think time and the drop in remaining are 1200 - 1000 = 200 ticks, which is 0.2
        // s.
        EXPECT_NEAR(p->think_time(), 0.2, 1e-9);
        EXPECT_NEAR(before - p->get_clock().remaining, 0.2, 1e-9);
        armed = 0;
        EXPECT_TRUE(p->shutdown(30000));
    }
    t_writer = false;
}
