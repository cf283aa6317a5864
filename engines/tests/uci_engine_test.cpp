/*
 * Drives uci_engine both against a separate fake engine program, started with arguments that steer
 * its behaviour, and by feeding it engine lines directly through receive_line without any process.
 * A recorder binds to the player's events and keeps the lines sent and the reports received under
 * a mutex. Its wait helpers poll with 1 ms sleeps, so the tests can wait for answers that arrive
 * on other threads. The tests cover option parsing, go commands built from clocks and limits, stop
 * and ponder handling, the shared bestmove lock between two engines, score conversion, Chess960
 * positions, failed starts, and book moves posted to the main thread. Tests that start a process
 * end with shutdown, or with kill_process.
 */
#include "engines/adjudicator.h"
#include "engines/engine_info.h"
#include "engines/tests/option_text.h"
#include "engines/uci_engine.h"

#include "chess/board.h"
#include "chess/polyglot_book.h"
#include "configuration/engine_list_file.h"
#include "framework/core/main_thread_queue.h"
#include "framework/core/spin_lock.h"
#include "framework/core/string_builder.h"
#include "framework/core/thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace orvane;
using namespace tessel;

namespace {

// Builds an entry for the fake engine program, passing each argument on its command line, for
// example "--ponder" or "--delay".
engine_entry fake_uci(std::initializer_list<const char*> args)
{
    engine_entry e;
    e.name = "fake";
    e.command = FAKE_ENGINE_PATH;
    e.protocol = protocol_uci;
    for (const char* a : args)
        e.arguments.push(string(a));
    return e;
}

// The lines a player writes, with waits for the engine's answers.
struct recorder {
    // Guards sent, infos and illegal, which the engine's callbacks fill from whichever thread runs
    // them. moves and thinking are atomic counters, so they need no lock.
    std::mutex lock;
    std::vector<std::string> sent;
    std::vector<engine_info> infos;
    std::vector<std::string> illegal;
    std::atomic<int> moves{0};
    std::atomic<int> thinking{0};

    // Binds every event the tests look at. Log-only info reports are dropped, so infos holds only
    // search and string reports.
    void attach(engine_player& p)
    {
        p.line_sent.bind_lambda([this](text_ref line) {
            std::lock_guard<std::mutex> g(lock);
            sent.emplace_back(line.text, size_t(line.length));
        });
        p.info.bind_lambda([this](const engine_info& i) {
            if (i.flags & info_log)
                return;
            std::lock_guard<std::mutex> g(lock);
            infos.push_back(i);
        });
        p.illegal_move.bind_lambda([this](text_ref t) {
            std::lock_guard<std::mutex> g(lock);
            illegal.emplace_back(t.text, size_t(t.length));
        });
        p.move_found.bind_lambda([this](int32_t, move_score) { moves.fetch_add(1); });
        p.thinking.bind_lambda([this]() { thinking.fetch_add(1); });
    }
    // Polls for up to 30000 one-millisecond sleeps. The final check is made again after the loop,
    // so a move that lands just as the loop ends still counts.
    bool wait_moves(int n)
    {
        for (int i = 0; i < 30000 && moves.load() < n; ++i)  // a generous bound: 30 s and more
            thread::sleep(1);
        return moves.load() >= n;
    }
    // first must not be greater than the number of lines recorded so far.
    std::vector<std::string> lines_from(size_t first)
    {
        std::lock_guard<std::mutex> g(lock);
        return std::vector<std::string>(sent.begin() + long(first), sent.end());
    }
    size_t count()
    {
        std::lock_guard<std::mutex> g(lock);
        return sent.size();
    }
    bool has(const std::string& line)
    {
        std::lock_guard<std::mutex> g(lock);
        for (const std::string& s : sent)
            if (s == line)
                return true;
        return false;
    }
    // The state turns to pondering as the "go ... ponder" line is written; the recorder
    // sees the line a moment later. Waits for both, the line among those sent from `first` on.
    bool wait_ponder_search(engine_player& p, size_t first)
    {
        auto written = [&] {
            std::lock_guard<std::mutex> g(lock);
            for (size_t i = first; i < sent.size(); ++i)
                if (sent[i].rfind("go", 0) == 0 && sent[i].find(" ponder") != std::string::npos)
                    return true;
            return false;
        };
        // A generous bound: 30 s and more.
        for (int i = 0; i < 30000 && (p.state() != state_pondering || !written()); ++i)
            thread::sleep(1);
        // Checked once more after the loop, so the result reflects both conditions at the same
        // moment.
        return p.state() == state_pondering && written();
    }
    // Searches from the newest line back and returns an empty string when no go line was ever
    // sent.
    std::string last_go()
    {
        std::lock_guard<std::mutex> g(lock);
        for (auto it = sent.rbegin(); it != sent.rend(); ++it)
            if (it->rfind("go", 0) == 0)
                return *it;
        return {};
    }
};

// Each player gets an adjudicator of its own.
strong_ref<uci_engine> new_uci() { return make_ref<uci_engine>(adjudicator::create()); }

const char* const start_fen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

}  // namespace

TEST(uci_engine, option_declarations_become_records)
{
    struct option_case {
        const char* line;
        const char* name;
        const char* record;
    };
    const option_case cases[] = {
        {"option name Hash type spin default 16 min 1 max 512", "Hash",
         R"({"name":"Hash","type":"spin","default":16,"min":1,"max":512,"value":16})"},
        {"option name Ponder type check default false", "Ponder",
         R"({"name":"Ponder","type":"check","default":false,"value":false})"},
        {"option name Style type combo default Normal var Solid var Normal var Risky", "Style",
         R"({"name":"Style","type":"combo","default":"Normal","choices":["Solid","Normal","Risky"],"value":"Normal"})"},
        {"option name Clear Hash type button", "Clear Hash", R"({"name":"Clear Hash","type":"button"})"},
        {"option name Debug Log File type string default", "Debug Log File",
         R"({"name":"Debug Log File","type":"string","default":"","value":""})"},
        {"option name Skill type spin default x min 0 max 20", "Skill",
         R"({"name":"Skill","type":"spin","min":0,"max":20})"},
        {"option name NoType default 3", "NoType", "none"},
    };
    // No process is started. Lines go straight to receive_line, with the state set to starting as
    // during the handshake.
    strong_ref<uci_engine> p = new_uci();
    p->set_state(state_starting);
    for (const option_case& c : cases) {
        p->receive_line(text_ref::from_chars(c.line, -1), false);
        // The Skill case shows that a spin option whose default is not a number keeps its bounds
        // but gets no default and no value, while a declaration with no type gives no record at
        // all.
        EXPECT_EQ(option_text(*p, c.name), c.record) << c.line;
    }
    // Declaring a Ponder option is enough to raise caps_ponder.
    EXPECT_TRUE(p->caps() & caps_ponder);
    // Spaces and the tab around the name are trimmed, and the doubled inner space is not kept
    // either.
    p->receive_line(text_ref::literal("id name  X 1.0 \t"), false);
    // A byte that is not valid UTF-8 comes back as a two-byte UTF-8 sequence, while the sequence
    // that is already valid is kept.
    p->receive_line(text_ref::literal("id author A \xe9l\xc3\xa9ve"), false);
    EXPECT_STREQ(p->get_id().name.c_str(), "X 1.0");
    EXPECT_STREQ(p->get_id().author.c_str(), "A \xc3\xa9l\xc3\xa9ve");
}

TEST(uci_engine, start_sends_changed_options_in_plain_decimal)
{
    // The fake engine declares Big itself, and the entry below stores Big with a value equal to
    // its default.
    engine_entry e = fake_uci({"--option", "option name Big type spin default 1 min 1 max 99999999"});
    e.options = json_value::make_object();
    json_value hash = json_value::make_object();
    hash.set(string("name"), json_value::from_cstr("Hash"));
    hash.set(string("default"), json_value::from_number(16));
    // A value away from its default must go out as plain digits, here 1048576, not in exponent
    // form.
    hash.set(string("value"), json_value::from_number(1048576));
    e.options.set(string("Hash"), hash);
    json_value same = json_value::make_object();
    same.set(string("default"), json_value::from_number(1));
    same.set(string("value"), json_value::from_number(1));
    e.options.set(string("Big"), same);
    e.init_strings.push(string("setoption name Init value 1"));
    strong_ref<uci_engine> p = new_uci();
    recorder r;
    r.attach(*p);
    ASSERT_TRUE(p->start(false, e, 60000));
    EXPECT_EQ(p->state(), state_ready);
    // Hash is sent because its value differs from its default, and init strings are sent
    // unchanged.
    EXPECT_TRUE(r.has("setoption name Hash value 1048576"));
    EXPECT_TRUE(r.has("setoption name Init value 1"));
    // Big's value equals its default, so no line may mention it.
    for (const std::string& s : r.lines_from(0))
        EXPECT_EQ(s.find("Big"), std::string::npos) << s;
    EXPECT_TRUE(p->shutdown(30000));
}

TEST(uci_engine, go_commands_follow_the_clock)
{
    struct go_case {
        const char* name;
        time_limits limits;
        double own, opponent;
        bool black;
        const char* go;
    };
    time_limits tournament;
    tournament.move_time = 0;
    // From the expected lines, this period gives movestogo 40 with a 1 s increment, which goes out
    // as winc and binc 1000.
    tournament.periods.push(time_period{40, 60, 1});
    time_limits fixed;
    fixed.move_time = 0.5;
    fixed.depth = 10;
    time_limits depth_only;
    depth_only.move_time = 0;
    depth_only.depth = 7;
    time_limits nodes_only;
    nodes_only.move_time = 0;
    nodes_only.nodes = 5000;
    time_limits both = depth_only;
    both.nodes = 5000;
    time_limits increment_only;
    increment_only.move_time = 0;
    increment_only.periods.push(time_period{0, 0, 0.5});
    // Seconds become rounded milliseconds: 12.3456 s gives 12346 and 0.4 s gives 400. For a black
    // mover the two clocks trade places between wtime and btime.
    const go_case cases[] = {
        {"periods", tournament, 12.3456, 0.4, false, "go wtime 12346 btime 400 winc 1000 binc 1000 movestogo 40"},
        {"black side", tournament, 12.3456, 0.4, true, "go wtime 400 btime 12346 winc 1000 binc 1000 movestogo 40"},
        // A spent clock goes as 1 ms: a zero reads as no limit.
        {"time below zero", tournament, -0.3, 5, false, "go wtime 1 btime 5000 winc 1000 binc 1000 movestogo 40"},
        {"both clocks spent", tournament, -0.02, 0.0001, true, "go wtime 1 btime 1 winc 1000 binc 1000 movestogo 40"},
        {"move time and depth", fixed, 0, 0, false, "go movetime 500 depth 10"},
        {"depth alone", depth_only, 0, 0, false, "go depth 7"},
        {"nodes alone", nodes_only, 0, 0, false, "go nodes 5000"},
        {"depth and nodes", both, 0, 0, false, "go depth 7 nodes 5000"},
        {"increment only", increment_only, 0.25, 0.25, false, "go wtime 250 btime 250 winc 500 binc 500"},
    };
    strong_ref<uci_engine> p = new_uci();
    recorder r;
    r.attach(*p);
    ASSERT_TRUE(p->start(false, fake_uci({}), 60000)) << p->start_error().c_str();
    int moves = 0;
    for (const go_case& c : cases) {
        ASSERT_TRUE(p->new_game(false));
        // The black-to-move FEN is the start position after 1. e4.
        ASSERT_TRUE(p->set_fen(c.black ? "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1" : start_fen));
        p->set_time_limits(c.limits);
        {
            engine_clock& clock = p->game_clock();
            rw_mutex::write_lock guard(clock.lock);
            clock.own_remaining = c.own;
            clock.opponent_remaining = c.opponent;
            // Copying the own increment to the opponent makes binc equal winc in every expected
            // line.
            clock.opponent_increment = clock.own_increment;
        }
        p->go();
        // Each case waits for its move, so the next case starts from a ready engine. The move
        // counter runs across all cases.
        ASSERT_TRUE(r.wait_moves(++moves)) << c.name;
        EXPECT_EQ(r.last_go(), c.go) << c.name;
    }
    // No clock and no limit: an infinite search that only a stop ends.
    time_limits none;
    none.move_time = 0;
    ASSERT_TRUE(p->set_fen(start_fen));
    p->set_time_limits(none);
    // With no clock and no limit the search runs as "go infinite", and only move_now ends it.
    p->go();
    EXPECT_EQ(r.last_go(), "go infinite");
    p->move_now();
    EXPECT_TRUE(r.wait_moves(++moves));
    EXPECT_TRUE(p->shutdown(30000));
}

TEST(uci_engine, a_stop_waits_for_its_own_answer)
{
    strong_ref<uci_engine> p = new_uci();
    recorder r;
    r.attach(*p);
    // The fake engine delays its answers by 50, so a stop's answer arrives noticeably later than
    // the stop itself.
    ASSERT_TRUE(p->start(false, fake_uci({"--delay", "50"}), 60000)) << p->start_error().c_str();
    ASSERT_TRUE(p->new_game(false));
    ASSERT_TRUE(p->set_fen(start_fen));
    time_limits fixed;
    fixed.move_time = 0.05;
    p->set_time_limits(fixed);
    // The move report signals the bestmove event with nobody waiting for it.
    p->go();
    ASSERT_TRUE(r.wait_moves(1));
    // Each stop_analysis must return with the engine ready after its own bestmove, rather than
    // returning at once on the event the earlier move report left signalled.
    for (int i = 0; i < 3; ++i) {
        p->start_analysis();
        EXPECT_EQ(p->state(), state_analysing);
        p->stop_analysis();
        EXPECT_EQ(p->state(), state_ready) << "cycle " << i;
    }
    EXPECT_TRUE(p->shutdown(30000));
}

TEST(uci_engine, pondering_hits_and_misses)
{
    strong_ref<uci_engine> p = new_uci();
    recorder r;
    r.attach(*p);
    ASSERT_TRUE(p->start(false, fake_uci({"--ponder"}), 60000)) << p->start_error().c_str();
    // Passing true to new_game turns pondering on, which shows up as the Ponder option being set
    // to true.
    ASSERT_TRUE(p->new_game(true));
    EXPECT_TRUE(r.has("setoption name Ponder value true"));
    ASSERT_TRUE(p->set_fen(start_fen));
    time_limits fixed;
    fixed.move_time = 0.02;
    p->set_time_limits(fixed);
    p->go();
    ASSERT_TRUE(r.wait_moves(1));
    // After its move, the engine starts searching on the move it expects from the opponent.
    ASSERT_TRUE(r.wait_ponder_search(*p, 0));
    int32_t expected;
    {
        rw_mutex::read_lock guard(p->record.lock);
        // The expected reply is the record's ponder move, read under its lock.
        expected = int32_t(p->record.ponder_move());
    }
    // Remembered so that the next ponder search is looked for only among lines sent after the hit.
    const size_t at_hit = r.count();
    // Playing the predicted move is a ponder hit: ponderhit is sent, and the thinking event fires
    // exactly once.
    ASSERT_TRUE(p->opponent_moved(&expected, nullptr, 1));
    EXPECT_EQ(r.thinking.load(), 1);
    EXPECT_TRUE(r.has("ponderhit"));
    ASSERT_TRUE(r.wait_moves(2));
    ASSERT_TRUE(r.wait_ponder_search(*p, at_hit));
    // Another move than the expected one: the ponder search is stopped and dropped.
    int32_t other = 0;
    {
        rw_mutex::read_lock guard(p->record.lock);
        board b = p->record.current_board();
        const move ponder = p->record.ponder_move();
        // Tries every from/to pair as coordinate text. The low three bits give the file, and the
        // high bits count ranks down from 8, so square 0 is a8. The first legal move other than
        // the ponder move is kept.
        for (int from = 0; from < 64 && !other; ++from)
            for (int to = 0; to < 64 && !other; ++to) {
                char text[8] = {char('a' + (from & 7)), char('8' - (from >> 3)), char('a' + (to & 7)),
                                char('8' - (to >> 3)), 0};
                const char* c = text;
                const move m = b.coord_to_move(&c);
                if (m && m != ponder && b.is_legal(m))
                    other = int32_t(m);
            }
    }
    const size_t before = r.count();
    ASSERT_TRUE(p->opponent_moved(&other, nullptr, 1));
    // On a miss the first line sent is "stop". The engine ends up ready, and the stopped search
    // reports no move.
    EXPECT_EQ(p->state(), state_ready);
    EXPECT_EQ(r.moves.load(), 2);
    const std::vector<std::string> after = r.lines_from(before);
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after[0], "stop");
    EXPECT_TRUE(p->shutdown(30000));
}

// The engines of a game share one bestmove lock, which the game's move_found handler
// lets go while it tells the opponent. An opponent that answers at once has its answer
// read meanwhile; its report waits until the mover's has ended, so the mover hears the
// answer as the pondering engine it has become (a ponder hit), not as an engine still
// thinking, which would get a "stop" it never answers and be disconnected.
TEST(uci_engine, an_answer_read_during_the_movers_report_waits_for_its_end)
{
    strong_ref<uci_engine> a = new_uci(), b = new_uci();
    recorder ra;
    ra.attach(*a);
    ASSERT_TRUE(a->start(false, fake_uci({"--ponder"}), 60000)) << a->start_error().c_str();
    ASSERT_TRUE(a->new_game(true));
    ASSERT_TRUE(a->set_fen(start_fen));
    ASSERT_TRUE(b->start(false, fake_uci({}), 60000)) << b->start_error().c_str();
    ASSERT_TRUE(b->new_game(false));
    ASSERT_TRUE(b->set_fen(start_fen));
    // Both players use this one spin lock as their bestmove lock, as the engines of one game do.
    spin_lock shared;
    a->set_bestmove_lock(&shared);
    b->set_bestmove_lock(&shared);
    std::atomic<int> disconnects{0}, a_reports{0}, b_found{0}, a_state_at_answer{-1};
    std::atomic<bool> told{false};
    a->disconnected.bind_lambda([&disconnects] { disconnects.fetch_add(1); });
    std::thread answer;
    // As a game's handler: tell B, ask it to move, and let its answer come in while
    // the lock is let go (B answers "e7e5", the move A ponders on).
    a->move_found.bind_lambda([&](int32_t m, move_score score) {
        // Only A's first report plays the game handler's part; any later report, such as the one
        // after the shutdown's stop, is ignored.
        if (a_reports.fetch_add(1) != 0)
            return;
        a->bestmove_lock().unlock();
        b->opponent_moved(&m, &score, 1);
        b->set_state(state_thinking);
        // B's answer is fed on a thread of its own while A's handler still runs with the lock let
        // go.
        answer = std::thread([&b] { b->receive_line(text_ref::literal("bestmove e7e5"), false); });
        // Gives B's report up to about 500 ms to run. A report that did not wait for A's to end
        // would be seen here while A was still thinking.
        for (int i = 0; i < 500 && !b_found.load(); ++i)
            thread::sleep(1);
        // The lock is taken back before returning, since the caller expects to still hold it.
        a->bestmove_lock().lock();
    });
    b->move_found.bind_lambda([&](int32_t m, move_score score) {
        // A's state at the moment B's move arrives, which must be pondering.
        a_state_at_answer.store(int(a->state()));
        b_found.store(1);
        b->bestmove_lock().unlock();
        told.store(a->opponent_moved(&m, &score, 1));
        b->bestmove_lock().lock();
    });
    // A is put into a search with its clock running, then handed a bestmove whose ponder move e7e5
    // is the move B will answer with.
    a->set_state(state_thinking);
    a->start_clock();
    a->receive_line(text_ref::literal("bestmove e2e4 ponder e7e5"), false);
    // B's answer thread is joined before the checks, so every handler has finished.
    answer.join();
    EXPECT_EQ(b_found.load(), 1);
    EXPECT_EQ(a_state_at_answer.load(), int(state_pondering));
    EXPECT_TRUE(told.load());
    EXPECT_TRUE(ra.has("ponderhit"));
    EXPECT_EQ(disconnects.load(), 0);
    // A's answer to the shutdown's "stop" starts no new search: nothing follows "quit".
    // (Under Wine an engine that reads lines while it exits can hang in its exit.)
    EXPECT_TRUE(a->shutdown(30000));
    EXPECT_TRUE(b->shutdown(30000));
    const std::vector<std::string> told_a = ra.lines_from(0);
    ASSERT_FALSE(told_a.empty());
    // Nothing may follow "quit" among A's lines.
    EXPECT_EQ(told_a.back(), "quit");
    EXPECT_EQ(disconnects.load(), 0);
}

TEST(uci_engine, move_reports_and_scores)
{
    strong_ref<uci_engine> p = new_uci();
    recorder r;
    r.attach(*p);
    // Black is to move after 1. e4, so e7e5 is legal and e2e5 is not.
    ASSERT_TRUE(p->record.set_fen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1"));
    p->set_state(state_thinking);
    // A "mate" with no number after it is ignored, so the centipawn score of 50 stands and the
    // mate flag stays clear. Both moves of the pv are counted.
    p->receive_line(text_ref::literal("info depth 3 score cp 50 mate pv e7e5 g1f3"), false);
    // After "string", the rest is text: "depth 5" sets no depth.
    p->receive_line(text_ref::literal("info string depth 5"), false);
    {
        std::lock_guard<std::mutex> g(r.lock);
        ASSERT_EQ(r.infos.size(), 2u);
        EXPECT_EQ(r.infos[0].score_cp, 50);
        EXPECT_EQ(r.infos[0].depth, 3);
        EXPECT_EQ(r.infos[0].pv_count, 2);
        EXPECT_FALSE(r.infos[0].flags & info_mate);
        EXPECT_EQ(r.infos[1].flags & (info_string | info_depth), uint32_t(info_string));
        EXPECT_STREQ(r.infos[1].text.c_str(), "depth 5");
    }
    // The null move "0000" and the illegal "e2e5" are both reported as illegal moves, the first
    // with empty text. Neither counts as a found move.
    p->receive_line(text_ref::literal("bestmove 0000"), false);
    p->receive_line(text_ref::literal("bestmove e2e5"), false);
    p->set_state(state_thinking);
    // Mate in 3 against the side to move is stored as -1000000000 + 3.
    p->receive_line(text_ref::literal("info depth 4 score mate -3"), false);
    p->receive_line(text_ref::literal("bestmove e7e5"), false);
    // Ready again: an unasked "bestmove" plays nothing.
    p->receive_line(text_ref::literal("bestmove d2d4"), false);
    std::lock_guard<std::mutex> g(r.lock);
    ASSERT_EQ(r.illegal.size(), 2u);
    EXPECT_EQ(r.illegal[0], "");
    EXPECT_EQ(r.illegal[1], "e2e5");
    // Only e7e5 was played.
    EXPECT_EQ(r.moves.load(), 1);
    EXPECT_EQ(p->state(), state_ready);
    const list_view<move_score> scores = p->record.get_scores();
    ASSERT_EQ(scores.count, 1);
    EXPECT_EQ(scores.data[0].score, -1000000000 + 3);
}

TEST(uci_engine, white_point_of_view_scores_turn_for_black)
{
    strong_ref<uci_engine> p = new_uci();
    recorder r;
    r.attach(*p);
    engine_entry e = fake_uci({});
    e.white_pov = true;
    // white_pov makes the engine report scores from White's side, so they are turned round while
    // Black is to move.
    ASSERT_TRUE(p->start(true, e, 60000));
    ASSERT_TRUE(p->record.set_fen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1"));
    p->set_state(state_thinking);
    p->receive_line(text_ref::literal("info depth 3 score cp 50 pv e7e5"), false);
    p->receive_line(text_ref::literal("info depth 3 score mate 2 pv e7e5"), false);
    p->set_state(state_analysing);
    p->receive_line(text_ref::literal("info depth 3 score cp 50 pv e7e5"), false);
    std::lock_guard<std::mutex> g(r.lock);
    ASSERT_EQ(r.infos.size(), 3u);
    // cp 50 from White's side becomes -50 for Black, and mate 2 becomes -2.
    EXPECT_EQ(r.infos[0].score_cp, -50);
    EXPECT_EQ(r.infos[1].mate, -2);
    EXPECT_EQ(r.infos[2].score_cp, 50);  // white_pov_analysis is off
    // The process is killed rather than shut down.
    p->kill_process();
}

TEST(uci_engine, positions_and_chess960)
{
    strong_ref<uci_engine> p = new_uci();
    recorder r;
    r.attach(*p);
    ASSERT_TRUE(p->start(false, fake_uci({"--option", "option name UCI_Chess960 type check default false"}), 60000))
        << p->start_error().c_str();
    // The first two FENs are Chess960 positions with file-letter castling rights.
    ASSERT_TRUE(p->set_fen("bqnbrkrn/pppppppp/8/8/8/8/PPPPPPPP/BQNBRKRN w GEge - 0 1"));
    ASSERT_TRUE(p->set_fen("nrkbbrqn/pppppppp/8/8/8/8/PPPPPPPP/NRKBBRQN w FBfb - 0 1"));
    ASSERT_TRUE(p->set_fen(start_fen));
    // A malformed FEN is refused.
    EXPECT_FALSE(p->set_fen("not a fen"));
    int true_count = 0, false_count = 0;
    for (const std::string& s : r.lines_from(0)) {
        true_count += s == "setoption name UCI_Chess960 value true";
        false_count += s == "setoption name UCI_Chess960 value false";
    }
    // The option is set to true once for the two Chess960 positions in a row, and to false once on
    // the return to the standard start.
    EXPECT_EQ(true_count, 1);
    EXPECT_EQ(false_count, 1);
    string_builder position;
    {
        rw_mutex::write_lock guard(p->record.lock);
        const char* c = "e2e4";
        // Moves are played into the record directly, under its write lock.
        p->record.play_move(p->record.current_board().coord_to_move(&c), move_score());
        c = "c7c5";
        p->record.play_move(p->record.current_board().coord_to_move(&c), move_score());
    }
    p->write_position(position, false);
    EXPECT_STREQ(position.c_str(), "position startpos moves e2e4 c7c5");
    position.clear();
    // A second call with nothing changed since the last position was written adds nothing.
    p->write_position(position, false);
    EXPECT_TRUE(position.empty());
    // Two new games without a command between them: one "ucinewgame".
    ASSERT_TRUE(p->new_game(false));
    ASSERT_TRUE(p->new_game(false));
    int newgames = 0;
    for (const std::string& s : r.lines_from(0))
        newgames += s == "ucinewgame";
    EXPECT_EQ(newgames, 1);
    // A button is set by name alone.
    EXPECT_TRUE(p->set_option(text_ref::literal("Clear Hash"), json_value()));
    // 63.5 is sent as 64, and a null value is refused.
    EXPECT_TRUE(p->set_option(text_ref::literal("Hash"), json_value::from_number(63.5)));
    EXPECT_FALSE(p->set_option(text_ref::literal("Hash"), json_value::make_null()));
    EXPECT_TRUE(r.has("setoption name Clear Hash"));
    EXPECT_TRUE(r.has("setoption name Hash value 64"));
    EXPECT_TRUE(p->shutdown(30000));
}

TEST(uci_engine, start_fails_without_handshake)
{
    strong_ref<uci_engine> p = new_uci();
    // Without the handshake the start fails within its 300 ms time-out and the engine is not
    // loaded. A command that names no program fails as well.
    EXPECT_FALSE(p->start(false, fake_uci({"--no-handshake"}), 300));
    EXPECT_FALSE(p->is_loaded());
    engine_entry missing = fake_uci({});
    missing.command = "no-such-engine-anywhere";
    EXPECT_FALSE(p->start(false, missing, 300));
}

TEST(uci_engine, a_program_that_ends_at_start_fails_the_start_at_once_with_its_reason)
{
    // A load time-out of two minutes: the program's end must end the wait long before.
    const int32_t timeout_ms = 120000;
    engine_entry missing = fake_uci({});
    missing.command = "no-such-engine-anywhere";
    struct start_case {
        engine_entry entry;
        const char* reason;
        // The last line the program printed before it ended.
        const char* last_line;  // what the program said, kept for the report
    } cases[] = {
        {fake_uci({"--exit-at-start", "7"}), "the program ended with exit code 7 before \"uciok\"",
         "! cannot load the network"},
        {fake_uci({"--exit-at-start", "0"}), "the program ended with exit code 0 before \"uciok\"",
         "! cannot load the network"},
        {missing, "cannot find the program ", nullptr},
    };
    for (const start_case& c : cases) {
        strong_ref<uci_engine> p = new_uci();
        std::mutex lock;
        std::vector<std::string> errors;
        p->info.bind_lambda([&](const engine_info& i) {
            std::lock_guard<std::mutex> g(lock);
            if (i.flags & info_error)
                errors.emplace_back(i.text.c_str());
        });
        const auto began = std::chrono::steady_clock::now();
        EXPECT_FALSE(p->start(false, c.entry, timeout_ms)) << c.reason;
        const auto waited = std::chrono::steady_clock::now() - began;
        // Failing well under the two-minute time-out shows the start reacted to the program's end
        // instead of waiting out the time-out.
        EXPECT_LT(waited, std::chrono::milliseconds(timeout_ms / 2)) << c.reason;
        // Only the reason's beginning is compared, since the missing-program reason goes on past
        // the given text.
        EXPECT_EQ(std::string(p->start_error().c_str()).rfind(c.reason, 0), 0u) << p->start_error().c_str();
        EXPECT_FALSE(p->is_loaded());
        array<string> said = p->start_lines();
        if (c.last_line) {
            ASSERT_EQ(said.count, 1);
            EXPECT_STREQ(said[0].c_str(), c.last_line);
        } else {
            EXPECT_EQ(said.count, 0);
        }
        // The reason is logged as an error of the engine, beside what the program printed.
        std::lock_guard<std::mutex> g(lock);
        // The start error must appear exactly once among the error reports.
        EXPECT_EQ(std::count(errors.begin(), errors.end(), std::string(p->start_error().c_str())), 1);
    }
}

TEST(uci_engine, gui_book_moves_are_played_from_the_main_thread)
{
    // A book of one entry, 1. e4 from the start position (Polyglot's move e2e4: to
    // file 4, rank 3, from file 4, rank 1).
    board start;
    start.set_start_position();
    const std::string path = testing::TempDir() + "uci_gui_book.bin";
    {
        unsigned char entry[16] = {};
        const uint64_t key = polyglot_key(start);
        // A book entry is 16 bytes: the position key in bytes 0 to 7, the move in bytes 8 and 9
        // and the weight in bytes 10 and 11, all with the high byte first.
        for (int i = 0; i < 8; ++i)
            entry[i] = (unsigned char)(key >> (56 - 8 * i));
        const uint16_t code = 4 | 3 << 3 | 4 << 6 | 1 << 9;
        entry[8] = (unsigned char)(code >> 8);
        entry[9] = (unsigned char)code;
        entry[11] = 1;  // weight
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_TRUE(f);
        ASSERT_EQ(std::fwrite(entry, 1, sizeof entry, f), sizeof entry);
        std::fclose(f);
    }
    callable_queue queue;
    // Calls posted to the main thread collect in this queue until the test flushes it on this
    // thread.
    bind_main_thread_queue(&queue);
    recorder r;
    std::mutex lock;
    std::vector<std::pair<int32_t, std::thread::id>> found;
    {
        strong_ref<uci_engine> p = new_uci();
        r.attach(*p);
        // This handler records the move and the thread it arrived on, and also counts it in the
        // recorder.
        p->move_found.bind_lambda([&](int32_t m, move_score) {
            std::lock_guard<std::mutex> g(lock);
            found.emplace_back(m, std::this_thread::get_id());
            r.moves.fetch_add(1);
        });
        engine_entry e = fake_uci({});
        // The book file is given as the engine's forced own book.
        e.force_own_book = string::from_cstr(path.c_str());
        ASSERT_TRUE(p->start(false, e, 60000));
        ASSERT_TRUE(p->new_game(false));
        ASSERT_TRUE(p->set_fen(start_fen));
        time_limits fixed;
        fixed.move_time = 0.2;
        p->set_time_limits(fixed);
        const size_t before = r.count();
        p->go();
        // The book's move is posted to the main thread and waits there; the engine is
        // not asked.
        for (int i = 0; i < 30000 && queue.is_empty(); ++i)  // a generous bound: 30 s and more
            thread::sleep(1);
        EXPECT_FALSE(queue.is_empty());
        EXPECT_EQ(r.moves.load(), 0);
        // Flushing runs the posted report here, so the move is delivered on the test's thread.
        EXPECT_TRUE(queue.flush());
        ASSERT_EQ(r.moves.load(), 1);
        const char* e2e4 = "e2e4";
        const move book_move = start.coord_to_move(&e2e4);
        {
            std::lock_guard<std::mutex> g(lock);
            EXPECT_EQ(found[0].first, int32_t(book_move));
            EXPECT_EQ(found[0].second, std::this_thread::get_id());
        }
        // The book move must be played without any go line reaching the engine.
        for (const std::string& line : r.lines_from(before))
            EXPECT_NE(line.rfind("go", 0), 0u) << line;
        // Out of book the engine answers from the position the book move reached.
        board after = start;
        after.make_move(book_move);
        const char* e7e5 = "e7e5";
        const int32_t reply = int32_t(after.coord_to_move(&e7e5));
        // Black's e7e5 takes the game out of the one-entry book, so the next go goes to the
        // engine.
        ASSERT_TRUE(p->opponent_moved(&reply, nullptr, 1));
        p->go();
        ASSERT_TRUE(r.wait_moves(2));
        // This time nothing was posted, and the engine's move came back directly.
        EXPECT_FALSE(queue.flush());
        EXPECT_TRUE(r.has("position startpos moves e2e4 e7e5"));
        // A move time of 0.2 s is sent as 200 ms.
        EXPECT_EQ(r.last_go(), "go movetime 200");
        EXPECT_TRUE(p->shutdown(30000));
    }
    // The queue hooks are reset only after the block has ended, so the player is destroyed while
    // the queue is still bound.
    reset_queue_hooks();
    std::remove(path.c_str());
}
