/*
 * Builds the engine chooser's view lazily, on the first resize, arrange or posted focus task,
 * whichever comes first, then fills one listbox row per engine of the configuration's engine list
 * and sorts it. Choosing a row by Enter or double click hands that row's text to `selected`. The
 * chooser holds its own reference to the configuration set from construction until destruction.
 */
#include "dialogs/ui_select_engine.h"

#include "configuration/config_set.h"
#include "configuration/engine_list.h"
#include "dialogs/form_layout.h"
#include "framework/core/main_thread_queue.h"
#include "framework/core/string_builder.h"
#include "framework/ui/app_base.h"
#include "framework/ui/edit.h"
#include "framework/ui/label.h"
#include "framework/ui/layout.h"
#include "framework/ui/listbox.h"

namespace orvane {

using namespace tessel;

// A null set is accepted and only leaves the list empty; the add_ref here is balanced by
// config_set::release in the destructor.
ui_select_engine::ui_select_engine(config_set* c) : config(c)
{
    add_flags(flag_fill_window);
    if (config)
        config->add_ref();
}

ui_select_engine::~ui_select_engine()
{
    selected.reset();
    if (config)
        config_set::release(config);
}

string ui_select_engine::child_name(const char* suffix) const
{
    return form_child_name(*this, "select-engine", suffix);
}

void ui_select_engine::on_resize(const rect&)
{
    if (!root)
        build();
    if (root)
        root->set_size(width(), height());
}

void ui_select_engine::arrange()
{
    if (!root)
        build();
    if (root)
        root->set_size(width(), height());
    layout_children();
}

void ui_select_engine::on_attached(widget*)
{
    // The task only holds a weak reference because it runs later, possibly after the chooser is
    // gone; the lock then fails and the task does nothing.
    weak_ref self(this);
    main_thread_callable focus([self]() mutable {
        strong_ref<ui_select_engine> v = self.lock_as<ui_select_engine>();
        if (!v)
            return;
        // The task can run before any resize or arrange, so it builds the view itself to have a
        // filter line to focus.
        if (!v->root)
            v->build();
        if (v->filter_edit)
            v->filter_edit->set_focus();
    });
    // Uses the attached app's main-thread queue when there is one, otherwise the global
    // main-thread queue.
    if (app_base* a = get_app())
        a->post_main_thread(static_cast<main_thread_callable&&>(focus));
    else
        main_thread_post(static_cast<main_thread_callable&&>(focus));
}

void ui_select_engine::build()
{
    // Returns early on every call after the first, so the rows are read only once and later engine
    // list changes are not shown.
    if (root)
        return;
    layout* column = nullptr;
    strong_ref<layout> r = form_page_root(column);

    listbox_params lbp;
    lbp.on_activate = delegate<void(int32_t)>([this](int32_t row) { on_row_chosen(row); });
    lbp.on_double_click = delegate<void(int32_t)>([this](int32_t row) { on_row_chosen(row); });
    const filtered_list parts = add_filtered_list(*column, lbp, "double-click or enter to select", child_name(""));
    filter_edit = parts.filter;
    list = parts.list;
    count_label = parts.count;

    // Root is set before the rows are filled, so a re-entrant resize or arrange during filling
    // will not build a second view.
    root = r.get();
    add_child(r.get());
    r->set_size(width(), height());

    list->clear();
    if (config && config->engines) {
        const engine_list& engines = *config->engines;
        for (int32_t i = 0; i < engines.entries.count; ++i) {
            const engine_entry& e = engines.entries.data[i];
            listbox_row row;
            row.text = e.name;
            row.detail = string(engine_list::protocol_name(e.protocol));
            list->add_row(row);
        }
    }
    list->sort_rows();
    list->redraw();
    update_count();
}

void ui_select_engine::on_row_chosen(int32_t row)
{
    if (!list)
        return;
    const listbox_row* r = list->row(row);
    if (!r)
        return;
    // The owner may close the chooser's window from inside the call.
    strong_ref<widget> hold(this);
    // The name is copied out of the row before the call, so the delegate gets a string of its own.
    string name = r->text;
    selected(name);
}

void ui_select_engine::update_count()
{
    if (list && count_label)
        show_listed_count(*list, *count_label);
}

}  // namespace orvane
