#include "app_shell/file_dialogs.h"

#include "app_shell/main_layout.h"
#include "framework/io/file_system.h"
#include "framework/ui/edit.h"
#include "framework/ui/file_dialog.h"
#include "framework/ui/window.h"

using namespace tessel;

namespace orvane {

file_dialog* open_shell_file_dialog(main_layout& ml, const char* title, int32_t mode, const char* filter,
                                    const string& folder, delegate<bool(main_layout&, file_dialog&)> chosen)
{
    window* main = ml.get_window();
    file_dialog* dialog = main ? open_file_dialog(main, title, mode, string(filter), folder) : nullptr;
    if (!dialog)
        return nullptr;
    if (window* w = dialog->get_window())
        w->set_name(string(title));
    // The user types a name first.
    if (dialog->name_line)
        dialog->name_line->set_focus();
    weak_ref self(&ml);
    weak_ref dialog_ref(dialog);
    dialog->on_result = delegate<bool()>([self, dialog_ref, chosen]() mutable {
        strong_ref<main_layout> layout = self.lock_as<main_layout>();
        strong_ref<file_dialog> d = dialog_ref.lock_as<file_dialog>();
        return !layout || !d || chosen(*layout, *d);
    });
    return dialog;
}

// "Open file": tournaments, PGN and EPD files; the chosen file opens as open_file opens
// any file (a tab of its own, or the tab that already shows it).
void main_layout::show_open_dialog()
{
    open_shell_file_dialog(
        *this, "Open file", file_dialog_open,
        "all files|*.tour;*.pgn;*.epd|tournament files|*.tour|pgn files|*.pgn|epd files|*.epd", string(),
        delegate<bool(main_layout&, file_dialog&)>([](main_layout& ml, file_dialog& d) {
            // A name that leads nowhere keeps the dialog open, with the reason shown.
            const string chosen = d.result_path();
            if (!file_exists(chosen)) {
                ml.report_error(string::format("failed to open %s", chosen.c_str()));
                return false;
            }
            ml.open_file(chosen);
            return true;
        }));
}

}  // namespace orvane
