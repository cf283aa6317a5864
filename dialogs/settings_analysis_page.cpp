/*
 * Builds and drives the analysis settings page. The left side shows the set being edited, with
 * move buttons and set buttons below it, and the right side lists the installed engines. The
 * constructor takes references on the analysis record and the engine list. build_rows creates the
 * widgets, then show_set fills the left list and refresh_installed fills the right one. Each list
 * action edits the left listbox first and then calls store, so the listbox is the working copy and
 * the set is rewritten from it.
 */
#include "dialogs/settings_analysis_page.h"

#include "configuration/analysis_config.h"
#include "configuration/config_set.h"
#include "configuration/engine_list.h"
#include "framework/ui/button.h"
#include "framework/ui/edit.h"
#include "framework/ui/label.h"
#include "framework/ui/listbox.h"

namespace orvane {

using namespace tessel;

namespace {

listbox_row plain_row(const string& name)
{
    listbox_row r;
    r.text = name;
    return r;
}

strong_ref<label> plain_label(const char* text)
{
    label_params p;
    p.text = string(text);
    // The header captions are left-aligned and vertically centred.
    p.flags = flag_text_left | flag_text_center_y;
    return make_ref<label>(p);
}

}  // namespace

ui_analysis_settings::ui_analysis_settings(const settings_page_context& c) : settings_page(c.config)
{
    if (config && config->analysis) {
        record = config->analysis;
        record->add_ref();
    }
    if (config && config->engines) {
        engines = config->engines;
        engines->add_ref();
    }
}

ui_analysis_settings::~ui_analysis_settings()
{
    set_buttons.buttons.destroy();
    // Releases both references in the reverse order they were taken and clears each pointer.
    engine_list::release(engines);
    engines = nullptr;
    analysis_config::release(record);
    record = nullptr;
}

void ui_analysis_settings::mark_record_dirty()
{
    if (record)
        record->mark_dirty();
}

void ui_analysis_settings::build_rows()
{
    if (!record)
        return;
    trailing_space = false;
    selected = settings_valid_set(record->active_set, analysis_config::set_count);

    layout& header = add_row();
    // Weights 2, 1 and 1 line the header up over the two equal halves below. "Selected engines:"
    // spans the left half, while the caption and filter split the right half.
    header.add(plain_label("Selected engines:").get(), size_weight(2));
    header.add(plain_label("Installed engines:").get(), size_weight(1));
    edit_params ep;
    strong_ref<edit> filter = make_ref<edit>(ep);
    filter->on_change = delegate<void()>([this] {
        // The filter narrows only the installed list and never changes the set.
        if (installed_list && filter_edit)
            installed_list->set_filter(filter_edit->text);
    });
    header.add(filter.get(), size_weight(1));
    filter_edit = filter.get();

    layout_params hp;
    hp.spacing = 4;
    strong_ref<layout> halves = layout::horizontal(hp);
    column().add(halves.get(), size_weight(1));

    // Vertical layouts place their first child lowest: the set buttons, the move row,
    // then the list over the rest.
    strong_ref<layout> left = layout::vertical(hp);
    halves->add(left.get(), size_weight(1));
    set_buttons.build(*left, analysis_config::set_count, 8, "click to change selected engine set", selected, false,
                      delegate<void(int32_t)>([this](int32_t i) { select_set(i); }));
    strong_ref<layout> move_row = layout::horizontal(hp);
    left->add(move_row.get(), size_px(20));
    move_row->add(make_ref<spacer>().get(), size_weight(1));
    const char* const captions[2] = {"Move up", "Move down"};
    // Maps each loop pass to the member that keeps its button, "Move up" first.
    button** slots[2] = {&up_button, &down_button};
    for (int32_t k = 0; k < 2; ++k) {
        button_params bp;
        bp.caption = string(captions[k]);
        // "Move up" moves the selected row by -1 and "Move down" by +1.
        const int32_t delta = k == 0 ? -1 : 1;
        bp.on_click = delegate<void()>([this, delta] { move_selected(delta); });
        strong_ref<button> b = make_ref<button>(bp);
        bp.destroy();
        move_row->add(b.get(), size_px(100));
        *slots[k] = b.get();
    }
    listbox_params sp;
    strong_ref<listbox> chosen = make_ref<listbox>(sp);
    sp.destroy();
    chosen->set_tooltip("double-click to remove engine");
    // A double-click passes the clicked row, which is removed from the list and then from the set
    // through store.
    chosen->on_double_click = delegate<void(int32_t)>([this](int32_t row) { remove_selected_row(row); });
    left->add(chosen.get(), size_weight(1));
    selected_list = chosen.get();

    listbox_params ip;
    strong_ref<listbox> installed = make_ref<listbox>(ip);
    ip.destroy();
    installed->set_tooltip("double-click to select engine");
    installed->on_double_click = delegate<void(int32_t)>([this](int32_t row) { add_installed(row); });
    halves->add(installed.get(), size_weight(1));
    installed_list = installed.get();

    show_set();
    refresh_installed();
}

void ui_analysis_settings::show_set()
{
    if (!record || !selected_list)
        return;
    selected_list->clear();
    // Rebuilds the left list from scratch without storing, so the set is not rewritten.
    for (const string& name : record->sets[selected])
        selected_list->add_row(plain_row(name));
}

void ui_analysis_settings::select_set(int32_t i)
{
    if (!record || i < 0 || i >= analysis_config::set_count)
        return;
    set_buttons.press(i);
    selected = i;
    // Only this method changes active_set; store writes into the selected set without touching it.
    record->active_set = i;
    show_set();
    // Marks the record dirty for the active_set change alone, even though the set's contents are
    // unchanged.
    record->mark_dirty();
}

void ui_analysis_settings::store()
{
    if (!record || !selected_list)
        return;
    array<string>& set = record->sets[selected];
    const int32_t n = selected_list->get_row_count();
    // The set takes the row count and then the rows' texts in order, so removals shrink it and
    // moves reorder it.
    set.resize(n);
    for (int32_t i = 0; i < n; ++i)
        set.data[i] = selected_list->row(i)->text;
    record->mark_dirty();
}

void ui_analysis_settings::refresh_installed()
{
    if (!installed_list)
        return;
    installed_list->clear();
    if (engines)
        for (const engine_entry& e : engines->entries)
            installed_list->add_row(plain_row(e.name));
    // Rows are sorted after each refill.
    installed_list->sort_rows();
}

void ui_analysis_settings::add_installed(int32_t row)
{
    if (!installed_list || !selected_list)
        return;
    const listbox_row* r = installed_list->row(row);
    if (!r)
        return;
    // A name already in the set is not added twice, but store still runs and marks the record
    // dirty.
    if (!selected_list->find_row_ptr(r->text.view()))
        selected_list->add_row(plain_row(r->text));
    store();
}

void ui_analysis_settings::remove_selected_row(int32_t row)
{
    // A double-click on a row that does not exist is ignored and does not store.
    if (!selected_list || !selected_list->row(row))
        return;
    selected_list->remove_row(row);
    store();
}

void ui_analysis_settings::move_selected(int32_t delta)
{
    if (!selected_list)
        return;
    const int32_t row = selected_list->selected_row();
    // With no selection nothing moves, but store still runs.
    if (row >= 0)
        selected_list->move_row(row, delta);
    store();
}

}  // namespace orvane
