/*
 * Builds the "Recent files" view and the modal window that holds it. The view builds its widgets
 * on the first arrange, lists the file names of a copy of the recent paths and keeps the full
 * paths in the same order as the rows. Selecting a row shows its full path, and activating a row
 * closes the window before handing the path to on_open. main_layout::show_recent_dialog wires
 * on_open and on_delete so that paths are dropped from the recent configuration and the
 * configuration is marked dirty.
 */
#include "app_shell/recent_files_view.h"

#include "app_shell/main_layout.h"
#include "framework/ui/window.h"

#include "configuration/config_set.h"
#include "configuration/recent_config.h"
#include "framework/core/main_thread_queue.h"
#include "framework/io/file_system.h"
#include "framework/io/path.h"
#include "framework/ui/button.h"
#include "framework/ui/command.h"
#include "framework/ui/label.h"
#include "framework/ui/layout.h"
#include "framework/ui/listbox.h"

using namespace tessel;

namespace orvane {

// True only when the file no longer exists, so a failed open of a file that is still on disk keeps
// its entry.
bool forget_recent_file_after_failed_open(const string& path) { return !file_exists(path); }

// The view holds a reference on the configuration and releases it in the destructor; a null
// configuration leaves the list empty.
ui_recent::ui_recent(config_set* config) : config(config)
{
    flags |= flag_fill_window;
    if (config)
        config->add_ref();
}

ui_recent::~ui_recent()
{
    if (config)
        config_set::release(config);
}

void ui_recent::on_attached(widget* parent)
{
    weak_ref self(this);
    // Focus is posted through a weak reference because the view may be gone when the post runs,
    // and the list only exists once build has run.
    main_thread_post([self]() mutable {
        if (strong_ref<ui_recent> view = self.lock_as<ui_recent>())
            if (view->list)
                view->list->set_focus();
    });
}

void ui_recent::arrange()
{
    // Children are built on the first arrange, so widget::arrange already has them to lay out.
    if (!root_child)
        build();
    widget::arrange();
}

void ui_recent::build()
{
    if (root_child)
        return;
    layout_params outer;
    outer.margin = 5;
    strong_ref<layout> root = layout::horizontal(outer);
    root->add_flags(flag_fill_window);
    // If the root cannot be added, root_child stays null and the next arrange tries again.
    if (!add_child(root.get()))
        return;
    root_child = root.get();
    layout_params inner;
    inner.spacing = 4;
    inner.margin = 5;
    strong_ref<layout> column = layout::vertical(inner);
    root->add(column.get(), size_weight(1.0f));

    // Vertical layouts stack from the bottom: buttons, path, list.
    layout_params row_params;
    row_params.spacing = 4;
    strong_ref<layout> buttons = layout::horizontal(row_params);
    column->add(buttons.get(), size_px(20));
    label_params lp;
    lp.flags = flag_text_left | flag_text_center_y;
    strong_ref<label> shown = make_ref<label>(lp);
    lp.destroy();
    column->add(shown.get(), size_px(20));
    path_label = shown.get();

    listbox_params list_params;
    list_params.on_select_changed = delegate<void()>([this] { show_path(); });
    list_params.on_activate = delegate<void(int32_t)>([this](int32_t row) { open_row(row); });
    list_params.on_double_click = delegate<void(int32_t)>([this](int32_t row) { open_row(row); });
    strong_ref<listbox> rows = make_ref<listbox>(list_params);
    list_params.destroy();
    column->add(rows.get(), size_weight(1.0f));
    list = rows.get();

    command del;
    del.id = string("cm_recent_delete");
    del.caption = string("Delete");
    del.shortcut = string("Del");
    del.execute = delegate<void()>([this] { delete_selected(); });
    list->add_command(del);

    // The rows show only file names, while paths keeps the full path at the same index. Later
    // changes to the configuration do not reach this copy.
    if (config && config->recent)
        for (const string& p : config->recent->recent_files) {
            paths.push(p);
            listbox_row row;
            row.text = string(path::from_string(p).file_name().c_str());
            list->add_row(row);
        }

    buttons->add(make_ref<spacer>().get(), size_weight(1.0f));
    button_params bp;
    bp.caption = string("Close");
    strong_ref<button> close = make_ref<button>(bp);
    bp.destroy();
    close->on_click = delegate<void()>([this] { close_window(); });
    buttons->add(close.get(), size_px(128));
    buttons->add(make_ref<spacer>().get(), size_weight(1.0f));
}

void ui_recent::show_path()
{
    if (!path_label || !list)
        return;
    const int32_t row = list->selected_row();
    // selected_row is out of range when nothing is selected, and the label is then cleared.
    path_label->set_text(row >= 0 && row < paths.count ? paths.data[row] : string());
}

void ui_recent::open_row(int32_t row)
{
    if (row < 0 || row >= paths.count)
        return;
    // The path is copied before the window closes, so on_open does not read the view's array after
    // the close.
    const string chosen = paths.data[row];
    close_window();
    on_open(chosen);
}

void ui_recent::delete_selected()
{
    if (!list)
        return;
    const int32_t row = list->selected_row();
    if (row < 0 || row >= paths.count)
        return;
    if (path_label)
        path_label->set_text(string());
    // The row and its path are removed at the same index, so row i still shows paths[i].
    list->remove_row(row);
    const string gone = paths.data[row];
    paths.remove_at(row);
    on_delete(gone);
}


void main_layout::show_recent_dialog()
{
    window* main = get_window();
    if (!main)
        return;
    dialog_desc d;
    d.title = string("Recent files");
    d.width = 800;
    d.height = 600;
    d.centre_on_owner = 1;
    window* w = main->open_modal(d);
    if (!w)
        return;
    w->set_name(string("Recent files"));
    strong_ref<ui_recent> view = make_ref<ui_recent>(config);
    weak_ref self(this);
    view->on_open = delegate<void(const string&)>([self](const string& file_name) mutable {
        strong_ref<main_layout> ml = self.lock_as<main_layout>();
        // Nothing is removed when the layout is gone, when the open succeeded or when the file
        // still exists. Only a missing file is removed, and the configuration is marked dirty so
        // the change is saved.
        if (!ml || ml->open_file(file_name) || !forget_recent_file_after_failed_open(file_name))
            return;
        ml->config->recent->remove_recent_file(file_name);
        ml->config->recent->mark_dirty();
    });
    view->on_delete = delegate<void(const string&)>([self](const string& file_name) mutable {
        if (strong_ref<main_layout> ml = self.lock_as<main_layout>()) {
            ml->config->recent->remove_recent_file(file_name);
            ml->config->recent->mark_dirty();
        }
    });
    // The children are laid out only when the view was actually added to the window.
    if (w->add_child(view.get()))
        w->layout_children();
}

}  // namespace orvane
