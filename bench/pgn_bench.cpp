// PGN benchmarks: indexing a file held in the page cache (bytes per second) and reading
// whole games (tags, and every move found and made on a board; games per second).
//
// The corpus is 100,000 random legal games written once to
// $TMPDIR/orvane_pgn_bench.pgn (a fixed generator, so every run reads the same file).
// Yardsticks on the same file:
//   time grep -c '^\[Event ' /tmp/orvane_pgn_bench.pgn
//   time /usr/games/pgn-extract -s /tmp/orvane_pgn_bench.pgn -o /dev/null
#include "chess/board.h"
#include "chess/indexed_file.h"
#include "chess/move_iterator.h"
#include "chess/pgn_game.h"
#include "chess/tables.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace orvane;

namespace {

constexpr int corpus_games = 100000;

// Builds the corpus path in $TMPDIR, and falls back to /tmp when TMPDIR is unset or empty.
std::string corpus_path()
{
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/orvane_pgn_bench.pgn";
}

// Deterministic xorshift source. Its state starts nonzero and is never reseeded, so the same
// sequence of calls always yields the same corpus (a zero state would stay zero).
struct generator {
    uint64_t state = 0x9E3779B97F4A7C15ull;
    uint32_t next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        // Returns bits 16 to 47 of the 64-bit state.
        return uint32_t(state >> 16);
    }
};

// One random game: the usual tags, up to 120 plies, now and then a NAG or a comment.
void append_game(std::string& out, generator& g, int number)
{
    char line[256];
    // Each g.next() call here advances the one shared sequence, so the order of calls decides
    // every later move. The day cycles 1 to 28, the round 1 to 9, and the engine numbers 0 to 49.
    std::snprintf(line, sizeof line,
                  "[Event \"Bench %d\"]\n[Site \"?\"]\n[Date \"2024.05.%02d\"]\n[Round \"%d\"]\n"
                  "[White \"Engine %u\"]\n[Black \"Engine %u\"]\n[Result \"*\"]\n\n",
                  number, number % 28 + 1, number % 9 + 1, g.next() % 50, g.next() % 50);
    out += line;
    board b;
    b.set_start_position();
    // The game aims for 40 to 120 plies, since g.next() % 81 gives 0 to 80.
    int plies = 40 + int(g.next() % 81);
    int column = 0;
    for (int ply = 0; ply < plies; ++ply) {
        move_iterator it;
        it.init(b);
        move moves[256];
        int count = 0;
        // Takes at most 256 moves, stopping when the iterator returns 0.
        for (move m; count < 256 && (m = it.next()) != 0;)
            moves[count++] = m;
        // When the iterator yields no move, the game ends before its ply count.
        if (count == 0)
            break;
        move m = moves[g.next() % uint32_t(count)];
        char text[64];
        int n = 0;
        // A move number goes only before White's move, e.g. "12. " with n = 4.
        if (b.side == white)
            n = std::snprintf(text, sizeof text, "%d. ", b.fullmove_number);
        // move_to_san writes after the number and returns its end, so n becomes the whole token
        // length.
        n = int(b.move_to_san(text + n, m) - text);
        // One value in 40 adds a NAG, one in 40 adds a brace comment, and the rest add nothing.
        uint32_t extra = g.next() % 40;
        if (extra == 0)
            n += std::snprintf(text + n, sizeof text - size_t(n), " $%u", g.next() % 20);
        else if (extra == 1)
            n += std::snprintf(text + n, sizeof text - size_t(n), " {+0.%02u/%u}", g.next() % 100, g.next() % 30);
        // Keeps lines within 79 columns by counting the separating space. At column 75 a
        // 4-character token gives 75 + 4 + 1 = 80, so a newline replaces the space; the first
        // token of a line gets no leading space.
        if (column + n + 1 > 79) {
            out += '\n';
            column = 0;
        } else if (column) {
            out += ' ';
            ++column;
        }
        out.append(text, size_t(n));
        column += n;
        b.make_move(m);
        // The full move counter is advanced here after Black's move, when the side to move is
        // White again.
        if (b.side == white)
            b.fullmove_number++;
    }
    // The result marker "*" gets a separating space unless the current line is empty.
    out += column ? " *\n\n" : "*\n\n";
}

const std::string& corpus()
{
    // Built once, on the first call. An existing file is read back as it is, whatever it holds;
    // otherwise the corpus is generated and written, and a failed write is ignored.
    static std::string text = [] {
        // Runs on both paths, so boards used later by the benchmarks find the tables set up.
        init_chess_tables();
        std::string path = corpus_path();
        std::string data;
        if (std::FILE* in = std::fopen(path.c_str(), "rb")) {
            char buffer[1 << 16];
            for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
                data.append(buffer, got);
            std::fclose(in);
            return data;
        }
        generator g;
        for (int i = 0; i < corpus_games; ++i)
            append_game(data, g, i + 1);
        if (std::FILE* out = std::fopen(path.c_str(), "wb")) {
            std::fwrite(data.data(), 1, data.size(), out);
            std::fclose(out);
        }
        return data;
    }();
    return text;
}

// Each iteration opens and indexes the file on disk anew. The in-memory text only supplies the
// byte count for the rate, which is iterations times corpus size.
void bm_index_file(benchmark::State& state)
{
    const std::string& text = corpus();
    std::string path = corpus_path();
    uint64_t games = 0;
    for (auto _ : state) {
        tessel::strong_ref<pgn_file> f = tessel::make_ref<pgn_file>();
        if (!f->open(tessel::string(path.c_str()), UINT64_MAX) || !f->index()) {
            state.SkipWithError("cannot index the corpus");
            return;
        }
        // The counter reports the game count from the last iteration.
        games = f->game_count();
    }
    state.counters["games"] = double(games);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(bm_index_file)->Unit(benchmark::kMillisecond);

void bm_parse_games(benchmark::State& state)
{
    const std::string& text = corpus();
    // Each game's extent is taken once, outside the timed loop, from an index of the same file, so
    // the offsets match the in-memory text.
    std::vector<std::pair<size_t, size_t>> extents;
    {
        tessel::strong_ref<pgn_file> f = tessel::make_ref<pgn_file>();
        f->open(tessel::string(corpus_path().c_str()), UINT64_MAX);
        f->index();
        for (uint64_t i = 0; i < f->game_count(); ++i) {
            file_extent e = f->game_extent(i);
            extents.emplace_back(size_t(e.offset), size_t(e.length));
        }
    }
    pgn_game game;
    int64_t parsed = 0;
    for (auto _ : state) {
        for (const auto& e : extents) {
            // Parses the half-open range [offset, offset + length) of the in-memory corpus, and
            // stops the run at the first failure with the game's error text.
            if (!game.parse(text.data() + e.first, text.data() + e.first + e.second, nullptr)) {
                state.SkipWithError(game.error_text.c_str());
                return;
            }
            ++parsed;
        }
    }
    // The item count is every game parsed over all iterations.
    state.SetItemsProcessed(parsed);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(bm_parse_games)->Unit(benchmark::kMillisecond);

}  // namespace
