/*
 * Builds the paths page's three rows over one reference to the shared path_config, taken in the
 * constructor and released in the destructor. Each row index selects both its label and its string
 * field through the two parallel tables, so commit and browse reach a field by row number alone.
 * The folder browser's result fills the edit and then runs that edit's commit.
 */
#include "dialogs/settings_paths_page.h"

#include "configuration/config_set.h"
#include "configuration/path_config.h"
#include "framework/io/file_system.h"
#include "framework/io/path.h"
#include "framework/ui/button.h"
#include "framework/ui/edit.h"
#include "framework/ui/file_dialog.h"
#include "framework/ui/file_list.h"

namespace orvane {

using namespace tessel;

namespace {

const char* const row_labels[3] = {"Engine default path:", "Syzygy path:", "Tournament path:"};

// Pointers to members in row order: record->*row_fields[i] reads or writes row i's string, so this
// table and row_labels must keep the same length and order.
string path_config::*const row_fields[3] = {&path_config::engine_path, &path_config::syzygy_path,
                                             &path_config::tournament_path};

}  // namespace

ui_paths::ui_paths(const settings_page_context& c) : settings_page(c.config)
{
    // Without a record no rows are built, so edits stay null and commit and browse return early.
    if (config && config->paths) {
        record = config->paths;
        record->add_ref();
    }
}

ui_paths::~ui_paths()
{
    path_config::release(record);
    record = nullptr;
}

void ui_paths::mark_record_dirty()
{
    if (record)
        record->mark_dirty();
}

void ui_paths::build_rows()
{
    if (!record)
        return;
    for (int32_t i = 0; i < 3; ++i) {
        layout& row = add_row();
        add_label(row, row_labels[i]);
        edit_params ep;
        // Each edit starts from the text stored in its field.
        ep.text = record->*row_fields[i];
        ep.commit_on_focus_loss = 1;
        strong_ref<edit> e = make_ref<edit>(ep);
        ep.destroy();
        if (i == 2)
            e->set_tooltip("overrides default output path for tournaments");
        // The row index is captured by value, so each edit commits into its own field.
        e->on_commit = delegate<void()>([this, i] { commit(i); });
        edits[i] = e.get();
        row.add(e.get(), size_weight(1));
        button_params bp;
        bp.caption = string("...");
        bp.on_click = delegate<void()>([this, i] { browse(i); });
        strong_ref<button> b = make_ref<button>(bp);
        bp.destroy();
        browse_buttons[i] = b.get();
        row.add(b.get(), size_px(30));
    }
}

void ui_paths::commit(int32_t row)
{
    if (!record || row < 0 || row >= 3 || !edits[row])
        return;
    record->*row_fields[row] = path(edits[row]->text).str();
    record->mark_dirty();
    // Only row 1, the Syzygy path, raises the notification.
    if (row == 1)
        record->syzygy_changed();
}

void ui_paths::browse(int32_t row)
{
    if (row < 0 || row >= 3 || !edits[row])
        return;
    string start = edits[row]->text;
    // An empty edit starts the browser at the current working directory.
    if (start.is_empty())
        start = get_current_directory().str();
    file_dialog* dialog = open_file_dialog(get_window(), "Select folder:", file_dialog_folder, string(), start, 700, 450);
    if (!dialog)
        return;
    // The dialog outlives this call; weak references let the result handler see that the page or
    // the dialog is gone and then do nothing.
    weak_ref self(this);
    weak_ref dialog_ref(dialog);
    dialog->on_result = delegate<bool()>([self, dialog_ref, row]() mutable {
        strong_ref<ui_paths> page = self.lock_as<ui_paths>();
        strong_ref<file_dialog> d = dialog_ref.lock_as<file_dialog>();
        if (!page || !d || !page->edits[row])
            return true;
        edit& e = *page->edits[row];
        const string chosen = d->result_path();
        e.set_text(chosen.view());
        // Runs the same commit as a typed change, so the chosen folder is stored in the normal
        // path form.
        e.on_commit();
        e.set_focus();
        page->mark_record_dirty();
        return true;
    });
}

}  // namespace orvane
