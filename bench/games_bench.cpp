// Tournament logic on the main thread's frame budget: schedules, one recorded result
// with its re-rendered crosstable, a swiss round, how long an exhausted swiss search
// attempt takes, and the ".tour" save every finished game makes (its body written on
// the main thread, then packed and written by replacement on the unload thread). Whole orvane-check commands (process start included) are timed
// by games_commands.py.
#include "chess/result_reason.h"
#include "games/crosstable.h"
#include "games/pairing_list.h"
#include "games/swiss_pairing.h"
#include "games/tournament.h"
#include "framework/core/memory_stream.h"

#include <filesystem>

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace orvane;
using namespace tessel;

namespace {

struct generator {
    uint64_t state = 0x9E3779B97F4A7C15ull;
    uint32_t next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return uint32_t(state >> 32);
    }
};

void add_players(crosstable& t, int32_t n)
{
    for (int32_t i = 0; i < n; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "Engine %d", i);
        t.add_player(string(name), false);
    }
}

void make_pairings_sprt(benchmark::State& state)
{
    pairing_request r;
    r.type = tournament_sprt;
    r.participant_count = 2;
    for (auto _ : state)
        benchmark::DoNotOptimize(make_pairings(r).pairings.count);
}

void make_pairings_round_robin_200(benchmark::State& state)
{
    pairing_request r;
    r.type = tournament_round_robin;
    r.participant_count = 200;
    r.cycles = 2;
    for (auto _ : state)
        benchmark::DoNotOptimize(make_pairings(r).pairings.count);
}

// One result and its rebuild after `recorded` results of a schedule.
void add_result_after(benchmark::State& state, const pairing_request& r, int32_t recorded, crosstable_layout layout)
{
    pairing_list list = make_pairings(r);
    crosstable t;
    t.hold_rebuilds();
    add_players(t, r.participant_count < 2 ? 2 : r.type == tournament_sprt ? 2 : r.participant_count);
    t.set_format(layout, crosstable_summary::score, crosstable_sort::winrate);
    t.set_total_games(list.pairings.count);
    generator g;
    for (int32_t i = 0; i < recorded; ++i) {
        const pairing& p = list.pairings[i];
        t.add_result(i, p.white, p.black, uint8_t(1 + g.next() % 3), reason_repetition);
    }
    t.release_rebuilds();
    const pairing& next = list.pairings[recorded];
    for (auto _ : state) {
        t.add_result(recorded, next.white, next.black, uint8_t(1 + g.next() % 3), reason_repetition);
        benchmark::DoNotOptimize(t.get_text().length());
    }
}

void add_result_round_robin_64(benchmark::State& state)
{
    pairing_request r;
    r.type = tournament_round_robin;
    r.participant_count = 64;
    r.cycles = 2;
    add_result_after(state, r, 2000, crosstable_layout(state.range(0)));
}

void add_result_sprt(benchmark::State& state)
{
    pairing_request r;
    r.type = tournament_sprt;
    r.participant_count = 2;
    r.cycles = 200000;
    add_result_after(state, r, 100000, crosstable_layout::compact);
}

// A swiss of `players` after `rounds` - 1 rounds with random results.
struct swiss_field {
    pairing_list list;
    crosstable table;

    swiss_field(int32_t players, int32_t rounds)
    {
        pairing_request r;
        r.type = tournament_swiss;
        r.participant_count = players;
        list = make_pairings(r);
        table.hold_rebuilds();
        add_players(table, players);
        generator g;
        int32_t recorded = 0;
        for (int32_t round = 1; round < rounds; ++round) {
            for (; recorded < list.pairings.count; ++recorded) {
                const pairing& p = list.pairings[recorded];
                table.add_result(recorded, p.white, p.black, uint8_t(1 + g.next() % 3), reason_repetition);
            }
            table.set_round(round, rounds);
            if (round + 1 < rounds)
                next_round();
        }
    }
    bool next_round()
    {
        array<swiss_standing> standings;
        table.standings(standings);
        hash_set<uint64_t> played;
        table.played_pairs(played);
        return swiss_pair_round(list, standings, played);
    }
};

// A swiss round of `players` at round `rounds`; the counter gives the search steps it
// took, against the budget of an attempt.
void swiss_round(benchmark::State& state)
{
    swiss_field field(int32_t(state.range(0)), int32_t(state.range(1)));
    int32_t scheduled = field.list.pairings.count;
    for (auto _ : state) {
        field.list.pairings.resize(scheduled);
        // What the tournament does at the end of a round: standings, played pairs, pairing.
        benchmark::DoNotOptimize(field.next_round());
    }
    array<swiss_standing> standings;
    field.table.standings(standings);
    hash_set<uint64_t> played;
    field.table.played_pairs(played);
    swiss_search s;
    s.init(standings, played);
    swiss_pair_search(0, s);
    state.counters["steps"] = double(s.steps);
}

// A field where no pairing exists (player 1 has met everyone) and the search runs
// until its budget is spent.
void swiss_exhausted_attempt(benchmark::State& state)
{
    const int32_t n = 40;
    array<swiss_standing> standings;
    for (int32_t i = 0; i < n; ++i)
        standings.emplace().participant = i;
    hash_set<uint64_t> played;
    for (int32_t a = 0; a < n; ++a)
        for (int32_t b = a + 1; b < n; ++b)
            if ((a / 2 != b / 2 && !(a < 4 && b < 4)) || a == 1 || b == 1)
                played.find_or_insert(swiss_pair_key(a, b));
    for (auto _ : state) {
        swiss_search s;
        s.init(standings, played);
        benchmark::DoNotOptimize(swiss_pair_search(0, s));
        state.counters["steps"] = double(s.steps);
    }
}

}  // namespace

// The save after one finished game of a tournament with `finished` games recorded
// (an SPRT match, so the crosstable stays small and the finished entries dominate).
void tour_save_per_game(benchmark::State& state)
{
    const int32_t finished = int32_t(state.range(0));
    const std::string folder =
        (std::filesystem::temp_directory_path() / ("orvane_bench_tour_" + std::to_string(finished))).string();
    std::filesystem::create_directories(folder);
    tournament_create_args a;
    a.settings.type = tournament_sprt;
    a.participants.push(string("a"));
    a.participants.push(string("b"));
    a.tour_file = string((folder + "/bench").c_str());
    strong_ref<tournament> t = tournament::create(a, nullptr);
    generator g;
    t->table.hold_rebuilds();
    for (int32_t n = 0; n < finished; ++n) {
        finished_game& f = t->finished.value_of(n);
        f.pgn_offset = uint64_t(n) * 2000;
        f.pgn_length = 2000;
        f.pgn_crc = g.next();
        f.result_code = uint8_t(1 + g.next() % 3);
        f.result_reason = reason_repetition;
        f.move_count = 60;
        t->table.add_result(n, n & 1, 1 - (n & 1), f.result_code, f.result_reason);
    }
    t->table.release_rebuilds();
    t->next_game = t->finished_count = finished;
    const bool save = state.range(1) != 0;
    for (auto _ : state) {
        memory_stream body;
        benchmark::DoNotOptimize(t->write_body(body));
        if (save)
            benchmark::DoNotOptimize(t->save(body));
        state.counters["body_bytes"] = double(body.length());
    }
    t->dirty = false;
    t.reset();
    std::filesystem::remove_all(folder);
}

BENCHMARK(make_pairings_sprt)->Unit(benchmark::kMicrosecond);
BENCHMARK(make_pairings_round_robin_200)->Unit(benchmark::kMicrosecond);
BENCHMARK(add_result_round_robin_64)->Arg(int(crosstable_layout::compact))->Arg(int(crosstable_layout::full))->Unit(benchmark::kMicrosecond);
BENCHMARK(add_result_sprt)->Unit(benchmark::kMicrosecond);
BENCHMARK(swiss_round)->Args({256, 10})->Args({1000, 6})->Args({64, 40})->Unit(benchmark::kMicrosecond);
BENCHMARK(swiss_exhausted_attempt)->Unit(benchmark::kMillisecond);
// Second argument 0: the body alone (the main thread's part).
BENCHMARK(tour_save_per_game)->Args({1000, 0})->Args({1000, 1})->Args({100000, 0})->Args({100000, 1})->Unit(benchmark::kMillisecond);
