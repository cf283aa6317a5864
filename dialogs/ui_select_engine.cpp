#include "dialogs/ui_select_engine.h"

#include "configuration/config_set.h"
#include "configuration/engine_list.h"
#include "framework/core/main_thread_queue.h"
#include "framework/core/string_builder.h"
#include "framework/ui/app_base.h"
#include "framework/ui/edit.h"
#include "framework/ui/label.h"
#include "framework/ui/layout.h"
#include "framework/ui/listbox.h"

namespace orvane {

using namespace tessel;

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
    string n = get_name();
    if (n.is_empty())
        n = string("select-engine");
    n.append_cstr(suffix);
    return n;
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
    weak_ref self(this);
    main_thread_callable focus([self]() mutable {
        strong_ref<ui_select_engine> v = self.lock_as<ui_select_engine>();
        if (!v)
            return;
        if (!v->root)
            v->build();
        if (v->filter_edit)
            v->filter_edit->set_focus();
    });
    if (app_base* a = get_app())
        a->post_main_thread(static_cast<main_thread_callable&&>(focus));
    else
        main_thread_post(static_cast<main_thread_callable&&>(focus));
}

void ui_select_engine::build()
{
    if (root)
        return;
    layout_params rp;
    rp.spacing = 0;
    rp.margin = 5;
    strong_ref<layout> r = layout::horizontal(rp);
    layout_params cp;
    cp.spacing = 4;
    cp.margin = 5;
    cp.stack_from_top = 1;
    strong_ref<layout> column = layout::vertical(cp);
    r->add(column.get(), size_weight(1));

    layout_params fp;
    fp.spacing = 4;
    strong_ref<layout> filter_row = layout::horizontal(fp);
    label_params lp;
    lp.text = string("Filter:");
    filter_row->add(make_ref<label>(lp).get(), size_px(64));
    edit_params ep;
    ep.commit_on_focus_loss = 1;
    strong_ref<edit> fe = make_ref<edit>(ep);
    fe->set_name(child_name(".filter"));
    fe->on_change = delegate<void()>([this] { on_filter(); });
    filter_edit = fe.get();
    filter_row->add(fe.get(), size_weight(1));
    column->add(filter_row.get(), size_px(20));

    listbox_params lbp;
    lbp.on_activate = delegate<void(int32_t)>([this](int32_t row) { on_row_chosen(row); });
    lbp.on_double_click = delegate<void(int32_t)>([this](int32_t row) { on_row_chosen(row); });
    strong_ref<listbox> lb = make_ref<listbox>(lbp);
    lb->set_name(child_name(".list"));
    lb->set_tooltip("double-click or enter to select");
    list = lb.get();
    column->add(lb.get(), size_weight(1));

    label_params cl;
    strong_ref<label> count = make_ref<label>(cl);
    count->set_name(child_name(".count"));
    count_label = count.get();
    column->add(count.get(), size_px(20));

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
    string name = r->text;
    selected(name);
}

void ui_select_engine::on_filter()
{
    if (!list || !filter_edit)
        return;
    list->set_filter(filter_edit->text);
    update_count();
}

void ui_select_engine::update_count()
{
    if (!list || !count_label)
        return;
    string_builder b;
    b.appendf("%d/%d", list->listed_count(), list->get_row_count());
    count_label->set_text(string(b.c_str()));
}

}  // namespace orvane
