/*
 * Tests the xboard engine player in two ways. Some tests put it in a state with set_state and feed
 * engine lines straight to receive_line, with no process running. Others start the fake engine
 * program described by fake_xboard and check the commands the player writes to it. An
 * xboard_recorder bound to the player's signals collects sent lines, non-log info reports, resign
 * texts and a count of found moves. The tests drain the sent lines with take between steps and
 * compare them as one string through joined, so each expectation covers only one step's commands.
 */
#include "engines/adjudicator.h"
#include "engines/engine_info.h"
#include "engines/tests/option_text.h"
#include "engines/xboard_engine.h"

#include "configuration/engine_list_file.h"
#include "framework/core/string_builder.h"
#include "framework/core/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

using namespace orvane;
using namespace tessel;

namespace {

// The entry always puts "--xboard" first and then the given arguments; some tests push more
// arguments onto the returned entry after these.
engine_entry fake_xboard(std::initializer_list<const char*> args)
{
    engine_entry e;
    e.name = "fake";
    e.command = FAKE_ENGINE_PATH;
    e.protocol = protocol_xboard;
    e.arguments.push(string("--xboard"));
    for (const char* a : args)
        e.arguments.push(string(a));
    return e;
}

// Signal callbacks fill these vectors while the test thread reads them, so every access goes
// through lock; moves is atomic so wait_moves can poll it without the lock.
struct xboard_recorder {
    std::mutex lock;
    std::vector<std::string> sent;
    std::vector<engine_info> infos;
    std::vector<std::string> resigns;
    std::atomic<int> moves{0};

    void attach(engine_player& p)
    {
        p.line_sent.bind_lambda([this](text_ref line) {
            std::lock_guard<std::mutex> g(lock);
            sent.emplace_back(line.text, size_t(line.length));
        });
        p.info.bind_lambda([this](const engine_info& i) {
            // Log-flagged reports are dropped here, so the info counts the tests assert cover only
            // parsed thinking output.
            if (i.flags & info_log)
                return;
            std::lock_guard<std::mutex> g(lock);
            infos.push_back(i);
        });
        p.resign.bind_lambda([this](text_ref t) {
            std::lock_guard<std::mutex> g(lock);
            resigns.emplace_back(t.text, size_t(t.length));
        });
        p.move_found.bind_lambda([this](int32_t, move_score) { moves.fetch_add(1); });
    }
    // Swapping empties sent, so the next take returns only the lines written after this call.
    std::vector<std::string> take()
    {
        std::lock_guard<std::mutex> g(lock);
        std::vector<std::string> out;
        out.swap(sent);
        return out;
    }
    // Polls every millisecond for up to 30000 rounds and returns false if the count never reaches
    // n, letting the caller fail with a message instead of hanging.
    bool wait_moves(int n)
    {
        for (int i = 0; i < 30000 && moves.load() < n; ++i)  // a generous bound: 30 s and more
            thread::sleep(1);
        return moves.load() >= n;
    }
};

strong_ref<xboard_engine> new_xboard() { return make_ref<xboard_engine>(adjudicator::create()); }

// Each line is followed by "|": no lines give "" and {"new","post"} give "new|post|", so an
// expected string also fixes the count and order of the commands.
std::string joined(const std::vector<std::string>& lines)
{
    std::string out;
    for (const std::string& l : lines)
        out += l + "|";
    return out;
}

}  // namespace

TEST(xboard_engine, features_become_options_and_caps)
{
    struct option_case {
        const char* name;
        const char* record;
    };
    // No process is started; the state is set by hand so receive_line parses the lines as
    // handshake features.
    strong_ref<xboard_engine> p = new_xboard();
    p->set_state(state_starting);
    p->receive_line(text_ref::literal("Banner text feature myname=\"Foo 1.0\" smp=1 memory=1 egt=\"syzygy\" nps=1 "
                                      "setboard=1 san=0 reuse=0"),
                    false);
    p->receive_line(text_ref::literal("feature option=\"Resign Threshold -spin 800 200 1200\" option=\"Resign -check 0\""),
                    false);
    p->receive_line(text_ref::literal("feature option=\"Style -combo Solid /// *Normal /// Risky\" "
                                      "option=\"Clear Hash -button\" option=\"Multi-PV Margin -spin 0 0 1000\""),
                    false);
    p->receive_line(text_ref::literal("feature option=\"Book File -file my book.bin\" option=\"Plain -combo a b\" "
                                      "option=\"Slide -slider 1 0 9\" done=0"),
                    false);
    // Expected JSON records by option name. smp=1 yields a "cores" spin of 1 to 1024, memory=1
    // yields "memory", and egt="syzygy" yields a text option "egtpath syzygy". The combo's starred
    // choice is the default, and the file value keeps its inner blank.
    const option_case cases[] = {
        {"cores", R"({"name":"cores","type":"spin","min":1,"max":1024,"default":1,"value":1})"},
        {"memory", R"({"name":"memory","type":"spin","min":1,"max":1000000,"default":32,"value":32})"},
        {"egtpath syzygy", R"({"name":"egtpath syzygy","type":"text","default":"","value":""})"},
        {"Resign Threshold",
         R"({"name":"Resign Threshold","type":"spin","default":800,"value":800,"min":200,"max":1200})"},
        {"Resign", R"({"name":"Resign","type":"check","default":false,"value":false})"},
        {"Style",
         R"({"name":"Style","type":"combo","choices":["Solid","Normal","Risky"],"default":"Normal","value":"Normal"})"},
        {"Clear Hash", R"({"name":"Clear Hash","type":"button"})"},
        {"Multi", R"({"name":"Multi"})"},
        {"Book File", R"({"name":"Book File","type":"file","default":"my book.bin","value":"my book.bin"})"},
        {"Plain", R"({"name":"Plain","type":"combo","choices":["a","b"],"default":"a","value":"a"})"},
        {"Slide", R"({"name":"Slide"})"},
    };
    for (const option_case& c : cases)
        EXPECT_EQ(option_text(*p, c.name), c.record) << c.name;
    // The quoted myname value becomes the id name, without its quotes.
    EXPECT_STREQ(p->get_id().name.c_str(), "Foo 1.0");
    const uint32_t caps = p->caps();
    EXPECT_TRUE(caps & caps_features);
    EXPECT_TRUE(caps & caps_setboard);
    EXPECT_TRUE(caps & caps_nps);
    EXPECT_TRUE(caps & caps_done);
    EXPECT_EQ(p->state(), state_starting);  // done=0 does not end the handshake
    // Only done=1 moves the player from starting to ready.
    p->receive_line(text_ref::literal("feature done=1"), false);
    EXPECT_EQ(p->state(), state_ready);
}

TEST(xboard_engine, clock_texts)
{
    struct seconds_case {
        double seconds;
        const char* text;
    };
    // Increments print with up to three decimals and no trailing zeros, so 1.2345 rounds to
    // "1.235" and 100 stays "100".
    const seconds_case increments[] = {{0.1, "0.1"}, {12.5, "12.5"}, {100, "100"}, {2, "2"},
                                       {0.001, "0.001"}, {1.2345, "1.235"}, {0, "0"}};
    for (const seconds_case& c : increments) {
        string_builder out;
        xboard_engine::append_seconds(out, c.seconds);
        EXPECT_STREQ(out.c_str(), c.text) << c.seconds;
    }
    // Whole minutes print as the minute count alone (300 gives "5"). Other bases print
    // minutes:seconds with the seconds cut off, so 150 gives "2:30" and 59.9 gives "0:59".
    const seconds_case bases[] = {{150, "2:30"}, {300, "5"}, {59.9, "0:59"}, {3600, "60"}};
    for (const seconds_case& c : bases) {
        string_builder out;
        xboard_engine::append_base_time(out, c.seconds);
        EXPECT_STREQ(out.c_str(), c.text) << c.seconds;
    }
}

TEST(xboard_engine, thinking_output_and_claims)
{
    strong_ref<xboard_engine> p = new_xboard();
    xboard_recorder r;
    r.attach(*p);
    p->set_state(state_thinking);
    // The fields are depth, score, time, nodes and the PV. A time of 150 becomes 1500 ms, nps
    // becomes 1200000 / 1.5 = 800000, and pv_count is 3 because the move numbers are not counted.
    p->receive_line(text_ref::literal("12 35 150 1200000 1. e4 e5 2. Nf3"), false);
    // A depth with a trailing dot still reads as 12, and a zero time leaves nps at 0.
    p->receive_line(text_ref::literal("12. 35 0 1200000 e4"), false);
    // Three fields only: the infos count of 2 shows that this line yields no report.
    p->receive_line(text_ref::literal("12 35 150"), false);
    // The text in braces becomes the resign text; the two result lines after it add no resign,
    // since resigns ends with two entries.
    p->receive_line(text_ref::literal("0-1 {White resigns}"), false);
    p->receive_line(text_ref::literal("1-0 {White mates}"), false);
    p->receive_line(text_ref::literal("1/2-1/2 {Draw}"), false);
    // A bare "resign" gives an empty resign text.
    p->receive_line(text_ref::literal("resign"), false);
    // The old move form: a move number, "...", the move.
    p->receive_line(text_ref::literal("1. ... e2e4"), false);
    {
        std::lock_guard<std::mutex> g(r.lock);
        ASSERT_EQ(r.infos.size(), 2u);
        const engine_info& i = r.infos[0];
        EXPECT_EQ(i.depth, 12);
        EXPECT_EQ(i.score_cp, 35);
        EXPECT_EQ(i.time, 1500);
        EXPECT_EQ(i.nodes, 1200000);
        EXPECT_EQ(i.nps, 800000);
        EXPECT_EQ(i.pv_count, 3);
        EXPECT_STREQ(i.pv_text, "1. e4 e5 2. Nf3");
        EXPECT_EQ(r.infos[1].depth, 12);
        EXPECT_EQ(r.infos[1].nps, 0);
        ASSERT_EQ(r.resigns.size(), 2u);
        EXPECT_EQ(r.resigns[0], "White resigns");
        EXPECT_EQ(r.resigns[1], "");
    }
    // The one move found leaves the player ready, and its score of 35 from the first thinking line
    // is stored in the record.
    EXPECT_EQ(r.moves.load(), 1);
    EXPECT_EQ(p->state(), state_ready);
    const list_view<move_score> scores = p->record.get_scores();
    ASSERT_EQ(scores.count, 1);
    EXPECT_EQ(scores.data[0].score, 35);
}

TEST(xboard_engine, white_point_of_view_and_moves_while_analysing)
{
    strong_ref<xboard_engine> p = new_xboard();
    xboard_recorder r;
    r.attach(*p);
    // The entry marks the engine as reporting scores from White's side.
    engine_entry e = fake_xboard({});
    e.white_pov = true;
    // The first argument asks for a probe start; the fake program still runs, so the later "undo"
    // can be written to it.
    ASSERT_TRUE(p->start(true, e, 60000));
    // Black is to move, so a White-side score has to be negated.
    ASSERT_TRUE(p->record.set_fen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1"));
    p->set_state(state_thinking);
    // The score of 50 is read while the player is thinking and must come out as -50.
    p->receive_line(text_ref::literal("3 50 10 1000 e5"), false);
    p->set_state(state_analysing);
    // Drops the start-up lines so the next take holds only the answer to the move.
    r.take();
    // A move received while analysing is answered with "undo" and is not counted as a found move.
    p->receive_line(text_ref::literal("move e7e5"), false);
    std::vector<std::string> sent = r.take();
    EXPECT_EQ(joined(sent), "undo|");
    EXPECT_EQ(r.moves.load(), 0);
    std::lock_guard<std::mutex> g(r.lock);
    ASSERT_EQ(r.infos.size(), 1u);
    EXPECT_EQ(r.infos[0].score_cp, -50);
    p->kill_process();
}

TEST(xboard_engine, commands_for_games)
{
    strong_ref<xboard_engine> p = new_xboard();
    xboard_recorder r;
    r.attach(*p);
    engine_entry e = fake_xboard({});
    ASSERT_TRUE(p->start(false, e, 60000));
    std::vector<std::string> sent = r.take();
    // The player accepts the fake program's features and answers "accepted done".
    EXPECT_NE(joined(sent).find("accepted done|"), std::string::npos) << joined(sent);

    ASSERT_TRUE(p->new_game(false));
    // A first new game sends the reset commands; the second sends nothing because no command was
    // written in between.
    EXPECT_EQ(joined(r.take()), "new|hard|easy|post|");
    ASSERT_TRUE(p->new_game(false));
    EXPECT_EQ(joined(r.take()), "");
    // The start position right after a new game, with setboard: only "force".
    ASSERT_TRUE(p->set_fen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"));
    EXPECT_EQ(joined(r.take()), "force|");
    // Without setboard: edit mode, with a white move that passes the turn to black.
    p->clear_caps();
    ASSERT_TRUE(p->set_fen("4k3/8/8/8/8/8/4P3/4K2R b K - 0 1"));
    // The sequence is: reset and force, a white move so that Black is to move, the edit block with
    // the white pieces, "c", the black pieces, then ".".
    EXPECT_EQ(joined(r.take()), "new|force|a2a3|edit|#|Pe2|Ke1|Rh1|c|Ke8|.|");

    struct option_case {
        const char* name;
        json_value value;
        const char* line;
    };
    // Numbers are rounded half away from zero (3.5 gives 4 and -2.5 gives -3). Known features go
    // out as their own commands, and other options as "option Name=value". A value-less option
    // sends just its name.
    const option_case options[] = {
        {"memory", json_value::from_number(256), "memory 256"},
        {"cores", json_value::from_number(3.5), "cores 4"},
        {"Ponder", json_value::from_bool(true), "option Ponder=1"},
        {"Clear Hash", json_value(), "option Clear Hash"},
        {"Level", json_value::from_number(-2.5), "option Level=-3"},
        {"egtpath syzygy", json_value::from_cstr("C:/tb"), "egtpath syzygy C:/tb"},
        {"Name", json_value::from_cstr("a b"), "option Name=a b"},
    };
    for (const option_case& c : options) {
        ASSERT_TRUE(p->set_option(text_ref::from_chars(c.name, -1), c.value));
        EXPECT_EQ(joined(r.take()), std::string(c.line) + "|") << c.name;
    }
    // An unknown name with a null value is refused.
    EXPECT_FALSE(p->set_option(text_ref::literal("x"), json_value::make_null()));

    p->game_result(3, 17, text_ref::literal("draw by three-fold repetition"));
    // The result line carries the reason in braces and is followed by "easy".
    EXPECT_EQ(joined(r.take()), "result 1/2-1/2 {draw by three-fold repetition}|easy|");
    // An engine told to end is no engine lost.
    std::atomic<int> disconnects{0};
    p->disconnected.bind_lambda([&disconnects] { disconnects.fetch_add(1); });
    // The disconnect count must stay 0 after an asked-for shutdown.
    EXPECT_TRUE(p->shutdown(30000));
    EXPECT_EQ(disconnects.load(), 0);
}

TEST(xboard_engine, clocks_and_go)
{
    struct clock_case {
        const char* name;
        time_limits limits;
        bool nps;
        const char* set_lines;
        const char* go_lines;
    };
    time_limits tournament;
    tournament.move_time = 0;
    tournament.periods.push(time_period{40, 300, 0});
    time_limits sudden;
    sudden.move_time = 0;
    sudden.periods.push(time_period{0, 150, 0.1});
    time_limits fixed;
    fixed.move_time = 10;
    fixed.nodes = 100000;
    time_limits half;
    half.move_time = 0.5;
    time_limits fraction;
    fraction.move_time = 61.2;
    // In centiseconds: the tournament clock gives 300 s = 30000 and the sudden-death clock gives
    // 150.1 s = 15010. Fixed times that are not whole seconds go out as one-move levels: 0.5 s
    // rounds up to 0:01 with time 50, and 61.2 s gives 1:02 with time 6120. The nps case gives
    // 100000 nodes / 10 s = 10000.
    const clock_case cases[] = {
        {"periods", tournament, false, "", "level 40 5 0|time 30000|otim 30000|go|"},
        {"sudden death", sudden, false, "", "level 0 2:30 0.1|time 15010|otim 15010|go|"},
        {"fixed whole seconds", fixed, true, "st 10|nps 10000|", "go|"},
        {"fixed half second", half, false, "", "level 1 0:01 0|time 50|otim 50|go|"},
        {"fixed fraction", fraction, false, "", "level 1 1:02 0|time 6120|otim 6120|go|"},
    };
    strong_ref<xboard_engine> p = new_xboard();
    xboard_recorder r;
    r.attach(*p);
    ASSERT_TRUE(p->start(false, fake_xboard({}), 60000));
    int moves = 0;
    for (const clock_case& c : cases) {
        ASSERT_TRUE(p->new_game(false));
        ASSERT_TRUE(p->set_fen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"));
        if (c.nps)
            p->set_caps(caps_nps);
        p->set_time_limits(c.limits);
        // Copying the player's own clock to the opponent makes time and otim equal.
        const clock_reading own = p->get_clock();
        p->set_opponent_clock(own.remaining, own.increment);
        // The first take discards everything written so far; the second confirms that nothing more
        // arrives before set_time_limits is called again.
        r.take();
        EXPECT_EQ(joined(r.take()), "");
        p->set_time_limits(c.limits);
        EXPECT_EQ(joined(r.take()), c.set_lines) << c.name;
        p->go();
        // moves counts across all cases, because the recorder is never reset.
        ASSERT_TRUE(r.wait_moves(++moves)) << c.name;
        EXPECT_EQ(joined(r.take()), c.go_lines) << c.name;
    }
    EXPECT_TRUE(p->shutdown(30000));
}

TEST(xboard_engine, handshake_edges)
{
    strong_ref<xboard_engine> p = new_xboard();
    // No feature at all: the whole time-out passes; 50 ms still waits 100 ms.
    EXPECT_FALSE(p->start(false, fake_xboard({"--no-handshake"}), 50));
    EXPECT_FALSE(p->is_loaded());
    // The time-out is raised to the 100 ms minimum, as the message shows.
    EXPECT_STREQ(p->start_error().c_str(), "no \"done=1\" within 100 msec");
    // A program that ends at start fails the start at once, not after a two-minute time-out.
    const auto began = std::chrono::steady_clock::now();
    EXPECT_FALSE(p->start(false, fake_xboard({"--exit-at-start", "3"}), 120000));
    // A program that ends at start must fail the start well under the 120 s time-out.
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(60));
    EXPECT_STREQ(p->start_error().c_str(), "the program ended with exit code 3 before \"done=1\"");
    // The old protocol is ready at once.
    engine_entry old = fake_xboard({"--no-handshake"});
    old.old_protocol = true;
    // With old_protocol set, the start succeeds without any feature line.
    EXPECT_TRUE(p->start(false, old, 1000));
    EXPECT_EQ(p->state(), state_ready);
    EXPECT_TRUE(p->shutdown(30000));
}

TEST(xboard_engine, handshake_ends_by_the_programs_features)
{
    struct handshake_case {
        const char* name;
        std::vector<const char*> args;
        int32_t timeout_ms;
        bool started;
        bool done_seen;
        const char* option;  // an option the handshake must have read, or null
    };
    // Features without "done": the handshake ends once they stop coming (2 s).
    // "done=0" holds it open past that until "done=1" (sent 2.6 s later); without
    // the "done=1" the whole time-out passes and the start fails.
    const handshake_case cases[] = {
        {"no done", {"--feature", "feature myname=\"No Done\" setboard=1 option=\"Level -spin 3 1 9\""}, 10000,
         true, false, "Level"},
        {"done=0 then done=1",
         {"--feature", "feature done=0 myname=\"Slow\"", "--feature", "feature option=\"Late -check 1\" done=1",
          "--feature-pause", "2600"},
         10000, true, true, "Late"},
        {"done=0 only", {"--feature", "feature done=0 myname=\"Stuck\""}, 3000, false, true, nullptr},
    };
    for (const handshake_case& c : cases) {
        xboard_recorder r;
        strong_ref<xboard_engine> p = new_xboard();
        engine_entry e = fake_xboard({});
        for (const char* a : c.args)
            e.arguments.push(string(a));
        const bool started = p->start(false, e, c.timeout_ms);
        EXPECT_EQ(started, c.started) << c.name;
        // caps_done records whether the program sent done at all, not whether the start succeeded.
        EXPECT_EQ((p->caps() & caps_done) != 0, c.done_seen) << c.name;
        if (!started) {
            EXPECT_FALSE(p->is_loaded()) << c.name;
            continue;
        }
        EXPECT_EQ(p->state(), state_ready) << c.name;
        // The option read during the handshake must be present in the entry.
        EXPECT_NE(option_text(*p, c.option), "none") << c.name;
        // The engine plays after such a handshake.
        r.attach(*p);
        ASSERT_TRUE(p->new_game(false)) << c.name;
        time_limits fixed;
        fixed.move_time = 1;
        p->set_time_limits(fixed);
        p->go();
        EXPECT_TRUE(r.wait_moves(1)) << c.name;
        EXPECT_TRUE(p->shutdown(30000)) << c.name;
    }
}
