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

namespace {

// Adds the view to the dock's page area as the page of the dock's tab `index` and of
// the game's tab.
void place(tab_dock* dock, int32_t index, widget* view, tab_dock* tab_bar, button* game_tab_button)
{
    if (!dock || !view || index < 0 || index >= dock->tabs.count || !dock->get_page_area())
        return;
    if (!dock->get_page_area()->add(view, size_weight(1.0f)))
        return;
    dock->add_page_widget(view, dock->tabs.data[index]);
    if (tab_bar && game_tab_button)
        tab_bar->add_page_widget(view, game_tab_button);
}

}  // namespace

void main_layout::place_game_views(game_tab& view, button* game_tab_button)
{
    place(moves_dock, 0, view.moves_view(), tab_bar, game_tab_button);
    place(moves_dock, 1, view.tags_view(), tab_bar, game_tab_button);
    for (int32_t i = 0; i < graph_count; ++i)
        place(graph_dock, i, view.graph(i), tab_bar, game_tab_button);
    place(analysis_dock, 0, view.panels_row(), tab_bar, game_tab_button);
}

}  // namespace orvane
