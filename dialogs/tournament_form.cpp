#include "dialogs/tournament_form.h"

#include "configuration/sprt_config.h"
#include "framework/core/string_builder.h"
#include "framework/ui/button.h"
#include "framework/ui/combobox.h"
#include "framework/ui/edit.h"
#include "framework/ui/label.h"
#include "framework/ui/listbox.h"

#include <cmath>
#include <utility>

namespace orvane {

using namespace tessel;

const char* const tournament_type_names[5] = {"Round robin", "Gauntlet", "Sprt", "Team match", "Swiss"};

strong_ref<layout> form_row(int32_t spacing)
{
    layout_params p;
    p.spacing = spacing;
    return layout::horizontal(p);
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

void add_form_space(layout& column, int32_t pixels) { column.add(make_ref<spacer>().get(), size_px(pixels)); }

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

double even_cycles(double value)
{
    double r = std::round(value);
    if (std::fmod(r, 2.0) != 0)
        r += 1;
    return r;
}

string set_item_text(int32_t index, const string& name, text_ref text)
{
    string_builder b;
    b.appendf("%d: ", index);
    if (name.is_empty()) {
        b.append_text_ref(text);
    } else {
        b.append(name).append_cstr(" (").append_text_ref(text).append_cstr(")");
    }
    return string::from_text_ref(b.view());
}

void fill_sprt_chooser(combobox& chooser, const sprt_config* sprt)
{
    for (int32_t i = 0; sprt && i < sprt_config::set_count; ++i) {
        string_builder text;
        sprt->sets[i].format(text);
        listbox_row row;
        row.text = set_item_text(i, sprt->sets[i].name, text.view());
        chooser.list->add_row(row);
    }
}

int32_t chooser_selection(combobox& chooser)
{
    const int32_t r = chooser.list->selected_row();
    if (r < 0 || !chooser.list->row(r))
        return -1;
    chooser.set_text(chooser.list->row(r)->text);
    return r;
}

strong_ref<listbox> make_player_list(const string& name)
{
    listbox_params p;
    strong_ref<listbox> list = make_ref<listbox>(p);
    list->set_name(name);
    return list;
}

strong_ref<layout> build_installed_column(participant_columns& out, const string& prefix)
{
    layout_params cp;
    cp.spacing = 4;
    cp.stack_from_top = 1;
    strong_ref<layout> column = layout::vertical(cp);

    strong_ref<layout> top = form_row(4);
    strong_ref<label> caption = form_label("Installed engines:");
    caption->set_name(string::format("%s.installed_label", prefix.c_str()));
    out.installed_label = caption.get();
    top->add(caption.get(), size_weight(1));
    edit_params ep;
    strong_ref<edit> filter = make_ref<edit>(ep);
    filter->set_name(string::format("%s.filter", prefix.c_str()));
    out.filter = filter.get();
    top->add(filter.get(), size_weight(1));
    column->add(top.get(), size_px(20));

    strong_ref<listbox> list = make_player_list(string::format("%s.installed", prefix.c_str()));
    out.installed = list.get();
    listbox* raw = list.get();
    edit* filter_raw = filter.get();
    filter->on_change = delegate<void()>([raw, filter_raw] { raw->set_filter(filter_raw->text); });
    column->add(list.get(), size_weight(1));
    return column;
}

}  // namespace orvane
