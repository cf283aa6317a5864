// The main window's two questions. The quit confirmation, asked while tournaments run: a modal "Really quit?"
// window on the main window with Yes and No. Yes closes every tab (the tournaments
// among them are saved as they go) and then closes the main window, whose close
// request finds nothing running any more and ends the program with exit code 0. And
// the warning a second instance shows over its working main window.
#include "app_shell/main_layout.h"

#include "framework/ui/app_base.h"
#include "framework/ui/button.h"
#include "framework/ui/label.h"
#include "framework/ui/layout.h"
#include "framework/ui/window.h"

using namespace tessel;

namespace orvane {

void main_layout::open_quit_question()
{
    window* main = get_window();
    if (!main)
        return;
    dialog_desc d;
    d.title = string("Really quit?");
    d.width = 450;
    d.height = 250;
    d.centre_on_owner = 1;
    d.no_minimize = 1;
    window* w = main->open_modal(d);
    if (!w)
        return;
    w->set_name(string("Really quit?"));
    layout_params lp;
    lp.margin = 10;
    lp.spacing = 10;
    strong_ref<layout> column = layout::vertical(lp);
    column->add_flags(flag_fill_window);
    if (!w->add_child(column.get()))
        return;
    strong_ref<layout> row = layout::horizontal(layout_params());
    column->add(row.get(), size_px(30));
    column->add(make_ref<spacer>().get(), size_weight(1.0f));
    label_params text;
    text.text = string("Some tournaments are still running. Really quit?");
    text.flags = flag_text_center_x | flag_text_center_y;
    strong_ref<label> question = make_ref<label>(text);
    text.destroy();
    // A label draws its text to fit its height: one line's height, centred by the
    // spacers around it.
    column->add(question.get(), size_px(24));
    column->add(make_ref<spacer>().get(), size_weight(1.0f));
    row->add(make_ref<spacer>().get(), size_weight(1.0f));
    strong_ref<main_layout> self(this);
    for (int32_t i = 0; i < 2; ++i) {
        const bool yes = i == 0;
        button_params bp;
        bp.caption = string(yes ? "Yes" : "No");
        strong_ref<button> b = make_ref<button>(bp);
        bp.destroy();
        b->on_click = delegate<void()>([self, yes, w] {
            w->close_window();
            self->quit_answer(yes);
        });
        row->add(b.get(), size_px(100));
    }
    row->add(make_ref<spacer>().get(), size_weight(1.0f));
    w->layout_children();
}

void main_layout::show_second_instance_warning()
{
    window* main = get_window();
    if (!main)
        return;
    dialog_desc d;
    d.title = string("Warning: already running");
    d.width = 480;
    d.height = 240;
    d.centre_on_owner = 1;
    window* w = main->open_modal(d);
    if (!w)
        return;
    w->set_name(string("Warning: already running"));
    layout_params lp;
    lp.margin = 10;
    lp.spacing = 4;
    strong_ref<layout> column = layout::vertical(lp);
    column->add_flags(flag_fill_window);
    if (!w->add_child(column.get()))
        return;
    strong_ref<layout> row = layout::horizontal(layout_params());
    column->add(row.get(), size_px(30));
    column->add(make_ref<spacer>().get(), size_weight(1.0f));
    // Bottom to top, so the first line of the text ends up on top.
    const char* lines[] = {"(also active tournaments won't load in this instance)", "Scheduler may not work properly!",
                           "Application is already running!"};
    for (const char* text : lines) {
        label_params lp2;
        lp2.text = string(text);
        lp2.flags = flag_text_center_x | flag_text_center_y;
        strong_ref<label> l = make_ref<label>(lp2);
        lp2.destroy();
        column->add(l.get(), size_px(24));
    }
    row->add(make_ref<spacer>().get(), size_weight(1.0f));
    button_params bp;
    bp.caption = string("Ok");
    strong_ref<button> ok = make_ref<button>(bp);
    bp.destroy();
    ok->on_click = delegate<void()>([w] { w->close_window(); });
    row->add(ok.get(), size_px(100));
    row->add(make_ref<spacer>().get(), size_weight(1.0f));
    w->layout_children();
}

void main_layout::quit_answer(bool yes)
{
    if (!yes)
        return;
    close_all_tabs();
    strong_ref<main_layout> self(this);
    app->post_after_frame(main_thread_callable([self] { self->close_window(); }));
}

}  // namespace orvane
