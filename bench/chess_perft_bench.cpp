// Perft from the start position through the legal move iterator and make_move, on
// one thread. The last ply is counted in bulk (moves yielded, not played), as
// stockfish's "go perft" does; items per second are leaf nodes per second.
#include "chess/board.h"
#include "chess/perft.h"
#include "chess/tables.h"

#include <benchmark/benchmark.h>

namespace {

void perft_start_position(benchmark::State& state)
{
    static bool tables = (orvane::init_chess_tables(), true);
    (void)tables;
    orvane::board b;
    b.set_start_position();
    int depth = int(state.range(0));
    uint64_t nodes = 0;
    for (auto _ : state) {
        nodes = orvane::perft(b, depth);
        benchmark::DoNotOptimize(nodes);
    }
    state.counters["nodes"] = double(nodes);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(nodes));
}

// Kiwipete: castling, pins, en passant and promotions in one position.
void perft_kiwipete(benchmark::State& state)
{
    static bool tables = (orvane::init_chess_tables(), true);
    (void)tables;
    orvane::board b;
    b.set_fen("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
    int depth = int(state.range(0));
    uint64_t nodes = 0;
    for (auto _ : state) {
        nodes = orvane::perft(b, depth);
        benchmark::DoNotOptimize(nodes);
    }
    state.counters["nodes"] = double(nodes);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(nodes));
}

}  // namespace

BENCHMARK(perft_start_position)->Arg(5)->Arg(6)->Unit(benchmark::kMillisecond);
BENCHMARK(perft_kiwipete)->Arg(4)->Unit(benchmark::kMillisecond);
