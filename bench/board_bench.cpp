// Board view benchmarks, on an 800 x 800 board of the null window backend with the
// "meridian" pieces of "gui_data.zip" (beside the program), shadows, a 256 x 256
// texture and four arrows:
//  - full_repaint: the whole board invalidated and repainted in one frame (the frame
//    budget at 150 frames a second is 6.7 ms);
//  - move_repaint: one move played (a knight out and back, in turn) and the frame
//    that repaints what it changed;
//  - drag_frame: one pointer move of a dragged piece and its frame;
//  - piece_set_load: the twelve SVG files of the set read and parsed.
#include "chess/board.h"
#include "configuration/appearance_config.h"
#include "configuration/config_set.h"
#include "framework/io/vfs.h"
#include "framework/ui/app_base.h"
#include "framework/ui/window.h"
#include "framework/ui/window_backend_null.h"
#include "views/ui_board.h"

#include <benchmark/benchmark.h>

using namespace tessel;
using namespace orvane;

namespace {

struct board_scene {
    null_window_backend backend;
    app_base app{nullptr, &backend};
    config_set* config = nullptr;
    board position;
    strong_ref<ui_board> view;
    window* win = nullptr;

    board_scene()
    {
        vfs::instance()->mount(string("gui_data.zip"), nullptr, true);
        config = config_set::construct();
        config->add_ref();
        appearance_config& a = *config->appearance;
        a.piece_shadow = true;
        a.board_arrows_players = true;
        a.load_piece_set();
        strong_ref<texture_image> t = make_ref<texture_image>();
        t->pixels.resize(256, 256, 0);
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
                t->pixels.row(y)[x] = 0xFF000000u | uint32_t(128 + ((x * 7 + y * 13) & 127)) * 0x010101u;
        a.board_texture_image = t;
        position.set_start_position();
        ui_board_params p;
        p.position = &position;
        p.config = config;
        view = make_ref<ui_board>(p);
        view->set_input_locked(false);
        window_desc d;
        d.app = &app;
        d.width = 800;
        d.height = 800;
        d.default_position = 1;
        d.back_buffer = 1;
        d.root = view.get();
        win = window::create(d);
        const char* lines[4][2] = {{"e2", "e4"}, {"d2", "d4"}, {"g1", "f3"}, {"b1", "c3"}};
        for (int i = 0; i < 4; ++i) {
            move m = view->find_move(sq(lines[i][0]), sq(lines[i][1]), queen);
            view->set_arrow(256 * (i + 1), int16_t(i + 1), &m, 1, 0xC0FF0000u >> (i * 2) | 0xC0000000u, 1.0f);
        }
        app.frame(0);
    }
    ~board_scene()
    {
        view.reset();
        if (win)
            win->send_close();
        app.drain_queues();
        config_set::release(config);
    }
    static int sq(const char* n) { return square_at(n[0] - 'a', n[1] - '0'); }
};

void full_repaint(benchmark::State& state)
{
    board_scene s;
    for (auto _ : state) {
        s.view->redraw();
        s.app.frame(1.0f / 150.0f);
    }
}
BENCHMARK(full_repaint)->Unit(benchmark::kMillisecond);

void move_repaint(benchmark::State& state)
{
    board_scene s;
    const char* cycle[4][2] = {{"g1", "f3"}, {"g8", "f6"}, {"f3", "g1"}, {"f6", "g8"}};
    size_t i = 0;
    for (auto _ : state) {
        const char* const* m = cycle[i++ % 4];
        s.view->play_move(s.view->find_move(board_scene::sq(m[0]), board_scene::sq(m[1]), queen), 0, nullptr);
        s.app.frame(1.0f / 150.0f);
    }
}
BENCHMARK(move_repaint)->Unit(benchmark::kMillisecond);

void drag_frame(benchmark::State& state)
{
    board_scene s;
    rect e2 = s.view->square_rect(board_scene::sq("e2"), false);
    double x = (e2.x0 + e2.x1) / 2.0, y = 799 - (e2.y0 + e2.y1) / 2.0;
    s.backend.mouse_move(s.win, x, y);
    s.backend.mouse_button(s.win, 1, 1);
    s.backend.mouse_move(s.win, x + 20, y - 20);
    s.app.frame(0);
    int step = 0;
    for (auto _ : state) {
        ++step;
        s.backend.mouse_move(s.win, x + 20 + (step & 63), y - 20 - (step & 31));
        s.app.frame(1.0f / 150.0f);
    }
}
BENCHMARK(drag_frame)->Unit(benchmark::kMicrosecond);

void piece_set_load(benchmark::State& state)
{
    board_scene s;
    for (auto _ : state) {
        strong_ref<piece_image_map> map = make_ref<piece_image_map>();
        benchmark::DoNotOptimize(map->load_folder(string("pieces/meridian")));
    }
}
BENCHMARK(piece_set_load)->Unit(benchmark::kMillisecond);

}  // namespace
