// Text widget benchmarks, drawn with Noto Sans when it is installed (without it text
// is neither measured nor drawn and the figures mean little).
//  - multi_edit_key/0 and /1: a 100,000-line multi-line edit in an 800 x 600 window;
//    a character typed at the start (0) or the end (1) of the text, with the frame
//    that lays out and repaints it, then Backspace with its frame. Each iteration is
//    two keys.
//  - console_append/0 and /1: a read-only console limited to 4096 lines receives
//    100,000 lines, without frames (0) and with a frame every 67 lines (1: 10,000
//    lines a second at 150 frames a second, so the console repaints for its appended
//    lines at most every 1/30 s); items per second are lines, and the counters give
//    the coverage entries and bytes the glyph cache holds at the end.
//  - edit_drag/0 and /1: a 10,000-character single-line edit; each iteration is one
//    mouse move of a drag selection across it, without (0) and with (1) the frame that
//    repaints it.
#include "framework/graphics/font_face.h"
#include "framework/graphics/glyph_cache.h"
#include "framework/io/file.h"
#include "framework/ui/app_base.h"
#include "framework/ui/edit.h"
#include "framework/ui/font.h"
#include "framework/ui/key_codes.h"
#include "framework/ui/multi_edit.h"
#include "framework/ui/window.h"
#include "framework/ui/window_backend_null.h"

#include <benchmark/benchmark.h>

#include <string>

using namespace tessel;

namespace {

struct text_scene {
    null_window_backend backend;
    app_base app{nullptr, &backend};
    window* win = nullptr;

    text_scene()
    {
        strong_ref<file> in = make_ref<file>(string("/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf"), 1, 7);
        if (in->caps() & stream_open) {
            strong_ref<font_face> face = make_ref<font_face>();
            if (face->load(*in))
                for (int32_t slot = 0; slot < 8; ++slot)
                    app.set_font(slot, font::make(face, slot >= 4 ? 0.25 : 0));
        }
    }
    void open(widget* root, int32_t w, int32_t h)
    {
        window_desc d;
        d.app = &app;
        d.width = w;
        d.height = h;
        d.default_position = 1;
        d.back_buffer = 1;
        d.background = 0xffffffffu;
        d.root = root;
        d.main_window = 1;
        win = window::create(d);
        backend.activate(win);
        root->set_focus();
        app.frame(0);
    }
    ~text_scene()
    {
        if (win)
            win->send_close();
        app.drain_queues();
    }
    void frame() { app.frame(1.0f / 150.0f); }
};

void multi_edit_key(benchmark::State& state)
{
    text_scene s;
    std::string text;
    text.reserve(100000 * 40);
    for (int i = 0; i < 100000; ++i)
        text += "line " + std::to_string(i) + " of the engine's output, 1. e4 e5\n";
    multi_edit_params p;
    p.text = string::from_chars(text.c_str(), int32_t(text.size()));
    strong_ref<multi_edit> m = make_ref<multi_edit>(p);
    s.open(m.get(), 800, 600);
    if (state.range(0) == 0)
        m->reset_view();
    s.frame();
    for (auto _ : state) {
        s.backend.character('x');
        s.frame();
        s.backend.character(key_backspace);
        s.frame();
    }
    state.counters["lines"] = m->line_count();
}
BENCHMARK(multi_edit_key)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void console_append(benchmark::State& state)
{
    text_scene s;
    multi_edit_params p;
    p.flags = flag_read_only;
    p.line_limit = 4096;
    p.keep_empty_last_line = 1;
    p.default_style = 2;
    strong_ref<multi_edit> m = make_ref<multi_edit>(p);
    s.open(m.get(), 800, 600);
    styled_line l;
    l.style = 2;
    int64_t lines = 0;
    for (auto _ : state) {
        for (int i = 0; i < 100000; ++i) {
            l.text = string::format("info depth %d seldepth %d score cp %d nodes %d pv e2e4 e7e5 g1f3", i % 40, i % 50,
                                    i % 300, i * 1000);
            m->append_line(l);
            if (state.range(0) && i % 67 == 66)
                s.frame();
        }
        lines += 100000;
    }
    state.SetItemsProcessed(lines);
    state.counters["cached_coverage"] = glyph_cache::of_this_thread().coverage_count();
    state.counters["cached_bytes"] = double(glyph_cache::of_this_thread().coverage_bytes());
}
BENCHMARK(console_append)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

void edit_drag(benchmark::State& state)
{
    text_scene s;
    std::string text;
    for (int i = 0; text.size() < 10000; ++i)
        text += "word" + std::to_string(i) + " ";
    text.resize(10000);
    edit_params p;
    p.text = string::from_chars(text.c_str(), int32_t(text.size()));
    strong_ref<edit> e = make_ref<edit>(p);
    s.open(e.get(), 800, 20);
    // The second press places the caret and starts the drag.
    s.backend.mouse_move(s.win, 10, 10);
    s.backend.mouse_button(s.win, 1, 1);
    s.backend.mouse_button(s.win, 1, 0);
    s.backend.mouse_button(s.win, 1, 1);
    int x = 10;
    int step = 7;
    for (auto _ : state) {
        x += step;
        if (x > 790 || x < 10)
            step = -step;
        s.backend.mouse_move(s.win, x, 10);
        if (state.range(0))
            s.frame();
    }
    s.backend.mouse_button(s.win, 1, 0);
    state.counters["chars"] = e->char_count();
}
BENCHMARK(edit_drag)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
