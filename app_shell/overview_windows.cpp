// The free-standing overview windows of the main window: "Active tournament overview"
// toggles with its command; the main window keeps one reference to it while it is
// open and closes it in its teardown.
#include "app_shell/main_layout.h"

#include "app_shell/game_overview_window.h"
#include "app_shell/ui_tour_overview.h"
#include "framework/ui/button.h"
#include "framework/ui/window.h"
#include "games/game_controller.h"

using namespace tessel;

namespace orvane {

void main_layout::show_tournament_overview()
{
    if (tournament_overview) {
        strong_ref<window> w = static_cast<strong_ref<window>&&>(tournament_overview);
        w->close_window();
        return;
    }
    window* main = get_window();
    if (!main)
        return;
    dialog_desc d;
    d.title = string("Active tournament overview");
    d.width = 800;
    d.height = 600;
    window* w = main->open_window(d);
    if (!w)
        return;
    w->set_name(string("Active tournament overview"));
    tournament_overview = strong_ref<window>(w);
    weak_ref self(this);
    w->close_handler = delegate<bool()>([self, w]() mutable {
        strong_ref<main_layout> ml = self.lock_as<main_layout>();
        if (ml && ml->tournament_overview.get() == w)
            ml->tournament_overview.reset();
        return true;
    });
    tour_overview_params p;
    p.tabs = &tabs;
    p.config = config;
    strong_ref<ui_tour_overview> view = make_ref<ui_tour_overview>(p);
    view->on_open_tab = delegate<void(uint64_t)>([self](uint64_t id) mutable {
        strong_ref<main_layout> ml = self.lock_as<main_layout>();
        if (!ml)
            return;
        for (tab_record& t : ml->tabs)
            if (t.id == id) {
                if (t.controller.get() != ml->current_tab.get() && t.button)
                    t.button->click();
                return;
            }
    });
    if (!w->add_child(view.get()))
        return;
    w->layout_children();
    view->set_focus();
}

void main_layout::close_overviews()
{
    close_game_overview(*this);
    if (tournament_overview) {
        strong_ref<window> w = static_cast<strong_ref<window>&&>(tournament_overview);
        // The view reads the tab list, which goes with the main window.
        w->close_handler.reset();
        w->close_window();
    }
}

}  // namespace orvane
