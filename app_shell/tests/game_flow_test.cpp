// Engine games in the main window, in process on the null window backend with the
// project's fake engine: the next tournament game starts from the work a finished game
// posts (no frame needed), "Pause tournaments" starts nothing new while the running
// game plays on and its finished tab stays, and a human against an engine gets the
// board and the game commands only when they apply.
// Nothing hangs: each wait has a generous deadline.
#include "chess/pgn_game.h"
#include "fake_engine_setup.h"
#include "framework/ui/command.h"
#include "games/game_controller.h"
#include "games/game_tab.h"
#include "games/tournament.h"
#include "shell_window.h"

#include <gtest/gtest.h>

using namespace orvane;
using namespace tessel;
using namespace shell_test;

namespace {

int32_t tournament_game_tabs(shell_window& s)
{
    int32_t n = 0;
    for (const tab_record& tab : s.layout->tabs)
        n += tab.kind == tab_tournament_game ? 1 : 0;
    return n;
}

bool enabled(shell_window& s, const char* id)
{
    command* c = s.app->find_command(text_ref::from_chars(id, -1));
    if (!c)
        return false;
    c->update_state();
    return c->enabled;
}

}  // namespace

TEST(game_flow, the_next_tournament_game_starts_from_the_posted_work_of_the_last)
{
    if (!std::filesystem::exists(fake_engine))
        GTEST_SKIP() << fake_engine << " is not built";
    shell_window s;
    set_clock(s, 2.0, 0.1);
    add_engine(s, "one", {});
    add_engine(s, "two", {});
    tournament_setup r = s.request({"one", "two"}, "flow");
    r.settings.cycles = 3;
    r.settings.disable_concurrency = true;  // one game at a time: each waits for the last
    r.settings.tc_set[0] = r.settings.tc_set[1] = 0;
    ASSERT_TRUE(s.layout->start_tournament(r));
    tournament* t = s.layout->tournaments[0].get();
    s.frames(1);
    ASSERT_EQ(t->running.count(), 1);
    // From here only the main-thread queue runs: no frame, so no per-frame start pass.
    EXPECT_TRUE(step_until(120, [&s] { s.app->flush_main_queue(); }, [t] { return t->finished_count == 3; }))
        << "finished " << t->finished_count << " of 3, running " << t->running.count();
}

TEST(game_flow, pause_tournaments_starts_nothing_new_and_keeps_finished_tabs)
{
    if (!std::filesystem::exists(fake_engine))
        GTEST_SKIP() << fake_engine << " is not built";
    shell_window s;
    set_clock(s, 2.0, 0.1);
    add_engine(s, "one", {"--delay", "20"});
    add_engine(s, "two", {"--delay", "20"});
    tournament_setup r = s.request({"one", "two"}, "paused");
    r.settings.cycles = 3;
    r.settings.disable_concurrency = true;
    r.settings.tc_set[0] = r.settings.tc_set[1] = 0;
    ASSERT_TRUE(s.layout->start_tournament(r));
    tournament* t = s.layout->tournaments[0].get();
    ASSERT_TRUE(frames_until(s, 30, [t] { return t->running.count() == 1; }));
    command* pause = s.app->find_command(text_ref::literal("cm_pause_tournaments"));
    ASSERT_TRUE(pause);
    pause->execute();
    EXPECT_TRUE(s.layout->tournaments_paused);
    // The running game plays on to its end; its tab stays open (a finished tab goes a
    // second after its game ends, here 3 s of frames) and no game follows.
    ASSERT_TRUE(frames_until(s, 120, [t] { return t->finished_count == 1; }));
    for (int32_t i = 0; i < 300; ++i)
        s.frames(1);
    EXPECT_EQ(t->running.count(), 0);
    EXPECT_EQ(t->finished_count, 1);
    EXPECT_EQ(tournament_game_tabs(s), 1);
    // Going on: the finished tab goes and the other games are played.
    pause->execute();
    EXPECT_FALSE(s.layout->tournaments_paused);
    EXPECT_TRUE(frames_until(s, 120, [t] { return t->is_finished(); }))
        << "finished " << t->finished_count << " of 3, running " << t->running.count();
}

TEST(game_flow, a_human_gets_the_board_and_the_game_commands_only_on_his_turn)
{
    if (!std::filesystem::exists(fake_engine))
        GTEST_SKIP() << fake_engine << " is not built";
    shell_window s;
    // A long clock and an engine that thinks a minute unless told to move.
    set_clock(s, 600.0, 0);
    add_engine(s, "slow", {"--delay", "60000"});
    new_game_settings g;
    g.init();
    g.engine_player[0] = false;
    g.human_name[0] = string("Ann");
    g.engine_player[1] = true;
    g.engine_name[1] = string("slow");
    g.tc_set[0] = g.tc_set[1] = 0;
    ASSERT_TRUE(s.layout->start_engine_game(g));
    game_controller& c = *s.layout->tabs[s.layout->tabs.count - 1].controller;
    ASSERT_EQ(s.layout->current_tab.get(), &c);
    game_tab* view = dynamic_cast<game_tab*>(c.view);
    ASSERT_TRUE(view);
    // Locked while the engine starts, then White's (the human's) turn.
    EXPECT_TRUE(view->input_locked);
    ASSERT_TRUE(frames_until(s, 30, [view] { return !view->input_locked; }));
    EXPECT_TRUE(enabled(s, "cm_resign"));
    EXPECT_FALSE(enabled(s, "cm_move_now"));

    // The human's move, as the board hands it over: the engine thinks.
    const char* text = "e2e4";
    const move m = c.position.coord_to_move(&text);
    ASSERT_TRUE(c.position.is_legal(m));
    c.position.make_move(m);
    c.on_board_move(m, 0, move_score{});
    ASSERT_TRUE(frames_until(s, 30, [&c] { return c.state.thinking[1].load() != 0; }));
    EXPECT_TRUE(view->input_locked);
    EXPECT_FALSE(enabled(s, "cm_resign"));
    EXPECT_TRUE(enabled(s, "cm_move_now"));

    // Move now: the engine answers at once and the board is the human's again.
    s.app->find_command(text_ref::literal("cm_move_now"))->execute();
    ASSERT_TRUE(frames_until(s, 30, [&] { return c.position.side == white && !view->input_locked; }));
    EXPECT_TRUE(enabled(s, "cm_resign"));
    EXPECT_FALSE(enabled(s, "cm_move_now"));

    s.app->find_command(text_ref::literal("cm_resign"))->execute();
    s.frames(1);
    EXPECT_TRUE(c.is_over());
    ASSERT_TRUE(c.game->tag("Result"));
    EXPECT_STREQ(c.game->tag("Result")->c_str(), "0-1");
    EXPECT_FALSE(enabled(s, "cm_resign"));
    EXPECT_FALSE(enabled(s, "cm_move_now"));
}
