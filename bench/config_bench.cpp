// The configuration set: loading all thirteen JSON records, writing them all, and the
// per-frame save tick with every record clean. The files are realistic: 100 recent
// files, twenty time control sets of four periods, names in every set. They are made
// in $CONFIG_BENCH_DIR (default /tmp/config_bench), where config_yardstick.py times
// Python's json.load and json.dump (indent 1) of the same files.
#include "configuration/adjudication_config.h"
#include "configuration/analysis_config.h"
#include "configuration/appearance_config.h"
#include "configuration/book_config.h"
#include "configuration/concurrency_file.h"
#include "configuration/config_set.h"
#include "configuration/general_config.h"
#include "configuration/layout_config.h"
#include "configuration/path_config.h"
#include "configuration/recent_config.h"
#include "configuration/render_config.h"
#include "configuration/sprt_config.h"
#include "configuration/time_control_config.h"
#include "configuration/tournament_config.h"
#include "framework/core/core_init.h"
#include "framework/core/json_value.h"
#include "framework/core/string_builder.h"
#include "framework/core/logger.h"
#include "framework/io/file_system.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace orvane;
using namespace tessel;

namespace {

// Benchmarks the configuration set's load, write, serialise and clean save tick against one folder
// of JSON records. A function-local static prepares the folder once per process: it starts the
// core, makes $CONFIG_BENCH_DIR (or /tmp/config_bench) with its config subfolder the current
// directory, then fills a fresh set with bulky data and writes every record. Each benchmark calls
// ensure_folder first and manages its own set with construct, add_ref and config_set::release. The
// write, serialise and save-tick benchmarks load once before timing, so only the operation under
// test is timed.
string name_of(const char* stem, int i)
{
    return string::format("%s %d", stem, i);
}

void fill(config_set& set)
{
    for (int i = 0; i < 100; ++i)
        set.recent->recent_files.push(string::format("C:/Users/someone/Documents/chess/games/match_%03d.pgn", i));
    for (int i = 0; i < 5; ++i)
        set.recent->active_tours.push(string::format("tournaments/gauntlet_%d.tour", i));
    for (int i = 0; i < 8; ++i)
        set.recent->new_tour.participants.push(name_of("Engine", i));
    // Every time control set gets four periods: the first three of 40 moves, the last with 0
    // moves. For set 2, period 1 this gives base 60 * 3 + 1 = 181 and increment 0.5.
    for (int i = 0; i < time_control_config::set_count; ++i) {
        time_control_set& s = set.time_control->sets[i];
        s.name = name_of("Time control", i);
        s.resize_periods(4);
        for (int p = 0; p < 4; ++p) {
            s.periods[p].moves = p < 3 ? 40 : 0;
            s.periods[p].base = 60.0 * (i + 1) + p;
            s.periods[p].increment = 0.5 * p;
        }
        // The 1000000LL literal makes the product 64-bit, so it cannot overflow int for any set
        // index.
        s.nodes = 1000000LL * i;
        s.margin = 0.05;
    }
    // Each per-set loop gives its sets distinct values (name index, threshold 600 + i, plies 8 +
    // i), so no two sets serialise alike.
    for (int i = 0; i < adjudication_config::set_count; ++i) {
        set.adjudication->sets[i].name = name_of("Adjudication", i);
        set.adjudication->sets[i].draw_enabled = true;
        set.adjudication->sets[i].resign_threshold_cp = 600 + i;
    }
    for (int i = 0; i < book_config::set_count; ++i) {
        set.book->sets[i].filename = string::format("books/opening book %d.bin", i);
        set.book->sets[i].max_plies = 8 + i;
        set.book->sets[i].randomness = i;
    }
    for (int i = 0; i < sprt_config::set_count; ++i) {
        set.sprt->sets[i].name = name_of("SPRT", i);
        set.sprt->sets[i].elo1 = 2.5 + i;
    }
    for (int i = 0; i < analysis_config::set_count; ++i) {
        for (int e = 0; e < 3; ++e)
            set.analysis->sets[i].push(name_of("Analysis engine", i * 3 + e));
    }
    set.paths->engine_path = "C:/Program Files/Chess/Engines";
    set.paths->syzygy_path = "D:/syzygy/3-4-5;D:/syzygy/6";
}

// Writes all thirteen records, in the same order BM_config_serialise_all serialises them.
// Concurrency is the only one written by a free function, and it takes the concurrency state as
// well.
void write_all(config_set& set)
{
    set.appearance->write();
    set.paths->write();
    set.analysis->write();
    concurrency_write(*set.concurrency, *set.concurrency_state);
    set.general->write();
    set.book->write();
    set.time_control->write();
    set.recent->write();
    set.adjudication->write();
    set.layout->write();
    set.tournament->write();
    set.render->write();
    set.sprt->write();
}

// The folder of the files, made once, and the core started for the whole run.
struct bench_folder {
    bench_folder()
    {
        core_init();
        const char* env = std::getenv("CONFIG_BENCH_DIR");
        std::string dir = env ? env : "/tmp/config_bench";
        // create_directories makes the folder and its config subfolder and does nothing if they
        // already exist, so reruns reuse the folder. The directory change comes before the set is
        // constructed.
        std::filesystem::create_directories(dir + "/config");
        set_current_directory(path(dir.c_str()));
        config_set* set = config_set::construct();
        set->add_ref();
        fill(*set);
        write_all(*set);
        config_set::release(set);
    }
};

void ensure_folder()
{
    // Built on the first call only, so the files are written once per process, before the first
    // timed loop. Later calls do nothing.
    static bench_folder folder;
}

void BM_config_load_all(benchmark::State& state)
{
    ensure_folder();
    // Each round constructs, loads and releases a whole set, so construction and teardown count in
    // the figure alongside parsing.
    for (auto _ : state) {
        config_set* set = config_set::construct();
        set->add_ref();
        set->load_all();
        // Reading the loaded count through DoNotOptimize keeps the load from being discarded.
        benchmark::DoNotOptimize(set->recent->recent_files.count);
        config_set::release(set);
    }
}
BENCHMARK(BM_config_load_all)->Unit(benchmark::kMicrosecond);
// The yardstick's measure: single rounds, the best of 200 (a round the machine's other
// work did not interrupt), beside the mean above.
BENCHMARK(BM_config_load_all)
    ->Name("BM_config_load_all/best_of_200")
    ->Iterations(1)
    ->Repetitions(200)
    ->ComputeStatistics("best", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

void BM_config_write_all(benchmark::State& state)
{
    ensure_folder();
    config_set* set = config_set::construct();
    set->add_ref();
    // Loading before the loop means every timed round writes the thirteen files with the full data
    // made by fill.
    set->load_all();
    for (auto _ : state)
        write_all(*set);
    config_set::release(set);
}
BENCHMARK(BM_config_write_all)->Unit(benchmark::kMicrosecond);

// The writers' serialising alone: the JSON objects and their text, no files.
void BM_config_serialise_all(benchmark::State& state)
{
    ensure_folder();
    config_set* set = config_set::construct();
    set->add_ref();
    set->load_all();
    for (auto _ : state) {
        size_t bytes = 0;
        // Each object's text goes into a fresh builder and only its length is summed. The loop
        // therefore times building the JSON and its text, with no file access.
        auto add = [&bytes](const json_value& v) {
            string_builder out;
            json_value::write_text(v, out);
            bytes += size_t(out.length());
        };
        add(set->appearance->to_json());
        add(set->paths->to_json());
        add(set->analysis->to_json());
        add(concurrency_to_json(*set->concurrency));
        add(set->general->to_json());
        add(set->book->to_json());
        add(set->time_control->to_json());
        add(set->recent->to_json());
        add(set->adjudication->to_json());
        add(set->layout->to_json());
        add(set->tournament->to_json());
        add(set->render->to_json());
        add(set->sprt->to_json());
        benchmark::DoNotOptimize(bytes);
    }
    config_set::release(set);
}
BENCHMARK(BM_config_serialise_all)->Unit(benchmark::kMicrosecond);

void BM_config_save_tick_clean(benchmark::State& state)
{
    ensure_folder();
    config_set* set = config_set::construct();
    set->add_ref();
    set->load_all();
    // After load_all nothing has been modified, so each call measures the per-frame cost of a tick
    // with no record to save, at 1/150 s per frame.
    for (auto _ : state)
        set->save_tick(1.0f / 150.0f);
    config_set::release(set);
}
BENCHMARK(BM_config_save_tick_clean);

}  // namespace
