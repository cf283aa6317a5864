// "Setup board": a modal window with the position set-up view. The view is made once
// and kept, so a second use starts where the first left off; each use points it at the
// tab that is current then. Apply puts the position into the scratchpad.
#include "app_shell/main_layout.h"

#include "framework/ui/window.h"
#include "games/game_controller.h"
#include "views/ui_setup_board.h"

using namespace tessel;

namespace orvane {

void main_layout::open_setup_board()
{
    auto_paste = false;
    last_paste.clear();
    window* main = get_window();
    if (!main)
        return;
    dialog_desc d;
    d.title = string("Setup board");
    d.width = 950;
    d.height = 700;
    d.fixed_size = 1;
    d.centre_on_owner = 1;
    window* w = main->open_modal(d);
    if (!w)
        return;
    w->set_name(string("Setup board"));
    if (setup_view) {
        setup_view->remove_from_parent();
    } else {
        ui_setup_board_params p;
        p.config = config;
        setup_view = make_ref<ui_setup_board>(p);
        setup_view->add_flags(flag_fill_window);
    }
    weak_ref tab(current_tab.get());
    setup_view->current_position = delegate<bool(board&)>([tab](board& out) mutable {
        strong_ref<game_controller> c = tab.lock_as<game_controller>();
        if (!c)
            return false;
        out = c->position;
        return true;
    });
    weak_ref self(this);
    setup_view->applied = delegate<void(const string&)>([self](const string& fen) mutable {
        if (strong_ref<main_layout> ml = self.lock_as<main_layout>()) {
            ml->show_scratchpad();
            ml->paste_fen(fen);
        }
    });
    if (!w->add_child(setup_view.get()))
        return;
    setup_view->set_focus();
    w->layout_children();
}

}  // namespace orvane
