// orvane-check commands of tournaments and games played headless: tour-dump (a ".tour"
// file read with every check of the loader, printed as JSON), game (one engine game
// through the game-start service) and tournament (a whole tournament, new or resumed).
#include "chess/pgn_game.h"
#include "chess/result_reason.h"
#include "chess/tables.h"
#include "configuration/adjudication_config.h"
#include "configuration/book_config.h"
#include "configuration/config_set.h"
#include "configuration/engine_list.h"
#include "configuration/general_config.h"
#include "configuration/path_config.h"
#include "configuration/sprt_config.h"
#include "configuration/time_control_config.h"
#include "configuration/tournament_config.h"
#include "engines/engine_unloader.h"
#include "framework/core/clock.h"
#include "framework/core/concurrency_config.h"
#include "framework/core/core_init.h"
#include "framework/core/job_system.h"
#include "framework/core/json_value.h"
#include "framework/core/logger.h"
#include "framework/core/main_thread_queue.h"
#include "framework/core/scheduler.h"
#include "framework/core/string_builder.h"
#include "framework/core/thread.h"
#include "framework/io/file.h"
#include "framework/io/file_system.h"
#include "framework/io/json_file.h"
#include "games/game_service.h"
#include "games/tournament.h"
#include "tests/check/check.h"
#include "tests/check/stderr_log.h"
#include "tests/check/stop_signal.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cstdarg>
#include <string>

using namespace orvane;
using namespace tessel;

namespace check_tournament {

using check::stderr_log;

// Core services with messages of level 4 and up on stderr.
struct core_scope {
    // The constructor starts the core first, then builds the chess tables and only then hooks the
    // stderr sink into the logger. The destructor removes that hook before core_shutdown, so the
    // logger drops its callback to sink before the sink and callback members are destroyed.
    core_scope()
    {
        core_init();
        prepare_chess_tables();
        // The callback calls receive on this object's own sink, so the scope must stay alive, and
        // in place, while the logger holds the callback.
        callback.bind_method<&stderr_log::receive>(&sink);
        logger::instance()->add_callback(callback);
    }
    ~core_scope()
    {
        logger::instance()->remove_callback(callback);
        core_shutdown();
    }
    stderr_log sink{4};
    log_callback callback;
};

// Every count, index and code in the dump goes through this helper and is stored as a double.
json_value number(double v) { return json_value::from_number(v); }

// Copies the list into a JSON array in its own order; an empty list gives an empty array.
json_value int_list(const array<int32_t>& list)
{
    json_value out = json_value::make_array();
    for (int32_t v : list)
        out.append(number(v));
    return out;
}

// Builds one JSON object from the tournament's loaded fields, its finished-game records, pairings
// and crosstable. The running and finished game numbers are sorted before output, so the same
// tournament always dumps in the same order, whatever order its containers yield.
json_value dump(tournament& t)
{
    json_value root = json_value::make_object();
    root.set("version", number(t.file_version));
    root.set("display_name", json_value::from_string(t.display_name));
    json_value settings = t.settings.to_json();
    // The settings type is written explicitly on top of whatever to_json produced.
    settings.set("type", number(t.settings.type));
    root.set("settings", static_cast<json_value&&>(settings));
    root.set("name", json_value::from_string(t.name));
    root.set("tour_file", json_value::from_string(t.tour_file));
    json_value names = json_value::make_array();
    for (const string& n : t.participants)
        names.append(json_value::from_string(n));
    root.set("participants", static_cast<json_value&&>(names));
    // Only the size of the opening order state is dumped, not its bytes.
    root.set("opening_state_bytes", number(t.opening_order_state.length()));
    root.set("next_game", number(t.next_game));
    root.set("finished_count", number(t.finished_count));
    root.set("swiss_round", number(t.swiss_round));
    // The replay queue is copied out through at(i) so that int_list can print it front to back.
    array<int32_t> queue;
    for (int32_t i = 0; i < t.replay_queue.count; ++i)
        queue.push(t.replay_queue.at(i));
    root.set("replay_queue", int_list(queue));
    root.set("reopened_games", int_list(t.reopened_games));
    array<int32_t> running;
    for (const auto& e : t.running)
        running.push(e.key);
    std::sort(running.begin(), running.end());
    root.set("running", int_list(running));
    json_value paths = json_value::make_object();
    paths.set("tour", json_value::from_string(t.tour_path));
    paths.set("pgn", json_value::from_string(t.pgn_path));
    paths.set("anomaly", json_value::from_string(t.anomaly_path));
    paths.set("cross_txt", json_value::from_string(t.cross_txt_path));
    paths.set("cross_html", json_value::from_string(t.cross_html_path));
    paths.set("debug", json_value::from_string(t.debug_path));
    root.set("paths", static_cast<json_value&&>(paths));
    array<int32_t> games;
    for (const auto& e : t.finished)
        games.push(e.key);
    std::sort(games.begin(), games.end());
    json_value finished = json_value::make_array();
    for (int32_t g : games) {
        // finished_game_info fills f with the stored record of game g: its place in the PGN file,
        // CRC, result and move count.
        finished_game f;
        t.finished_game_info(g, f);
        json_value e = json_value::make_object();
        e.set("game", number(g));
        // The PGN offset is converted explicitly because number takes a double.
        e.set("offset", number(double(f.pgn_offset)));
        e.set("length", number(f.pgn_length));
        e.set("crc", number(f.pgn_crc));
        e.set("code", number(f.result_code));
        e.set("reason", number(f.result_reason));
        e.set("move_count", number(f.move_count));
        finished.append(static_cast<json_value&&>(e));
    }
    root.set("finished", static_cast<json_value&&>(finished));
    root.set("opening_base", number(t.opening_base));
    json_value pairings = json_value::make_array();
    for (const pairing& p : t.pairings.pairings) {
        json_value e = json_value::make_array();
        // Each pairing becomes a five-number array, always in the order opening, round, game in
        // round, white, black.
        for (int32_t v : {p.opening, p.round, p.game_in_round, p.white, p.black})
            e.append(number(v));
        pairings.append(static_cast<json_value&&>(e));
    }
    root.set("pairings", static_cast<json_value&&>(pairings));
    root.set("single_game_rounds", json_value::from_bool(t.pairings.single_game_rounds));
    json_value table = json_value::make_object();
    json_value rows = json_value::make_array();
    // One object per crosstable row, in the table's own row order, with the engine's counters and
    // its seed flag.
    for (const crosstable_row& r : t.table.rows) {
        json_value e = json_value::make_object();
        e.set("index", number(r.index));
        e.set("name", json_value::from_string(r.name));
        e.set("wins", number(r.wins));
        e.set("losses", number(r.losses));
        e.set("draws", number(r.draws));
        e.set("illegal_moves", number(r.illegal_moves));
        e.set("time_losses", number(r.time_losses));
        e.set("disconnects", number(r.disconnects));
        e.set("seed", json_value::from_bool(r.seed));
        rows.append(static_cast<json_value&&>(e));
    }
    table.set("rows", static_cast<json_value&&>(rows));
    table.set("recorded_games", number(t.table.recorded_games));
    table.set("total_games", number(t.table.total_games));
    // The crosstable's rendered text is included as well, so a dump shows both the raw counts and
    // what the table prints.
    table.set("text", json_value::from_string(t.table.get_text()));
    root.set("crosstable", static_cast<json_value&&>(table));
    return root;
}

// argv[1] is the .tour file, and any other argument count is a usage error. On success the JSON
// goes to stdout with no trailing newline, and the command returns 0.
int cmd_tour_dump(int argc, char** argv)
{
    if (argc != 2)
        return check::fail("usage: tour-dump FILE.tour");
    // The core scope comes before the read, so the loader's messages reach stderr and the chess
    // tables exist while games are checked.
    core_scope core;
    string error;
    // No configuration is passed to the reader; on failure it leaves its message in error, which
    // is printed as the failure.
    strong_ref<tournament> t = read_tour_file(string(argv[1]), nullptr, &error);
    if (!t)
        return check::fail("%s", error.c_str());
    string_builder out;
    if (!json_value::write_text(dump(*t), out))
        return check::fail("cannot write the dump");
    text_ref v = out.view();
    std::fwrite(v.text, 1, size_t(v.length), stdout);
    return 0;
}

// ---- running games ----

void out_line(const char* format, ...)
{
    // Formats one printf-style line into a builder, then writes it with a newline.
    va_list args;
    va_start(args, format);
    string_builder b;
    b.appendf_v(format, args);
    va_end(args);
    text_ref v = b.view();
    std::fwrite(v.text, 1, size_t(v.length), stdout);
    std::fputc('\n', stdout);
    // Each line is flushed at once, so a process reading the pipe sees moves and results as they
    // happen.
    std::fflush(stdout);
}

const char* result_text(uint8_t code)
{
    // Code 1 gives "1-0", 2 gives "0-1" and 3 gives "1/2-1/2"; every other value, 0 included,
    // gives "*".
    return code == 1 ? "1-0" : code == 2 ? "0-1" : code == 3 ? "1/2-1/2" : "*";
}

string reason_text(uint8_t reason)
{
    // The reason code is rendered by append_result_reason and returned as a string, so callers can
    // use c_str() in out_line.
    string_builder b;
    append_result_reason(b, reason);
    return string::from_text_ref(b.view());
}

// Reads one record's file from the configuration folder, when it is there.
template <class R>
void read_record(R* record, const std::string& dir)
{
    // A record the set does not have is skipped.
    if (record == nullptr)
        return;
    // Only the part of R::file_name after its last slash is used. For example, a file_name of
    // "a/b.json" is read from DIR/b.json.
    const char* base = std::strrchr(R::file_name, '/');
    std::string name = dir + "/" + (base ? base + 1 : R::file_name);
    // A missing file leaves the record at its defaults, and so does a file that fails to load.
    if (!file_exists(string(name.c_str())))
        return;
    json_document doc;
    if (json_load_file(doc, string(name.c_str())))
        record->read_json(doc.root);
}

// The configuration, the scheduler, the unloader and the service of one command run.
struct runner {
    // Taken with add_ref in open and given back with config_set::release in the destructor.
    config_set* config = nullptr;
    // The main-thread queue that main_thread_flush drains on every frame.
    callable_queue queue;
    strong_ref<concurrency_config> limits;
    scheduler* sched = nullptr;
    engine_unloader* unloader = nullptr;
    game_service* service = nullptr;

    // Binds the queue, builds the configuration from DIR, then creates the scheduler, the unloader
    // and the game service in that order, since the service needs the other three. Only
    // engines.json.gz is required: a missing or unreadable engine list fails the open, while the
    // other records are optional.
    bool open(const std::string& dir, int32_t cores)
    {
        bind_main_thread_queue(&queue);
        config = config_set::construct();
        // This failure returns without a message. The destructor still copes, because each pointer
        // it frees is checked for null.
        if (config == nullptr)
            return false;
        config->add_ref();
        read_record(config->paths, dir);
        read_record(config->general, dir);
        read_record(config->book, dir);
        read_record(config->time_control, dir);
        read_record(config->adjudication, dir);
        read_record(config->tournament, dir);
        read_record(config->sprt, dir);
        std::string engines = dir + "/engines.json.gz";
        if (!config->engines->load(string(engines.c_str()))) {
            check::fail("cannot read %s", engines.c_str());
            return false;
        }
        limits = make_ref<concurrency_config>();
        int32_t hw = int32_t(logical_processor_count());
        // An explicit --cores value wins. Otherwise the logical processor count is used, or 1 when
        // that count is zero. For example, cores 0 on a machine with 8 logical processors gives a
        // budget of 8.
        limits->core_budget.store(cores > 0 ? cores : (hw > 0 ? hw : 1));
        limits->memory_budget.store(1 << 30);
        limits->io_core_budget.store(64);
        sched = new scheduler(limits.get(), job_system::instance());
        // update_limits is called once the scheduler exists, so the budgets stored above apply
        // from the first frame.
        sched->update_limits();
        unloader = new engine_unloader();
        service = new game_service(config, unloader, sched);
        // User messages from the service are bound to an empty lambda and dropped; only the log
        // reaches stderr.
        service->user_message.bind_lambda([](int, text_ref) {});
        return true;
    }

    // Runs the frame loop once: the posted work, then the service's update.
    void frame(double dt)
    {
        // Posted work runs before the service update, so the update sees the results of jobs
        // finished since the last frame.
        main_thread_flush();
        service->update(dt);
        thread_platform::sleep(1);
    }

    ~runner()
    {
        // Games are aborted first and the queue is flushed, so work that aborting posts runs while
        // the service still exists. Only then is the service deleted.
        if (service) {
            for (strong_ref<game_controller>& c : service->games)
                c->abort();
            main_thread_flush();
            delete service;
        }
        // Every engine closed before the command returns.
        if (unloader) {
            unloader->shutdown();
            delete unloader;
        }
        // This flush runs whatever the unloader's shutdown posted, before the scheduler is shut
        // down.
        main_thread_flush();
        if (sched) {
            sched->shutdown();
            delete sched;
        }
        limits.reset();
        if (config)
            config_set::release(config);
        // Runs last, after the configuration has been released.
        reset_queue_hooks();
    }
};

bool parse_int_arg(const char* text, int32_t& out)
{
    // Base-10 parse of the whole text. "-1" is accepted, while "", "5x" and "1 " are rejected. On
    // a rejected value out is left unchanged.
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (end == text || *end != 0)
        return false;
    out = int32_t(v);
    return true;
}

int cmd_game(int argc, char** argv)
{
    std::string dir = "config", white, black, fen, pgn_out;
    int32_t tc = -1, adjudication = -1, book = -1;
    // An option that needs a value but comes last, or whose number does not parse, falls through
    // to the usage error, as does any unknown argument.
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        bool more = i + 1 < argc;
        if (a == "--config" && more)
            dir = argv[++i];
        else if (a == "--white" && more)
            white = argv[++i];
        else if (a == "--black" && more)
            black = argv[++i];
        else if (a == "--fen" && more)
            fen = argv[++i];
        else if (a == "--pgn" && more)
            pgn_out = argv[++i];
        else if (a == "--tc" && more && parse_int_arg(argv[i + 1], tc))
            ++i;
        else if (a == "--adjudication" && more && parse_int_arg(argv[i + 1], adjudication))
            ++i;
        else if (a == "--book" && more && parse_int_arg(argv[i + 1], book))
            ++i;
        else
            return check::fail("usage: game [--config DIR] --white NAME --black NAME [--tc N] [--adjudication N] "
                               "[--book N] [--fen FEN] [--pgn OUT]");
    }
    // Both engines are required; the other options keep their defaults ("config", -1 or empty)
    // when absent.
    if (white.empty() || black.empty())
        return check::fail("game needs --white and --black");
    core_scope core;
    runner run;
    if (!run.open(dir, 0))
        return 1;
    new_game_settings settings;
    // Both sides are engine players, and one time control set, given or -1, applies to both
    // colours.
    settings.engine_player[0] = settings.engine_player[1] = true;
    // These are c_str() pointers of the local strings, which live until the function returns.
    settings.engine_name[0] = white.c_str();
    settings.engine_name[1] = black.c_str();
    settings.tc_set[0] = settings.tc_set[1] = tc;
    settings.adjudication_set = adjudication;
    settings.book_set = book;
    settings.fen = fen.c_str();
    bool done = false, failed = false;
    strong_ref<game_controller> played;
    // start_failed and game_created must be bound before the game starts, so the first callbacks
    // are not missed.
    run.service->start_failed.bind_lambda([&failed](game_controller&) { failed = true; });
    run.service->game_created.bind_lambda([&](game_controller& c) {
        // The strong reference keeps the controller alive after the game ends, so its PGN can
        // still be written after the loop.
        played = strong_ref<game_controller>(&c);
        c.move_shown.bind_lambda([](int side, text_ref san, text_ref comment) {
            // Prints lines such as "move white SAN COMMENT", where the comment may be empty.
            out_line("move %s %.*s %.*s", side == 0 ? "white" : "black", int(san.length), san.text,
                     int(comment.length), comment.text);
        });
        c.game_over.bind_lambda([&done](game_controller& g) {
            result_snapshot r = g.state.record->get_result();
            // The final result is printed as, for example, "result 1-0 " followed by the reason
            // text. Setting done ends the frame loop.
            out_line("result %s %s", result_text(r.code), reason_text(r.reason).c_str());
            done = true;
        });
    });
    if (!run.service->start_engine_game(settings, nullptr, nullptr, -1))
        return check::fail("the game did not start");
    // Each frame is given a fixed step of 0.001 seconds rather than the real elapsed time.
    while (!done && !failed && !check::stop_requested())
        run.frame(0.001);
    // A start failure is reported before any PGN is written.
    if (failed)
        return check::fail("failed to start engine");
    // The PGN is written only when --pgn was given and the controller still has a game; a game
    // that a stop interrupted is written too.
    if (!pgn_out.empty() && played && played->game) {
        string_builder text;
        played->game->write(text);
        text.append_char('\n');
        strong_ref<file> f = make_ref<file>();
        text_ref v = text.view();
        // The open, the exact write and the close all have to succeed; any one failing reports the
        // same error.
        if (!f->open_write(string(pgn_out.c_str()), file_share_read) || !stream::write_exact(*f, v.text, v.length) ||
            !f->close())
            return check::fail("cannot write %s", pgn_out.c_str());
    }
    played.reset();
    // Exit code 0 means the game reached game_over; a stop request before that returns 1.
    return done ? 0 : 1;
}

// The crosstable's description line of a new tournament.
string description_of(const tournament_settings& s, const string& name, config_set* config)
{
    // Every part starts with ", ", so the result is empty when no part applies. For example, a
    // valid time control with the event option on gives ", time control:<set>, event: NAME".
    string_builder b;
    // A negative or out-of-range time control index is left out of the line.
    if (s.tc_set[0] >= 0 && s.tc_set[0] < time_control_config::set_count) {
        b.append_cstr(", time control:");
        config->time_control->sets[s.tc_set[0]].format(b);
    }
    // A book appears only when its index is in range and its set has a file name.
    if (s.book_set >= 0 && s.book_set < book_config::set_count && !config->book->sets[s.book_set].filename.is_empty()) {
        b.append_cstr(", book:");
        config->book->sets[s.book_set].format_label(s.book_set, b);
    }
    if (config->tournament->event_name_in_crosstable && !name.is_empty())
        b.appendf(", event: %s", name.c_str());
    return string::from_text_ref(b.view());
}

int cmd_tournament(int argc, char** argv)
{
    // Two modes: a settings file for a new tournament, or --resume for an existing .tour file.
    // --set-cycles and --replace only take effect in the resume mode.
    std::string dir = "config", settings_file, resume;
    int32_t cores = 0, stop_after = -1, save_interval = -1, set_cycles = -1, replace_index = -1;
    std::string replace_name;
    bool overwrite = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        bool more = i + 1 < argc;
        if (a == "--config" && more)
            dir = argv[++i];
        else if (a == "--overwrite")
            overwrite = true;
        else if (a == "--resume" && more)
            resume = argv[++i];
        else if (a == "--cores" && more && parse_int_arg(argv[i + 1], cores))
            ++i;
        else if (a == "--stop-after-games" && more && parse_int_arg(argv[i + 1], stop_after))
            ++i;
        else if (a == "--save-interval-ms" && more && parse_int_arg(argv[i + 1], save_interval))
            ++i;
        else if (a == "--set-cycles" && more && parse_int_arg(argv[i + 1], set_cycles))
            ++i;
        else if (a == "--replace" && i + 2 < argc && parse_int_arg(argv[i + 1], replace_index)) {
            replace_name = argv[i + 2];
            i += 2;
        } else if (a[0] != '-' && settings_file.empty())
            settings_file = a;
        else
            return check::fail("usage: tournament [--config DIR] [--cores N] [--overwrite] [--stop-after-games N] "
                               "[--save-interval-ms MS] SETTINGS.json | ... [--set-cycles N] [--replace INDEX NAME] "
                               "--resume FILE.tour");
    }
    // Exactly one of the two modes must be chosen: giving both, or neither, fails.
    if (settings_file.empty() == resume.empty())
        return check::fail("tournament needs SETTINGS.json or --resume FILE.tour");
    core_scope core;
    // Stop signals are installed only by this command, after the core scope is set up.
    check::install_stop_signals();
    runner run;
    if (!run.open(dir, cores))
        return 1;
    config_set* config = run.config;

    strong_ref<tournament> tour;
    if (!resume.empty()) {
        string error;
        // Opening reads the .tour file against the configuration and the runner's unloader; on
        // failure the reason comes back in error.
        tour = tournament::open(string(resume.c_str()), config, run.unloader, &error);
        if (!tour)
            return check::fail("%s", error.c_str());
        // Its games could not be kept.
        if (tour->read_only)
            return check::fail("%s", tour->read_only_notice.c_str());
        // The participant list and cycles are rebuilt only when one of the two options was given;
        // the SPRT set is kept as stored.
        if (set_cycles >= 0 || replace_index >= 0) {
            array<string> names = tour->participants;
            if (replace_index >= 0) {
                // The index must be below the participant count, and the new name must be an
                // engine in the list.
                if (replace_index >= names.count || !config->engines->find(text_ref::from_chars(replace_name.c_str(), -1)))
                    return check::fail("cannot replace participant %d by %s", replace_index, replace_name.c_str());
                // The new name may equal only the participant it replaces, never another one.
                for (int32_t i = 0; i < names.count; ++i) {
                    if (i != replace_index && names[i] == replace_name.c_str())
                        return check::fail("duplicate participant %s", replace_name.c_str());
                }
                names[replace_index] = replace_name.c_str();
            }
            tour->apply_settings(names, set_cycles >= 0 ? set_cycles : tour->settings.cycles, tour->settings.sprt_set);
        }
    } else {
        json_document doc;
        if (!json_load_file(doc, string(settings_file.c_str())) || doc.root.type != json_object)
            return check::fail("cannot read %s", settings_file.c_str());
        // The settings are read from a "new_tour" object when the file has one, and otherwise from
        // the whole document.
        const json_value* object = doc.root.member(text_ref::literal("new_tour"));
        tournament_create_args args;
        args.settings.read_json(object && object->type == json_object ? *object : doc.root);
        args.name = args.settings.event;
        args.tour_file = args.settings.file;
        args.participants = args.settings.participants;
        // A Swiss tournament with an odd number of participants gets one more entry, "_BYE_"; for
        // example, 5 names become 6.
        if (args.settings.type == tournament_swiss && args.participants.count % 2 == 1)
            args.participants.push(string("_BYE_"));
        // Every participant in the list, including the added one, must be found in the engine
        // list.
        for (const string& p : args.participants) {
            if (!config->engines->find(p.view()))
                return check::fail("cannot find engine %s", p.c_str());
        }
        // The settings' own time control wins. A negative one falls back to the configuration's
        // active set, which must then be in range.
        int32_t tc = args.settings.tc_set[0] >= 0 ? args.settings.tc_set[0] : config->time_control->active_set;
        if (tc < 0 || tc >= time_control_config::set_count)
            return check::fail("no time control set");
        const time_control_set& set = config->time_control->sets[tc];
        // An infinite clock with neither a depth nor a node limit is refused, so no game can run
        // without an end.
        if (set.mode == time_control_infinite && set.depth <= 0 && set.nodes <= 0)
            return check::fail("time control %d has no clock, depth or node limit", tc);
        // The chosen set is written to both colours before the description and the file path are
        // derived.
        args.settings.tc_set[0] = args.settings.tc_set[1] = tc;
        args.config = config;
        args.unloader = run.unloader;
        args.description = description_of(args.settings, args.name, config);
        string path = tournament::tour_path_for(args);
        // An empty file is what a creation left that stopped before its first save.
        if (tournament::tour_file_saved(path) && !overwrite)
            return check::fail("tournament file %s exists (use --overwrite)", path.c_str());
        string error;
        // The tournament is created in memory here; claim_tour_file and save_now below put it on
        // disk.
        tour = tournament::create(args, &error);
        if (!tour)
            return check::fail("%s", error.c_str());
        // The check above can be raced by another run: the file is made exclusively.
        if (!overwrite && !tour->claim_tour_file()) {
            // dirty is cleared before giving up on a file that another run claimed.
            tour->dirty = false;
            return check::fail("tournament file %s exists (use --overwrite)", path.c_str());
        }
        // Saving once before any game is played leaves a file on disk that tour_file_saved reports
        // as saved.
        if (!tour->save_now())
            return check::fail("%s", tour->save_failure_text().c_str());
    }
    // The crosstable layout, summary and sort come from the configuration in both modes, so a
    // resumed tournament follows the current settings.
    crosstable& table = tour->table;
    table.set_format(crosstable_layout(config->tournament->crosstable_type),
                     crosstable_summary(config->tournament->crosstable_compact_type),
                     crosstable_sort(config->tournament->crosstable_sort_type));
    table.set_show_anomalies(config->tournament->show_anomalies);
    // The save interval is changed only when the option was given.
    if (save_interval >= 0)
        tour->save_interval = uint32_t(save_interval);
    // The tournament is unpaused before it is handed to the service.
    tour->paused = false;
    run.service->add_tournament(tour.get());

    int32_t finished_here = 0;
    bool start_failure = false, finished = false;
    run.service->pairing_taken.bind_lambda([](tournament& t, int32_t game, bool replay) {
        // A replayed game prints "replay N" before its start line. Game numbers are printed
        // 1-based, so game 0 shows as "start 1 WHITE BLACK".
        if (replay)
            out_line("replay %d", game + 1);
        const pairing& p = t.pairings.pairings[game];
        out_line("start %d %s %s", game + 1, t.participants[p.white].c_str(), t.participants[p.black].c_str());
    });
    run.service->game_created.bind_lambda([&finished_here](game_controller& c) {
        // Each finished game prints "end N RESULT REASON" and counts toward --stop-after-games.
        c.game_over.bind_lambda([&finished_here](game_controller& g) {
            result_snapshot r = g.state.record->get_result();
            out_line("end %d %s %s", g.state.game_number + 1, result_text(r.code), reason_text(r.reason).c_str());
            finished_here++;
        });
    });
    // The start job has logged "failed to start engine %s" (on stderr).
    run.service->start_failed.bind_lambda([&start_failure](game_controller&) { start_failure = true; });
    run.service->tournament_finished.bind_lambda([&finished](tournament&) { finished = true; });

    int exit_code = 0;
    // Elapsed time uses unsigned 32-bit subtraction, so now - last stays right even when the
    // millisecond counter wraps.
    uint32_t last = clock_platform::milliseconds();
    for (;;) {
        uint32_t now = clock_platform::milliseconds();
        run.frame(double(now - last) / 1000.0);
        last = now;
        // A file that cannot be written stops the run (the message went to stderr as
        // well): no game is played whose result could not be kept.
        if (tour->write_blocked) {
            out_line("%s", tour->write_error.c_str());
            exit_code = 1;
            break;
        }
        // A finished tournament prints its table and returns 0.
        if (finished) {
            out_line("%s", tour->table.get_text().c_str());
            out_line("tournament finished: %s", tour->display_name.c_str());
            break;
        }
        // A start failure ends the run with exit code 1.
        if (start_failure) {
            exit_code = 1;
            break;
        }
        // A signal, or reaching the --stop-after-games count, stops the run with exit code 0.
        // Games counted here are only those finished in this run.
        bool stop = check::stop_requested() || (stop_after >= 0 && finished_here >= stop_after);
        if (stop) {
            // The service's tournaments are marked paused before the running games are aborted
            // below.
            run.service->tournaments_paused = true;
            out_line("%s", tour->table.get_text().c_str());
            out_line("tournament stopped after %d games", finished_here);
            break;
        }
        // A tournament that paused itself is reported only once no games are left running. The
        // crosstable's status text gives the reason, and the exit code is 3.
        if (tour->paused && run.service->games.count == 0) {
            const char* why = tour->table.status_text.is_empty() ? "paused" : tour->table.status_text.c_str();
            out_line("%s", tour->table.get_text().c_str());
            out_line("tournament ended early: %s", why);
            exit_code = 3;
            break;
        }
    }
    // Running games are aborted: they stay in the running set, so a load plays them again.
    for (strong_ref<game_controller>& c : run.service->games)
        c->abort();
    // The flush runs the work the aborts posted before the engines are shut down.
    main_thread_flush();
    run.unloader->shutdown();
    // Marking the tournament dirty makes save_now write its final state even if nothing changed
    // since the last save.
    tour->dirty = true;
    // A failed final save turns any exit code into 1, with the message on stderr.
    if (!tour->save_now()) {
        std::fprintf(stderr, "%s\n", tour->save_failure_text().c_str());
        exit_code = 1;
    }
    return exit_code;
}

// Each CHECK_COMMAND pairs a command name and its usage text with its handler.
CHECK_COMMAND("tour-dump", "FILE.tour", cmd_tour_dump);
CHECK_COMMAND("game",
              "[--config DIR] --white NAME --black NAME [--tc N] [--adjudication N] [--book N] [--fen FEN] [--pgn OUT]",
              cmd_game);
CHECK_COMMAND("tournament",
              "[--config DIR] [--cores N] [--overwrite] [--stop-after-games N] [--save-interval-ms MS] SETTINGS.json | "
              "[--config DIR] [--cores N] [--stop-after-games N] [--save-interval-ms MS] [--set-cycles N] "
              "[--replace INDEX NAME] --resume FILE.tour",
              cmd_tournament);

}  // namespace check_tournament
