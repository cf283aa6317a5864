/*
 * Builds the Book page over the book record's fixed array of sets. `selected` indexes the set
 * shown. build_rows creates the controls from that set, store copies the controls back into it,
 * and load copies a set into the controls. update_enabling enables or disables controls according
 * to the ".bin" suffix of the file name. Set buttons act through select_set. The "..." button
 * opens a file dialog, whose result reaches choose_file through weak references. The constructor
 * holds one reference on the record and the destructor releases it.
 */
#include "dialogs/settings_book_page.h"

#include "configuration/book_config.h"
#include "configuration/config_set.h"
#include "framework/io/file_system.h"
#include "framework/io/path.h"
#include "framework/ui/button.h"
#include "framework/ui/checkbox.h"
#include "framework/ui/edit.h"
#include "framework/ui/file_dialog.h"
#include "framework/ui/label.h"
#include "framework/ui/spinbox.h"

namespace orvane {

using namespace tessel;

ui_book_settings::ui_book_settings(const settings_page_context& c) : settings_page(c.config)
{
    if (config && config->book) {
        record = config->book;
        record->add_ref();
    }
}

// Destroys the set buttons before releasing the record reference.
ui_book_settings::~ui_book_settings()
{
    set_buttons.buttons.destroy();
    book_config::release(record);
    record = nullptr;
}

void ui_book_settings::mark_record_dirty()
{
    if (record)
        record->mark_dirty();
}

// Runs the record's change listeners. The Sequential switch stores without calling this.
void ui_book_settings::notify()
{
    if (record)
        record->on_changed();
}

void ui_book_settings::build_rows()
{
    if (!record)
        return;
    // `selected` comes from the record's active set, passed through settings_valid_set with the
    // set count, and indexes `sets`.
    selected = settings_valid_set(record->active_set, book_config::set_count);
    const book_set& set = record->sets[selected];

    layout& file_row = add_row();
    add_label(file_row, "Book file:");
    edit_params ep;
    ep.text = set.filename;
    strong_ref<edit> file = make_ref<edit>(ep);
    ep.destroy();
    // A file edit first re-enables or disables the controls for the new name, then stores the set,
    // then notifies.
    file->on_change = delegate<void()>([this] {
        update_enabling();
        store();
        notify();
    });
    file_row.add(file.get(), size_weight(1));
    file_edit = file.get();
    button_params bp;
    bp.caption = string("...");
    bp.on_click = delegate<void()>([this] { browse(); });
    strong_ref<button> b = make_ref<button>(bp);
    bp.destroy();
    file_row.add(b.get(), size_px(30));
    browse_button = b.get();

    layout& plies_row = add_row();
    add_label(plies_row, "Maximum plies:");
    // 0 is shown as "All".
    max_plies_spin = make_spin(plies_row, true, set.max_plies, 0, 1000, nullptr);
    max_plies_spin->set_special_text(0, string("All"));
    max_plies_spin->set_tooltip("maximum number of plies to use, 0 = all; (for polyglot books only for engine-engine matches)");
    max_plies_spin->on_change = delegate<void(double)>([this](double) {
        store();
        notify();
    });

    layout& randomness_row = add_row();
    add_label(randomness_row, "Randomness:");
    // The range is -100 to 100, with 0 shown as "Off".
    randomness_spin = make_spin(randomness_row, true, set.randomness, -100, 100, "%");
    randomness_spin->set_special_text(0, string("Off"));
    randomness_spin->set_tooltip(
        "randomness in %, 0 = original weights, 100 = all weights the same, -100 = max weight only (polyglot only)");
    randomness_spin->on_change = delegate<void(double)>([this](double) {
        store();
        notify();
    });

    checkbox_params cp;
    cp.text = string("Sequential");
    cp.state = set.sequential ? 1 : 0;
    strong_ref<checkbox> seq = make_ref<checkbox>(cp);
    cp.destroy();
    seq->set_tooltip("go sequentially (tournament only); ignored for polyglot books");
    seq->on_change = delegate<void()>([this] { store(); });
    add_row().add(seq.get(), size_weight(1));
    sequential_check = seq.get();

    trailing_space = false;
    // Adds one button per set with the current set pressed. A click goes to select_set.
    set_buttons.build(column(), book_config::set_count, 10, "click to change selected book set", selected, true,
                      delegate<void(int32_t)>([this](int32_t i) { select_set(i); }));
    update_enabling();
}

// Spin values are set silently, so their store-and-notify handlers do not run while another set is
// being shown.
void ui_book_settings::load()
{
    const book_set& set = record->sets[selected];
    file_edit->set_text(set.filename.view());
    max_plies_spin->set_value_silent(set.max_plies);
    randomness_spin->set_value_silent(set.randomness);
    sequential_check->set_checked(set.sequential);
}

// Returns when the page has not been built. Otherwise it overwrites all four fields of the
// selected set, rounding the spin values.
void ui_book_settings::store()
{
    if (!record || !file_edit)
        return;
    book_set& set = record->sets[selected];
    set.filename = file_edit->text;
    set.max_plies = settings_round(max_plies_spin->value);
    set.randomness = settings_round(randomness_spin->value);
    set.sequential = sequential_check->state == 1;
    record->mark_dirty();
}

void ui_book_settings::update_enabling()
{
    if (!file_edit)
        return;
    // The suffix test ignores case, so "Book.BIN" enables Randomness and disables Sequential.
    // Maximum plies stays enabled for every file.
    const bool bin = file_edit->text.view().ends_with_nocase(text_ref::literal(".bin"));
    max_plies_spin->set_enabled(true);
    randomness_spin->set_enabled(bin);
    sequential_check->set_enabled(!bin);
}

void ui_book_settings::select_set(int32_t i)
{
    // An index outside 0 to set_count - 1 is ignored, as is any call made before the page is
    // built.
    if (!record || !file_edit || i < 0 || i >= book_config::set_count)
        return;
    set_buttons.press(i);
    // `selected` changes before load, so load reads the new set.
    selected = i;
    record->active_set = i;
    load();
    record->mark_dirty();
    update_enabling();
    notify();
}

void ui_book_settings::browse()
{
    if (!file_edit)
        return;
    // The dialog starts in the current file's folder, or in the working directory when there is no
    // file or no parent folder.
    string start;
    if (!file_edit->text.is_empty())
        start = path(file_edit->text).parent().str();
    if (start.is_empty())
        start = get_current_directory().str();
    file_dialog* dialog = open_file_dialog(get_window(), "Select book file:", file_dialog_open,
                                           string("book files|*.pgn;*.bin;*.epd|polyglot books|*.bin|pgn books|*.pgn|"
                                                  "epd books|*.epd"),
                                           start, 700, 450);
    if (!dialog)
        return;
    // Weak references make the result do nothing once the page or the dialog is gone.
    weak_ref self(this);
    weak_ref dialog_ref(dialog);
    dialog->on_result = delegate<bool()>([self, dialog_ref]() mutable {
        strong_ref<ui_book_settings> page = self.lock_as<ui_book_settings>();
        strong_ref<file_dialog> d = dialog_ref.lock_as<file_dialog>();
        if (page && d)
            page->choose_file(d->result_path());
        return true;
    });
}

void ui_book_settings::choose_file(const string& chosen)
{
    if (!record || !file_edit)
        return;
    path p(chosen);
    p.relative_to_cwd_if_shorter();
    file_edit->set_text(p.str().view());
    // Calls the edit's change handler directly, so enabling, store and notify follow the new text.
    file_edit->on_change();
    file_edit->set_focus();
    store();
    update_enabling();
    // A value the file cannot use goes back to 0 (each setter stores and notifies).
    if (!max_plies_spin->is_enabled())
        max_plies_spin->set_value(0);
    if (!randomness_spin->is_enabled())
        randomness_spin->set_value(0);
    notify();
}

}  // namespace orvane
