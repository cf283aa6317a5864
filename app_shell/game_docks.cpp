// The game tab's dock views in the main window's docks. Each view is a page of two
// tab rows at once: of its dock's row (Moves, Tags, the seven graphs, Analysis) and
// of the main tab bar (its game's tab), so it shows exactly while both are selected.
// The views leave the docks with their tab (game_tab::remove_dock_views).
#include "app_shell/main_layout.h"

#include "framework/ui/button.h"
#include "framework/ui/layout.h"
#include "framework/ui/tab_dock.h"
#include "games/game_tab.h"
#include "views/ui_graph.h"
#include "views/ui_moves.h"
#include "views/ui_tags.h"

using namespace tessel;

namespace orvane {

bool place_dock_page(tab_dock* dock, int32_t index, widget* view, tab_dock* tab_bar, button* tab_button)
{
    if (!dock || !view || index < 0 || index >= dock->tabs.count || !dock->get_page_area())
        return false;
    // Hidden while it joins the page area and its two tab rows: a page that ends up
    // hidden (a game tab opened behind the current one) never takes a share of the
    // area, so the pages on screen keep their place and nothing is laid out or
    // painted again.
    view->change_hide_count(1);
    const bool added = dock->get_page_area()->add(view, size_weight(1.0f));
    if (added) {
        dock->add_page_widget(view, dock->tabs.data[index]);
        if (tab_bar && tab_button)
            tab_bar->add_page_widget(view, tab_button);
    }
    view->change_hide_count(-1);
    return added;
}

void main_layout::place_game_views(game_tab& view, button* game_tab_button)
{
    place_dock_page(moves_dock, 0, view.moves_view(), tab_bar, game_tab_button);
    place_dock_page(moves_dock, 1, view.tags_view(), tab_bar, game_tab_button);
    for (int32_t i = 0; i < graph_count; ++i)
        place_dock_page(graph_dock, i, view.graph(i), tab_bar, game_tab_button);
    place_dock_page(analysis_dock, 0, view.panels_row(), tab_bar, game_tab_button);
}

}  // namespace orvane
