// "New game" from the menu, in process: the command opens the dialog over the main
// window, its Ok starts the game it describes in a new tab, and the user's draw
// adjudication ends that game with its tags and caption.
#include "chess/pgn_game.h"
#include "configuration/recent_config.h"
#include "dialogs/ui_new_game.h"
#include "framework/ui/command.h"
#include "games/game_controller.h"
#include "games/tournament.h"
#include "shell_window.h"

#include <gtest/gtest.h>

using namespace orvane;
using namespace tessel;
using shell_test::shell_window;

namespace {

ui_new_game* open_dialog(shell_window& s, window*& w)
{
    command* c = s.app->find_command(text_ref::literal("cm_new_game"));
    if (!c)
        return nullptr;
    c->execute();
    s.frames(2);
    for (strong_ref<window>& each : s.app->windows_snapshot())
        if (std::string(each->get_name().c_str()) == "New game") {
            w = each.get();
            for (int32_t i = 0; i < w->child_count(); ++i)
                if (ui_new_game* d = dynamic_cast<ui_new_game*>(w->child(i)))
                    return d;
        }
    return nullptr;
}

}  // namespace

TEST(new_game_dialog, ok_starts_the_stored_game_in_a_tab_and_adjudication_ends_it)
{
    shell_window s;
    new_game_settings& stored = s.config->recent->new_game;
    stored.init();
    stored.human_name[0] = string("Ann");
    stored.human_name[1] = string("Bob");
    window* w = nullptr;
    ui_new_game* dialog = open_dialog(s, w);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(w->is_modal());
    const int32_t tabs_before = s.layout->tabs.count;
    dialog->on_ok();
    s.frames(2);
    ASSERT_EQ(s.layout->tabs.count, tabs_before + 1);
    tab_record& tab = s.layout->tabs[s.layout->tabs.count - 1];
    EXPECT_STREQ(tab.title.c_str(), "Ann vs Bob");
    ASSERT_EQ(s.layout->current_tab.get(), tab.controller.get());
    game_controller& game = *tab.controller;
    EXPECT_TRUE(game.state.record);
    EXPECT_FALSE(game.is_over());

    // "Adjudicate draw" acts only on the tab that was current when the menu opened.
    command* draw = s.app->find_command(text_ref::literal("cm_adj_draw"));
    ASSERT_TRUE(draw);
    draw->update_state();
    EXPECT_TRUE(draw->enabled);
    s.layout->menu_tab.reset();
    draw->execute();
    EXPECT_FALSE(game.is_over());
    s.layout->menu_tab.from_object(&game);
    draw->execute();
    s.frames(1);
    EXPECT_TRUE(game.is_over());
    ASSERT_TRUE(game.game->tag("Result"));
    EXPECT_STREQ(game.game->tag("Result")->c_str(), "1/2-1/2");
    ASSERT_TRUE(game.game->tag("Termination"));
    EXPECT_STREQ(game.game->tag("Termination")->c_str(), "draw by user adjudication");
    EXPECT_STREQ(s.layout->tabs[s.layout->tabs.count - 1].title.c_str(), "Ann vs Bob \xC2\xBD-\xC2\xBD");
    draw->update_state();
    EXPECT_FALSE(draw->enabled);
}

TEST(new_game_dialog, an_unknown_stored_engine_starts_nothing)
{
    shell_window s;
    new_game_settings& stored = s.config->recent->new_game;
    stored.init();
    stored.engine_player[1] = true;
    stored.engine_name[1] = string("ghost");
    window* w = nullptr;
    ui_new_game* dialog = open_dialog(s, w);
    ASSERT_TRUE(dialog);
    const int32_t tabs_before = s.layout->tabs.count;
    dialog->on_ok();
    s.frames(2);
    EXPECT_EQ(s.layout->tabs.count, tabs_before);
}
