// Book and tablebase dock benchmarks, the dock built in a 400 x 300 window on the null
// backend (no repaint timed):
//  - set_position_book: one position shown from Debian's gnuchess book
//    (/usr/share/games/gnuchess/book.bin, package gnuchess-book), cycling over 1000
//    positions that the book knows, reached by weighted book moves from the start;
//    the tablebase check runs first (no tables: nothing probed);
//  - set_position_tablebase: a king and rook ending probed through a stand-in kit that
//    answers every legal move, their SAN texts made and sorted.
#include "chess/move_iterator.h"
#include "chess/opening_source.h"
#include "chess/syzygy.h"
#include "chess/tables.h"
#include "framework/ui/app_base.h"
#include "framework/ui/window.h"
#include "framework/ui/window_backend_null.h"
#include "views/ui_book.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace tessel;
using namespace orvane;

namespace {

const char book_path[] = "/usr/share/games/gnuchess/book.bin";

struct dock_scene {
    null_window_backend backend;
    app_base app{nullptr, &backend};
    strong_ref<opening_source> book;
    strong_ref<ui_book> dock;
    window* win = nullptr;

    dock_scene()
    {
        init_chess_tables();
        dock = make_ref<ui_book>(&book);
        window_desc d;
        d.app = &app;
        d.width = 400;
        d.height = 300;
        d.default_position = 1;
        d.back_buffer = 1;
        d.root = dock.get();
        d.main_window = 1;
        win = window::create(d);
        app.frame(1.0f / 150);
    }
    ~dock_scene()
    {
        dock.reset();
        if (win && win->native_handle())
            win->close_window();
        app.frame(1.0f / 150);
    }
};

void set_position_book(benchmark::State& state)
{
    dock_scene s;
    s.book = open_opening_source(book_path, 0, 0);
    if (!s.book) {
        state.SkipWithError("no gnuchess book (Debian package gnuchess-book)");
        return;
    }
    std::vector<board> positions;
    array<weighted_move> moves;
    while (positions.size() < 1000) {
        board b;
        b.set_start_position();
        for (int ply = 0; ply < 16 && positions.size() < 1000; ++ply) {
            moves.resize(0);
            if (!s.book->get_moves(b, moves))
                break;
            positions.push_back(b);
            book_pick pick = s.book->pick_move(b);
            if (!pick.found)
                break;
            b.make_move(pick.move_code);
        }
    }
    size_t i = 0;
    int64_t rows = 0;
    for (auto _ : state) {
        s.dock->set_position(positions[i]);
        rows += s.dock->row_count();
        if (++i == positions.size())
            i = 0;
    }
    state.counters["rows"] = benchmark::Counter(double(rows) / double(state.iterations()));
}
BENCHMARK(set_position_book)->Unit(benchmark::kMicrosecond);

class answering_kit final : public syzygy_kit {
public:
    std::vector<uint32_t> words;
    bool init(const char*) override { return true; }
    void release() override {}
    int32_t largest() override { return 5; }
    int32_t wdl_file_count() override { return 1; }
    bool probe_wdl(const syzygy_position&, int32_t&) override { return false; }
    uint32_t probe_root(const syzygy_position&, int32_t& dtz, uint32_t* results) override
    {
        dtz = 3;
        for (size_t i = 0; i < words.size(); ++i)
            results[i] = words[i];
        results[words.size()] = syzygy_end_word;
        return words[0];
    }
};

void set_position_tablebase(benchmark::State& state)
{
    dock_scene s;
    answering_kit kit;
    board b;
    b.set_fen("8/4k3/8/8/8/8/8/K6R w - - 0 1");
    // Every legal move: rook moves win at DTZ 1 to 3 (many ties left to the SAN order),
    // king moves draw.
    move_iterator it;
    it.init(b);
    int n = 0;
    for (move m = it.next(); m; m = it.next(), ++n) {
        const bool rook = move_from(m) == 63;  // the rook on h1
        const uint32_t wdl = rook ? syzygy_win : syzygy_draw;
        const uint32_t dtz = rook ? uint32_t(n % 3 + 1) : 0;
        kit.words.push_back(wdl | uint32_t(move_to(m) ^ 56) << 4 | uint32_t(move_from(m) ^ 56) << 10 | dtz << 20);
    }
    syzygy_use_kit(&kit);
    syzygy_init("stand-in");
    for (auto _ : state)
        s.dock->set_position(b);
    state.counters["rows"] = benchmark::Counter(double(s.dock->row_count()));
    syzygy_free();
    syzygy_use_kit(nullptr);
}
BENCHMARK(set_position_tablebase)->Unit(benchmark::kMicrosecond);

}  // namespace
