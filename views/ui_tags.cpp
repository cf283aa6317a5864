/*
 * Shows a game's tag pairs in a virtual listbox and edits one value at a time in a modal window.
 * The view holds one reference on the game from construction to destruction, and every method
 * tolerates a null game. The listbox pulls its row count and row drawing from this view, so it
 * reads game->tags directly each time it asks. edit_tag opens the modal window and keeps the tag
 * name and a weak reference to its edit line; every answer from that window goes through
 * apply_edit, which writes the value back before the window is closed.
 */
#include "views/ui_tags.h"

#include "chess/pgn_game.h"
#include "framework/graphics/canvas.h"
#include "framework/ui/button.h"
#include "framework/ui/edit.h"
#include "framework/ui/label.h"
#include "framework/ui/layout.h"
#include "framework/ui/listbox.h"
#include "framework/ui/widget_paint.h"
#include "framework/ui/window.h"

#include <string>

namespace orvane {

using namespace tessel;

ui_tags::ui_tags(pgn_game* g) : game(g)
{
    add_flags(flag_fill_window);
    if (game)
        game->add_ref();
}

ui_tags::~ui_tags()
{
    if (game)
        game->release();
}

// The first arrange creates the children; child 0 is the root layout and is sized to fill the
// view.
void ui_tags::arrange()
{
    if (child_count() == 0)
        build();
    if (child_count() > 0)
        child(0)->set_size(width(), height());
    layout_children();
}

// Both part queries answer zero or an empty rect until build has made the listbox.
int32_t ui_tags::part_count() const { return list ? list->listed_count() : 0; }

rect ui_tags::part_rect(int32_t j) const { return list ? list->part_rect_in(*this, j) : empty_rect; }

void ui_tags::build()
{
    // Returning when children exist makes repeated build calls harmless.
    if (child_count() > 0)
        return;
    layout_params hp;
    hp.margin = 5;
    strong_ref<layout> root = layout::horizontal(hp);
    layout_params vp;
    strong_ref<layout> column = layout::vertical(vp);
    root->add(column.get(), size_weight(1));
    listbox_params lp;
    lp.options.is_virtual = 1;
    lp.on_activate = delegate<void(int32_t)>([this](int32_t row) { edit_tag(row); });
    lp.on_double_click = delegate<void(int32_t)>([this](int32_t row) { edit_tag(row); });
    strong_ref<listbox> l = make_ref<listbox>(lp);
    // The count is asked for, not stored, so tags added or removed elsewhere change the row count
    // without any call here.
    l->row_count_source = delegate<int32_t()>([this] { return game ? game->tags.count() : 0; });
    l->draw_row = delegate<void(paint_context&, int32_t, const rect&, uint32_t, uint32_t)>(
        [this](paint_context& pc, int32_t row, const rect& r, uint32_t, uint32_t text) { draw_row(pc, row, r, text); });
    list = l.get();
    column->add(l.get(), size_weight(1));
    add_child(root.get());
}

void ui_tags::draw_row(paint_context& pc, int32_t row, const rect& r, uint32_t colour)
{
    // Rows outside the current tag range, or a paint without a canvas, draw nothing.
    if (!game || row < 0 || row >= game->tags.count() || !pc.cv)
        return;
    const string& name = game->tags[row].key;
    const string& value = game->tags[row].value;
    int32_t w = r.x1 - r.x0;
    // The name takes a fifth of the row and the value the next four fifths; for w = 500 the name
    // spans 0..100 and the value 100..500.
    rect name_box{r.x0, r.y0, r.x0 + round_px(w / 5.0), r.y1};
    rect value_box{name_box.x1, r.y0, name_box.x1 + round_px(w * 4 / 5.0), r.y1};
    struct column {
        const string* text;
        rect box;
        int32_t slot;
    } columns[2] = {{&name, name_box, 1}, {&value, value_box, 0}};
    for (const column& c : columns) {
        // Slot 1 is tried for the name and slot 0 for the value; a missing font falls back to slot
        // 0, and a column with no font is skipped.
        font* f = get_font(c.slot);
        if (!f)
            f = get_font(0);
        // A tag value of any length draws in bounded time: only what the box shows.
        text_ref t = text_for_width(text_ref::from_string(*c.text), c.box.x1 - c.box.x0);
        fitted_text ft;
        if (!f || !fit_text(ft, f, t, c.box, 0, 1.25f, 1.0))
            continue;
        rect clip = rect_intersect(c.box, pc.clip);
        if (rect_is_empty(clip))
            continue;
        // The clip is narrowed per column and restored afterwards, so the value column is not
        // clipped by the name column's box.
        rect before = pc.cv->get_clip();
        pc.cv->narrow_clip(clip);
        draw_fitted_text(*pc.cv, f, t, ft, colour);
        pc.cv->set_clip(before);
    }
}

void ui_tags::edit_tag(int32_t row)
{
    if (!game || row < 0 || row >= game->tags.count())
        return;
    window* owner = get_window();
    if (!owner)
        return;
    // The name is kept because apply_edit runs later, when the modal window answers, and needs to
    // know which tag to write.
    edited_name = game->tags[row].key;
    string value = game->tags[row].value;
    dialog_desc d;
    d.title = string("Edit tag:");
    d.width = 500;
    d.height = 240;
    d.no_minimize = 1;
    d.centre_on_owner = 1;
    d.modal = 1;
    window* w = owner->open_modal(d);
    if (!w)
        return;
    w->set_name(string("edit-tag"));

    layout_params rp;
    rp.spacing = 4;
    rp.margin = 5;
    rp.stack_from_top = 1;
    strong_ref<layout> column = layout::vertical(rp);
    label_params lp;
    lp.text = string((std::string(edited_name.c_str()) + ":").c_str());
    column->add(make_ref<label>(lp).get(), size_px(20));
    edit_params ep;
    ep.text = value;
    strong_ref<edit> line = make_ref<edit>(ep);
    line->set_name(string("edit-tag.edit"));
    // Weak references let the answer run safely if the view or the window is already gone; the
    // value is applied before the window closes, while the edit line still exists.
    weak_ref self(this);
    weak_ref win_ref(w);
    auto answer = [self, win_ref](int32_t result) mutable {
        strong_ref<ui_tags> v = self.lock_as<ui_tags>();
        if (v)
            v->apply_edit(result);
        strong_ref<window> wnd = win_ref.lock_as<window>();
        if (wnd)
            wnd->close_window();
    };
    // Enter answers as Ok and Escape as Cancel.
    line->on_commit = delegate<void()>([answer]() mutable { answer(1); });
    line->on_escape = delegate<void()>([answer]() mutable { answer(0); });
    column->add(line.get(), size_px(24));
    column->add(make_ref<spacer>().get(), size_weight(1));
    layout_params bp;
    bp.spacing = 4;
    strong_ref<layout> buttons = layout::horizontal(bp);
    buttons->add(make_ref<spacer>().get(), size_weight(1));
    button_params ok;
    ok.caption = string("Ok");
    ok.on_click = delegate<void()>([answer]() mutable { answer(1); });
    strong_ref<button> okb = make_ref<button>(ok);
    okb->set_name(string("edit-tag.ok"));
    buttons->add(okb.get(), size_px(92));
    button_params cancel;
    cancel.caption = string("Cancel");
    cancel.on_click = delegate<void()>([answer]() mutable { answer(0); });
    strong_ref<button> cb = make_ref<button>(cancel);
    cb->set_name(string("edit-tag.cancel"));
    buttons->add(cb.get(), size_px(92));
    column->add(buttons.get(), size_px(24));
    w->add_child(column.get());
    column->set_size(w->width(), w->height());
    w->arrange();
    editor = line.get();
    editor_ref.from_object(line.get());
    line->set_focus();
}

void ui_tags::apply_edit(int32_t result)
{
    strong_ref<edit> line = editor_ref.lock_as<edit>();
    // The editor pointer is cleared on every answer, Ok or not.
    editor = nullptr;
    if (result != 1 || !line || !game)
        return;
    string value = line->text;
    game->set_tag(text_ref::from_string(edited_name), text_ref::from_string(value));
    // Result texts map to codes 0 to 3 in table order, so "0-1" sets result 2; any other text is
    // still stored as the tag but leaves the result code unchanged.
    if (edited_name.equals(string("Result"))) {
        static const char* const results[4] = {"*", "1-0", "0-1", "1/2-1/2"};
        for (uint8_t code = 0; code < 4; ++code)
            if (value.equals(string(results[code])))
                game->result = code;
    }
    // The name is copied before tag_changed runs, so a handler that opens another editor and
    // overwrites edited_name cannot change the argument it was given.
    string name = edited_name;
    tag_changed(name, value);
    if (list)
        list->redraw();
}

}  // namespace orvane
