#include "dialogs/form_layout.h"

#include "framework/ui/button.h"
#include "framework/ui/label.h"

#include <utility>

namespace orvane {

using namespace tessel;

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
    if (info.has_font == uint8_t(bold) && (!bold || info.font == 1))
        return;
    info.font = 1;
    info.has_font = bold ? 1 : 0;
    w.set_style_override(info);
    w.redraw();
}
}  // namespace orvane
