// The tournament dialogs' pairing preview, recomputed on every keystroke in Cycles,
// Seeds or Rounds and on every change of the players: a round robin of 100 players
// over 100 cycles (495,000 pairings), an SPRT match (100,000 pairings), and a
// 200-player swiss field for comparison. The aim is well under a frame (20 ms).
#include "configuration/sprt_config.h"
#include "dialogs/pairing_preview.h"
#include "framework/core/string_builder.h"

#include <benchmark/benchmark.h>

using namespace orvane;

namespace {

void run_preview(benchmark::State& state, uint8_t type, int32_t players, int32_t cycles, int32_t rounds)
{
    pairing_request r;
    r.type = type;
    r.participant_count = players;
    r.cycles = cycles;
    sprt_set set;
    int64_t games = 0;
    for (auto _ : state) {
        const pairing_preview p = compute_pairing_preview(r, rounds, &set);
        tessel::string_builder text;
        format_pairing_preview(p, text);
        games = p.games;
        benchmark::DoNotOptimize(text.length());
    }
    state.counters["games"] = double(games);
}

void BM_preview_round_robin_100x100(benchmark::State& state)
{
    run_preview(state, tournament_round_robin, 100, 100, 1);
}
BENCHMARK(BM_preview_round_robin_100x100)->Unit(benchmark::kMillisecond);

void BM_preview_sprt_100000(benchmark::State& state) { run_preview(state, tournament_sprt, 2, 2, 1); }
BENCHMARK(BM_preview_sprt_100000)->Unit(benchmark::kMillisecond);

void BM_preview_swiss_200(benchmark::State& state) { run_preview(state, tournament_swiss, 200, 2, 9); }
BENCHMARK(BM_preview_swiss_200)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
