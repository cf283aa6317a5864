// The ".tour" file of a large SPRT match: 100,000 finished games and a 10,000-position
// EPD opening source. The main thread's part of a save is serialising the body into
// memory (compression and the file write run on the unload thread); the load reads,
// inflates and checks the body, reopens the opening source and redraws every opening.
// The tournament is built once, in a temporary folder, before the first benchmark.
#include "chess/board.h"
#include "chess/move_iterator.h"
#include "chess/result_reason.h"
#include "chess/tables.h"
#include "configuration/book_config.h"
#include "configuration/config_set.h"
#include "configuration/sprt_config.h"
#include "framework/core/core_init.h"
#include "framework/core/memory_stream.h"
#include "framework/core/string.h"
#include "games/tournament.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

using namespace orvane;
using namespace tessel;

namespace {

namespace fs = std::filesystem;

constexpr int32_t games = 100000;
constexpr int32_t positions = 10000;

struct big_tour {
    fs::path dir;
    config_set* config = nullptr;
    strong_ref<tournament> tour;

    big_tour()
    {
        core_init();
        init_chess_tables();
        dir = fs::temp_directory_path() / "orvane_tour_bench";
        fs::remove_all(dir);
        fs::create_directories(dir);
        write_epd();
        config = config_set::construct();
        config->add_ref();
        config->book->sets[0].filename = string((dir / "openings.epd").generic_string().c_str());
        config->sprt->sets[0].elo0 = -5;
        config->sprt->sets[0].elo1 = 5;
        tournament_create_args args;
        args.settings.type = tournament_sprt;
        args.settings.cycles = games;
        args.settings.book_set = 0;
        args.settings.sprt_set = 0;
        args.participants.push(string("Engine A"));
        args.participants.push(string("Engine B"));
        args.tour_file = string((dir / "big").generic_string().c_str());
        args.config = config;
        tour = tournament::create(args, nullptr);
        // Results that keep the test undecided: wins and losses in turn, draws between.
        string pgn("[Event \"bench\"]\n\n1. e4 e5 1/2-1/2\n\n");
        for (int32_t g = 0; g < games; ++g) {
            tour->take_pairing();
            const pairing& p = tour->pairings.pairings[g];
            uint8_t code = g % 3 == 0 ? result_white_wins : g % 3 == 1 ? result_black_wins : result_draw;
            uint8_t reason = code == result_draw ? reason_repetition : code == result_white_wins ? reason_white_mates
                                                                                                 : reason_black_mates;
            tour->game_finished(g, p.white, p.black, code, reason, pgn, string(), 40);
        }
        tour->save_now();
    }

    // 10,000 positions reached by short seeded random walks from the start.
    void write_epd()
    {
        std::ofstream out(dir / "openings.epd");
        uint64_t seed = 0x9E3779B97F4A7C15ull;
        for (int32_t i = 0; i < positions; ++i) {
            board b;
            b.set_start_position();
            for (int ply = 0; ply < 8 + i % 8; ++ply) {
                move_iterator it;
                it.init(b);
                move list[256];
                int n = 0;
                for (move m; (m = it.next()) != 0 && n < 256;)
                    list[n++] = m;
                if (n == 0)
                    break;
                seed ^= seed << 13;
                seed ^= seed >> 7;
                seed ^= seed << 17;
                b.make_move(list[seed % uint64_t(n)]);
            }
            char fen[128];
            *b.get_fen(fen, false) = 0;
            std::string text = fen;
            // EPD: the four position fields only.
            size_t cut = 0;
            for (int field = 0; field < 4 && cut != std::string::npos; ++field)
                cut = text.find(' ', cut + 1);
            out << text.substr(0, cut) << " id \"" << i << "\";\n";
        }
    }
};

big_tour& fixture()
{
    static big_tour t;
    return t;
}

void tour_save_main_thread(benchmark::State& state)
{
    tournament& t = *fixture().tour;
    for (auto _ : state) {
        memory_stream body;
        t.write_body(body);
        benchmark::DoNotOptimize(body.length());
    }
}
BENCHMARK(tour_save_main_thread)->Unit(benchmark::kMillisecond);

void tour_save_whole(benchmark::State& state)
{
    tournament& t = *fixture().tour;
    for (auto _ : state)
        benchmark::DoNotOptimize(t.save_now());
}
BENCHMARK(tour_save_whole)->Unit(benchmark::kMillisecond);

void tour_load(benchmark::State& state)
{
    big_tour& f = fixture();
    string path = f.tour->tour_path;
    // The fixture's tournament lets its file go, as a closed one would: a load takes
    // the file's lock.
    f.tour->tour_lock.release();
    for (auto _ : state) {
        strong_ref<tournament> t = tournament::open(path, f.config, nullptr);
        if (!t || t->finished.count() != games)
            state.SkipWithError("the load failed");
        t->dirty = false;
    }
    state.counters["bytes"] = double(fs::file_size(path.c_str()));
}
BENCHMARK(tour_load)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
