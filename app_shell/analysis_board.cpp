// The main window's side of the analysis board: the view on the bottom dock's
// "Analysis" page, the three analysis commands, the refresh countdown of the current
// tab each frame, and the tab events that reach it (board moves and node selections
// ask for a refresh 0.125 s later, the end of the current tab's game stops the
// engines, a tab switch hands it the tab's board).
#include "app_shell/main_layout.h"

#include "chess/pgn_game.h"
#include "dialogs/analysis_engine_options.h"
#include "engines/engine_info.h"
#include "engines/game_record.h"
#include "framework/core/logger.h"
#include "framework/ui/button.h"
#include "framework/ui/layout.h"
#include "framework/ui/tab_dock.h"
#include "games/game_controller.h"
#include "tools/ui_analysis.h"
#include "views/ui_board.h"

using namespace tessel;

namespace orvane {

void main_layout::build_analysis_view()
{
    if (analysis_view || !analysis_dock || analysis_dock->tabs.count == 0 || !analysis_dock->get_page_area())
        return;
    analysis_view = make_ref<ui_analysis>(config, scheduler.get(), unloader.get());
    if (!analysis_view)
        return;
    analysis_button = analysis_dock->tabs.data[0];
    if (!analysis_dock->get_page_area()->add(analysis_view.get(), size_weight(1.0f))) {
        analysis_view.reset();
        return;
    }
    analysis_dock->add_page_widget(analysis_view.get(), analysis_button);
    // A panel's double-clicked line opens as a new tab from the analysed position.
    analysis_view->line_requested.bind_lambda([this](const engine_info& info) {
        array<move> line;
        for (int32_t i = 0; i < info.pv_count && i < engine_info::max_pv_moves; ++i)
            line.push(move(info.pv_moves[i]));
        open_pv_tab(info.position, line.data, line.count);
    });
    // A panel's name button opens the option editor of its running engine.
    analysis_view->options_requested.bind_lambda(
        [this](ui_analysis& view, int32_t slot) { open_analysis_engine_options(get_window(), view, slot); });
}

ui_board* main_layout::current_board()
{
    const tab_record* t = find_tab(current_tab.get());
    if (!t)
        return nullptr;
    return dynamic_cast<ui_board*>(t->board_view.get());
}

void main_layout::analyze()
{
    if (!analysis_view)
        return;
    game_controller* tab = current_tab.get();
    if (analysing) {
        if (!tab)
            return;
        analysing = false;
        analysis_view->stop();
        if (ui_board* b = current_board())
            b->clear_arrows();
        return;
    }
    if (analysis_button)
        analysis_button->click();
    if (!tab)
        return;
    analysis_view->set_board(current_board());
    analysing = analysis_view->start_at(tab->cursor, tab->game);
}

void main_layout::stop_analysis()
{
    if (!analysis_view || !current_tab)
        return;
    analysing = false;
    analysis_view->stop();
    if (ui_board* b = current_board())
        b->clear_arrows();
}

void main_layout::unload_analysis_engines()
{
    analysing = false;
    if (analysis_view)
        analysis_view->unload();
    if (ui_board* b = current_board())
        b->clear_arrows();
}

void main_layout::analysis_tick(double dt)
{
    game_controller* tab = current_tab.get();
    if (!analysis_view)
        return;
    // An option change that broke the budget stopped the analysis on its own: Analyze
    // is no longer checked, and the next position does not try to start it again.
    if (analysing && !analysis_view->is_running())
        analysing = false;
    if (!tab)
        return;
    const tab_record* record = find_tab(tab);
    if (!record || record->kind == tab_tournament)
        return;
    if (!analysis_view->countdown(dt))
        return;
    if (!analysis_view->update(analysing, tab->cursor, tab->game))
        analysing = false;
    tab->finish_game();
}

void main_layout::bind_analysis_events(game_controller& c)
{
    weak_ref self(this);
    weak_ref tab(&c);
    // Only the current tab's changes count; a background game moves on unanalysed.
    auto refresh = [self, tab]() mutable {
        strong_ref<main_layout> ml = self.lock_as<main_layout>();
        if (!ml || ml->current_tab.get() != tab.lock_as<game_controller>().get())
            return;
        if (ml->analysis_view)
            ml->analysis_view->schedule_update();
        ml->show_book_position();
    };
    c.position_changed.bind_lambda(refresh);
    c.node_selected.bind_lambda([refresh](int32_t) mutable { refresh(); });
    c.game_over.bind_lambda([self](game_controller& g) mutable {
        strong_ref<main_layout> ml = self.lock_as<main_layout>();
        if (ml && ml->analysis_view && ml->current_tab.get() == &g)
            ml->analysis_view->stop_engines();
    });
    c.analysis_result.bind_lambda([self]() mutable {
        strong_ref<main_layout> ml = self.lock_as<main_layout>();
        return ml && ml->analysis_view ? ml->analysis_view->get_result() : result_snapshot();
    });
}

}  // namespace orvane
