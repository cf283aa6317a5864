// orvane-check commands of the engine host:
//   engine-proc  an engine process driven from standard input, its lines printed
//   adjudicate   a game record with a fresh adjudicator playing moves with scores
//   clock        an engine player's clocks under a time control and a list of events
//   pv           the principal variation an engine report builds from UCI moves
//   unload       engines closed by the engine unloader, with the times things happen
// Log messages go to standard error; times print with "%.3f".
#include "chess/board.h"
#include "chess/syzygy.h"
#include "configuration/adjudication_config.h"
#include "configuration/time_control_config.h"
#include "engines/adjudicator.h"
#include "engines/engine_info.h"
#include "engines/engine_player.h"
#include "engines/engine_process.h"
#include "engines/engine_unloader.h"
#include "engines/fault_guard.h"
#include "engines/game_record.h"
#include "engines/time_limits.h"
#include "framework/core/clock.h"
#include "framework/core/core_init.h"
#include "framework/core/logger.h"
#include "framework/core/string.h"
#include "framework/core/thread.h"
#include "tests/check/check.h"
#include "tests/check/check_game_args.h"
#include "tests/check/chess_tables_once.h"

#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

using namespace orvane;
using namespace tessel;

namespace check_engine_host {

// Starts the core for the life of a command and sends each logger message to stderr as one line,
// ignoring the level. Objects declared after it in a command are destroyed before core_shutdown
// runs.
struct core_scope {
    core_scope()
    {
        core_init();
        // The callback is added only when a logger instance exists.
        if (logger* log = logger::instance())
            log->add_callback(log_callback([](int level, text_ref message) {
                std::fprintf(stderr, "%.*s\n", int(message.length), message.text);
            }));
    }
    ~core_scope() { core_shutdown(); }
};

// Serializes output from print_line, check_player::close and the unloader callbacks so lines never
// interleave.
std::mutex g_print_lock;

void print_line(const char* prefix, text_ref text)
{
    std::lock_guard<std::mutex> guard(g_print_lock);
    // Flushed at once, so a reader of the pipe sees lines in the order the events happened.
    std::printf("%s%.*s\n", prefix, int(text.length), text.text);
    std::fflush(stdout);
}

// --- engine-proc ---------------------------------------------------------------

// How long --after-line waits for its line: long enough for a loaded machine or Wine,
// and still an end when the line never comes.
const int after_line_bound_ms = 60000;

// Tells the main thread when an awaited line came from the engine's standard output.
struct line_watch {
    std::mutex lock;
    std::condition_variable seen_changed;
    // The exact line to wait for. When empty, received never matches and the wait is skipped.
    std::string wanted;
    bool seen = false;

    // Matches only a full line of equal length, byte for byte. Only the first match notifies;
    // later copies change nothing.
    void received(text_ref line)
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!seen && !wanted.empty() && wanted.size() == size_t(line.length) &&
            std::memcmp(wanted.data(), line.text, wanted.size()) == 0) {
            seen = true;
            seen_changed.notify_all();
        }
    }
    // False when the bound passed without the line.
    bool wait(int ms)
    {
        std::unique_lock<std::mutex> guard(lock);
        // The predicate absorbs spurious wakeups, and returns true at once when the line arrived
        // before the wait began.
        return seen_changed.wait_for(guard, std::chrono::milliseconds(ms), [this] { return seen; });
    }
};

// Options run up to "--". The word after it is the program and the rest are its arguments. Lines
// of standard input are forwarded to the engine, and every event is printed with a prefix.
int cmd_engine_proc(int argc, char** argv)
{
    bool crlf = false;
    const char* folder = "";
    // strtol gives 0 for a non-numeric value, which leaves no grace period after standard input
    // ends.
    long wait_ms = 2000;
    line_watch watch;
    int i = 1;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (std::strcmp(argv[i], "--crlf") == 0)
            crlf = true;
        else if (std::strcmp(argv[i], "--cwd") == 0 && i + 1 < argc)
            folder = argv[++i];
        else if (std::strcmp(argv[i], "--wait") == 0 && i + 1 < argc)
            wait_ms = std::strtol(argv[++i], nullptr, 10);
        else if (std::strcmp(argv[i], "--after-line") == 0 && i + 1 < argc)
            watch.wanted = argv[++i];
        else
            return check::fail("engine-proc: unknown option \"%s\"", argv[i]);
    }
    // Also reached when "--" is missing, since the loop then stops at argc.
    if (i + 1 >= argc)
        return check::fail("engine-proc: no command after --");
    // The core is started only after the options are accepted, so an option error returns without
    // it.
    core_scope core;
    array<string> arguments;
    for (int a = i + 2; a < argc; ++a)
        arguments.push(string(argv[a]));

    engine_process process(crlf);
    process.line_sent.bind_lambda([](text_ref line) { print_line("sent: ", line); });
    // `watch` is captured by reference and declared before `process`, so it outlives every
    // callback of the process.
    process.line_received.bind_lambda([&watch](text_ref line, bool from_stderr) {
        print_line(from_stderr ? "err: " : "out: ", line);
        if (!from_stderr)
            watch.received(line);
    });
    process.exited.bind_lambda([] { print_line("exited", text_ref()); });
    process.line_truncated.bind_lambda([](int pipe) { print_line("truncated", text_ref()); });
    if (!process.start(string(argv[i + 1]), string(folder), arguments)) {
        print_line("start failed", text_ref());
        return 1;
    }

    char buffer[65536];
    // A line longer than the buffer arrives in pieces, and each piece is sent as a line of its
    // own.
    while (std::fgets(buffer, sizeof buffer, stdin)) {
        std::string line = buffer;
        // Removes every trailing CR and LF, so CRLF and LF input send the same text.
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        bool written = true;
        // "!sleep N" pauses this thread for N ms and sends nothing, e.g. "!sleep 250" waits a
        // quarter second.
        if (line.rfind("!sleep ", 0) == 0) {
            thread::sleep(uint32_t(std::strtoul(line.c_str() + 7, nullptr, 10)));
            continue;
        }
        // "!lines a|b|c" sends three lines in one write_lines call. Every bar splits, and empty
        // pieces are kept: "!lines a||b" sends "a", "", "b".
        if (line.rfind("!lines ", 0) == 0) {
            std::vector<std::string> parts;
            // 7 is the length of "!lines ".
            size_t start = 7;
            for (size_t bar; (bar = line.find('|', start)) != std::string::npos; start = bar + 1)
                parts.push_back(line.substr(start, bar - start));
            parts.push_back(line.substr(start));
            std::vector<text_ref> refs;
            // The refs point into `parts`, which lives until write_lines returns.
            for (const std::string& p : parts)
                refs.push_back(text_ref::from_chars(p.c_str(), int32_t(p.size())));
            written = process.write_lines(refs.data(), int32_t(refs.size()));
        } else {
            written = process.write_line(text_ref::from_chars(line.c_str(), int32_t(line.size())));
        }
        if (!written)
            print_line("write failed", text_ref());
    }
    // The wait for the engine's end starts once the awaited line came, however slowly
    // the engine started.
    if (!watch.wanted.empty() && !watch.wait(after_line_bound_ms))
        print_line("no line ", text_ref::from_chars(watch.wanted.c_str(), int32_t(watch.wanted.size())));
    // Whatever happens to the process, the command returns 0; the printed lines carry the outcome.
    if (!process.wait_exit(int32_t(wait_ms))) {
        process.kill();
        print_line("killed", text_ref());
    }
    return 0;
}

// --- adjudicate ----------------------------------------------------------------

// The tablebase kit of --tb-stub: covers `men` men, prints every probe and answers
// with a fixed win/draw/loss, or faults inside the probe.
class stub_kit final : public syzygy_kit {
public:
    // `wdl` is -1 for the fault form; the number form keeps strtol's value as given.
    stub_kit(int wdl, bool fault, int men) : m_wdl(wdl), m_fault(fault), m_men(men) {}
    bool init(const char*) override { return true; }
    void release() override {}
    // Reports the MEN of --tb-stub, 5 when no ":MEN" follows.
    int32_t largest() override { return m_men; }
    int32_t wdl_file_count() override { return 1; }
    // Prints the FEN of `probing`, so adjudicate_moves must set that board before any probe. With
    // the fault form, fault_guard_raise is called before any answer is given.
    bool probe_wdl(const syzygy_position& p, int32_t& value) override
    {
        char fen[128];
        *probing->get_fen(fen, true) = '\0';
        // Flushed so each probe line precedes the result line of its game.
        std::printf("probe %s\n", fen);
        std::fflush(stdout);
        if (m_fault)
            fault_guard_raise();
        // A negative setting makes every probe fail.
        if (m_wdl < 0)
            return false;
        // Shifts 0 to 4 onto -2 to 2, e.g. "--tb-stub 3" answers 1.
        value = m_wdl - 2;
        return true;
    }
    // The root probe always returns 0 and fills nothing.
    uint32_t probe_root(const syzygy_position&, int32_t&, uint32_t*) override { return 0; }

    // Set to the board of the game being played; replaced at the start of each game.
    const board* probing = nullptr;

private:
    int m_wdl;
    bool m_fault;
    int m_men;
};

// Plays one game's moves (SAN or UCI, "=SCORE" attached for the engine's score, "0000"
// for a null move) and prints where it ended, or how many moves are legal where it
// stopped. False when a move is illegal.
bool adjudicate_moves(adjudicator* rules, stub_kit* stub, const char* fen, const std::vector<std::string>& moves)
{
    rules->add_ref();  // the record keeps a reference of its own
    // A fresh record for each game, so games of one run share only the adjudicator and its
    // settings.
    game_record record(rules);
    // The write lock covers set_fen and every play_move. It is released before the result and the
    // legal move count are read.
    rw_mutex::write_lock guard(record.lock);
    if (stub)
        stub->probing = &record.current_board();
    // Returning here unwinds the lock and the record.
    if (fen && !record.set_fen(fen)) {
        check::fail("adjudicate: invalid FEN \"%s\"", fen);
        return false;
    }
    // -1 while the game runs. 0 when it had already ended at the start, e.g. a FEN that is mate.
    // Otherwise the ply of the move that ended it.
    int result_ply = record.is_running() ? -1 : 0;
    int ply = 0;
    // Taken by value, so cutting off the score leaves the caller's vector untouched.
    for (std::string token : moves) {
        ++ply;
        move_score score;
        // "e4=35" becomes the move "e4" with score 35. The search starts at index 1, so an '=' in
        // front is not a score marker.
        const size_t eq = token.find('=', 1);
        if (eq != std::string::npos) {
            score.score = int32_t(std::strtol(token.c_str() + eq + 1, nullptr, 10));
            score.has_score = true;
            token.erase(eq);
        }
        move m = 0;
        if (token == "0000") {
            m = null_move;
        } else {
            const char* cursor = token.c_str();
            // The cursor must reach the end of the token, so trailing text such as the "x" in
            // "e4x" turns the move into 0.
            m = record.current_board().san_to_move(&cursor);
            if (*cursor != '\0')
                m = 0;
        }
        // The reported ply counts from 1, over the tokens given.
        if (!m || !record.play_move(m, score)) {
            std::printf("illegal %s at %d\n", token.c_str(), ply);
            return false;
        }
        // Only the first move after which the record stops running is kept.
        if (result_ply < 0 && !record.is_running())
            result_ply = ply;
    }
    guard.write_unlock();
    const result_snapshot r = record.get_result();
    // Prints "result CODE REASON PLY TEXT" when the record holds a result, otherwise "running N"
    // with the count of legal moves.
    if (r.valid)
        std::printf("result %d %d %d %s\n", r.code, r.reason, result_ply, r.text.c_str());
    else
        std::printf("running %d\n", record.legal_move_count());
    return true;
}

// All games of a run share one adjudicator. Options run up to the first argument not starting with
// "--", and the rest are moves.
int cmd_adjudicate(int argc, char** argv)
{
    core_scope core;
    init_tables_once();
    // This reference is released on every return path below.
    adjudicator* rules = adjudicator::create();
    const char* fen = nullptr;
    std::unique_ptr<stub_kit> stub;
    int i = 1;
    std::vector<const char*> sets;
    bool each_line = false;
    for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; ++i) {
        if (std::strcmp(argv[i], "--fen") == 0 && i + 1 < argc) {
            fen = argv[++i];
        } else if (std::strcmp(argv[i], "--each-line") == 0) {
            each_line = true;
        } else if (std::strcmp(argv[i], "--set") == 0 && i + 1 < argc) {
            sets.push_back(argv[++i]);
        } else if (std::strcmp(argv[i], "--tb-stub") == 0 && i + 1 < argc) {
            const char* desc = argv[++i];
            // Accepts "fault", "fault:MEN", "WDL" or "WDL:MEN"; the number before any colon is
            // read only when the text does not start with "fault".
            const bool fault = std::strncmp(desc, "fault", 5) == 0;
            const int wdl = fault ? -1 : int(std::strtol(desc, nullptr, 10));
            const char* colon = std::strchr(desc, ':');
            const int men = colon ? int(std::strtol(colon + 1, nullptr, 10)) : 5;
            stub = std::make_unique<stub_kit>(wdl, fault, men);
        } else {
            rules->release();
            return check::fail("adjudicate: unknown option \"%s\"", argv[i]);
        }
    }
    // The settings are applied after all options are read. Each one splits at its first '=', so
    // "a=b=c" sets key "a" to "b=c".
    for (const char* s : sets)
        if (const char* eq = std::strchr(s, '=');
            !eq || !check::set_adjudication_rule(*rules, std::string(s, size_t(eq - s)), eq + 1)) {
            rules->release();
            return check::fail("adjudicate: bad setting \"%s\"", s);
        }
    if (stub) {
        // The kit is installed before syzygy_init; the stub's init accepts any path.
        syzygy_use_kit(stub.get());
        syzygy_init("stub");
    }
    // The stub prints the probed position: it learns it from the record's board.
    struct stub_reset {
        bool on;
        ~stub_reset()
        {
            if (on) {
                syzygy_free();
                syzygy_use_kit(nullptr);
            }
        }
    } reset{stub != nullptr};

    // --each-line: one game a line of standard input, one answer a line; a program
    // start for each of hundreds of games would cost more than the games.
    if (each_line) {
        // Words split on whitespace; an empty line plays no moves and prints the state of the
        // start position. A failed game does not stop the loop, and the exit code stays 0.
        for (std::string line; std::getline(std::cin, line);) {
            std::vector<std::string> moves;
            std::istringstream words(line);
            for (std::string word; words >> word;)
                moves.push_back(word);
            adjudicate_moves(rules, stub.get(), fen, moves);
        }
        std::fflush(stdout);
        rules->release();
        return 0;
    }
    const std::vector<std::string> moves(argv + i, argv + argc);
    const bool played = adjudicate_moves(rules, stub.get(), fen, moves);
    rules->release();
    // Exits with 1 for an invalid FEN or an illegal move.
    return played ? 0 : 1;
}

// --- clock and unload share a minimal player ------------------------------------

// A player of no protocol: it starts its entry's program, and its quit writes "quit".
class check_player final : public engine_player {
public:
    // Index 0 marks a player whose close prints nothing, the one cmd_clock uses.
    check_player(int index, uint32_t start_ms) : engine_player(nullptr), m_index(index), m_start_ms(start_ms) {}

    // The first and last arguments are ignored. The state reaches ready only after the process
    // starts; on failure it stays at starting.
    bool start(bool, const engine_entry& entry, int32_t) override
    {
        take_entry(entry);
        set_state(state_starting);
        if (!start_process())
            return false;
        set_state(state_ready);
        return true;
    }
    bool shutdown(int32_t) override { return true; }
    void quit() override { send(text_ref::literal("quit")); }
    // Prints only for a player that was loaded when close began and has a positive index. The time
    // is milliseconds since set_start_ms, and "ended" or "killed" follows the base close result.
    bool close(int32_t timeout_ms) override
    {
        const bool was_loaded = is_loaded();
        const bool ended = engine_player::close(timeout_ms);
        if (was_loaded && m_index > 0) {
            std::lock_guard<std::mutex> guard(g_print_lock);
            std::printf("closed %d %u %s\n", m_index, unsigned(clock::now_ms() - m_start_ms),
                        ended ? "ended" : "killed");
            std::fflush(stdout);
        }
        return ended;
    }
    bool new_game(bool) override { return true; }
    bool opponent_moved(const int32_t*, const move_score*, int32_t) override { return true; }
    bool set_option(text_ref, const json_value&) override { return true; }

    // Takes the entry without starting any process, so the clock runs on the entry's time odds
    // alone.
    void use_entry(const engine_entry& entry) { take_entry(entry); }
    void set_start_ms(uint32_t ms) { m_start_ms = ms; }

private:
    int m_index;
    uint32_t m_start_ms;
};

// --- clock ---------------------------------------------------------------------

uint64_t g_fake_ticks = 0;  // microseconds
// Returns the microsecond counter that the clock events advance; nothing else moves it.
uint64_t fake_ticks() { return g_fake_ticks; }

// Prints the clock at the start and once after each event. An unknown event fails after the
// earlier events have already printed.
int cmd_clock(int argc, char** argv)
{
    const char* tc = nullptr;
    double margin = 0.05;
    double odds = 1.0;
    bool black_to_move = false;
    int i = 1;
    for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; ++i) {
        if (std::strcmp(argv[i], "--tc") == 0 && i + 1 < argc)
            tc = argv[++i];
        else if (std::strcmp(argv[i], "--margin") == 0 && i + 1 < argc)
            margin = std::strtod(argv[++i], nullptr);
        else if (std::strcmp(argv[i], "--odds") == 0 && i + 1 < argc)
            odds = std::strtod(argv[++i], nullptr);
        else if (std::strcmp(argv[i], "--black") == 0)
            black_to_move = true;
        else
            return check::fail("clock: unknown option \"%s\"", argv[i]);
    }
    if (!tc)
        return check::fail("clock: --tc is required");
    // The core is started only after --tc is present.
    core_scope core;
    init_tables_once();
    time_control_set set;
    if (!check::parse_time_control(tc, set))
        return check::fail("clock: cannot read the time control \"%s\"", tc);
    // --margin replaces the margin of the parsed set, 0.05 by default.
    set.margin = margin;

    // `hold` keeps the player alive for the whole command; `player` is the plain pointer used
    // below.
    strong_ref<check_player> hold = make_ref<check_player>(0, 0u);
    check_player* player = hold.get();
    engine_entry entry;
    entry.time_odds = odds;
    player->use_entry(entry);
    if (black_to_move) {
        rw_mutex::write_lock guard(player->record.lock);
        // The position after 1.e4, so black is to move.
        player->record.set_fen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1");
    }
    // From here time passes only by the amounts of the events, at 1000000 ticks a second.
    player->thinking_clock().set_time_source(&fake_ticks, 1000000);
    player->set_time_limits(time_limits::from_set(set));
    {
        engine_clock& c = player->game_clock();
        rw_mutex::read_lock guard(c.lock);
        std::printf("start remaining=%.3f increment=%.3f movestogo=%d movetime=%.3f nodes=%lld depth=%d\n",
                    c.own_remaining, c.own_increment, c.moves_to_go, c.limits.move_time,
                    (long long)c.limits.nodes, c.limits.depth);
    }
    bool forfeit_raised = false;
    // Captured by reference; the "check:" event clears it and prints it.
    player->time_forfeit.bind_lambda([&forfeit_raised] { forfeit_raised = true; });
    for (; i < argc; ++i) {
        const std::string event = argv[i];
        engine_clock& c = player->game_clock();
        if (event.rfind("own:", 0) == 0) {
            // "own:1.5" adds 1500000 µs, and the +0.5 rounds to the nearest microsecond.
            const uint64_t think = uint64_t(std::strtod(event.c_str() + 4, nullptr) * 1e6 + 0.5);
            player->start_clock();
            g_fake_ticks += think;
            player->stop_clock();
            // The charge reports the forfeit that the printed line shows.
            const bool forfeit = player->charge_clock(state_thinking);
            {
                rw_mutex::write_lock guard(player->record.lock);
                // The record lock is held while the plies of the own move are counted.
                player->count_moves(c.own_move_plies());
            }
            rw_mutex::read_lock guard(c.lock);
            std::printf("own remaining=%.3f increment=%.3f movestogo=%d forfeit=%d\n", c.own_remaining,
                        c.own_increment, c.moves_to_go, forfeit ? 1 : 0);
        } else if (event == "opp") {
            {
                rw_mutex::write_lock guard(player->record.lock);
                // The opponent's move counts one ply and charges no time.
                player->count_moves(1);
            }
            rw_mutex::read_lock guard(c.lock);
            std::printf("opp remaining=%.3f movestogo=%d\n", c.own_remaining, c.moves_to_go);
        } else if (event.rfind("check:", 0) == 0) {
            const uint64_t think = uint64_t(std::strtod(event.c_str() + 6, nullptr) * 1e6 + 0.5);
            player->set_state(state_thinking);
            player->start_clock();
            g_fake_ticks += think;
            // Cleared just before the check, so the printed flag belongs to this check alone.
            forfeit_raised = false;
            player->check_time_forfeit(1.0);
            player->stop_clock();
            player->set_state(state_ready);
            std::printf("check forfeit=%d\n", forfeit_raised ? 1 : 0);
        } else {
            return check::fail("clock: unknown event \"%s\"", event.c_str());
        }
    }
    return 0;
}

// --- pv ------------------------------------------------------------------------

int cmd_pv(int argc, char** argv)
{
    // The first argument must be a FEN; the optional --ponder pair may only follow it directly.
    if (argc < 2)
        return check::fail("pv: no FEN");
    init_tables_once();
    board b;
    if (!b.set_fen(argv[1]))
        return check::fail("pv: invalid FEN \"%s\"", argv[1]);
    int i = 2;
    move ponder = 0;
    if (i + 1 < argc && std::strcmp(argv[i], "--ponder") == 0) {
        const char* cursor = argv[i + 1];
        ponder = b.coord_to_move(&cursor);
        i += 2;
    }
    std::string moves;
    // The moves are joined with single spaces into the one text that read_pv parses.
    for (; i < argc; ++i) {
        if (!moves.empty())
            moves += ' ';
        moves += argv[i];
    }
    std::unique_ptr<engine_info> report = std::make_unique<engine_info>();
    report->read_pv(b, ponder, moves.c_str(), false);
    // Prints the parsed move count, the byte length of the text and the text.
    std::printf("count %d\nbytes %d\ntext %s\n", report->pv_count, report->pv_text_length, report->pv_text);
    return 0;
}

// --- unload --------------------------------------------------------------------

int cmd_unload(int argc, char** argv)
{
    // Options run up to "--". Commands follow it, separated by "--and"; each command's first word
    // is the program.
    long callbacks = 1;
    int i = 1;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (std::strcmp(argv[i], "--callbacks") == 0 && i + 1 < argc)
            callbacks = std::strtol(argv[++i], nullptr, 10);
        else
            return check::fail("unload: unknown option \"%s\"", argv[i]);
    }
    std::vector<std::vector<std::string>> commands;
    // The first word after "--" opens a command even without "--and": "-- a x --and b" gives [a x]
    // and [b]. A trailing "--and" leaves an empty last command, which is refused below.
    for (++i; i < argc; ++i) {
        if (std::strcmp(argv[i], "--and") == 0 || commands.empty())
            commands.emplace_back();
        if (std::strcmp(argv[i], "--and") != 0)
            commands.back().push_back(argv[i]);
    }
    if (commands.empty() || commands.back().empty())
        return check::fail("unload: no command after --");
    core_scope core;

    // The engines start now; the clock starts at the first unload.
    static uint32_t start_ms = 0;  // read by the callbacks
    // `players` owns the strong references handed to the unloader. `raw` keeps the check_player
    // pointers needed for set_start_ms.
    std::vector<strong_ref<engine_player>> players;
    std::vector<check_player*> raw;
    for (size_t e = 0; e < commands.size(); ++e) {
        strong_ref<check_player> made = make_ref<check_player>(int(e + 1), 0u);
        check_player* p = made.get();
        players.emplace_back(p);
        raw.push_back(p);
        engine_entry entry;
        // The first word serves as both the name and the program.
        entry.name = string(commands[e][0].c_str());
        entry.command = string(commands[e][0].c_str());
        for (size_t a = 1; a < commands[e].size(); ++a)
            entry.arguments.push(string(commands[e][a].c_str()));
        // On a failed start, the players made so far are released through `players`.
        if (!p->start(false, entry, 0))
            return check::fail("unload: cannot start \"%s\"", commands[e][0].c_str());
    }
    engine_unloader unloader;
    // Taken after every engine has started, so the printed times measure unloading alone.
    start_ms = clock::now_ms();
    for (size_t e = 0; e < players.size(); ++e) {
        // Set before each player is handed over, so its close prints a time relative to the same
        // start.
        raw[e]->set_start_ms(start_ms);
        unloader.unload(players[e]);
    }
    {
        std::lock_guard<std::mutex> guard(g_print_lock);
        std::printf("queued %u\n", unsigned(clock::now_ms() - start_ms));
        std::fflush(stdout);
    }
    // Posts callbacks numbered 1 to K; a K of zero or less posts none.
    for (long k = 1; k <= callbacks; ++k)
        unloader.post_callback(delegate<void()>([k] {
            std::lock_guard<std::mutex> guard(g_print_lock);
            std::printf("callback %ld %u\n", k, unsigned(clock::now_ms() - start_ms));
            std::fflush(stdout);
        }));
    unloader.shutdown();
    // Printed after unloader.shutdown has returned.
    std::printf("shutdown %u\n", unsigned(clock::now_ms() - start_ms));
    return 0;
}

// Each command is registered under its name with the usage text shown for it.
CHECK_COMMAND("engine-proc",
              "[--crlf] [--cwd DIR] [--wait MS] [--after-line LINE] -- COMMAND [ARG...]: the engine's end is "
              "waited for MS milliseconds (2000) after standard input ends, and after the engine printed LINE "
              "(waited for up to 60 s); then it is killed",
              cmd_engine_proc);
CHECK_COMMAND("adjudicate",
              "[--fen FEN] [--set KEY=VALUE]... [--tb-stub WDL[:MEN]|fault[:MEN]] MOVE[=SCORE]... | --each-line (a game a "
              "line of standard input)",
              cmd_adjudicate);
CHECK_COMMAND("clock", "--tc TEXT [--margin S] [--odds X] [--black] own:S|opp|check:S...", cmd_clock);
CHECK_COMMAND("pv", "FEN [--ponder MOVE] MOVE...", cmd_pv);
CHECK_COMMAND("unload", "[--callbacks K] -- CMD [ARG...] [--and CMD [ARG...]]...", cmd_unload);

}  // namespace check_engine_host
