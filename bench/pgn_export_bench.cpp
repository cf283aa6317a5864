// "Export tournament pgn as" of a 10,000-game tournament: every finished game read back
// from the tournament's PGN with its checksum check, joined in pairing order and
// written through the safe replacement. The yardstick is pgn-extract copying the same
// PGN file ("pgn-extract -s in.pgn -o out.pgn") in the same run.
//
// The games are random legal games of 40 to 160 plies with the engine-style move
// comments the game controller writes, so the text looks like a real tournament's.
#include "app_shell/pgn_save.h"
#include "chess/board.h"
#include "chess/move_iterator.h"
#include "chess/pgn_game.h"
#include "chess/result_reason.h"
#include "chess/tables.h"
#include "configuration/config_set.h"
#include "framework/core/core_init.h"
#include "framework/core/string_builder.h"
#include "games/tournament.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

using namespace orvane;
using namespace tessel;

namespace {

namespace fs = std::filesystem;

// This is both the gauntlet's cycle count and the number of finished games the export must report.
constexpr int32_t games = 10000;
// pgn_extract_copy skips itself when nothing exists at this path.
const char* const pgn_extract = "/usr/games/pgn-extract";

// Builds one game's PGN text through pgn_game. The seed is shared by reference across calls, so
// each game continues one xorshift sequence. The ply count, 40 to 160, comes from the seed before
// the first step of this game.
std::string random_game(int32_t number, uint64_t& seed)
{
    pgn_game* g = pgn_game::create();
    g->set_tag(text_ref::literal("Event"), text_ref::literal("export bench"));
    g->set_tag(text_ref::literal("White"), text_ref::literal("Engine A"));
    g->set_tag(text_ref::literal("Black"), text_ref::literal("Engine B"));
    const std::string round = std::to_string(number + 1);
    g->set_tag(text_ref::literal("Round"), text_ref::from_chars(round.data(), int32_t(round.size())));
    board b;
    b.set_start_position();
    int32_t cursor = 0;
    const int32_t plies = 40 + int32_t(seed % 121);
    uint8_t result = result_draw;
    for (int32_t ply = 0; ply < plies; ++ply) {
        move_iterator it;
        it.init(b);
        move list[256];
        int n = 0;
        // Keeps only moves that is_legal accepts, at most 256 of them.
        for (move m; (m = it.next()) != 0 && n < 256;)
            if (b.is_legal(m))
                list[n++] = m;
        // With no legal move, the side to move loses if in check. Otherwise the result stays a
        // draw.
        if (n == 0) {
            if (b.in_check)
                result = b.side == white ? result_black_wins : result_white_wins;
            break;
        }
        // One xorshift step per ply; the same new seed picks both the move and the comment's
        // numbers.
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        const move m = list[seed % uint64_t(n)];
        if (!g->add_move(cursor, m))
            break;
        char comment[48];
        // The score runs -2.00 to +1.99, the depth 10 to 29 and the time 0.00 to 2.99 s, all from
        // one seed. For example, seed 1237 gives 1237 % 400 = 37, 1237 % 20 = 17 and 1237 % 300 =
        // 37, which writes "-1.63/27 0.37s".
        std::snprintf(comment, sizeof comment, "%+.2f/%d %.2fs", double(int64_t(seed % 400) - 200) / 100.0,
                      int(10 + seed % 20), double(seed % 300) / 100.0);
        g->set_comment(cursor, string(comment));
        b.make_move(m);
    }
    // A game ending in mate names the winner's mate. Every other game is marked an adjudicated
    // draw.
    g->set_result(result, result == result_draw ? reason_draw_adjudicated
                                                : result == result_white_wins ? reason_white_mates
                                                                              : reason_black_mates);
    string_builder out;
    g->write(out);
    // The game is released after writing; the builder's text is copied into the returned string.
    g->release();
    const text_ref t = out.view();
    return std::string(t.text, size_t(t.length));
}

// Holds one tournament whose games are all finished and saved. pgn_bytes is the size of its PGN
// file, reported by both benchmarks.
struct export_fixture {
    fs::path dir;
    config_set* config = nullptr;
    strong_ref<tournament> tour;
    uint64_t pgn_bytes = 0;

    export_fixture()
    {
        core_init();
        init_chess_tables();
        dir = fs::temp_directory_path() / "orvane_pgn_export_bench";
        // Starting from an empty folder keeps an earlier run's tournament files from being picked
        // up.
        fs::remove_all(dir);
        fs::create_directories(dir);
        config = config_set::construct();
        config->add_ref();
        tournament_create_args args;
        args.settings.type = tournament_gauntlet;
        args.settings.cycles = games;
        args.participants.push(string("Engine A"));
        args.participants.push(string("Engine B"));
        args.tour_file = string((dir / "export").generic_string().c_str());
        args.config = config;
        string error;
        tour = tournament::create(args, &error);
        // If creation fails, tour stays null and both benchmarks skip.
        if (!tour)
            return;
        uint64_t seed = 0x9E3779B97F4A7C15ull;
        // The loop is also bounded by the pairings the tournament made, so it never indexes past
        // them.
        for (int32_t g = 0; g < games && g < tour->pairings.pairings.count; ++g) {
            // Each pairing is taken before its game is reported finished. Every game is reported
            // as an adjudicated draw, whatever result its text records.
            tour->take_pairing();
            const pairing& p = tour->pairings.pairings[g];
            const std::string text = random_game(g, seed);
            tour->game_finished(g, p.white, p.black, result_draw, reason_draw_adjudicated,
                                string::from_chars(text.data(), int32_t(text.size())), string(), 80);
        }
        // The tournament is saved so the PGN file is complete before its size is read. Passing ec
        // makes file_size report failure through ec instead of throwing.
        tour->save_now();
        std::error_code ec;
        pgn_bytes = fs::file_size(tour->pgn_path.c_str(), ec);
    }
};

export_fixture& fixture()
{
    // Function-local static, built on first use inside a benchmark but before its timed loop, and
    // shared by both benchmarks.
    static export_fixture f;
    return f;
}

void export_tournament_pgn(benchmark::State& state)
{
    export_fixture& f = fixture();
    if (!f.tour) {
        state.SkipWithError("no tournament");
        return;
    }
    const string out = string((f.dir / "exported.pgn").generic_string().c_str());
    for (auto _ : state) {
        string_builder text;
        int32_t failed = 0, finished = 0;
        append_tournament_pgn(*f.tour, text, failed, finished);
        // An iteration fails if any game failed to read back, if the finished count is not games,
        // or if the write does not end as saved.
        if (failed != 0 || finished != games || write_pgn_file(out, text.view(), false) != pgn_write_status::saved)
            state.SkipWithError("the export failed");
    }
    state.counters["games"] = games;
    state.counters["bytes"] = double(f.pgn_bytes);
}
BENCHMARK(export_tournament_pgn)->Unit(benchmark::kMillisecond);

void pgn_extract_copy(benchmark::State& state)
{
    export_fixture& f = fixture();
    if (!fs::exists(pgn_extract) || !f.tour) {
        state.SkipWithError("pgn-extract is not installed");
        return;
    }
    // Both paths are quoted and stderr is discarded. Any nonzero exit status of the command marks
    // the run failed.
    const std::string command = std::string(pgn_extract) + " -s \"" + f.tour->pgn_path.c_str() + "\" -o \"" +
                                (f.dir / "extracted.pgn").string() + "\" 2>/dev/null";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("pgn-extract failed");
    state.counters["bytes"] = double(f.pgn_bytes);
}
BENCHMARK(pgn_extract_copy)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
