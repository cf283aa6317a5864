#include "framework/ui/message_box.h"

#include "framework/ui/button.h"
#include "framework/ui/edit.h"
#include "framework/ui/label.h"
#include "framework/ui/layout.h"
#include "framework/ui/window.h"

#include <string>

namespace tessel {

namespace {

struct button_kind {
    const char* caption;
    int32_t code;
};

// The buttons of each kind, left to right; kinds outside 1-4 have none.
int32_t buttons_of_kind(int32_t kind, const button_kind*& out)
{
    static const button_kind ok[] = {{"Ok", messagebox_ok}};
    static const button_kind ok_cancel[] = {{"Ok", messagebox_ok}, {"Cancel", messagebox_cancel}};
    static const button_kind yes_no[] = {{"Yes", messagebox_yes}, {"No", messagebox_no}};
    static const button_kind yes_no_cancel[] = {{"Yes", messagebox_yes}, {"No", messagebox_no}, {"Cancel", messagebox_cancel}};
    switch (kind) {
    case messagebox_kind_ok: out = ok; return 1;
    case messagebox_kind_ok_cancel: out = ok_cancel; return 2;
    case messagebox_kind_yes_no: out = yes_no; return 2;
    case messagebox_kind_yes_no_cancel: out = yes_no_cancel; return 3;
    default: out = nullptr; return 0;
    }
}

strong_ref<layout> make_layout(bool horizontal, int32_t spacing, int32_t margin, const rect& r)
{
    layout_params p;
    p.spacing = spacing;
    p.margin = margin;
    p.r = r;
    return horizontal ? layout::horizontal(p) : layout::vertical(p);
}

}  // namespace

messagebox::messagebox(messagebox_params& p)
    : text(static_cast<string&&>(p.text)), kind(p.kind), with_edit(p.with_edit)
{
    flags |= flag_fill_window;
    m_rect = p.r;
}

messagebox::~messagebox()
{
    buttons.clear();
    lines.clear();
    on_result.reset();
}

void messagebox::on_resize(const rect&)
{
    if (!root)
        build();
}

void messagebox::arrange()
{
    if (!root)
        build();
    if (root)
        root->set_size(width(), height());
    layout_children();
}

void messagebox::build()
{
    if (root)
        return;
    const rect unit{0, 0, 1, 1};
    strong_ref<layout> top = make_layout(true, 4, 32, unit);
    root = top.get();
    add_child(top.get());
    strong_ref<layout> column = make_layout(false, 16, 32, unit);
    top->add(column.get(), size_weight(1));

    // The button row at the bottom (vertical layouts stack from the bottom up).
    strong_ref<layout> row = make_layout(true, 16, 0, empty_rect);
    column->add(row.get(), size_px(20));
    row->add(make_ref<spacer>().get(), size_weight(1));
    const button_kind* kinds = nullptr;
    int32_t n = buttons_of_kind(kind, kinds);
    for (int32_t i = 0; i < n; ++i) {
        button_params bp;
        bp.caption = string(kinds[i].caption);
        const int32_t code = kinds[i].code;
        bp.on_click = delegate<void()>([this, code] { on_button(code); });
        strong_ref<button> b = make_ref<button>(bp);
        bp.destroy();
        row->add(b.get(), size_px(100));
        buttons.push(b.get());
    }
    row->add(make_ref<spacer>().get(), size_weight(1));

    strong_ref<layout> block = make_layout(false, 4, 0, empty_rect);
    column->add(block.get(), size_weight(1));
    array<string> pieces = text.split("\r\n", true);
    block->add(make_ref<spacer>().get(), size_weight(1));
    if (with_edit) {
        edit_params ep;
        strong_ref<edit> e = make_ref<edit>(ep);
        edit_field = e.get();
        block->add(e.get(), size_px(20));
        block->add(make_ref<spacer>().get(), size_px(10));
    }
    // Bottom up: the last line first, so the first line ends up on top.
    for (int32_t i = pieces.count - 1; i >= 0; --i) {
        label_params lp;
        lp.text = pieces.data[i];
        lp.flags = flag_text_center_x;
        strong_ref<label> l = make_ref<label>(lp);
        lp.destroy();
        block->add(l.get(), size_px(20));
    }
    for (int32_t i = 0; i < block->child_count(); ++i)
        if (label* l = dynamic_cast<label*>(block->child(i)))
            lines.insert_at(0, l);
    block->add(make_ref<spacer>().get(), size_weight(1));
    root->set_size(width(), height());
}

void messagebox::on_button(int32_t code)
{
    // The handler may drop the last outside reference to the box.
    strong_ref<messagebox> hold(this);
    on_result(code);
    close_window();
}

int32_t messagebox::part_count() const { return buttons.count + (edit_field ? 1 : 0) + lines.count; }

text_ref messagebox::part_name(int32_t j) const
{
    std::string n;
    if (j < buttons.count)
        n = "button" + std::to_string(j);
    else if (edit_field && j == buttons.count)
        n = "edit";
    else
        n = "line" + std::to_string(j - buttons.count - (edit_field ? 1 : 0));
    m_part_name = string(n.c_str());
    return m_part_name.view();
}

rect messagebox::part_rect(int32_t j) const
{
    const widget* w = nullptr;
    if (j >= 0 && j < buttons.count)
        w = buttons.data[j];
    else if (edit_field && j == buttons.count)
        w = edit_field;
    else if (j >= 0 && j - buttons.count - (edit_field ? 1 : 0) < lines.count)
        w = lines.data[j - buttons.count - (edit_field ? 1 : 0)];
    if (!w || rect_is_empty(w->m_rect))
        return empty_rect;
    // The part's rectangle in the box's own coordinates.
    rect r = w->local_rect();
    ipoint o = w->window_origin();
    ipoint mine = window_origin();
    return rect{r.x0 + o.x - mine.x, r.y0 + o.y - mine.y, r.x1 + o.x - mine.x, r.y1 + o.y - mine.y};
}

messagebox* open_messagebox(window* over, const char* title, int32_t width, int32_t height, const string& text,
                            int32_t kind, bool with_edit, const char* name)
{
    if (!over)
        return nullptr;
    dialog_desc d;
    d.title = string(title);
    d.width = width;
    d.height = height;
    d.centre_on_owner = 1;
    d.no_minimize = 1;
    window* w = over->open_modal(d);
    if (!w)
        return nullptr;
    messagebox_params p;
    p.text = text;
    p.kind = kind;
    p.with_edit = with_edit ? 1 : 0;
    strong_ref<messagebox> box = make_ref<messagebox>(p);
    p.destroy();
    if (name && *name) {
        w->set_name(string(name));
        box->set_name(string((std::string(name) + ".msg").c_str()));
    }
    w->add_child(box.get());
    w->focus_os_window();
    if (box->edit_field)
        box->edit_field->set_focus();
    return box.get();
}

}  // namespace tessel
