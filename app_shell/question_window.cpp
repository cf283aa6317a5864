#include "app_shell/question_window.h"

#include "framework/core/ref_counted.h"
#include "framework/ui/button.h"
#include "framework/ui/label.h"
#include "framework/ui/layout.h"
#include "framework/ui/window.h"

using namespace tessel;

namespace orvane {

namespace {

// The answer, shared by the buttons and the close handler so it runs once.
struct pending_answer : ref_counted {
    delegate<void(int32_t)> answer;
    bool given = false;

    void give(int32_t n)
    {
        if (given)
            return;
        given = true;
        delegate<void(int32_t)> a = answer;
        answer.reset();
        a(n);
    }
};

}  // namespace

bool open_question_window(window* owner, const char* title, int32_t width, int32_t height, const string& text,
                          const char* const* buttons, int32_t button_count, const delegate<void(int32_t)>& answer)
{
    if (!owner)
        return false;
    dialog_desc d;
    d.title = string(title);
    d.width = width;
    d.height = height;
    d.centre_on_owner = 1;
    d.no_minimize = 1;
    window* w = owner->open_modal(d);
    if (!w)
        return false;
    w->set_name(string(title));
    strong_ref<pending_answer> pending = make_ref<pending_answer>();
    pending->answer = answer;
    w->close_handler = delegate<bool()>([pending]() mutable {
        pending->give(0);
        return true;
    });
    layout_params lp;
    lp.margin = 10;
    lp.spacing = 10;
    strong_ref<layout> column = layout::vertical(lp);
    column->add_flags(flag_fill_window);
    if (!w->add_child(column.get()))
        return false;
    // Bottom to top: the buttons, then the text above them.
    strong_ref<layout> row = layout::horizontal(layout_params());
    column->add(row.get(), size_px(30));
    label_params tp;
    tp.text = text;
    tp.flags = flag_text_center_x | flag_text_center_y;
    strong_ref<label> question = make_ref<label>(tp);
    tp.destroy();
    column->add(question.get(), size_weight(1.0f));
    row->add(make_ref<spacer>().get(), size_weight(1.0f));
    for (int32_t i = 0; i < button_count; ++i) {
        button_params bp;
        bp.caption = string(buttons[i]);
        strong_ref<button> b = make_ref<button>(bp);
        bp.destroy();
        const int32_t number = i + 1;
        b->on_click = delegate<void()>([pending, number, w]() mutable {
            pending->give(number);
            w->close_window();
        });
        row->add(b.get(), size_px(100));
    }
    row->add(make_ref<spacer>().get(), size_weight(1.0f));
    w->layout_children();
    return true;
}

}  // namespace orvane
