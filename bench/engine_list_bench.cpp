// The engine list at the size of a large collection: 1,000 engines with 30 options
// each, loaded from and saved to "engines.json.gz", and a 1,000-engine cutechess list
// imported. The files are left in $ENGINE_LIST_BENCH_DIR (default /tmp) for
// bench/engine_list_yardstick.py, which times Python on the same list.
#include "configuration/engine_list.h"
#include "configuration/engine_list_import.h"
#include "framework/core/core_init.h"
#include "framework/core/json_value.h"
#include "framework/io/json_file.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace tessel;
using namespace orvane;

namespace {

// One thousand engines, named "Engine 0000" to "Engine 0999", each with its own folder and an elo
// from 2500 up to 3499.
constexpr int engine_count = 1000;

// The yardstick's measure (bench/engine_list_yardstick.py): the best of single rounds.
double best_of(const std::vector<double>& v)
{
    // Takes the minimum of the per-repetition times. The vector must not be empty, which holds
    // here because it gets one entry per repetition.
    return *std::min_element(v.begin(), v.end());
}
// For k from 0 to 29, make_option picks the kind by k % 4: 16 spin options, 7 check and 7 combo.
constexpr int option_count = 30;

// When the variable is unset the directory is /tmp. An empty value is used as it stands, so the
// paths then start at the root.
std::string bench_dir()
{
    const char* dir = std::getenv("ENGINE_LIST_BENCH_DIR");
    return dir ? dir : "/tmp";
}

string at(const char* name) { return string((bench_dir() + "/" + name).c_str()); }

json_value text(const std::string& s) { return json_value::from_cstr(s.c_str()); }

// One option object of each kind the engines declare, in turn.
json_value make_option(int engine, int k)
{
    json_value o = json_value::make_object();
    char name[32];
    // k 0 is "Threads" and k 1 is "Hash"; every other k gets a two-digit name such as "Option 05".
    // Those two fixed formats ignore the extra argument.
    std::snprintf(name, sizeof name, k == 0 ? "Threads" : k == 1 ? "Hash" : "Option %02d", k);
    o.set(string("name"), text(name));
    switch (k % 4) {
    case 0:
    case 1:
        o.set(string("type"), text("spin"));
        o.set(string("default"), json_value::from_number(16));
        o.set(string("min"), json_value::from_number(1));
        o.set(string("max"), json_value::from_number(33554432));
        // This reads as 16 + (engine % 7) * k. For example, engine 10 with k 4 gives 16 + 3 * 4 =
        // 28, and Threads (k 0) is always 16.
        o.set(string("value"), json_value::from_number(16 + engine % 7 * k));
        break;
    case 2:
        o.set(string("type"), text("check"));
        o.set(string("default"), json_value::from_bool(false));
        o.set(string("value"), json_value::from_bool(engine % 2 == 0));
        break;
    default: {
        o.set(string("type"), text("combo"));
        o.set(string("default"), text("Normal"));
        json_value choices = json_value::make_array();
        for (const char* c : {"Solid", "Normal", "Risky", "Wild"})
            choices.append(text(c));
        o.set(string("choices"), choices);
        o.set(string("value"), text("Risky"));
    }
    }
    return o;
}

// The list file and the cutechess list of the same engines, written once.
void make_files()
{
    // Each benchmark calls make_files, so this static flag makes only the first call write the
    // three files. It is set before writing, so a later call returns at once.
    static bool made = false;
    if (made)
        return;
    made = true;
    json_value list = json_value::make_array();
    json_value cutechess = json_value::make_array();
    // The plain list feeds the import case without options (argument 0).
    json_value cutechess_plain = json_value::make_array();
    for (int i = 0; i < engine_count; ++i) {
        char name[64], folder[64];
        std::snprintf(name, sizeof name, "Engine %04d", i);
        std::snprintf(folder, sizeof folder, "/opt/engines/engine%04d", i);
        json_value options = json_value::make_array();
        for (int k = 0; k < option_count; ++k)
            options.append(make_option(i, k));
        json_value e = json_value::make_object();
        e.set(string("name"), text(name));
        e.set(string("command"), text("bin/engine"));
        e.set(string("working_folder"), text(folder));
        json_value args = json_value::make_array();
        args.append(text("--uci"));
        e.set(string("arguments"), args);
        e.set(string("protocol"), text("uci"));
        e.set(string("elo"), json_value::from_number(2500 + i));
        e.set(string("options"), options);
        list.append(e);

        json_value c = json_value::make_object();
        // The cutechess form puts the quoted program path and its argument in one command string,
        // where the list entry keeps command, folder and arguments apart.
        c.set(string("command"), text(std::string("\"") + folder + "/bin/engine\" --uci"));
        c.set(string("name"), text(name));
        c.set(string("protocol"), text("uci"));
        c.set(string("workingDirectory"), text(folder));
        cutechess_plain.append(c);
        // c is appended to the plain list before "options" is set on it, and to the full list
        // after.
        c.set(string("options"), options);
        cutechess.append(c);
    }
    json_save_file(list, at("engines.json.gz"));
    json_save_file(cutechess, at("cutechess_engines.json"));
    json_save_file(cutechess_plain, at("cutechess_plain.json"));
}

void BM_engine_list_load(benchmark::State& state)
{
    core_init();
    make_files();
    for (auto _ : state) {
        // The list is built, loaded and released inside the loop, so each round's time includes
        // construction and teardown as well as the load.
        engine_list* list = engine_list::construct();
        list->add_ref();
        list->load(at("engines.json.gz"));
        benchmark::DoNotOptimize(list->count());
        engine_list::release(list);
    }
    core_shutdown();
}
BENCHMARK(BM_engine_list_load)->Unit(benchmark::kMillisecond);
// Each of the five repetitions is a single round. ReportAggregatesOnly prints only the statistics,
// and "best" is the minimum of the five, matching the yardstick.
BENCHMARK(BM_engine_list_load)
    ->Name("BM_engine_list_load/best_of_5")
    ->Iterations(1)
    ->Repetitions(5)
    ->ComputeStatistics("best", best_of)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

void BM_engine_list_save(benchmark::State& state)
{
    core_init();
    make_files();
    engine_list* list = engine_list::construct();
    list->add_ref();
    // The list is loaded once, so the loop times only write, which targets the same output path on
    // every round.
    list->load(at("engines.json.gz"));
    for (auto _ : state)
        benchmark::DoNotOptimize(list->write(at("engines_saved.json.gz")));
    engine_list::release(list);
    core_shutdown();
}
BENCHMARK(BM_engine_list_save)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_engine_list_save)
    ->Name("BM_engine_list_save/best_of_5")
    ->Iterations(1)
    ->Repetitions(5)
    ->ComputeStatistics("best", best_of)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

// Argument 1: the engines with their 30 options each; 0: without options.
void BM_engine_list_import_cutechess(benchmark::State& state)
{
    core_init();
    make_files();
    // Argument 1 imports the file with options and 0 the plain one. Both are registered, with 1
    // first.
    string file = at(state.range(0) ? "cutechess_engines.json" : "cutechess_plain.json");
    for (auto _ : state) {
        engine_list* list = engine_list::construct();
        list->add_ref();
        import_result r = import_cutechess_engines(*list, file);
        benchmark::DoNotOptimize(r.imported);
        engine_list::release(list);
    }
    core_shutdown();
}
BENCHMARK(BM_engine_list_import_cutechess)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
