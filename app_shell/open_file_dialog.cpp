// "Open file": a file dialog for tournaments, PGN and EPD files; the chosen file opens
// as main_layout::open_file opens any file (a tab of its own, or the tab that already
// shows it).
#include "app_shell/main_layout.h"

#include "framework/ui/edit.h"
#include "framework/ui/file_dialog.h"
#include "framework/ui/window.h"

using namespace tessel;

namespace orvane {

void main_layout::show_open_dialog()
{
    window* main = get_window();
    if (!main)
        return;
    file_dialog* dialog =
        open_file_dialog(main, "Open file", file_dialog_open,
                         string("all files|*.tour;*.pgn;*.epd|tournament files|*.tour|pgn files|*.pgn|epd files|*.epd"),
                         string());
    if (!dialog)
        return;
    if (window* w = dialog->get_window())
        w->set_name(string("Open file"));
    // The user types a name first.
    if (dialog->name_line)
        dialog->name_line->set_focus();
    weak_ref self(this);
    weak_ref dialog_ref(dialog);
    dialog->on_result = delegate<bool()>([self, dialog_ref]() mutable {
        strong_ref<main_layout> ml = self.lock_as<main_layout>();
        strong_ref<file_dialog> d = dialog_ref.lock_as<file_dialog>();
        if (ml && d)
            ml->open_file(d->result_path());
        return true;
    });
}

}  // namespace orvane
