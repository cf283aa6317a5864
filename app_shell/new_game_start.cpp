// "New game": the dialog over the main window, offered the current tab's game and move
// so it can start from that position; its Ok starts the game it describes in a new tab.
#include "app_shell/main_layout.h"

#include "configuration/config_set.h"
#include "configuration/recent_config.h"
#include "dialogs/ui_new_game.h"
#include "framework/ui/window.h"
#include "games/game_controller.h"
#include "games/tournament.h"

using namespace tessel;

namespace orvane {

void main_layout::open_new_game_dialog()
{
    window* main = get_window();
    if (!main || !config)
        return;
    new_game_params p;
    p.config = config;
    tab_record* current = find_tab(current_tab.get());
    if (current && current->kind != tab_tournament && current_tab->game) {
        p.game = current_tab->game;
        p.node = current_tab->cursor;
    }
    strong_ref<ui_new_game> dialog = make_ref<ui_new_game>(p);
    if (!dialog)
        return;
    weak_ref self(this);
    dialog->start_game = delegate<void(ui_new_game*)>([self](ui_new_game* d) mutable {
        strong_ref<main_layout> ml = self.lock_as<main_layout>();
        if (!ml || !d || !d->config || !d->config->recent)
            return;
        // A copy: the game keeps its settings whatever the dialog stores next time.
        const new_game_settings settings = d->config->recent->new_game;
        if (settings.start_from_actual) {
            opening_line line;
            line.start = d->start_board;
            line.moves = d->start_moves;
            ml->start_engine_game(settings, &line);
        } else {
            ml->start_engine_game(settings);
        }
    });
    dialog_desc d;
    d.title = string("New game");
    d.width = 800;
    d.height = 600;
    d.no_minimize = 1;
    d.centre_on_owner = 1;
    d.modal = 1;
    window* w = main->open_window(d);
    if (!w)
        return;
    w->set_name(string("New game"));
    if (!w->add_child(dialog.get()))
        return;
    dialog->set_size(w->width(), w->height());
    w->arrange();
    dialog->set_focus();
}

}  // namespace orvane
