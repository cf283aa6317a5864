// The "Active game overview" window: every running game of the main window's tabs
// that has an engine, as a small live board with its player bar. Its command opens
// the window or closes it when open; the main window keeps one reference to it while
// it is open and closes it in its teardown. Pressing a tile selects the game's tab.
#include "app_shell/game_overview_window.h"

#include "app_shell/main_layout.h"

#include "framework/ui/button.h"
#include "framework/ui/window.h"
#include "games/game_controller.h"
#include "games/game_tab.h"
#include "views/ui_game_overview.h"

using namespace tessel;

namespace orvane {

namespace {

// The open overview window of each main window (there is one in the program; tests
// may make more one after another).
struct open_overview {
    const main_layout* owner;
    strong_ref<window> w;
};
array<open_overview>& open_overviews()
{
    static array<open_overview> list;
    return list;
}

open_overview* overview_of(const main_layout* ml)
{
    for (open_overview& o : open_overviews())
        if (o.owner == ml)
            return &o;
    return nullptr;
}

void forget_overview(const main_layout* ml, const window* w)
{
    array<open_overview>& list = open_overviews();
    for (int32_t i = 0; i < list.count; ++i)
        if (list.data[i].owner == ml && (!w || list.data[i].w.get() == w)) {
            list.remove_at(i);
            return;
        }
}

}  // namespace

bool game_overview_open(const main_layout& ml) { return overview_of(&ml) != nullptr; }

void show_game_overview(main_layout& ml)
{
    if (open_overview* o = overview_of(&ml)) {
        strong_ref<window> w = o->w;
        forget_overview(&ml, nullptr);
        w->close_window();
        return;
    }
    window* main = ml.get_window();
    if (!main)
        return;
    dialog_desc d;
    d.title = string("Active game overview");
    d.width = 960;
    d.height = 700;
    window* w = main->open_window(d);
    if (!w)
        return;
    w->set_name(string("Active game overview"));
    open_overviews().push(open_overview{&ml, strong_ref<window>(w)});
    const main_layout* owner = &ml;
    w->close_handler = delegate<bool()>([owner, w]() {
        forget_overview(owner, w);
        return true;
    });
    weak_ref self(&ml);
    strong_ref<ui_game_overview> view = make_ref<ui_game_overview>(ml.config);
    view->list_games.bind_lambda([self](array<overview_game>& out) mutable {
        strong_ref<main_layout> ml = self.lock_as<main_layout>();
        if (!ml)
            return;
        for (tab_record* t : ml->tabs_in_bar_order()) {
            game_tab* page = t->game.get();
            game_controller* c = t->controller.get();
            if (!page || !c)
                continue;
            overview_game g;
            g.id = c;
            g.board = page->board_view();
            g.players = page->players();
            g.has_engine = c->state.settings.has_engine();
            g.ended = c->is_over();
            out.push(g);
        }
    });
    view->open_game.bind_lambda([self](const void* id) mutable {
        strong_ref<main_layout> ml = self.lock_as<main_layout>();
        if (!ml || !id)
            return;
        for (tab_record& t : ml->tabs)
            if (t.controller.get() == id) {
                if (t.controller.get() != ml->current_tab.get() && t.button)
                    t.button->click();
                return;
            }
    });
    if (!w->add_child(view.get()))
        return;
    w->layout_children();
}

void close_game_overview(main_layout& ml)
{
    if (open_overview* o = overview_of(&ml)) {
        strong_ref<window> w = o->w;
        forget_overview(&ml, nullptr);
        // The view reads the tab list, which goes with the main window.
        w->close_handler.reset();
        w->close_window();
    }
}

}  // namespace orvane
