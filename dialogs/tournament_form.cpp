#include "dialogs/tournament_form.h"

#include "configuration/sprt_config.h"
#include "dialogs/pairing_preview.h"
#include "dialogs/tournament_participants.h"
#include "framework/core/string_builder.h"
#include "framework/ui/button.h"
#include "framework/ui/combobox.h"
#include "framework/ui/edit.h"
#include "framework/ui/label.h"
#include "framework/ui/listbox.h"
#include "framework/ui/spinbox.h"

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

strong_ref<combobox> make_type_chooser(const string& name)
{
    strong_ref<combobox> type = make_ref<combobox>(combobox_params());
    type->set_name(name);
    for (const char* text : tournament_type_names) {
        listbox_row row;
        row.text = string(text);
        type->list->add_row(row);
    }
    return type;
}

strong_ref<spinbox> make_count_spin(double value, double max, bool even, const string& name)
{
    spinbox_params p;
    p.integer = 1;
    p.min = even ? 2 : 1;
    p.max = max;
    p.step = even ? 2 : 1;
    p.value = value;
    if (even)
        p.filter = delegate<double(double)>(even_cycles);
    strong_ref<spinbox> spin = make_ref<spinbox>(p);
    spin->set_name(name);
    return spin;
}

label* add_preview_label(layout& column, const string& name)
{
    strong_ref<label> preview = form_label("");
    preview->set_name(name);
    make_grey(*preview);
    column.add(preview.get(), size_px(20));
    return preview.get();
}

void show_pairing_preview(const pairing_request& request, int32_t swiss_rounds, const sprt_set* sprt, button& ok,
                          label& preview)
{
    const pairing_preview p = compute_pairing_preview(request, swiss_rounds, sprt);
    ok.set_tooltip(p.refusal ? p.refusal : "");
    ok.set_enabled(p.refusal == nullptr);
    string_builder b;
    format_pairing_preview(p, b);
    preview.set_text(string::from_text_ref(b.view()));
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
    strong_ref<layout> column = form_column();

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

void refresh_columns_elo(participant_columns& lists, const engine_list* engines)
{
    if (lists.players)
        refresh_player_elo(*lists.players, engines);
    if (lists.installed)
        refresh_player_elo(*lists.installed, engines);
}

void open_selected_player_details(widget& over, config_set* config, const participant_columns& lists,
                                  const delegate<void()>& elo_changed)
{
    const int32_t row = lists.players ? lists.players->selected_row() : -1;
    if (row < 0)
        return;
    open_player_details(over, config, lists.players->row(row)->text, elo_changed);
}

}  // namespace orvane
