// Benchmarks of the toolkit's controls on the null window backend, drawn with Debian's
// Noto fonts (the text costs nothing where they are missing).
//  - virtual_list_wheel: a virtual list of 1,000,000 rows filling a 1920 x 1080 window;
//    each iteration turns the wheel one notch and runs a frame (layout of the visible
//    rows and repaint of the list). The goal is 6.7 ms.
//  - append_rows_top: 100,000 rows appended to a list whose top is on screen, then one
//    frame; append_rows_end: the same with a frame every 1,000 rows that scrolls to
//    the end, so every row lands on screen. The time per row is reported.
//  - widgets_repaint: a window of 1920 x 1080 with every control (menu bar, buttons,
//    check boxes, combo box, list, splitter, tab dock with a pick list, scroll bar)
//    invalidated and repainted whole. The goal is 6.7 ms.
#include "framework/graphics/font_face.h"
#include "framework/io/file.h"
#include "framework/ui/app_base.h"
#include "framework/ui/button.h"
#include "framework/ui/checkbox.h"
#include "framework/ui/combobox.h"
#include "framework/ui/command.h"
#include "framework/ui/font.h"
#include "framework/ui/label.h"
#include "framework/ui/layout.h"
#include "framework/ui/listbox.h"
#include "framework/ui/menu.h"
#include "framework/ui/menubar.h"
#include "framework/ui/scrollbar.h"
#include "framework/ui/splitter.h"
#include "framework/ui/tab_dock.h"
#include "framework/ui/theme.h"
#include "framework/ui/widget_paint.h"
#include "framework/ui/window.h"
#include "framework/ui/window_backend_null.h"

#include <benchmark/benchmark.h>

#include <string>

using namespace tessel;

namespace {

void load_fonts(app_base& app)
{
    const char* names[2] = {"NotoSans-Regular.ttf", "NotoSans-Bold.ttf"};
    for (int slot = 0; slot < 2; ++slot) {
        std::string path = std::string("/usr/share/fonts/truetype/noto/") + names[slot];
        strong_ref<file> in = make_ref<file>(string(path.c_str()), 1, 7);
        if ((in->caps() & stream_open) == 0)
            continue;
        strong_ref<font_face> face = make_ref<font_face>();
        if (face->load(*in))
            app.set_font(slot, font::make(face, 0));
    }
}

window* open_window(app_base& app, widget* root)
{
    window_desc d;
    d.app = &app;
    d.width = 1920;
    d.height = 1080;
    d.back_buffer = 1;
    d.no_erase = 1;
    d.background = app.get_theme()->background;
    d.root = root;
    d.main_window = 1;
    return window::create(d);
}

strong_ref<listbox> virtual_list(int32_t rows)
{
    listbox_params p;
    p.options.is_virtual = 1;
    strong_ref<listbox> l = make_ref<listbox>(p);
    listbox* raw = l.get();
    raw->draw_row = delegate<void(paint_context&, int32_t, const rect&, uint32_t, uint32_t)>(
        [raw](paint_context& pc, int32_t i, const rect& r, uint32_t, uint32_t colour) {
            char text[32];
            int n = std::snprintf(text, sizeof text, "row %d", int(i));
            text_ref t = text_ref::from_chars(text, n);
            font* f = raw->get_font(0);
            fitted_text ft;
            if (fit_text(ft, f, t, r, 0.0f, 1.0f))
                draw_fitted_text(*pc.cv, f, t, ft, colour);
        });
    for (int32_t i = 0; i < rows; ++i)
        raw->add_virtual_row(true);
    return l;
}

void virtual_list_wheel(benchmark::State& state)
{
    null_window_backend backend;
    app_base app(nullptr, &backend);
    load_fonts(app);
    strong_ref<listbox> l = virtual_list(1000000);
    l->set_filter(string());
    window* w = open_window(app, l.get());
    l->clear_selection();  // lists the rows counted quietly
    app.frame(1.0f / 150);
    double notch = -1;
    for (auto _ : state) {
        if (l->bar->position() >= l->bar->range().max)
            l->bar->set_position(0);
        l->on_mouse_wheel(notch);
        app.frame(1.0f / 150);
    }
    benchmark::DoNotOptimize(l->slots.count);
    w->send_close();
    app.drain_queues();
}
BENCHMARK(virtual_list_wheel)->Unit(benchmark::kMillisecond);

void append_rows(benchmark::State& state, bool end_on_screen)
{
    null_window_backend backend;
    app_base app(nullptr, &backend);
    load_fonts(app);
    listbox_params p;
    strong_ref<listbox> l = make_ref<listbox>(p);
    window* w = open_window(app, l.get());
    listbox_row row;
    row.text = "Carlsen - Nakamura 1-0";
    row.detail = "2024.03.01";
    for (auto _ : state) {
        state.PauseTiming();
        l->clear();
        app.frame(1.0f / 150);
        state.ResumeTiming();
        for (int i = 0; i < 100000; ++i) {
            l->add_row(row);
            if (end_on_screen && i % 1000 == 999) {
                // A frame every 1,000 rows, following the end as a log view does, so
                // that every row is appended while the end is on screen.
                app.frame(1.0f / 150);
                l->bar->set_position(l->bar->range().max);
            }
        }
        app.frame(1.0f / 150);
    }
    state.SetItemsProcessed(state.iterations() * 100000);
    w->send_close();
    app.drain_queues();
}

void append_rows_top(benchmark::State& state) { append_rows(state, false); }
void append_rows_end(benchmark::State& state) { append_rows(state, true); }
BENCHMARK(append_rows_top)->Unit(benchmark::kMillisecond);
BENCHMARK(append_rows_end)->Unit(benchmark::kMillisecond);

strong_ref<button> make_button(const char* caption, bool checked = false, int32_t sides = 0)
{
    button_params p;
    p.caption = caption;
    p.checked = checked ? 1 : 0;
    p.border_sides = sides;
    return make_ref<button>(p);
}

void widgets_repaint(benchmark::State& state)
{
    null_window_backend backend;
    app_base app(nullptr, &backend);
    load_fonts(app);
    command c;
    c.id = "cm_new";
    c.caption = "New game";
    app.add_command(c);
    layout_params lp;
    lp.stack_from_top = 1;
    lp.spacing = 4;
    strong_ref<layout> root = layout::vertical(lp);
    strong_ref<menubar> bar = make_ref<menubar>();
    for (const char* title : {"File", "View", "Engines", "Tournament", "Help"}) {
        menubar_item item;
        item.caption = title;
        item.items = make_ref<menu>();
        menu_item mi;
        mi.command = "cm_new";
        item.items->add_item(mi);
        bar->add(item);
    }
    root->add(bar.get(), size_px(20));
    layout_params row_params;
    row_params.spacing = 4;
    strong_ref<layout> buttons = layout::horizontal(row_params);
    label_params labp;
    labp.text = "Engines:";
    buttons->add(make_ref<label>(labp).get(), size_auto());
    buttons->add(make_button("Start").get(), size_auto());
    buttons->add(make_button("Checked", true).get(), size_auto());
    buttons->add(make_button("Bottom line", false, border_bottom).get(), size_auto());
    strong_ref<button> off = make_button("Disabled");
    off->set_enabled(false);
    buttons->add(off.get(), size_auto());
    root->add(buttons.get(), size_px(20));
    strong_ref<layout> checks = layout::horizontal(row_params);
    for (int32_t s : {1, 0, -1}) {
        checkbox_params cp;
        cp.state = s;
        cp.text = "Ponder";
        checks->add(make_ref<checkbox>(cp).get(), size_weight(1));
    }
    combobox_params cbp;
    strong_ref<combobox> combo = make_ref<combobox>(cbp);
    combo->set_text(string("Round robin"));
    checks->add(combo.get(), size_weight(1));
    root->add(checks.get(), size_px(20));
    strong_ref<layout> middle = layout::horizontal(layout_params{});
    strong_ref<listbox> list = virtual_list(100);
    middle->add(list.get(), size_weight(2));
    middle->add(make_ref<splitter>().get(), size_px(4));
    tab_dock_params tp;
    tp.has_page_area = 1;
    tp.has_pick_list = 1;
    strong_ref<tab_dock> dock = make_ref<tab_dock>(tp);
    middle->add(dock.get(), size_weight(3));
    root->add(middle.get(), size_weight(1));
    scrollbar_params sp;
    sp.horizontal = 1;
    sp.range[1] = 20;
    sp.position = 5;
    root->add(make_ref<scrollbar>(sp).get(), size_px(16));
    window* w = open_window(app, root.get());
    listbox_params pp;
    strong_ref<listbox> page = make_ref<listbox>(pp);
    for (int i = 0; i < 60; ++i) {
        listbox_row r;
        r.text = "Nf3";
        r.detail = "+0.20";
        page->add_row(r);
    }
    dock->page_area->add(page.get(), size_weight(1));
    for (const char* caption : {"Evaluation", "Tags", "Game 1", "Game 2"}) {
        button_params bp;
        bp.caption = caption;
        button* t = dock->add_tab(bp, false);
        if (t == dock->tabs.data[0])
            dock->add_page_widget(page.get(), t);
    }
    app.frame(1.0f / 150);
    for (auto _ : state) {
        w->invalidate(nullptr);
        app.frame(1.0f / 150);
    }
    w->send_close();
    app.drain_queues();
}
BENCHMARK(widgets_repaint)->Unit(benchmark::kMillisecond);

}  // namespace
