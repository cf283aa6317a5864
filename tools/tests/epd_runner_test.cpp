/*
 * Runs epd_runner over a small mate-in-one suite with scripted_engine players. player_factory
 * builds one player per engine start and feeds it the script at that start's index. The fixture
 * advances frames by flushing the main-thread queue and calling update until the log is reported.
 * The tests check row text and numbering, verdicts and solution times, the summary and the log to
 * the byte. They also cover failed engine starts, refusals before a run, an unwritable log folder,
 * how option overrides apply, and an empty suite.
 */
#include "tools/epd_runner.h"

#include "chess/indexed_file.h"
#include "configuration/recent_config.h"
#include "engines/engine_unloader.h"
#include "framework/core/concurrency_config.h"
#include "framework/core/main_thread_queue.h"
#include "framework/core/memory_stream.h"
#include "framework/core/scheduler.h"
#include "framework/core/thread.h"
#include "tools/scripted_engine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace orvane;
using namespace tessel;

namespace {

// Mate in one: Qg8#. Invalid lines in between must not leave gaps in the numbering.
const char* const suite_text =
    "k7/8/1K6/8/8/8/8/6Q1 w - - bm Qg8#; id \"early\";\n"
    "not a position at all\n"
    "k7/8/1K6/8/8/8/8/6Q1 w - - bm Qg8#; id \"late\";\n"
    "k7/8/1K6/8/8/8/8/6Q1 w - - bm Qg8#; id \"wrong\";\n"
    "k7/8/1K6/8/8/8/8/6Q1 w - - bm Qg8#; id \"silent\";\n"
    "k7/8/1K6/8/8/8/8/6Q1 w - - am Qg8#; id \"avoid\";\n";

struct epd_fixture : ::testing::Test {
    callable_queue queue;
    strong_ref<concurrency_config> limits = make_ref<concurrency_config>();
    scheduler* sched = nullptr;
    engine_unloader* unloader = nullptr;
    recent_config* recent = nullptr;
    strong_ref<epd_file> suite = make_ref<epd_file>();
    strong_ref<memory_stream> suite_stream;
    strong_ref<epd_runner> runner;
    engine_entry entry;
    std::vector<std::string> scripts;  // one per started engine, in start order
    // Entries are compared with the start number before it is incremented, so 0 means the first
    // engine started.
    std::vector<int> failing;          // start numbers whose engine does not start
    int started = 0;
    std::vector<std::string> messages;
    std::string log_path;
    // This is 0 while no log was reported, 1 when the log was written, and 2 when writing failed.
    int log_state = 0;

    void SetUp() override
    {
        bind_main_thread_queue(&queue);
        limits->core_budget.store(4);
        limits->memory_budget.store(1024);
        limits->io_core_budget.store(2);
        sched = new scheduler(limits.get());
        unloader = new engine_unloader();
        recent = recent_config::create();
        recent->add_ref();
        suite_stream = memory_stream::from_cstr(suite_text);
        ASSERT_TRUE(suite->open_stream(suite_stream.get(), 1000));
        ASSERT_TRUE(suite->index_records());
        entry.name = string("stand-in");
        entry.protocol = protocol_uci;
        runner = make_ref<epd_runner>(recent, sched, unloader);
        runner->log_folder = string(::testing::TempDir().c_str());
        runner->player_factory.bind_lambda([this](const engine_entry&, adjudicator* rules) {
            // Starts beyond the scripts list get an empty script, which parses to one empty block,
            // so the engine reports nothing.
            const std::string script = started < int(scripts.size()) ? scripts[size_t(started)] : std::string();
            array<scripted_engine::block> blocks;
            // The result is not checked: a script line that is not engine output stops the parse
            // and keeps the blocks filled so far.
            scripted_engine::parse_script(script.data(), script.data() + script.size(), blocks, nullptr);
            strong_ref<scripted_engine> e = make_ref<scripted_engine>(rules, blocks);
            for (int f : failing)
                if (f == started)
                    e->set_start_fails(true);
            ++started;
            return strong_ref<engine_player>(e.get());
        });
        runner->user_message.bind_lambda(
            [this](int32_t, text_ref text) { messages.push_back(std::string(text.text, size_t(text.length))); });
        runner->log_written.bind_lambda([this](text_ref path, bool ok) {
            log_path.assign(path.text, size_t(path.length));
            log_state = ok ? 1 : 2;
        });
    }
    void TearDown() override
    {
        runner = nullptr;
        queue.flush();
        unloader->shutdown();
        delete unloader;
        sched->shutdown();
        delete sched;
        recent_config::release(recent);
        reset_queue_hooks();
    }
    // Frames until the log is written or nothing runs any more (at most 30 s).
    void run_frames()
    {
        // The loop ends when a log result arrives, when the runner neither runs nor has active
        // positions, or after 30000 frames of about a millisecond.
        for (int i = 0; i < 30000 && !log_state && (runner->running() || runner->active_count()); ++i) {
            queue.flush();
            runner->update();
            thread_platform::sleep(1);
        }
    }
    static std::string text_of(const string& s) { return std::string(s.c_str(), size_t(s.length())); }
};

TEST_F(epd_fixture, verdicts_numbering_summary_and_log)
{
    // The suite has six lines, one of them not a position, so there are five rows numbered #1 to
    // #5 with no gap; "late", the third line, is #2.
    ASSERT_EQ(runner->load(*suite), 5);
    EXPECT_EQ(text_of(runner->row(0).text), "#1 early (bm Qg8#)");
    EXPECT_EQ(text_of(runner->row(1).text), "#2 late (bm Qg8#)");
    EXPECT_EQ(text_of(runner->row(4).text), "#5 avoid (am Qg8#)");
    // Scripts are used in start order; the verdicts below show each position getting the script at
    // its own index.
    scripts = {
        "info depth 5 score mate 1 pv g1g8",                                  // solved at once
        "info depth 2 score mate 1 pv g1g8",                                  // below min ply: at the limit
        "info depth 3 score cp 50 pv g1g8\ninfo depth 6 score cp 50 pv g1f1",  // left the solution
        "",                                                                   // nothing at all
        "info depth 7 score mate 1 pv g1g8",                                  // the avoided move
    };
    // The run uses 0.05 s per position and a minimum ply of 4, as the log head below repeats.
    ASSERT_TRUE(runner->start_run(&entry, text_ref::literal("stand-in"), 0.05, 4, true));
    run_frames();
    ASSERT_EQ(log_state, 1) << (messages.empty() ? "" : messages[0]);
    EXPECT_EQ(runner->finished(), 5);
    // Only "early" and "late" count as solved; the mate found at depth 2, below the minimum ply 4,
    // is still judged solved, with the verdict "D2 Qg8#".
    EXPECT_EQ(runner->solved(), 2);
    const std::string early = text_of(runner->row(0).verdict);
    EXPECT_EQ(early.rfind("D5 Qg8# ", 0), 0u) << early;
    const std::string late = text_of(runner->row(1).verdict);
    EXPECT_EQ(late.rfind("D2 Qg8# ", 0), 0u) << late;
    // Solution times lie between 0 and the time per position.
    for (const std::string& v : {early, late}) {
        // The time is the verdict's last word; for example, "D5 Qg8# 0.01" gives 0.01.
        const double t = std::atof(v.c_str() + v.rfind(' ') + 1);
        EXPECT_GE(t, 0.0) << v;
        EXPECT_LE(t, 0.05) << v;
    }
    // The line that ends on Qf1 at depth 6 fails with that depth and move, and its row is bold.
    EXPECT_EQ(text_of(runner->row(2).verdict), "failed: D6 Qf1");
    EXPECT_TRUE(runner->row(2).bold);
    // An engine that prints nothing fails at depth 0 with no move.
    EXPECT_EQ(text_of(runner->row(3).verdict), "failed: D0 [no move]");
    // The "am" position fails because the engine played the move it should avoid.
    EXPECT_EQ(text_of(runner->row(4).verdict), "failed: D7 Qg8#");
    EXPECT_FALSE(runner->running());
    // 2 of 5 is 40.0%, and all 5 positions were tried.
    EXPECT_EQ(text_of(runner->summary()).rfind("solved: 2/5 (40.0%) [tried 5] avg solution time: ", 0), 0u)
        << text_of(runner->summary());

    // The log: its name and its text to the byte.
    const std::string name = log_path.substr(log_path.rfind('/') + 1);
    EXPECT_EQ(name.rfind("epd__", 0), 0u) << name;  // a suite read from a stream has no name
    // The rest of the name has a fixed width, so it must be as long as the example pattern.
    EXPECT_EQ(name.size(), std::string("epd__2024_03_05_07_08_09.log").size()) << name;
    std::ifstream in(log_path, std::ios::binary);
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The head names the suite (empty here), the engine with its Hash and Threads, the minimum ply
    // and the time; each row pads its text to 60 columns and adds two spaces before the verdict.
    const std::string expected_head =
        "analyzing \nengine: stand-in\n    Hash: 0\n    Threads: 1\nminimum ply: 4\ntime per position: 0.05s\n\n"
        "#1 early (bm Qg8#)                                          " "  " + early + "\n";
    EXPECT_EQ(log.substr(0, expected_head.size()), expected_head) << log;
    // "#3 wrong (bm Qg8#)" is 18 characters, so 42 spaces pad it to 60.
    EXPECT_NE(log.find("#3 wrong (bm Qg8#)" + std::string(60 - 18, ' ') + "  failed: D6 Qf1\n"), std::string::npos) << log;
    // The log ends with a newline, the summary and a final newline.
    EXPECT_EQ(log.substr(log.size() - text_of(runner->summary()).size() - 2), "\n" + text_of(runner->summary()) + "\n");
    // The file holds exactly the runner's log_text().
    EXPECT_EQ(log, text_of(runner->log_text()));
    std::remove(log_path.c_str());
}

TEST_F(epd_fixture, a_failed_engine_start_is_judged_and_the_run_goes_on)
{
    ASSERT_EQ(runner->load(*suite), 5);
    scripts = {"info depth 5 score mate 1 pv g1g8", "", "info depth 5 score mate 1 pv g1g8", "", ""};
    // Engines 1, 3 and 4 fail to start, so positions 0 and 2 are the only ones solved.
    failing = {1, 3, 4};
    ASSERT_TRUE(runner->start_run(&entry, text_ref::literal("stand-in"), 0.02, 1, true));
    run_frames();
    ASSERT_EQ(log_state, 1);
    EXPECT_EQ(runner->finished(), 5);
    EXPECT_EQ(runner->solved(), 2);
    for (int i : {1, 3, 4}) {
        EXPECT_EQ(text_of(runner->row(i).verdict), "failed: [engine start failed]");
        EXPECT_TRUE(runner->row(i).bold);
    }
    // Each failed start sends one user message, three in all.
    EXPECT_EQ(std::count(messages.begin(), messages.end(), std::string("failed to start engine stand-in")), 3);
    // When the run is over, at most one scheduler task remains.
    EXPECT_EQ(sched->task_count() <= 1, true);
    std::remove(log_path.c_str());
}

TEST_F(epd_fixture, refusals_and_an_unwritable_log)
{
    ASSERT_EQ(runner->load(*suite), 5);
    // Without an engine entry the run is refused, and the message names the given engine text.
    EXPECT_FALSE(runner->start_run(nullptr, text_ref::literal("nobody"), 0.02, 1, false));
    EXPECT_EQ(messages.back(), "engine not found: nobody");

    // Hash 512 fits, the 4096 override does not: refused at once.
    entry.options = json_value::make_object();
    json_value hash = json_value::make_object();
    hash.set(string("name"), json_value::from_cstr("Hash"));
    hash.set(string("value"), json_value::from_number(512));
    entry.options.set(string("Hash"), hash);
    recent->run_epd_hash_override_enable = true;
    recent->run_epd_hash_override = 4096;
    // The 4096 MB override exceeds the 1024 memory budget, so the run is refused before any engine
    // starts.
    EXPECT_FALSE(runner->start_run(&entry, text_ref::literal("stand-in"), 0.02, 1, false));
    EXPECT_EQ(messages.back(), "cannot run stand-in: it needs more than the scheduler limits");
    EXPECT_FALSE(runner->running());

    // With the override off the engine's own 512 MB counts: two positions at a time.
    recent->run_epd_hash_override_enable = false;
    runner->log_folder = string((::testing::TempDir() + "no_such_folder_for_logs").c_str());
    scripts.assign(5, "info depth 5 score mate 1 pv g1g8");
    ASSERT_TRUE(runner->start_run(&entry, text_ref::literal("stand-in"), 0.02, 1, false));
    runner->update();
    // 1024 / 512 = 2, so two positions run at once after the first update.
    EXPECT_EQ(runner->active_count(), 2);
    run_frames();
    // The log folder does not exist, so log_written reports failure, and the message names the
    // path it tried.
    ASSERT_EQ(log_state, 2);
    EXPECT_EQ(messages.back(), "failed to write " + log_path);
}

TEST_F(epd_fixture, overrides_change_only_options_the_entry_has)
{
    struct {
        int32_t protocol;
        bool hash_on, threads_on;
        int32_t hash, threads;  // expected hash_mb(), threads()
    } cases[] = {
        {protocol_uci, false, false, 64, 2},
        {protocol_uci, true, true, 300, 3},
        {protocol_xboard, true, true, 300, 3},
    };
    for (const auto& c : cases) {
        engine_entry e;
        e.protocol = c.protocol;
        e.options = json_value::make_object();
        // Each entry gets the UCI and xboard names alike: Hash and memory at 64, and Threads,
        // cores and MultiPV at 2.
        for (const char* name : {"Hash", "Threads", "memory", "cores", "MultiPV"}) {
            json_value o = json_value::make_object();
            o.set(string("name"), json_value::from_cstr(name));
            o.set(string("value"), json_value::from_number(std::strcmp(name, "Hash") == 0 || std::strcmp(name, "memory") == 0 ? 64 : 2));
            e.options.set(string(name), o);
        }
        recent->run_epd_hash_override_enable = c.hash_on;
        recent->run_epd_threads_override_enable = c.threads_on;
        recent->run_epd_hash_override = 300;
        recent->run_epd_threads_override = 3;
        epd_runner::apply_overrides(*recent, e);
        // With the overrides on, hash_mb and threads read 300 and 3 for either protocol; with them
        // off, the entry's own 64 and 2 remain.
        EXPECT_EQ(e.hash_mb(), c.hash);
        EXPECT_EQ(e.threads(), c.threads);
        // MultiPV is set to 1 in every case, whether or not an override is on.
        EXPECT_EQ(e.option_value(text_ref::literal("MultiPV"))->number, 1);
        EXPECT_EQ(e.option_value(text_ref::literal("Hash"))->number, c.hash_on ? 300 : 64);
    }
    engine_entry bare;
    epd_runner::apply_overrides(*recent, bare);
    // An entry with no options gets none added.
    EXPECT_TRUE(bare.options.is_unset());
}

TEST_F(epd_fixture, an_empty_suite_runs_nothing)
{
    strong_ref<epd_file> empty = make_ref<epd_file>();
    strong_ref<memory_stream> text = memory_stream::from_cstr("garbage\n\n");
    ASSERT_TRUE(empty->open_stream(text.get(), 10));
    ASSERT_TRUE(empty->index_records());
    // The only line is not a position, so no rows load.
    ASSERT_EQ(runner->load(*empty), 0);
    // With nothing tried, the percentage and the average time print as zero.
    EXPECT_EQ(text_of(runner->summary()), "solved: 0/0 (0.0%) [tried 0] avg solution time: 0.00s");
    // start_run accepts an empty suite, but one update ends the run without writing a log.
    EXPECT_TRUE(runner->start_run(&entry, text_ref::literal("stand-in"), 0.02, 1, false));
    runner->update();
    EXPECT_FALSE(runner->running());
    EXPECT_EQ(log_state, 0);
}

}  // namespace
