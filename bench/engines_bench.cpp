// The engine host's hot paths: the line splitter in memory and through a pipe, a line
// to an engine and back, and the game record's work per ply (legal-move recount and
// adjudication) over 1,000 random games.
#include "chess/board.h"
#include "chess/move_iterator.h"
#include "chess/tables.h"
#include "engines/adjudicator.h"
#include "engines/engine_process.h"
#include "engines/game_record.h"
#include "framework/core/core_init.h"
#include "framework/core/string.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

using namespace orvane;
using namespace tessel;

namespace {

struct setup {
    setup()
    {
        core_init();
        init_chess_tables();
    }
};

void ensure_setup()
{
    static setup once;
}

// Typical engine output: info lines of 60 to 200 bytes.
std::string engine_output(size_t bytes)
{
    std::string out;
    int depth = 1;
    while (out.size() < bytes) {
        out += "info depth " + std::to_string(depth) + " seldepth " + std::to_string(depth + 5) +
               " multipv 1 score cp 23 nodes 123456 nps 2345678 hashfull 12 tbhits 0 time 52 pv e2e4 e7e5 g1f3";
        for (int i = 0; i < depth % 12; ++i)
            out += " b8c6 f1b5";
        out += "\n";
        ++depth;
    }
    return out;
}

void line_splitter_in_memory(benchmark::State& state)
{
    const std::string text = engine_output(16 << 20);
    engine_process p(false);
    int64_t lines = 0;
    p.line_received.bind_lambda([&lines](text_ref, bool) { ++lines; });
    for (auto _ : state) {
        for (size_t at = 0; at < text.size(); at += 64000) {
            const size_t n = std::min<size_t>(64000, text.size() - at);
            p.split(reinterpret_cast<const uint8_t*>(text.data() + at), int32_t(n), 0);
        }
    }
    benchmark::DoNotOptimize(lines);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(line_splitter_in_memory)->Unit(benchmark::kMillisecond);

// /bin/cat writes 200 MB of engine output from a file (made once in the temporary
// folder) that the reader thread splits into lines as they arrive. The same command
// read by Python's "for line in proc.stdout" is the yardstick (bench/engines_pipe.py).
void line_splitter_through_a_pipe(benchmark::State& state)
{
    ensure_setup();
    const char* file = "/tmp/orvane_engines_bench_output.txt";
    const std::string text = engine_output(200 << 20);
    if (FILE* f = std::fopen(file, "wb")) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    for (auto _ : state) {
        engine_process p(false);
        std::atomic<int64_t> lines{0};
        p.line_received.bind_lambda([&lines](text_ref, bool) { lines.fetch_add(1, std::memory_order_relaxed); });
        array<string> args;
        args.push(string(file));
        if (!p.start(string("/bin/cat"), string(), args)) {
            state.SkipWithError("cannot start /bin/cat");
            return;
        }
        p.wait_exit(-1);
        benchmark::DoNotOptimize(lines.load());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(line_splitter_through_a_pipe)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// One line to child-echo and its echo back through the engine process; the median
// is in the repetition aggregates.
void line_round_trip(benchmark::State& state)
{
    ensure_setup();
    engine_process p(false);
    std::mutex lock;
    std::condition_variable arrived;
    int pending = 0;
    p.line_received.bind_lambda([&](text_ref, bool) {
        std::lock_guard<std::mutex> g(lock);
        ++pending;
        arrived.notify_one();
    });
    array<string> args;
    args.push(string("--echo"));
    if (!p.start(string(CHILD_ECHO_PATH), string(), args)) {
        state.SkipWithError("cannot start child-echo");
        return;
    }
    const text_ref line = text_ref::literal("position startpos moves e2e4 e7e5 g1f3");
    for (auto _ : state) {
        p.write_line(line);
        std::unique_lock<std::mutex> g(lock);
        arrived.wait(g, [&] { return pending > 0; });
        --pending;
    }
    p.kill();
}
BENCHMARK(line_round_trip)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

// 1,000 games of random legal moves (fixed seed), each to its end or 300 plies.
std::vector<std::vector<move>> random_games()
{
    std::vector<std::vector<move>> games;
    uint64_t seed = 0x2545F4914F6CDD1Dull;
    for (int g = 0; g < 1000; ++g) {
        game_record r(adjudicator::create());
        std::vector<move> moves;
        while (r.is_running() && moves.size() < 300) {
            move_iterator it;
            board b = r.current_board();
            it.init(b);
            std::vector<move> legal;
            for (move m; (m = it.next()) != 0;)
                legal.push_back(m);
            seed ^= seed << 13;
            seed ^= seed >> 7;
            seed ^= seed << 17;
            const move m = legal[seed % legal.size()];
            r.play_move(m, {});
            moves.push_back(m);
        }
        games.push_back(moves);
    }
    return games;
}

void game_record_per_ply(benchmark::State& state)
{
    ensure_setup();
    const std::vector<std::vector<move>> games = random_games();
    int64_t plies = 0;
    for (auto _ : state) {
        for (const std::vector<move>& g : games) {
            adjudicator* rules = adjudicator::create();
            rules->draw_enabled = rules->resign_enabled = rules->movecount_enabled = true;
            game_record r(rules);
            for (move m : g)
                r.play_move(m, {12, true});
            plies += int64_t(g.size());
        }
    }
    state.counters["ns_per_ply"] = benchmark::Counter(double(plies) / 1e9,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(game_record_per_ply)->Unit(benchmark::kMillisecond);

}  // namespace
