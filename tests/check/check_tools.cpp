// orvane-check commands of the analysis tools, each driving a window-free core the way
// its window does, with the command's own main-thread queue:
//   book-build     the Polyglot book builder
//   annotate-game  whole-game analysis with a stand-in engine fed from a file
//   analyze-game   whole-game analysis with an engine of the engine list
//   epd-run        the EPD test-suite runner
//   random-games   drawn games of random moves, for comparisons with polyglot
// Progress and messages go to stderr; stdout holds only the results listed in each
// command's usage.
#include "chess/board.h"
#include "chess/indexed_file.h"
#include "chess/move_iterator.h"
#include "chess/pgn_game.h"
#include "configuration/concurrency_file.h"
#include "configuration/engine_list.h"
#include "configuration/recent_config.h"
#include "engines/engine_unloader.h"
#include "framework/core/concurrency_config.h"
#include "framework/core/core_init.h"
#include "framework/core/main_thread_queue.h"
#include "framework/core/scheduler.h"
#include "framework/core/thread.h"
#include "framework/io/file.h"
#include "framework/io/file_system.h"
#include "tests/check/check.h"
#include "tests/check/chess_tables_once.h"
#include "tools/book_builder.h"
#include "tools/epd_runner.h"
#include "tools/game_analysis.h"
#include "tools/scripted_engine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace orvane;
using namespace tessel;

namespace check_tools {

// The core, the chess tables and a main-thread queue of the command's own. The log is
// not printed: what a user is told arrives as user messages, which go to stderr.
struct tool_scope {
    // Bound as the main-thread queue while the scope lives; the commands' loops drain it through
    // main_thread_flush.
    callable_queue queue;
    // The core and the chess tables are ready before the queue is bound, so anything queued from
    // then on can use them.
    tool_scope()
    {
        core_init();
        init_tables_once();
        bind_main_thread_queue(&queue);
    }
    // Runs whatever is still queued before the hooks are reset and the core shuts down, so pending
    // callables still find the core alive.
    ~tool_scope()
    {
        queue.flush();
        reset_queue_hooks();
        core_shutdown();
    }
};

// The first argument is ignored; every user message becomes one line on stderr.
void print_message(int32_t, text_ref text) { std::fprintf(stderr, "%.*s\n", int(text.length), text.text); }

// This machine's concurrency defaults, with the flags' values where given (> 0).
strong_ref<concurrency_config> make_limits(int32_t cores, int32_t memory, int32_t io)
{
    // The flag values are stored before the hardware defaults are applied; per the comment above,
    // zero leaves a budget to the defaults.
    strong_ref<concurrency_config> limits = make_ref<concurrency_config>();
    limits->core_budget.store(cores);
    limits->memory_budget.store(memory);
    limits->io_core_budget.store(io);
    concurrency_apply_hardware_defaults(*limits, concurrency_hardware::this_machine());
    return limits;
}

// A decimal whole number with nothing after it that fits in int32; "-5" passes, while "5x" and ""
// fail, and out is left unchanged on failure.
bool number_arg(const char* text, int32_t& out)
{
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (!*text || *end || value < INT32_MIN || value > INT32_MAX)
        return false;
    out = int32_t(value);
    return true;
}

// --- book-build ---------------------------------------------------------------------

int cmd_book_build(int argc, char** argv)
{
    std::string paths[2];
    int path_count = 0;
    int32_t min_count = 0, max_plies = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Both options take the next argument as their value; a trailing "--min-count" with no
        // value fails.
        if (a == "--min-count" || a == "--max-plies") {
            if (i + 1 >= argc || !number_arg(argv[i + 1], a == "--min-count" ? min_count : max_plies))
                return check::fail("%s needs a number", a.c_str());
            ++i;
        } else if (a.rfind("--", 0) == 0) {
            return check::fail("unknown option %s", a.c_str());
        } else if (path_count < 2) {
            paths[path_count++] = a;
        } else {
            return check::fail("too many arguments");
        }
    }
    if (path_count != 2)
        return check::fail("book-build needs IN.pgn and OUT.bin");

    // The core is started only after the arguments are accepted, so usage errors never start or
    // stop it.
    tool_scope scope;
    strong_ref<concurrency_config> limits = make_limits(0, 0, 0);
    scheduler sched(limits.get());
    // -1 means the build is still running; finished sets 0 or 1, and so does a failed start.
    int result = -1;
    {
        strong_ref<book_builder> builder = make_ref<book_builder>(&sched);
        builder->status_changed.bind_lambda([](text_ref text) {
            if (text.length)
                std::fprintf(stderr, "%.*s\n", int(text.length), text.text);
        });
        builder->user_message.bind_lambda(print_message);
        builder->finished.bind_lambda([&result](bool ok) { result = ok ? 0 : 1; });
        // When start refuses, result becomes 1 and the wait loop below never runs.
        if (!builder->start(string(paths[0].c_str()), string(paths[1].c_str()), min_count, max_plies)) {
            std::fprintf(stderr, "%s\n", builder->message().c_str());
            result = 1;
        }
        // Each flush runs queued callbacks, among them finished; the loop sleeps only when a flush
        // ran nothing.
        while (result < 0) {
            if (!main_thread_flush())
                thread_platform::sleep(1);
        }
        if (result == 0) {
            std::printf("games %d\nentries %lld\n%s\n", builder->games_counted(),
                        (long long)builder->entries_written(), builder->status().c_str());
            std::fflush(stdout);
        }
    }
    // The scheduler is shut down only after the builder has been released at the end of the inner
    // block.
    sched.shutdown();
    return result;
}

// --- random-games -------------------------------------------------------------------------

uint64_t next_random(uint64_t& s)
{
    // One xorshift step: the state is updated in place, and the new state is also the random
    // value.
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
}

// Drawn games of random legal moves for the book builder's comparisons and figures:
// skewed towards the first moves of the generator's order so that openings repeat,
// castling taken half of the time it is there, 8 to 147 plies or until no move is left.
int cmd_random_games(int argc, char** argv)
{
    // COUNT may be zero (an empty file), and SEED may be any int32.
    int32_t count = 0, seed = 0;
    if (argc != 4 || !number_arg(argv[1], count) || count < 0 || !number_arg(argv[2], seed))
        return check::fail("random-games needs COUNT SEED OUT.pgn");
    init_tables_once();
    std::FILE* out = std::fopen(argv[3], "wb");
    if (!out)
        return check::fail("cannot write %s", argv[3]);
    // Mixes the seed into the starting state, so each seed gives its own repeatable sequence of
    // games.
    uint64_t s = 0x9E3779B97F4A7C15ull ^ uint64_t(uint32_t(seed)) * 0x2545F4914F6CDD1Dull;
    std::string text;
    for (int32_t g = 0; g < count; ++g) {
        text = "[Event \"random\"]\n[Round \"" + std::to_string(g + 1) + "\"]\n[Result \"1/2-1/2\"]\n\n";
        board b;
        b.set_start_position();
        // Plies range from 8 + 0 to 8 + 139, that is 8 to 147.
        const int plies = 8 + int(next_random(s) % 140);
        for (int p = 0; p < plies; ++p) {
            move_iterator it;
            it.init(b);
            move moves[256];
            int n = 0;
            move castle = 0;
            // Collects at most 256 moves and remembers the last castling move the iterator yields.
            for (move m = it.next(); m && n < 256; m = it.next()) {
                moves[n++] = m;
                if (m & move_castling)
                    castle = m;
            }
            // A position with no legal move ends the game early; it is still recorded as a draw.
            if (n == 0)
                break;
            const double r = double(next_random(s) % 1000000) / 1000000.0;
            // Cubing r skews the choice to the front of the list: r = 0.5 with n = 20 gives index
            // int(0.125 * 20) = 2, and because r < 1 the index is always below n.
            move m = moves[int(r * r * r * n)];
            if (castle && next_random(s) % 2)
                m = castle;
            if (b.side == white)
                text += std::to_string(b.fullmove_number) + ". ";
            char san[32];
            *b.move_to_san(san, m) = '\0';
            text += san;
            // A line break follows every tenth ply, keeping the PGN lines short.
            text += (p % 10 == 9) ? "\n" : " ";
            b.make_move(m);
        }
        text += "1/2-1/2\n\n";
        std::fwrite(text.data(), 1, text.size(), out);
    }
    // The result of fclose is checked because buffered write errors may only show up when the file
    // is closed.
    return std::fclose(out) == 0 ? 0 : check::fail("cannot write %s", argv[3]);
}

// --- annotate-game and analyze-game -------------------------------------------------------

// The bytes of a whole file of at most 64 MB; false for a folder, an unreadable or a
// longer file.
bool read_whole_file(const std::string& path, std::string& out)
{
    // The size is tested after each append, so up to one buffer past 64 MB is read before the file
    // is refused.
    constexpr size_t limit = size_t(64) << 20;
    strong_ref<file> f = make_ref<file>();
    if (!f || !f->open(string(path.c_str()), file_read, file_share_read))
        return false;
    out.clear();
    char buffer[65536];
    for (;;) {
        int32_t done = 0;
        // A read error fails the whole file, while zero bytes read ends it normally.
        if (!f->read(buffer, int32_t(sizeof buffer), done))
            return false;
        if (done <= 0)
            break;
        out.append(buffer, size_t(done));
        if (out.size() > limit)
            return false;
    }
    return true;
}

// The text of the first game of a PGN file, found by the same index the program uses.
bool first_game_text(const std::string& path, std::string& text)
{
    strong_ref<pgn_file> games = make_ref<pgn_file>();
    // Opens with the builder's game limit and indexes the file, then takes the extent of game 0
    // only.
    if (!games || !games->open(string(path.c_str()), book_builder::game_limit))
        return check::fail("cannot open %s", path.c_str()) == 0;
    if (!games->index())
        return check::fail("cannot read %s", path.c_str()) == 0;
    const file_extent extent = games->game_extent(0);
    if (!extent.valid || extent.length <= 0)
        return check::fail("no game in %s", path.c_str()) == 0;
    if (extent.length > book_builder::max_game_bytes)
        return check::fail("the first game of %s is over 16 MB", path.c_str()) == 0;
    // Reads through a cloned stream positioned at the game's offset; adopt takes ownership of the
    // returned stream.
    strong_ref<stream> in = strong_ref<stream>::adopt(games->clone_stream());
    text.assign(size_t(extent.length), '\0');
    int32_t got = 0;
    // Reads in a loop because one read may return less than asked; an error or a zero-byte read
    // stops early, and the count check below catches the shortfall.
    if (in && in->seek(extent.offset, stream::from_start))
        while (got < int32_t(extent.length)) {
            int32_t done = 0;
            if (!in->read(&text[size_t(got)], int32_t(extent.length) - got, done) || done <= 0)
                break;
            got += done;
        }
    if (got != int32_t(extent.length))
        return check::fail("cannot read %s", path.c_str()) == 0;
    return true;
}

bool write_whole_file(const std::string& path, const std::string& bytes)
{
    strong_ref<file> f = make_ref<file>();
    if (!f || !f->open_replace(string(path.c_str()), file_share_read))
        return false;
    int32_t done = 0;
    // An empty output writes nothing and leaves a replaced, empty file; a partial write counts as
    // failure.
    const bool written = bytes.empty() || (f->write(bytes.data(), int32_t(bytes.size()), done) && done == int32_t(bytes.size()));
    // The file is closed even after a failed write, and a failed close fails the result as well.
    return f->close() && written;
}

// The engine list as the program reads it; null after a message.
engine_list* load_engine_list(const std::string& path)
{
    // The caller owns the returned reference and must release it; on a load failure the reference
    // is released here and a message printed.
    engine_list* list = engine_list::construct();
    if (list)
        list->add_ref();
    if (!list || !list->load(string(path.c_str()))) {
        if (list)
            engine_list::release(list);
        check::fail("cannot read engine list %s", path.c_str());
        return nullptr;
    }
    return list;
}

struct analysis_run {
    std::string output;
    int state = 0;  // 1 finished, 2 stopped early
};

// Runs one analysis on the command's queue to its end; the annotated game goes to OUT.
int run_game_analysis(game_analysis& analysis, const engine_entry* entry, const std::string& name,
                      const std::string& out_path, const delegate<bool()>& check_end)
{
    analysis_run run;
    // All handlers are bound before start, so no signal from the first step is missed.
    analysis.user_message.bind_lambda(print_message);
    analysis.progress_changed.bind_lambda(
        [](text_ref text) { std::fprintf(stderr, "%.*s\n", int(text.length), text.text); });
    // Keeps the annotated text and makes it end with a newline before it is written out.
    analysis.finished.bind_lambda([&run](text_ref text) {
        run.output.assign(text.text, size_t(text.length));
        if (!run.output.empty() && run.output.back() != '\n')
            run.output += '\n';
        run.state = 1;
    });
    analysis.stopped.bind_lambda([&run](text_ref) { run.state = 2; });
    analysis.start(entry, text_ref::from_chars(name.c_str(), int32_t(name.size())));
    // Each pass drains the queue and then ticks the analysis, sleeping only when the flush ran
    // nothing and the run has not ended.
    while (!run.state) {
        const bool ran = main_thread_flush();
        analysis.tick();
        if (!ran && !run.state)
            thread_platform::sleep(1);
    }
    // A run that stopped early returns 1 without writing OUT.
    if (run.state != 1)
        return 1;
    // The optional end check can still fail a finished run before anything is written.
    if (!check_end.is_empty() && !check_end())
        return 1;
    if (!write_whole_file(out_path, run.output))
        return check::fail("failed to write %s", out_path.c_str());
    const string progress = analysis.progress_text();
    std::printf("%s\n", progress.c_str());
    std::fflush(stdout);
    return 0;
}

int cmd_annotate_game(int argc, char** argv)
{
    if (argc != 4)
        return check::fail("annotate-game needs IN.pgn FEED OUT.pgn");
    tool_scope scope;
    std::string game_text, feed_text;
    if (!first_game_text(argv[1], game_text))
        return 1;
    if (!read_whole_file(argv[2], feed_text))
        return check::fail("cannot read %s", argv[2]);
    array<scripted_engine::block> blocks;
    string error;
    // The feed is parsed before the scheduler starts, so a malformed feed fails without starting
    // any analysis.
    if (!scripted_engine::parse_script(feed_text.data(), feed_text.data() + feed_text.size(), blocks, &error))
        return check::fail("malformed FEED %s: %s", argv[2], error.c_str());
    strong_ref<concurrency_config> limits = make_limits(0, 0, 0);
    int result;
    {
        scheduler sched(limits.get());
        engine_unloader unloader;
        strong_ref<game_analysis> analysis = make_ref<game_analysis>(&sched, &unloader);
        if (!analysis->construct(text_ref::from_chars(game_text.data(), int32_t(game_text.size())))) {
            std::fprintf(stderr, "%s\n", analysis->game() ? analysis->game()->error_text.c_str() : "");
            return check::fail("cannot read the first game of %s", argv[1]);
        }
        // Each analysed position takes its block; the step ends once it is delivered.
        analysis->time_per_move = 0.0;
        strong_ref<scripted_engine> stand_in;
        // Each player the analysis asks for is a new scripted engine over the parsed blocks; it is
        // kept in stand_in for the end check.
        analysis->player_factory.bind_lambda([&](const engine_entry&, adjudicator* rules) {
            stand_in = make_ref<scripted_engine>(rules, blocks);
            return strong_ref<engine_player>(stand_in.get());
        });
        engine_entry entry;
        entry.name = string("feed");
        entry.protocol = protocol_uci;
        // Fails the run when the analysis asked for fewer positions than the feed has blocks.
        const delegate<bool()> all_used([&]() {
            if (stand_in && stand_in->blocks_delivered() < stand_in->block_count()) {
                check::fail("malformed FEED %s: %d blocks for %d positions", argv[2], stand_in->block_count(),
                            stand_in->blocks_delivered());
                return false;
            }
            return true;
        });
        result = run_game_analysis(*analysis, &entry, "feed", argv[3], all_used);
        analysis = nullptr;
        stand_in = nullptr;
        unloader.shutdown();
        sched.shutdown();
    }
    return result;
}

int cmd_analyze_game(int argc, char** argv)
{
    std::string paths[2], engine_name, engines_file = engine_list_file_name;
    int path_count = 0;
    double seconds = 1.0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--engine" || a == "--engines" || a == "--time") {
            if (i + 1 >= argc)
                return check::fail("missing value after %s", a.c_str());
            const char* v = argv[++i];
            if (a == "--engine")
                engine_name = v;
            else if (a == "--engines")
                engines_file = v;
            else {
                char* end = nullptr;
                seconds = std::strtod(v, &end);
                // The time must be in (0, 3600]; "" and NaN are rejected.
                if (!*v || *end || !(seconds > 0) || seconds > 3600)
                    return check::fail("bad time %s", v);
            }
        } else if (a.rfind("--", 0) == 0) {
            return check::fail("unknown option %s", a.c_str());
        } else if (path_count < 2) {
            paths[path_count++] = a;
        } else {
            return check::fail("too many arguments");
        }
    }
    if (path_count != 2 || engine_name.empty())
        return check::fail("analyze-game needs IN.pgn OUT.pgn --engine NAME");
    tool_scope scope;
    std::string game_text;
    if (!first_game_text(paths[0], game_text))
        return 1;
    engine_list* list = load_engine_list(engines_file);
    if (!list)
        return 1;
    const engine_entry* found = list->find(text_ref::from_chars(engine_name.c_str(), int32_t(engine_name.size())));
    engine_entry entry;
    // The entry is copied before the list is released, so it stays valid afterwards; an unknown
    // name passes null to the analysis.
    if (found)
        entry = *found;
    engine_list::release(list);
    strong_ref<concurrency_config> limits = make_limits(0, 0, 0);
    int result;
    {
        scheduler sched(limits.get());
        engine_unloader unloader;
        strong_ref<game_analysis> analysis = make_ref<game_analysis>(&sched, &unloader);
        if (!analysis->construct(text_ref::from_chars(game_text.data(), int32_t(game_text.size()))))
            return check::fail("cannot read the first game of %s", paths[0].c_str());
        analysis->time_per_move = seconds;
        result = run_game_analysis(*analysis, found ? &entry : nullptr, engine_name, paths[1], delegate<bool()>());
        analysis = nullptr;
        unloader.shutdown();
        sched.shutdown();
    }
    return result;
}

// --- epd-run ----------------------------------------------------------------------------

bool seconds_arg(const char* text, double& out)
{
    // Accepts [0, 1e6] with nothing after the number; !(value >= 0) also rejects NaN.
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (!*text || *end || !(value >= 0) || value > 1e6)
        return false;
    out = value;
    return true;
}

int cmd_epd_run(int argc, char** argv)
{
    std::string suite_path, engine_name, engines_file = engine_list_file_name;
    double time_per_position = 1.0, init_delay = 0, delay_rnd = 0;
    int32_t min_ply = 4, hash = 0, threads = 0, cores = 0, memory = 0, io = 0;
    bool serial = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // --serial takes no value; the first non-option is the suite, and every other option
        // consumes the next argument.
        if (a == "--serial") {
            serial = true;
            continue;
        }
        if (a.rfind("--", 0) != 0) {
            if (!suite_path.empty())
                return check::fail("too many arguments");
            suite_path = a;
            continue;
        }
        if (i + 1 >= argc)
            return check::fail("missing value after %s", a.c_str());
        const char* v = argv[++i];
        bool ok = true;
        if (a == "--engine")
            engine_name = v;
        else if (a == "--engines")
            engines_file = v;
        else if (a == "--time")
            ok = seconds_arg(v, time_per_position) && time_per_position > 0;
        else if (a == "--init-delay")
            ok = seconds_arg(v, init_delay) && init_delay <= 60;
        else if (a == "--delay-rnd")
            ok = seconds_arg(v, delay_rnd) && delay_rnd <= 60;
        else if (a == "--min-ply")
            ok = number_arg(v, min_ply) && min_ply >= 1;
        else if (a == "--hash")
            ok = number_arg(v, hash) && hash >= 1;
        else if (a == "--threads")
            ok = number_arg(v, threads) && threads >= 1;
        else if (a == "--cores")
            ok = number_arg(v, cores) && cores >= 1;
        else if (a == "--memory")
            ok = number_arg(v, memory) && memory >= 1;
        else if (a == "--io")
            ok = number_arg(v, io) && io >= 1;
        else
            return check::fail("unknown option %s", a.c_str());
        if (!ok)
            return check::fail("bad value %s for %s", v, a.c_str());
    }
    if (suite_path.empty() || engine_name.empty())
        return check::fail("epd-run needs SUITE.epd and --engine NAME");
    tool_scope scope;
    strong_ref<epd_file> suite = make_ref<epd_file>();
    if (!suite || !suite->open(string(suite_path.c_str()), UINT64_MAX))
        return check::fail("cannot open %s", suite_path.c_str());
    if (!suite->index_records())
        return check::fail("cannot read %s", suite_path.c_str());
    engine_list* list = load_engine_list(engines_file);
    if (!list)
        return 1;
    const engine_entry* found = list->find(text_ref::from_chars(engine_name.c_str(), int32_t(engine_name.size())));
    engine_entry entry;
    if (found)
        entry = *found;
    engine_list::release(list);

    // The run's settings travel to the runner through this record; a hash or threads value of zero
    // disables the override and stores 256 or 1 instead.
    recent_config* recent = recent_config::create();
    if (!recent)
        return check::fail("out of memory");
    recent->add_ref();
    recent->run_epd_time = time_per_position;
    recent->run_epd_min_ply = min_ply;
    recent->run_epd_init_delay = init_delay;
    recent->run_epd_init_delay_random = delay_rnd;
    recent->run_epd_hash_override_enable = hash > 0;
    recent->run_epd_hash_override = hash > 0 ? hash : 256;
    recent->run_epd_threads_override_enable = threads > 0;
    recent->run_epd_threads_override = threads > 0 ? threads : 1;
    // Creates a "log" folder in the current directory before the run; the result of the call is
    // not checked.
    create_directory("log");

    // Only these flags reach the budgets; cores, memory or io left at zero keep the machine
    // defaults.
    strong_ref<concurrency_config> limits = make_limits(cores, memory, io);
    int result = 1;
    {
        scheduler sched(limits.get());
        engine_unloader unloader;
        strong_ref<epd_runner> runner = make_ref<epd_runner>(recent, &sched, &unloader);
        runner->user_message.bind_lambda(print_message);
        int log_state = 0;
        // log_state is 0 while waiting, 1 when the log was written and 2 when writing it failed.
        runner->log_written.bind_lambda([&log_state](text_ref, bool ok) { log_state = ok ? 1 : 2; });
        runner->load(*suite);
        if (runner->start_run(found ? &entry : nullptr, text_ref::from_chars(engine_name.c_str(), int32_t(engine_name.size())),
                              recent->run_epd_time, recent->run_epd_min_ply, serial)) {
            runner->summary_changed.bind_lambda(
                [](text_ref text) { std::fprintf(stderr, "%.*s\n", int(text.length), text.text); });
            // Runs until the log is reported or the runner is idle with no active work, sleeping
            // on every pass.
            while (!log_state && (runner->running() || runner->active_count() > 0)) {
                main_thread_flush();
                runner->update();
                thread_platform::sleep(1);
            }
        }
        // Success needs both a written log and every position of the suite finished.
        if (log_state == 1 && runner->finished() >= runner->position_count()) {
            std::printf("%s\n%s", runner->log_path().c_str(), runner->log_text().c_str());
            std::fflush(stdout);
            result = 0;
        }
        // on_close runs before the runner is released, and the unloader and the scheduler shut
        // down after it.
        runner->on_close();
        runner = nullptr;
        unloader.shutdown();
        sched.shutdown();
    }
    // The settings record is released only after the runner that used it is gone.
    recent_config::release(recent);
    return result;
}

// Registers the tool commands with their usage texts under the names given on the command line.
CHECK_COMMAND("random-games", "COUNT SEED OUT.pgn: drawn games of random legal moves", cmd_random_games);
CHECK_COMMAND("epd-run",
              "SUITE.epd --engine NAME [--engines FILE] [--time S] [--min-ply N] [--serial] [--init-delay S] "
              "[--delay-rnd S] [--hash MB] [--threads N] [--cores N] [--memory MB] [--io N]",
              cmd_epd_run);
CHECK_COMMAND("annotate-game",
              "IN.pgn FEED OUT.pgn: analyses the first game with a stand-in engine replaying FEED (UCI lines, one "
              "block per position from the last to the first, blocks separated by \"--\")",
              cmd_annotate_game);
CHECK_COMMAND("analyze-game", "IN.pgn OUT.pgn --engine NAME [--engines FILE] [--time S]", cmd_analyze_game);
CHECK_COMMAND("book-build", "IN.pgn OUT.bin [--min-count N] [--max-plies N]: builds a Polyglot book", cmd_book_build);

}  // namespace check_tools
