// The game commands on the current tab: the engine moves now, the user adjudicates the
// game, the human resigns. Their enabled marks live in the command table; the actions
// check again, as a shortcut may arrive between the check and the action.
#include "app_shell/main_layout.h"

#include "chess/result_reason.h"
#include "engines/engine_player.h"
#include "engines/game_record.h"
#include "games/game_controller.h"

using namespace tessel;

namespace orvane {

void main_layout::move_now()
{
    game_controller* t = current_tab.get();
    if (!t || t->kind != tab_ordinary || !t->state.settings.human_vs_engine())
        return;
    const int side = t->state.engines[0] ? 0 : 1;
    engine_player* e = t->state.engines[side].get();
    if (e && t->state.thinking[side].load())
        e->move_now();
}

void main_layout::adjudicate(uint8_t code, uint8_t reason)
{
    // The menu acts on the tab that was current when it opened; a tab opened or closed
    // since makes the choice void.
    strong_ref<game_controller> remembered = menu_tab.lock_as<game_controller>();
    if (!remembered || remembered.get() != current_tab.get())
        return;
    game_controller& t = *remembered;
    if (!t.state.record)
        return;
    {
        rw_mutex::write_lock guard(t.state.record->lock);
        t.state.record->set_result(code, reason, nullptr);
    }
    // An earlier result (the engines finished first) stays; the game ends either way.
    t.finish_game();
}

void main_layout::resign()
{
    game_controller* t = current_tab.get();
    if (!t || !t->state.record)
        return;
    const bool human_black = t->state.settings.engine_player[0];
    {
        rw_mutex::write_lock guard(t->state.record->lock);
        if (human_black)
            t->state.record->set_result(result_white_wins, reason_black_resigns, nullptr);
        else
            t->state.record->set_result(result_black_wins, reason_white_resigns, nullptr);
    }
    t->finish_game();
}

}  // namespace orvane
