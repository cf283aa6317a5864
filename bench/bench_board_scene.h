// The engine view benchmarks' scene on the null window backend: the Noto fonts, a
// fresh configuration and a board widget on the start position that the views follow,
// the view under test as a window's root, and a sample report.
#pragma once

#include "bench/bench_fonts.h"
#include "chess/board.h"
#include "configuration/config_set.h"
#include "engines/engine_info.h"
#include "framework/ui/app_base.h"
#include "framework/ui/window.h"
#include "framework/ui/window_backend_null.h"
#include "views/ui_board.h"

struct bench_board_scene {
    tessel::null_window_backend backend;
    tessel::app_base app{nullptr, &backend};
    orvane::config_set* config = nullptr;
    orvane::board position;
    tessel::strong_ref<orvane::ui_board> board_widget;
    tessel::window* win = nullptr;

    // With the first `font_slots` font slots loaded (bench_load_fonts).
    explicit bench_board_scene(int font_slots)
    {
        bench_load_fonts(app, font_slots);
        config = orvane::config_set::construct();
        config->add_ref();
        orvane::ui_board_params bp;
        bp.position = &position;
        bp.config = config;
        board_widget = tessel::make_ref<orvane::ui_board>(bp);
        position.set_start_position();
    }
    ~bench_board_scene()
    {
        board_widget.reset();
        if (win)
            win->close_window();
        orvane::config_set::release(config);
    }

    // A w x h main window with root filling it, after one frame.
    void open(tessel::widget* root, int32_t w, int32_t h)
    {
        tessel::window_desc d;
        d.app = &app;
        d.width = w;
        d.height = h;
        d.default_position = 1;
        d.back_buffer = 1;
        d.root = root;
        d.main_window = 1;
        win = tessel::window::create(d);
        root->set_size(w, h);
        app.run_frame_now();
    }

    // A report of the start position at this depth and MultiPV line: score, time,
    // nodes and a 16-move pv.
    void fill_report(orvane::engine_info& r, int32_t multipv, int32_t depth) const
    {
        using namespace orvane;
        r.position = position;
        r.multipv = multipv;
        r.flags = info_depth | info_seldepth | info_score | info_time | info_nodes;
        r.depth = depth;
        r.seldepth = depth + 7;
        r.score_cp = 17 * multipv - depth;
        r.time = 1000 * depth;
        r.nodes = int64_t(depth) * 1234567;
        r.read_pv(position, 0, "e2e4 e7e5 g1f3 b8c6 f1b5 a7a6 b5a4 g8f6 e1g1 f8e7 f1e1 b7b5 a4b3 d7d6 c2c3 e8g8", false);
    }
};
