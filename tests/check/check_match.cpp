// orvane-check commands that drive real engines through the engine host:
//   match    engine-only games between two engines, as the game controller plays them
//   analyse  one engine stepped through thinking, analysis, options and positions
//   probe    the protocol handshake of one engine and the options it declares
//   logo     the logo cache's image chains
//
// The match driver. A starter thread per game starts both engines (start with the
// load time-out, new_game, set_fen), sets the clocks, replays the opening into both
// engines and into the driver's own game_record (the three records share one
// adjudicator), gives both engines one bestmove lock and asks the side to move.
// Contract of move_found, raised on the mover's reader thread with the bestmove lock
// held: the handler releases the lock, tells the opponent (opponent_moved with the
// score), takes the lock again, plays the move on the driver's record, hands the
// mover's clock to the opponent and asks the opponent to move. Disconnects, illegal
// moves, time forfeits and resignations set the result. The calling thread is the
// main thread: it pumps the main-thread queue, checks thinking engines once a second
// with 1.0 s of slack, finishes each game (game_result, both engines to one
// engine_unloader, the PGN appended) and returns only after every close.
#include "chess/board.h"
#include "chess/opening_source.h"
#include "chess/result_reason.h"
#include "chess/syzygy.h"
#include "configuration/engine_list.h"
#include "configuration/engine_list_file.h"
#include "configuration/time_control_config.h"
#include "engines/adjudicator.h"
#include "engines/engine_info.h"
#include "engines/engine_player.h"
#include "engines/engine_unloader.h"
#include "engines/game_record.h"
#include "engines/logo_cache.h"
#include "engines/time_limits.h"
#include "framework/core/clock.h"
#include "framework/core/command_line.h"
#include "framework/core/core_init.h"
#include "framework/core/logger.h"
#include "framework/core/main_thread_queue.h"
#include "framework/core/memory_stream.h"
#include "framework/core/string_builder.h"
#include "framework/graphics/image.h"
#include "tests/check/check.h"
#include "tests/check/check_game_args.h"
#include "tests/check/chess_tables_once.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace orvane;
using namespace tessel;

namespace check_match {

// Starts the core for the lifetime of a command and routes every logger message, whatever its
// level, to stderr, one message per line.
struct core_scope {
    core_scope()
    {
        core_init();
        if (logger* log = logger::instance())
            log->add_callback(log_callback([](int level, text_ref message) {
                std::fprintf(stderr, "%.*s\n", int(message.length), message.text);
            }));
    }
    ~core_scope() { core_shutdown(); }
};

// Serialises stdout lines written from the main thread and from engine reader threads.
std::mutex g_out_lock;

// Writes one whole line under the lock and flushes at once, so lines from different threads never
// interleave and a reading process sees each line as it is written.
void out_line(const std::string& text)
{
    std::lock_guard<std::mutex> guard(g_out_lock);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// --- the protocol log ------------------------------------------------------------

class protocol_log {
public:
    ~protocol_log()
    {
        if (m_file)
            std::fclose(m_file);
    }
    // Appends, so several runs can share one log file.
    bool open(const char* path)
    {
        m_file = std::fopen(path, "ab");
        return m_file != nullptr;
    }
    // Line format: elapsed milliseconds, game number, engine number, direction character, text.
    // The mutex is needed because several players write from their own threads.
    void write(int game, int engine, char dir, text_ref text)
    {
        if (!m_file)
            return;
        std::lock_guard<std::mutex> guard(m_lock);
        std::fprintf(m_file, "%u %d %d %c %.*s\n", unsigned(clock::elapsed_ms()), game, engine, dir, int(text.length),
                     text.text);
        std::fflush(m_file);
    }
    // Binds the protocol lines and the engine log of a player to the file.
    void attach(engine_player& player, int game, int engine)
    {
        if (!m_file)
            return;
        // '>' marks lines sent to the engine, '<' lines received, '!' lines the engine wrote to
        // its error output, and '#' engine log reports.
        player.line_sent.bind_lambda([this, game, engine](text_ref line) { write(game, engine, '>', line); });
        player.line_received.bind_lambda(
            [this, game, engine](text_ref line, bool err) { write(game, engine, err ? '!' : '<', line); });
        player.info.bind_lambda([this, game, engine](const engine_info& report) {
            if (report.flags & info_log)
                write(game, engine, '#', report.text.view());
        });
    }

private:
    FILE* m_file = nullptr;
    std::mutex m_lock;
};

// --- engine specifications -------------------------------------------------------

struct engine_spec {
    // text is "@NAME" for an engine-list entry, a JSON object starting with '{', or a command
    // line.
    std::string text;
    std::string proto;  // "uci", "xboard" or empty
    std::string name;
    std::vector<std::string> options;
    std::string tc;
};

bool json_from_text(const char* text, json_document& doc)
{
    // The source is named "argument", so parse messages point at the command-line argument.
    memory_stream source(text, int32_t(std::strlen(text)));
    return json_value::parse_stream(doc, source, string("argument"));
}

// NAME=VALUE as an option value: true/false a bool, a number a number, "-" a button
// press (unset), else a text.
json_value option_value_of(const char* value)
{
    // "-" gives the default json_value, which set_entry_option stores as a button press with no
    // value.
    if (std::strcmp(value, "-") == 0)
        return json_value();
    if (std::strcmp(value, "true") == 0 || std::strcmp(value, "false") == 0)
        return json_value::from_bool(value[0] == 't');
    char* end = nullptr;
    const double number = std::strtod(value, &end);
    // strtod must consume the whole text: "64" and "1e3" become numbers, "64MB" stays text. The
    // empty string is never a number because of the *value test, and becomes an empty text.
    if (*value && end && *end == '\0')
        return json_value::from_number(number);
    return json_value::from_cstr(value);
}

void set_entry_option(engine_entry& entry, const std::string& name_value)
{
    const size_t eq = name_value.find('=');
    const std::string name = name_value.substr(0, eq);
    const std::string value = eq == std::string::npos ? "-" : name_value.substr(eq + 1);
    if (entry.options.type != json_object)
        entry.options = json_value::make_object();
    const string key = string::from_cstr(name.c_str());
    json_value& record = entry.options.members.entries[entry.options.insert_member(key)].value;
    if (record.type != json_object)
        record = json_value::make_object();
    record.set(string("name"), json_value::from_string(key));
    record.set(string("value"), option_value_of(value.c_str()));
}

// Fills the entry of a desc; false after a message on stderr.
bool make_entry(const engine_spec& desc, engine_list* list, engine_entry& entry)
{
    const char* text = desc.text.c_str();
    // '@' needs an engine list; with no --engines file, list is null and every lookup fails.
    if (text[0] == '@') {
        const engine_entry* found = list ? list->find(text_ref::from_chars(text + 1, -1)) : nullptr;
        if (!found) {
            check::fail("no engine %s in the engine list", text + 1);
            return false;
        }
        entry = *found;
    } else if (text[0] == '{') {
        json_document doc;
        if (!json_from_text(text, doc) || doc.root.type != json_object) {
            check::fail("cannot read the engine object");
            return false;
        }
        // The JSON object is read into entry as an engine-list entry would be.
        engine_entry_read(doc.root, entry);
    } else {
        const std::vector<std::string> words = split_command_line(text);
        if (words.empty()) {
            check::fail("empty engine command");
            return false;
        }
        entry.command = string::from_cstr(words[0].c_str());
        for (size_t i = 1; i < words.size(); ++i)
            entry.arguments.push(string::from_cstr(words[i].c_str()));
        // The default name is the file name without directory and extension: "/opt/eng/fish.exe"
        // gives "fish". dot > 0 keeps a name such as ".engine" whole.
        std::string base = words[0];
        const size_t slash = base.find_last_of("/\\");
        if (slash != std::string::npos)
            base = base.substr(slash + 1);
        const size_t dot = base.rfind('.');
        if (dot != std::string::npos && dot > 0)
            base = base.substr(0, dot);
        entry.name = string::from_cstr(base.c_str());
        entry.protocol = protocol_uci;
    }
    // An explicit --*-proto overrides any protocol from the list or JSON. An entry that ends with
    // protocol_none falls back to UCI.
    if (desc.proto == "uci")
        entry.protocol = protocol_uci;
    else if (desc.proto == "xboard")
        entry.protocol = protocol_xboard;
    else if (!desc.proto.empty()) {
        check::fail("unknown protocol %s", desc.proto.c_str());
        return false;
    }
    if (entry.protocol == protocol_none)
        entry.protocol = protocol_uci;
    if (!desc.name.empty())
        entry.name = string::from_cstr(desc.name.c_str());
    // Options are applied after the entry is built, on top of any options it already had.
    for (const std::string& o : desc.options)
        set_entry_option(entry, o);
    return true;
}

// --- match ---------------------------------------------------------------------

struct match_settings {
    // Index 0 is engine 1 and index 1 engine 2, whichever colour they play in a given game; limits
    // use the same indexing.
    engine_entry entries[2];  // engine 1 (--white) and engine 2 (--black)
    time_limits limits[2];
    int games = 1;
    bool swap = false;
    int concurrency = 1;
    bool ponder = false;
    int load_timeout_ms = 10000;
    std::string adjudicate;
    std::string pgn_path;
    std::string event = "orvane-check match";
    // mutable so start_game can attach players to the log through a const match_settings.
    mutable protocol_log log;
};

// State of one game, shared by the starter thread, both engines' reader threads and the main
// thread.
struct game_slot {
    int number = 0;
    // engine_of_side[side] is the engine number, 1 or 2, playing white (side 0) or black (side 1).
    int engine_of_side[2] = {1, 2};
    const match_settings* settings = nullptr;
    strong_ref<engine_player> players[2];
    std::unique_ptr<game_record> record;
    spin_lock move_lock;
    // Set before go and cleared when a move arrives; the main loop checks time forfeits only for a
    // side whose flag is set.
    std::atomic<int> thinking[2] = {{0}, {0}};
    // 0 while running, 1 once the finish was run on the main thread, 2 once the main loop has
    // handled the game.
    std::atomic<int> over{0};
    // Exchanged to 1 by the first post_finish, so the finish is posted to the main thread once per
    // game.
    std::atomic<int> finish_posted{0};
    // Set by the starter thread only after both engines' events are bound; before that the time
    // check leaves the game alone.
    std::atomic<int> started{0};
    // Written by the starter thread and read by the main thread only after joining it.
    bool failed = false;
    std::string fen;  // empty: the standard start
    std::vector<int32_t> opening;
    std::thread starter;
};

const char* side_word(int side) { return side == 0 ? "white" : "black"; }

void post_finish(game_slot* g);

// Sets the result on the driver's record; the first result wins.
void end_game(game_slot* g, uint8_t code, uint8_t reason, const std::string& text)
{
    bool set;
    {
        rw_mutex::write_lock guard(g->record->lock);
        set = g->record->set_result(code, reason, text.c_str());
    }
    if (set)
        post_finish(g);
}

// side is the side that lost. The reason is white_reason + side, so black's reason is the code
// after white's: side 1 with reason_white_time_forfeit gives reason_white_time_forfeit + 1.
void end_by_side(game_slot* g, int side, uint8_t white_reason, const std::string& text)
{
    if (g->over.load())
        return;
    end_game(g, side == 0 ? result_black_wins : result_white_wins, uint8_t(white_reason + side), text);
}

// Asks only when the game is not over, the side is not already thinking, the record still runs,
// and it is that side's turn. thinking is set before go so the time check covers the whole search.
void ask_side(game_slot* g, int side)
{
    if (g->over.load() || g->thinking[side].load())
        return;
    {
        rw_mutex::read_lock guard(g->record->lock);
        if (!g->record->is_running() || g->record->side_to_move() != side)
            return;
    }
    engine_player& p = *g->players[side];
    if (p.state() == state_thinking)
        return;
    g->thinking[side].store(1);
    p.go();
}

// thinking is cleared first so the once-a-second time check stops watching the mover.
void on_move_found(game_slot* g, int side, int32_t m, move_score score)
{
    if (g->over.load())
        return;
    const int other = 1 - side;
    engine_player& mover = *g->players[side];
    engine_player& opponent = *g->players[other];
    g->thinking[side].store(0);
    mover.bestmove_lock().unlock();
    opponent.opponent_moved(&m, &score, 1);
    mover.bestmove_lock().lock();
    bool ended;
    {
        rw_mutex::write_lock guard(g->record->lock);
        // play_move can end the game, for example by mate or adjudication. The record is then no
        // longer running, and the game is finished instead of the opponent being asked to move.
        if (g->record->is_running())
            g->record->play_move(move(m), score);
        ended = !g->record->is_running();
    }
    if (ended) {
        post_finish(g);
        return;
    }
    // The mover's clock after its move is handed over so the opponent's view of its opponent's
    // time stays current.
    const clock_reading c = mover.get_clock();
    opponent.set_opponent_clock(c.remaining, c.increment);
    ask_side(g, other);
}

// Every player of a game shares the one move_lock as its bestmove lock. Each handler captures the
// slot and the side, and a losing side's reason is derived by end_by_side.
void bind_game_events(game_slot* g, int side)
{
    engine_player& p = *g->players[side];
    p.set_bestmove_lock(&g->move_lock);
    p.disconnected.bind_lambda([g, side]() { end_by_side(g, side, reason_white_disconnects, std::string(side_word(side)) + " disconnects"); });
    p.illegal_move.bind_lambda([g, side](text_ref text) {
        end_by_side(g, side, reason_white_illegal_move,
                    std::string(side_word(side)) + " forfeits by illegal move " + std::string(text.text, size_t(text.length)));
    });
    p.time_forfeit.bind_lambda([g, side]() { end_by_side(g, side, reason_white_time_forfeit, std::string(side_word(side)) + " forfeits on time"); });
    p.resign.bind_lambda([g, side](text_ref text) {
        // The engine's own resignation text is used when it sent one; otherwise "white resigns" or
        // "black resigns".
        end_by_side(g, side, reason_white_resigns,
                    text.length ? std::string(text.text, size_t(text.length)) : std::string(side_word(side)) + " resigns");
    });
    p.thinking.bind_lambda([g, side]() { g->thinking[side].store(1); });
    p.move_found.bind_lambda([g, side](int32_t m, move_score s) { on_move_found(g, side, m, s); });
}

// The starter thread of one game.
void start_game(game_slot* g, adjudicator* rules)
{
    const match_settings& s = *g->settings;
    const int log_engine[2] = {g->engine_of_side[0], g->engine_of_side[1]};
    for (int side = 0; side < 2 && !g->failed; ++side) {
        const engine_entry& entry = s.entries[log_engine[side] - 1];
        // One reference to the adjudicator is added for each player created with it.
        rules->add_ref();
        g->players[side] = create_engine_player(entry.protocol, rules);
        engine_player& p = *g->players[side];
        s.log.attach(p, g->number, log_engine[side]);
        // The second engine is not started once the first has failed, because the loop also tests
        // g->failed.
        if (!p.start(false, entry, s.load_timeout_ms) || !p.new_game(s.ponder) ||
            !p.set_fen(g->fen.empty() ? "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1" : g->fen.c_str())) {
            std::fprintf(stderr, "failed to start engine %s\n", entry.name.c_str());
            g->failed = true;
        }
    }
    if (!g->failed) {
        // All time limits are set first, so each clock read in the next loop already reflects its
        // own engine's limits when given to the opponent.
        for (int side = 0; side < 2; ++side)
            g->players[side]->set_time_limits(s.limits[log_engine[side] - 1]);
        for (int side = 0; side < 2; ++side) {
            const clock_reading c = g->players[side]->get_clock();
            g->players[1 - side]->set_opponent_clock(c.remaining, c.increment);
        }
        // The opening is sent to both engines as a run of opponent moves without scores; the
        // driver's record already holds it.
        if (!g->opening.empty())
            for (int side = 0; side < 2; ++side)
                g->players[side]->opponent_moved(g->opening.data(), nullptr, int32_t(g->opening.size()));
        for (int side = 0; side < 2; ++side)
            bind_game_events(g, side);
        g->started.store(1);
        // An engine that ended before its events were bound.
        for (int side = 0; side < 2; ++side)
            if (!g->players[side]->process_running())
                end_by_side(g, side, reason_white_disconnects, std::string(side_word(side)) + " disconnects");
        bool running;
        int to_move;
        {
            rw_mutex::read_lock guard(g->record->lock);
            running = g->record->is_running();
            to_move = g->record->side_to_move();
        }
        // An opening that already ends the game, such as a book line leading to mate, is finished
        // without asking any engine to move.
        if (running)
            ask_side(g, to_move);
        else
            post_finish(g);
        return;
    }
    post_finish(g);
}

// over is stored on the main thread through the queue. The main loop therefore sees over == 1 only
// after a main_thread_flush has run this callable.
void post_finish(game_slot* g)
{
    if (g->finish_posted.exchange(1))
        return;
    main_thread_post([g]() { g->over.store(1); });
}

// The date is taken in UTC. If gmtime returns null, every field stays zero.
std::string pgn_date()
{
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    const std::tm* t = std::gmtime(&now);
    if (t)
        parts = *t;
    char text[48];
    std::snprintf(text, sizeof text, "%04d.%02d.%02d", parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday);
    return text;
}

std::string pgn_text(const game_slot& g, const result_snapshot& r)
{
    const match_settings& s = *g.settings;
    // Results other than a win or a draw are written as "*".
    const char* result = r.code == result_white_wins ? "1-0" : r.code == result_black_wins ? "0-1" : r.code == result_draw ? "1/2-1/2" : "*";
    std::string out;
    // Tag values escape '"' and '\\' with a backslash, as PGN strings require.
    auto tag = [&](const char* name, const std::string& value) {
        out += "[";
        out += name;
        out += " \"";
        for (char c : value) {
            if (c == '"' || c == '\\')
                out += '\\';
            out += c;
        }
        out += "\"]\n";
    };
    game_record& rec = *g.record;
    // The read lock is held for the whole text, so the moves cannot change while they are
    // formatted.
    rw_mutex::read_lock guard(rec.lock);
    const list_view<move> moves = rec.get_moves();
    tag("Event", s.event);
    tag("Site", "?");
    tag("Date", pgn_date());
    tag("Round", std::to_string(g.number));
    tag("White", s.entries[g.engine_of_side[0] - 1].name.c_str());
    tag("Black", s.entries[g.engine_of_side[1] - 1].name.c_str());
    tag("Result", result);
    tag("Termination", r.text.c_str());
    board b = rec.get_start_board();
    board standard;
    standard.set_start_position();
    // SetUp and FEN are written only when the game started from a non-standard position or a move
    // number other than 1.
    if (!b.same_position(standard) || b.fullmove_number != 1) {
        char fen[128];
        *b.get_fen(fen, false) = '\0';
        tag("SetUp", "1");
        tag("FEN", fen);
    }
    tag("PlyCount", std::to_string(moves.count));
    out += "\n";
    std::string line;
    // Moves are wrapped so no movetext line goes past 79 characters; a single word longer than
    // that still gets a line of its own.
    auto word = [&](const std::string& w) {
        if (!line.empty() && line.size() + 1 + w.size() > 79) {
            out += line + "\n";
            line.clear();
        }
        if (!line.empty())
            line += ' ';
        line += w;
    };
    for (int32_t i = 0; i < moves.count; ++i) {
        // White moves get "N.". A game starting with black to move gets "N..." before its first
        // move only. The move number rises after each black move, so the next white move shows
        // N+1.
        if (b.side == white)
            word(std::to_string(b.fullmove_number) + ".");
        else if (i == 0)
            word(std::to_string(b.fullmove_number) + "...");
        char san[32];
        *b.move_to_san(san, moves.data[i]) = '\0';
        word(san);
        b.make_move(moves.data[i]);
        if (b.side == white)
            ++b.fullmove_number;
    }
    word(result);
    out += line + "\n\n";
    return out;
}

// Main-thread driver of the match. It runs until every game has started and been reaped, and
// returns 1 if any game failed to start.
int cmd_match(int argc, char** argv)
{
    core_scope core;
    init_tables_once();
    callable_queue queue;
    bind_main_thread_queue(&queue);

    engine_spec specs[2];
    std::string tc, engines_file, fen, openings, log_path, syzygy_path;
    int plies = 0;
    int margin_ms = 50;
    match_settings s;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        auto take = [&]() { ++i; return std::string(v); };
        // x is 0 for options starting with --white and 1 for --black. substr(7) then leaves the
        // suffix: "--black-tc" gives "-tc".
        int x = a.rfind("--white", 0) == 0 ? 0 : a.rfind("--black", 0) == 0 ? 1 : -1;
        // Every option except --swap and --ponder needs a following value. This is checked before
        // the option name, so an unknown last option also reports a missing value.
        if (!v && a != "--swap" && a != "--ponder")
            return check::fail("missing value after %s", a.c_str());
        if (a == "--white" || a == "--black")
            specs[x].text = take();
        else if (x >= 0 && a.substr(7) == "-proto")
            specs[x].proto = take();
        else if (x >= 0 && a.substr(7) == "-option")
            specs[x].options.push_back(take());
        else if (x >= 0 && a.substr(7) == "-name")
            specs[x].name = take();
        else if (x >= 0 && a.substr(7) == "-tc")
            specs[x].tc = take();
        else if (a == "--tc")
            tc = take();
        else if (a == "--margin")
            margin_ms = std::atoi(take().c_str());
        else if (a == "--games")
            s.games = std::atoi(take().c_str());
        else if (a == "--swap")
            s.swap = true;
        else if (a == "--concurrency")
            s.concurrency = std::atoi(take().c_str());
        else if (a == "--fen")
            fen = take();
        else if (a == "--openings")
            openings = take();
        else if (a == "--plies")
            plies = std::atoi(take().c_str());
        else if (a == "--ponder")
            s.ponder = true;
        else if (a == "--adjudicate")
            s.adjudicate = take();
        else if (a == "--load-timeout")
            s.load_timeout_ms = int(std::atof(take().c_str()) * 1000);
        else if (a == "--pgn")
            s.pgn_path = take();
        else if (a == "--event")
            s.event = take();
        else if (a == "--log")
            log_path = take();
        else if (a == "--engines")
            engines_file = take();
        else if (a == "--syzygy")
            syzygy_path = take();
        else
            return check::fail("unknown option %s", a.c_str());
    }
    if (specs[0].text.empty() || specs[1].text.empty())
        return check::fail("match needs --white and --black");
    // The tablebases of the adjudicator, loaded as the program loads them from its settings.
    struct tablebases {
        bool loaded = false;
        ~tablebases()
        {
            if (loaded)
                syzygy_free();
        }
    } tables;
    if (!syzygy_path.empty()) {
        tables.loaded = true;
        if (!syzygy_init(syzygy_path.c_str()) || syzygy_wdl_file_count() <= 0)
            return check::fail("no tablebases in %s", syzygy_path.c_str());
        out_line("tablebases " + std::to_string(syzygy_max_pieces()) + " pieces, " +
                 std::to_string(syzygy_wdl_file_count()) + " WDL files");
    }
    if (s.games < 1 || s.concurrency < 1)
        return check::fail("bad game count or concurrency");
    engine_list* list = nullptr;
    if (!engines_file.empty()) {
        list = engine_list::construct();
        if (!list || !list->load(string::from_cstr(engines_file.c_str())))
            return check::fail("cannot read engine list %s", engines_file.c_str());
    }
    // The engine list is released after both entries were made, whether they succeeded or not.
    bool entries_ok = make_entry(specs[0], list, s.entries[0]) && make_entry(specs[1], list, s.entries[1]);
    if (list)
        engine_list::release(list);
    if (!entries_ok)
        return 1;
    // Equal names get " 2" on engine 2, so result lines and PGN tags tell the engines apart.
    if (s.entries[0].name.equals(s.entries[1].name))
        s.entries[1].name = string::concat_string_cstr(s.entries[1].name, " 2");
    for (int e = 0; e < 2; ++e) {
        time_control_set set;
        // A per-engine time control overrides --tc; each engine needs at least one of them.
        const std::string& text = specs[e].tc.empty() ? tc : specs[e].tc;
        if (text.empty())
            return check::fail("match needs --tc");
        if (!check::parse_time_control(text.c_str(), set))
            return check::fail("bad time control %s", text.c_str());
        // --margin is in milliseconds and the set holds seconds: the default 50 becomes 0.05.
        set.margin = margin_ms / 1000.0;
        s.limits[e] = time_limits::from_set(set);
    }
    if (!log_path.empty() && !s.log.open(log_path.c_str()))
        return check::fail("cannot open %s", log_path.c_str());
    strong_ref<opening_source> book;
    if (!openings.empty()) {
        book = open_opening_source(openings.c_str(), plies, 0);
        if (!book)
            return check::fail("cannot open openings %s", openings.c_str());
        // The whole book is loaded before any game is started.
        book->wait_loaded();
    }

    std::vector<std::unique_ptr<game_slot>> games;
    engine_unloader unloader;
    int next = 1, active = 0, failures = 0;
    int wins1 = 0, wins2 = 0, draws = 0, anomalies = 0, counted = 0;
    std::string opening_fen;
    std::vector<int32_t> opening_line;
    uint32_t last_check = clock::now_ms();
    FILE* pgn = nullptr;
    if (!s.pgn_path.empty() && !(pgn = std::fopen(s.pgn_path.c_str(), "ab")))
        return check::fail("cannot open %s", s.pgn_path.c_str());

    // Each pass starts games up to the concurrency limit, runs the main-thread queue, checks time
    // forfeits once a second, reaps finished games and sleeps 2 ms.
    while (next <= s.games || active > 0) {
        while (next <= s.games && active < s.concurrency) {
            auto g = std::make_unique<game_slot>();
            g->number = next;
            g->settings = &s;
            // With --swap, odd games have engine 1 as white and even games engine 2. Game 2 gives
            // engine_of_side {2, 1}.
            const bool engine1_white = !s.swap || (next % 2) == 1;
            g->engine_of_side[0] = engine1_white ? 1 : 2;
            g->engine_of_side[1] = engine1_white ? 2 : 1;
            // A new opening for each game, or for each pair with --swap.
            if (!s.swap || next % 2 == 1) {
                opening_fen = fen;
                opening_line.clear();
                if (book) {
                    board b;
                    b.set_start_position();
                    array<move> line;
                    // An exhausted book is reopened and read again from its first opening.
                    if (!book->next_in_order(b, line)) {
                        book = open_opening_source(openings.c_str(), plies, 0);
                        b.set_start_position();
                        line.resize(0);
                        if (book)
                            book->next_in_order(b, line);
                    }
                    char text[128];
                    *b.get_fen(text, false) = '\0';
                    opening_fen = text;
                    for (move m : line)
                        opening_line.push_back(int32_t(m));
                }
            }
            g->fen = opening_fen;
            g->opening = opening_line;
            // Each game gets its own adjudicator. --adjudicate is parsed as comma-separated
            // KEY=VALUE pairs, and a pair without '=' or one that set_adjudication_rule refuses
            // stops the match.
            adjudicator* rules = adjudicator::create();
            if (!s.adjudicate.empty()) {
                size_t start = 0;
                while (start < s.adjudicate.size()) {
                    size_t comma = s.adjudicate.find(',', start);
                    if (comma == std::string::npos)
                        comma = s.adjudicate.size();
                    const std::string kv = s.adjudicate.substr(start, comma - start);
                    const size_t eq = kv.find('=');
                    if (eq == std::string::npos || !check::set_adjudication_rule(*rules, kv.substr(0, eq), kv.c_str() + eq + 1)) {
                        rules->release();
                        return check::fail("bad adjudication setting %s", kv.c_str());
                    }
                    start = comma + 1;
                }
            }
            // Reference for the record; the creation reference is released by the starter thread
            // once start_game returns.
            rules->add_ref();
            g->record = std::make_unique<game_record>(rules);
            {
                // The record takes the starting FEN and opening before the starter thread exists,
                // so start_game can read its running state and side to move.
                rw_mutex::write_lock guard(g->record->lock);
                if (!g->fen.empty() && !g->record->set_fen(g->fen.c_str())) {
                    rules->release();
                    return check::fail("invalid FEN %s", g->fen.c_str());
                }
                for (int32_t m : g->opening)
                    g->record->play_move(move(m), move_score());
            }
            // The raw pointer stays valid because games holds every slot until cmd_match returns.
            game_slot* raw = g.get();
            g->starter = std::thread([raw, rules]() {
                start_game(raw, rules);
                rules->release();
            });
            games.push_back(std::move(g));
            ++next;
            ++active;
        }
        main_thread_flush();
        const uint32_t now = clock::now_ms();
        // The unsigned subtraction stays correct when the millisecond counter wraps. The 1.0
        // passed to check_time_forfeit is the second of slack.
        if (now - last_check >= 1000) {
            last_check = now;
            for (auto& g : games)
                if (g->started.load() && !g->over.load())
                    for (int side = 0; side < 2; ++side)
                        if (g->thinking[side].load())
                            g->players[side]->check_time_forfeit(1.0);
        }
        for (auto& g : games) {
            // Only games in state 1 are reaped. Storing 2 makes each game handled once.
            if (g->over.load() != 1)
                continue;
            g->over.store(2);
            // Joining the starter first makes its writes to failed and players visible here.
            if (g->starter.joinable())
                g->starter.join();
            --active;
            const result_snapshot r = g->record->get_result();
            // Engines of a failed game are not sent a result, but both are still unloaded.
            for (int side = 0; side < 2; ++side)
                if (g->players[side] && !g->failed)
                    g->players[side]->game_result(r.code, r.reason, r.text.view());
            for (int side = 0; side < 2; ++side)
                if (g->players[side])
                    unloader.unload(g->players[side]);
            // Failed games count only toward the exit code, not toward the totals.
            if (g->failed) {
                ++failures;
                continue;
            }
            ++counted;
            // The winner is an engine number, not a colour: black winning game 2 with --swap gives
            // engine_of_side[1] = 1, a win for engine 1.
            const int winner = r.code == result_white_wins ? g->engine_of_side[0]
                               : r.code == result_black_wins ? g->engine_of_side[1] : 0;
            wins1 += winner == 1;
            wins2 += winner == 2;
            draws += r.code == result_draw;
            anomalies += result_reason_is_anomaly(r.reason);
            int32_t plies_played;
            {
                rw_mutex::read_lock guard(g->record->lock);
                plies_played = g->record->move_count();
            }
            string_builder line;
            line.appendf("game %d white=%d black=%d result=", g->number, g->engine_of_side[0], g->engine_of_side[1]);
            append_result_string(line, r.code, false);
            line.appendf(" reason=%d plies=%d text=%s", int(r.reason), plies_played, r.text.c_str());
            out_line(std::string(line.c_str()));
            if (pgn) {
                const std::string text = pgn_text(*g, r);
                std::fwrite(text.data(), 1, text.size(), pgn);
                std::fflush(pgn);
            }
        }
        sleep_ms(2);
    }
    // The unloader is shut down after the last game, before the totals are printed.
    unloader.shutdown();
    if (pgn)
        std::fclose(pgn);
    char total[160];
    std::snprintf(total, sizeof total, "total games=%d wins1=%d wins2=%d draws=%d anomalies=%d", counted, wins1,
                  wins2, draws, anomalies);
    out_line(total);
    reset_queue_hooks();
    return failures ? 1 : 0;
}

// --- analyse and probe -------------------------------------------------------------

const char* state_name(engine_state s)
{
    // Indexed by engine_state value 0 to 5; any other value prints "?".
    static const char* const names[] = {"off", "starting", "ready", "analysing", "thinking", "pondering"};
    return s >= 0 && s <= 5 ? names[s] : "?";
}

// The options common to analyse and probe: --engine, --proto, --option, --name,
// --engines, --log, --load-timeout, --fen, --timeout. Others are left in rest.
struct single_engine_args {
    engine_spec desc;
    std::string engines_file, log_path, fen;
    int timeout_ms = 10000;
    bool detect = false;
    std::vector<std::string> rest;
    // Arguments not starting with "--" are kept in rest as steps. Every option takes a value.
    // --load-timeout is in seconds and --timeout in milliseconds, both writing timeout_ms, so the
    // later one wins: --load-timeout 2.5 gives 2500.
    bool parse(int argc, char** argv)
    {
        for (int i = 1; i < argc; ++i) {
            const std::string a = argv[i];
            const bool has_value = i + 1 < argc;
            if (a.rfind("--", 0) != 0) {
                rest.push_back(a);
                continue;
            }
            if (!has_value) {
                check::fail("missing value after %s", a.c_str());
                return false;
            }
            const std::string v = argv[++i];
            if (a == "--engine")
                desc.text = v;
            else if (a == "--proto" && v == "detect")
                detect = true;
            else if (a == "--proto")
                desc.proto = v;
            else if (a == "--option")
                desc.options.push_back(v);
            else if (a == "--name")
                desc.name = v;
            else if (a == "--engines")
                engines_file = v;
            else if (a == "--log")
                log_path = v;
            else if (a == "--fen")
                fen = v;
            else if (a == "--load-timeout")
                timeout_ms = int(std::atof(v.c_str()) * 1000);
            else if (a == "--timeout")
                timeout_ms = std::atoi(v.c_str());
            else {
                check::fail("unknown option %s", a.c_str());
                return false;
            }
        }
        if (desc.text.empty()) {
            check::fail("no --engine given");
            return false;
        }
        return true;
    }
    // The engine list is released on every path, including a failed load.
    bool entry(engine_entry& out)
    {
        engine_list* list = nullptr;
        if (!engines_file.empty()) {
            list = engine_list::construct();
            if (!list || !list->load(string::from_cstr(engines_file.c_str()))) {
                if (list)
                    engine_list::release(list);
                check::fail("cannot read engine list %s", engines_file.c_str());
                return false;
            }
        }
        const bool ok = make_entry(desc, list, out);
        if (list)
            engine_list::release(list);
        return ok;
    }
};

// Only reports carrying a principal variation are printed, as "info SEARCH MULTIPV DEPTH" then
// "mate N", "cp N" or "-", then the moves in coordinate form.
void print_info(const engine_info& report)
{
    if (!(report.flags & info_pv))
        return;
    std::string line = "info " + std::to_string(report.search_id) + " " + std::to_string(report.multipv) + " " +
                       std::to_string(report.depth) + " ";
    if (report.flags & info_mate)
        line += "mate " + std::to_string(report.mate);
    else if (report.flags & info_score)
        line += "cp " + std::to_string(report.score_cp);
    else
        line += "-";
    board b = report.position;
    // A legal ponder move is played first, so the variation is read from the position after it.
    if (report.ponder_move && b.is_legal(move(report.ponder_move)))
        b.make_move(move(report.ponder_move));
    for (int32_t i = 0; i < report.pv_count; ++i) {
        char text[16];
        *b.move_to_coord(text, move(report.pv_moves[i])) = '\0';
        line += " ";
        line += text;
        // Each move is played on the copy so the next one is written from its own position.
        b.make_move(move(report.pv_moves[i]));
    }
    out_line(line);
}

int cmd_analyse(int argc, char** argv)
{
    core_scope core;
    init_tables_once();
    callable_queue queue;
    bind_main_thread_queue(&queue);
    single_engine_args args;
    if (!args.parse(argc, argv))
        return 1;
    engine_entry entry;
    if (!args.entry(entry))
        return 1;
    protocol_log log;
    if (!args.log_path.empty() && !log.open(args.log_path.c_str()))
        return check::fail("cannot open %s", args.log_path.c_str());
    // The player gets a fresh adjudicator of its own.
    strong_ref<engine_player> player = create_engine_player(entry.protocol, adjudicator::create());
    if (!player)
        return check::fail("no player for protocol %d", int(entry.protocol));
    log.attach(*player, 1, 1);
    player->info.bind_lambda([&log](const engine_info& report) {
        if (report.flags & info_log)
            log.write(1, 1, '#', report.text.view());
        print_info(report);
    });
    std::mutex move_lock;
    std::condition_variable move_ready;
    int moves_found = 0;
    // Replays every recorded move but the last to get the position in which m is written in
    // coordinate form. The counter is then raised under move_lock to wake the waiting think step.
    player->move_found.bind_lambda([&](int32_t m, move_score) {
        board b;
        {
            rw_mutex::read_lock guard(player->record.lock);
            const list_view<move> moves = player->record.get_moves();
            b = player->record.get_start_board();
            for (int32_t i = 0; i + 1 < moves.count; ++i)
                b.make_move(moves.data[i]);
        }
        char text[16];
        *b.move_to_coord(text, move(m)) = '\0';
        out_line(std::string("move ") + text);
        std::lock_guard<std::mutex> guard(move_lock);
        ++moves_found;
        move_ready.notify_all();
    });
    if (!player->start(false, entry, args.timeout_ms) || !player->new_game(false) ||
        !player->set_fen(args.fen.empty() ? "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1" : args.fen.c_str())) {
        player->kill_process();
        return check::fail("failed to start engine %s", entry.name.c_str());
    }
    out_line(std::string("state ") + state_name(player->state()));
    for (const std::string& step : args.rest) {
        const size_t colon = step.find(':');
        const std::string verb = step.substr(0, colon);
        const std::string value = colon == std::string::npos ? "" : step.substr(colon + 1);
        if (verb == "think") {
            time_limits limits;
            // think:MS becomes a fixed move time in seconds, 1500 giving 1.5, with a 0.05 s
            // margin.
            limits.move_time = std::atoi(value.c_str()) / 1000.0;
            limits.margin = 0.05;
            player->set_time_limits(limits);
            int before;
            {
                std::lock_guard<std::mutex> guard(move_lock);
                before = moves_found;
            }
            player->go();
            {
                std::unique_lock<std::mutex> guard(move_lock);
                // Waits at most MS plus 10 seconds for the move counter to change.
                move_ready.wait_for(guard, std::chrono::milliseconds(std::atoi(value.c_str()) + 10000),
                                    [&] { return moves_found != before; });
            }
            // move_found comes before the engine leaves the thinking state.
            for (int i = 0; i < 1000 && player->state() == state_thinking; ++i)
                sleep_ms(1);
        } else if (verb == "move") {
            move m;
            {
                rw_mutex::read_lock guard(player->record.lock);
                const char* cursor = value.c_str();
                m = player->record.current_board().coord_to_move(&cursor);
            }
            const int32_t code = int32_t(m);
            // A move that does not parse, or that the player refuses, is reported on stderr and
            // the steps go on.
            if (!m || !player->opponent_moved(&code, nullptr, 1))
                std::fprintf(stderr, "move %s refused\n", value.c_str());
        } else if (verb == "analyse") {
            player->start_analysis();
        } else if (verb == "stop") {
            player->stop_analysis();
        } else if (verb == "option") {
            const size_t eq = value.find('=');
            const std::string name = value.substr(0, eq);
            // option:NAME without '=' sends a button press.
            const json_value v = option_value_of(eq == std::string::npos ? "-" : value.c_str() + eq + 1);
            if (!player->set_option(text_ref::from_chars(name.c_str(), -1), v))
                std::fprintf(stderr, "option %s refused\n", name.c_str());
        } else if (verb == "newgame") {
            player->new_game(false);
        } else if (verb == "fen") {
            player->set_fen(value.c_str());
        } else if (verb == "wait") {
            // The signed difference keeps the wait correct across a wrap of the millisecond
            // counter. The queue is run while waiting.
            const uint32_t until = clock::now_ms() + uint32_t(std::atoi(value.c_str()));
            while (int32_t(until - clock::now_ms()) > 0) {
                main_thread_flush();
                sleep_ms(1);
            }
        } else {
            player->kill_process();
            return check::fail("unknown step %s", step.c_str());
        }
        // After every step, queued main-thread work is run and the resulting state printed.
        main_thread_flush();
        out_line(std::string("state ") + state_name(player->state()));
    }
    // An engine already off before shutdown makes the command fail. shutdown reports whether the
    // process ended by itself or was killed.
    const bool found_off = player->state() == state_off;
    const bool ended = player->shutdown(10000);
    out_line(ended ? "exit ended" : "exit killed");
    reset_queue_hooks();
    return found_off ? 1 : 0;
}

int cmd_probe(int argc, char** argv)
{
    core_scope core;
    init_tables_once();
    single_engine_args args;
    if (!args.parse(argc, argv))
        return 1;
    engine_entry entry;
    if (!args.entry(entry))
        return 1;
    // Without detect, only the entry's protocol is tried. With detect, UCI is tried with a 10 s
    // timeout and then XBoard with the given timeout.
    int32_t protocols[2] = {entry.protocol, 0};
    int32_t timeouts[2] = {args.timeout_ms, args.timeout_ms};
    if (args.detect) {
        protocols[0] = protocol_uci;
        protocols[1] = protocol_xboard;
        timeouts[0] = 10000;
    }
    // The first protocol whose engine starts prints its id, author and declared options, one
    // compact JSON object per line, and ends the command.
    for (int k = 0; k < 2 && protocols[k]; ++k) {
        entry.protocol = protocols[k];
        strong_ref<engine_player> player = create_engine_player(entry.protocol, nullptr);
        if (!player)
            continue;
        if (!player->start(true, entry, timeouts[k])) {
            player->kill_process();
            continue;
        }
        const engine_id id = player->get_id();
        const engine_entry copy = player->get_entry();
        out_line(std::string("protocol ") + engine_list::protocol_name(entry.protocol));
        out_line(std::string("id ") + id.name.c_str());
        out_line(std::string("author ") + id.author.c_str());
        if (copy.options.type == json_object)
            for (const json_member& m : copy.options.members.entries) {
                string_builder text;
                json_compact_text(m.value, text);
                out_line(std::string(text.c_str()));
            }
        player->shutdown(2000);
        return 0;
    }
    return check::fail("no protocol answered");
}

// --- logo ------------------------------------------------------------------------

int cmd_logo(int argc, char** argv)
{
    core_scope core;
    if (argc < 2)
        return check::fail("logo needs a path");
    strong_ref<logo_cache> cache = make_ref<logo_cache>();
    if (!cache)
        return check::fail("out of memory");
    // Prints one line per path: the sizes as WIDTHxHEIGHT separated by spaces, or an empty line
    // when the cache has nothing for it. When there is at least one image, a second line gives the
    // first pixel of row 0 of the first image in hex.
    for (int i = 1; i < argc; ++i) {
        const logo_images* list = cache->get(string::from_cstr(argv[i]));
        std::string sizes;
        if (list)
            for (const image* picture : list->images) {
                if (!sizes.empty())
                    sizes += ' ';
                sizes += std::to_string(picture->width) + "x" + std::to_string(picture->height);
            }
        out_line(sizes);
        if (list && list->images.count > 0) {
            char text[32];
            std::snprintf(text, sizeof text, "row0 %08X", unsigned(list->images[0]->row(0)[0]));
            out_line(text);
        }
    }
    return 0;
}

CHECK_COMMAND("match",
              "--white SPEC --black SPEC --tc TEXT [--games N] [--swap] [--concurrency C] [--fen FEN | "
              "--openings FILE [--plies P]] [--ponder] [--adjudicate K=V,...] [--syzygy PATH] [--pgn OUT] [--log FILE] ...",
              cmd_match);
CHECK_COMMAND("analyse",
              "--engine SPEC [--fen FEN] [--log FILE] [--load-timeout SEC] STEP... (think:MS move:MOVE analyse stop "
              "option:NAME=VALUE newgame fen:FEN wait:MS)",
              cmd_analyse);
CHECK_COMMAND("logo", "PATH...: the logo cache's image sizes per path and the first pixel of row 0", cmd_logo);
CHECK_COMMAND("probe", "--engine SPEC [--proto uci|xboard|detect] [--timeout MS]", cmd_probe);

}  // namespace check_match
