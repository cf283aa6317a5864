// The main window's menu bar: nine menus of command ids ("-" a separator). Captions,
// shortcuts, enabled and checked marks and actions all come from the command
// registry. Opening a menu remembers the tab that was current then (menu_tab), which
// the adjudication commands act on.
#include "app_shell/main_layout.h"

#include "framework/ui/menu.h"
#include "framework/ui/menubar.h"
#include "games/game_controller.h"

using namespace tessel;

namespace orvane {

namespace {

// One menu of the bar: its caption and every entry as a single string that build_menus splits at
// run time.
struct menu_spec {
    const char* title;
    const char* entries;  // blank-separated ids, "-" a separator, "layouts" the eight layouts
};

// The order of this table is the order of the menus on the bar, left to right. An id may appear in
// more than one menu, as cm_new_game does in File and Game.
const menu_spec menu_table[] = {
    {"File", "cm_new_game cm_new_tournament - cm_new_tab cm_open_file cm_save_game - cm_open_recent_file - "
             "cm_close_tab - cm_quit"},
    {"Edit", "cm_setup_board - cm_copy_fen cm_paste cm_paste_new cm_auto_paste_fen - cm_copy_pgn"},
    {"Analysis", "cm_analyze cm_stop_analysis cm_unload_engines - cm_analyze_game - cm_run_epd"},
    {"Game", "cm_new_game - cm_move_now - cm_adj_draw cm_adj_white cm_adj_black - cm_resign"},
    {"Tournament", "cm_new_tournament - cm_pause_tournaments"},
    {"Tools", "cm_settings - cm_build_book - cm_import_cute cm_import_banksia"},
    {"Layout", "cm_show_navbar cm_show_tabbar cm_show_moves cm_show_book cm_show_graph cm_show_analysis "
               "cm_show_statusbar - cm_show_moves_bar cm_show_book_bar cm_show_graph_bar cm_show_analysis_bar - "
               "cm_reset_layout cm_full_reset_layout - layouts"},
    {"View", "cm_flip_board - cm_view_games cm_view_tournaments - cm_toggle_fullscreen - cm_scheduler - "
             "cm_debug_console"},
    {"Help", "cm_help cm_donate - cm_about"},
};

// Makes an entry that holds nothing but the command id, adds it to the menu, then destroys the
// local item.
void add_command_item(menu& m, const string& id)
{
    menu_item item;
    item.command = id;
    m.add_item(item);
    item.destroy();
}

}  // namespace

// Does nothing without a menu bar. Otherwise each table entry becomes one menu, built word by
// word, attached to the bar and added under its title.
void main_layout::build_menus()
{
    if (!menu_bar)
        return;
    for (const menu_spec& table_entry : menu_table) {
        strong_ref<menu> m = make_ref<menu>();
        const char* p = table_entry.entries;
        // Splits on single spaces. For "cm_help cm_donate - cm_about" this gives four words, and
        // the third becomes a separator. end equals p only when trailing spaces run into the
        // terminator, so the loop stops there.
        while (*p) {
            while (*p == ' ')
                ++p;
            const char* end = p;
            while (*end && *end != ' ')
                ++end;
            if (end == p)
                break;
            const string word = string::from_text_ref(text_ref::from_range(p, end));
            if (word.compare(string("-")) == 0) {
                m->add_separator();
            } else if (word.compare(string("layouts")) == 0) {
                // The word "layouts" becomes eight entries, cm_layout_1 to cm_layout_8.
                for (int32_t n = 1; n <= 8; ++n)
                    add_command_item(*m, string::format("cm_layout_%d", n));
            } else {
                add_command_item(*m, word);
            }
            p = end;
        }
        m->set_menubar(menu_bar);
        menubar_item item;
        item.caption = string(table_entry.title);
        item.items = m;
        menu_bar->add(item);
        item.destroy();
    }
    // Runs whenever a menu opens. Without a current tab, menu_tab is reset so that the
    // adjudication commands see no tab rather than one remembered from an earlier opening.
    menu_bar->on_open = delegate<void(menu*)>([this](menu*) {
        if (current_tab)
            menu_tab.from_object(current_tab.get());
        else
            menu_tab.reset();
    });
}

}  // namespace orvane
