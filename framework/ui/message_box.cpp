#include "framework/ui/message_box.h"

#include "framework/core/string_builder.h"
#include "framework/ui/button.h"
#include "framework/ui/edit.h"
#include "framework/ui/label.h"
#include "framework/ui/layout.h"
#include "framework/ui/text_wrap.h"
#include "framework/ui/widget_paint.h"
#include "framework/ui/window.h"

#include <string>

namespace tessel {

namespace {

// Unscaled pixels of the box's layouts.
constexpr int32_t side_margin = 32;     // left and right of everything
constexpr int32_t column_margin = 32;   // above the text and below the buttons
constexpr int32_t column_spacing = 16;  // between the text and the buttons
constexpr int32_t block_spacing = 4;    // between the text lines
constexpr int32_t line_px = 20;         // a text line, the edit field, the button row
constexpr int32_t edit_gap_px = 10;     // below the edit field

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
    wrap_lines();
}

void messagebox::arrange()
{
    if (!root)
        build();
    wrap_lines();
    if (root)
        root->set_size(width(), height());
    layout_children();
}

void messagebox::build()
{
    if (root)
        return;
    const rect unit{0, 0, 1, 1};
    strong_ref<layout> top = make_layout(true, 4, side_margin, unit);
    root = top.get();
    add_child(top.get());
    strong_ref<layout> column = make_layout(false, column_spacing, column_margin, unit);
    top->add(column.get(), size_weight(1));

    // The button row at the bottom (vertical layouts stack from the bottom up).
    strong_ref<layout> row = make_layout(true, 16, 0, empty_rect);
    column->add(row.get(), size_px(line_px));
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

    strong_ref<layout> block = make_layout(false, block_spacing, 0, empty_rect);
    m_block = block.get();
    column->add(block.get(), size_weight(1));
    block->add(make_ref<spacer>().get(), size_weight(1));
    if (with_edit) {
        edit_params ep;
        strong_ref<edit> e = make_ref<edit>(ep);
        edit_field = e.get();
        block->add(e.get(), size_px(line_px));
        block->add(make_ref<spacer>().get(), size_px(edit_gap_px));
    }
    wrap_lines();
    root->set_size(width(), height());
}

void messagebox::wrap_lines()
{
    layout* block = static_cast<layout*>(m_block);
    if (!block)
        return;
    const int32_t w = width() - 2 * round_px(side_margin * dpi_scale());
    if (w == m_wrapped_width)
        return;
    m_wrapped_width = w;
    for (label* l : lines)
        block->remove_child(l);
    lines.clear();
    if (m_top_spacer)
        block->remove_child(m_top_spacer);
    array<string> shown = wrap(*this, text, w);
    // Bottom up: the last line first, so the first line ends up on top.
    for (int32_t i = shown.count - 1; i >= 0; --i) {
        label_params lp;
        lp.text = shown.data[i];
        lp.flags = flag_text_center_x;
        strong_ref<label> l = make_ref<label>(lp);
        lp.destroy();
        block->add(l.get(), size_px(line_px));
        lines.insert_at(0, l.get());
    }
    strong_ref<spacer> top = make_ref<spacer>();
    m_top_spacer = top.get();
    block->add(top.get(), size_weight(1));
}

array<string> messagebox::wrap(const widget& w, const string& text, int32_t width)
{
    // The height a label of line_px draws its text at.
    const float s = w.dpi_scale();
    int32_t inset = round_px(s);
    if (inset < 1)
        inset = 1;
    const double line_height = double(round_px(line_px * s) - 2 * inset);
    const font* f = w.get_font(0);
    array<string> pieces = text.split("\r\n", true);
    array<string> out;
    for (int32_t i = 0; i < pieces.count; ++i) {
        const int32_t room = messagebox_max_lines - out.count;
        if (room <= 0)
            break;
        string_builder piece;
        piece.append_text_ref(w.translate(pieces.data[i].view()));
        // The last line the box has room for takes the rest of the text (as much as
        // one line can show), cut with "…".
        for (int32_t j = i + 1; room == 1 && j < pieces.count && piece.length() <= 4 * width; ++j) {
            piece.append_cstr(" ");
            piece.append(pieces.data[j]);
        }
        array<string> wrapped = wrap_text(f, piece.view(), line_height, double(width), room);
        for (string& l : wrapped)
            out.push(l);
    }
    return out;
}

int32_t messagebox::height_for_lines(int32_t line_count, bool with_edit)
{
    // The block's children: a spacer above and below, the lines, the edit field and its
    // gap; spacing between each two.
    const int32_t children = line_count + 2 + (with_edit ? 2 : 0);
    const int32_t block = line_count * line_px + (with_edit ? line_px + edit_gap_px : 0) +
                          (children - 1) * block_spacing;
    return 2 * column_margin + line_px + column_spacing + block;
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
    // The box's content width at the owner's scale, as the box will wrap its text.
    const float s = over->dpi_scale();
    const int32_t content = round_px(width * s) - 2 * round_px(side_margin * s);
    const int32_t needed = messagebox::height_for_lines(messagebox::wrap(*over, text, content).count, with_edit);
    dialog_desc d;
    d.title = string(title);
    d.width = width;
    d.height = needed > height ? needed : height;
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
