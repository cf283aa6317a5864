/*
 * Shows a scheduler's current resource use against its limits as five text lines above a centred
 * Ok button. The widget tree is built lazily by build, which on_resize and arrange both call and
 * which also fills the labels once. After that, update counts frame time down and calls refresh
 * every refresh_interval seconds. refresh writes only through the label pointers that build
 * managed to store.
 */
#include "app_shell/ui_scheduler.h"

#include "framework/core/main_thread_queue.h"
#include "framework/core/scheduler.h"
#include "framework/ui/app_base.h"
#include "framework/ui/button.h"
#include "framework/ui/label.h"
#include "framework/ui/layout.h"
#include "framework/ui/window.h"

#include <cstdio>

using namespace tessel;

namespace orvane {

ui_scheduler::ui_scheduler(tessel::scheduler* s) : scheduler(s)
{
    // Needed for update to be called each frame, which drives the periodic refresh.
    set_wants_frames(true);
    add_flags(flag_fill_window);
}

ui_scheduler::~ui_scheduler() = default;

string ui_scheduler::amount_text(int32_t used, int32_t limit)
{
    // 96 bytes holds two full int32 values and the widest percentage possible here; 2147483647/1
    // gives a 12-digit percentage, still well inside.
    char text[96];
    // A zero limit skips the division, so used 5 prints " 5/0 (-)". Otherwise %0.0lf rounds, so 1
    // of 3 gives " 1/3 (33%)".
    if (limit == 0)
        std::snprintf(text, sizeof text, " %d/%d (-)", used, limit);
    else
        std::snprintf(text, sizeof text, " %d/%d (%0.0lf%%)", used, limit, double(used) * 100.0 / double(limit));
    return string(text);
}

void ui_scheduler::build()
{
    // on_resize and arrange both call build, so this guard keeps the tree from being made twice.
    if (root)
        return;
    layout_params rp;
    rp.margin = 5;
    strong_ref<layout> r = layout::horizontal(rp);
    layout_params cp;
    cp.spacing = 4;
    cp.margin = 5;
    strong_ref<layout> column = layout::vertical(cp);
    r->add(column.get(), size_weight(1));

    // Bottom to top: the button row, free space, then the five lines.
    layout_params bp;
    bp.spacing = 4;
    strong_ref<layout> buttons = layout::horizontal(bp);
    column->add(buttons.get(), size_px(20));
    column->add(make_ref<spacer>().get(), size_weight(1));
    label** lines[] = {&gpu_label, &memory_label, &io_label, &cores_label, &tasks_label};
    for (label** slot : lines) {
        label_params lp;
        lp.flags = flag_text_left | flag_text_center_y;
        strong_ref<label> l = make_ref<label>(lp);
        lp.destroy();
        // A label reaches refresh only if the column accepted it; otherwise its slot stays null
        // and refresh skips that line.
        if (l && column->add(l.get(), size_px(20)))
            *slot = l.get();
    }
    root = r.get();
    add_child(r.get());
    r->set_size(width(), height());
    refresh();

    buttons->add(make_ref<spacer>().get(), size_weight(1));
    button_params ok;
    ok.caption = string("Ok");
    ok.on_click = delegate<void()>([this] {
        if (window* w = get_window())
            w->send_close();
    });
    strong_ref<button> b = make_ref<button>(ok);
    ok.destroy();
    buttons->add(b.get(), size_px(128));
    buttons->add(make_ref<spacer>().get(), size_weight(1));
}

void ui_scheduler::refresh()
{
    if (!scheduler)
        return;
    const budget used = scheduler->used();
    const budget limits = scheduler->limits();
    auto line = [this](label* l, const char* caption, const string& value) {
        if (!l)
            return;
        // The caption is translated on every refresh and joined to the value with no separator.
        // amount_text supplies its own leading space, but the task count does not, so 3 tasks
        // reads "Active tasks:3".
        const string text = string::from_text_ref(translate(text_ref::from_chars(caption, -1)));
        l->set_text(string::format("%s%s", text.c_str(), value.c_str()));
    };
    line(tasks_label, "Active tasks:", string::format("%d", scheduler->task_count()));
    line(cores_label, "Cores:", amount_text(used.cores, limits.cores));
    line(io_label, "IO cores:", amount_text(used.io_cores, limits.io_cores));
    line(memory_label, "Memory (MB):", amount_text(used.memory, limits.memory));
    line(gpu_label, "GPU:", amount_text(used.gpu, limits.gpu));
}

void ui_scheduler::update(const frame_time& t)
{
    // At 60 frames per second each delta is about 0.0167, so about 15 frames pass between
    // refreshes. The countdown is reset to the full interval rather than carrying over the
    // overshoot.
    refresh_countdown -= t.delta;
    if (refresh_countdown > 0)
        return;
    refresh();
    refresh_countdown = refresh_interval;
}

void ui_scheduler::on_attached(widget*)
{
    // The weak reference lets the posted callable find the view already destroyed and then do
    // nothing.
    weak_ref self(this);
    main_thread_callable focus([self]() mutable {
        strong_ref<ui_scheduler> v = self.lock_as<ui_scheduler>();
        if (v && v->root)
            v->root->set_focus();
    });
    if (app_base* a = get_app())
        a->post_main_thread(std::move(focus));
    else
        main_thread_post(std::move(focus));
}

void ui_scheduler::on_resize(const rect&)
{
    build();
    if (root)
        root->set_size(width(), height());
}

void ui_scheduler::arrange()
{
    build();
    if (root)
        root->set_size(width(), height());
    layout_children();
}

}  // namespace orvane
