/*
 * Provides the small builders that dialog forms are assembled from. Each builder fills a params
 * struct, creates one widget or layout, and usually adds it to the layout it is given. A form
 * starts from a root or a column, and rows, labelled rows, buttons and spaces are then added to
 * it. add_filtered_list connects an edit, a listbox and a label through one change handler, which
 * calls show_listed_count after filtering.
 */
#include "dialogs/form_layout.h"

#include "framework/core/string_builder.h"
#include "framework/ui/button.h"
#include "framework/ui/edit.h"
#include "framework/ui/label.h"
#include "framework/ui/listbox.h"

#include <utility>

namespace orvane {

using namespace tessel;

// A horizontal row with the given spacing and margin. The header's defaults are 4 pixels of
// spacing and no margin.
strong_ref<layout> form_row(int32_t spacing, int32_t margin)
{
    layout_params p;
    p.spacing = spacing;
    p.margin = margin;
    return layout::horizontal(p);
}

strong_ref<layout> form_root()
{
    layout_params p;
    p.spacing = 4;
    p.margin = 5;
    return layout::vertical(p);
}

strong_ref<layout> form_column()
{
    layout_params p;
    p.spacing = 4;
    p.stack_from_top = 1;
    return layout::vertical(p);
}

// cp starts as a copy of rp, so the inner column gets the same 4-pixel spacing and 5-pixel margin,
// with stack_from_top added. The column fills the row with weight 1, and the out parameter
// receives it so the caller can add rows to it.
strong_ref<layout> form_page_root(layout*& column)
{
    layout_params rp;
    rp.spacing = 4;
    rp.margin = 5;
    strong_ref<layout> r = layout::horizontal(rp);
    layout_params cp = rp;
    cp.stack_from_top = 1;
    strong_ref<layout> c = layout::vertical(cp);
    r->add(c.get(), size_weight(1));
    column = c.get();
    return r;
}

// The fallback is used only when the form's name is empty, and the suffix is always appended. For
// example, an unnamed form with fallback "engine" and suffix ".list" gives "engine.list".
string form_child_name(const widget& form, const char* fallback, const char* suffix)
{
    string n = form.get_name();
    if (n.is_empty())
        n = string(fallback);
    n.append_cstr(suffix);
    return n;
}

strong_ref<label> form_label(const char* text)
{
    label_params p;
    p.text = string(text);
    return make_ref<label>(p);
}

void add_labelled_row(layout& column, const char* text, widget* control)
{
    // With zero spacing the 56-pixel label sits right against the control, and the whole row takes
    // 20 pixels of the column.
    strong_ref<layout> row = form_row(0);
    row->add(form_label(text).get(), size_px(56));
    row->add(control, size_weight(1));
    column.add(row.get(), size_px(20));
}

button* add_form_button(layout& row, const char* caption, size_spec size, const string& name, delegate<void()> action)
{
    button_params p;
    p.caption = string(caption);
    p.on_click = std::move(action);
    strong_ref<button> b = make_ref<button>(p);
    b->set_name(name);
    row.add(b.get(), size);
    return b.get();
}

void add_form_space(layout& column, size_spec size) { column.add(make_ref<spacer>().get(), size); }

void make_grey(widget& w)
{
    widget_override_info info;
    // Starts from the widget's current override so that its other overridden fields survive; only
    // the text colour is replaced.
    if (const widget_override_info* old = w.get_style_override())
        info = *old;
    info.text_color = 0xFFACACAC;
    info.has_text_color = 1;
    w.set_style_override(info);
}

void set_bold(widget& w, bool bold)
{
    widget_override_info info;
    if (const widget_override_info* old = w.get_style_override())
        info = *old;
    // Returns without writing or redrawing when nothing would change. That is either unbolding
    // while has_font is already 0, or bolding while has_font is 1 and the font is already slot 1.
    if (info.has_font == uint8_t(bold) && (!bold || info.font == 1))
        return;
    // The font slot stays 1 even when unbolding, because clearing has_font alone switches the font
    // override off.
    info.font = 1;
    info.has_font = bold ? 1 : 0;
    w.set_style_override(info);
    w.redraw();
}
filtered_list add_filtered_list(layout& column, listbox_params& params, const char* tooltip, const string& name)
{
    filtered_list out;
    // Parts are named only when a name is given. For example, the name "tc" yields "tc.filter",
    // "tc.list" and "tc.count".
    auto named = [&](widget& w, const char* suffix) {
        if (!name.is_empty())
            w.set_name(string::format("%s%s", name.c_str(), suffix));
    };
    strong_ref<layout> filter_row = form_row(4);
    strong_ref<label> caption = form_label("Filter:");
    filter_row->add(caption.get(), size_px(64));
    strong_ref<edit> filter = make_ref<edit>(edit_params());
    named(*filter, ".filter");
    filter_row->add(filter.get(), size_weight(1));
    column.add(filter_row.get(), size_px(20));

    strong_ref<listbox> list = make_ref<listbox>(params);
    named(*list, ".list");
    list->set_tooltip(tooltip);
    column.add(list.get(), size_weight(1));

    label_params cp;
    // The count label starts without text. It is filled only by the filter handler below or by a
    // caller's own show_listed_count.
    strong_ref<label> count = make_ref<label>(cp);
    named(*count, ".count");
    column.add(count.get(), size_px(20));

    out.filter = filter.get();
    out.list = list.get();
    out.count = count.get();
    // The handler captures out by value, meaning copies of the three widget pointers, so it does
    // not refer to this function's local after the function returns.
    filter->on_change = delegate<void()>([out] {
        out.list->set_filter(out.filter->text);
        show_listed_count(*out.list, *out.count);
    });
    return out;
}

void show_listed_count(const listbox& list, label& count)
{
    string_builder b;
    // Shows the rows passing the filter over all rows. For example, 12 of 40 rows listed gives
    // "12/40".
    b.appendf("%d/%d", list.listed_count(), list.get_row_count());
    count.set_text(string::from_text_ref(b.view()));
}

}  // namespace orvane
