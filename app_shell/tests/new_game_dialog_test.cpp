// "New game" from the menu, in process: the command opens the dialog over the main
// window, its Ok starts the game it describes in a new tab, and the user's draw
// adjudication ends that game, between two humans or with engines (the project's fake
// engine), with its tags and caption; a game the tablebases decide at its start ends
// at once. During a game of two engines "Scheduler info"
// shows the game's budget.
#include "app_shell/ui_scheduler.h"
#include "chess/pgn_game.h"
#include "chess/syzygy.h"
#include "configuration/adjudication_config.h"
#include "configuration/path_config.h"
#include "configuration/recent_config.h"
#include "dialogs/ui_new_game.h"
#include "fake_engine_setup.h"
#include "framework/core/concurrency_config.h"
#include "framework/core/json_value.h"
#include "framework/core/scheduler.h"
#include "framework/ui/command.h"
#include "framework/ui/label.h"
#include "games/game_controller.h"
#include "games/game_tab.h"
#include "games/tournament.h"
#include "shell_window.h"

#include <gtest/gtest.h>

using namespace orvane;
using namespace tessel;
using namespace shell_test;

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

// The stored new game started through the dialog's Ok: its tab, or null.
game_controller* start_through_dialog(shell_window& s)
{
    window* w = nullptr;
    ui_new_game* dialog = open_dialog(s, w);
    if (!dialog)
        return nullptr;
    const int32_t tabs_before = s.layout->tabs.count;
    dialog->on_ok();
    s.frames(2);
    if (s.layout->tabs.count != tabs_before + 1)
        return nullptr;
    return s.layout->tabs[s.layout->tabs.count - 1].controller.get();
}

// A fake engine entry whose options ask for `hash` MB and `threads` threads (what the
// scheduler reserves for it).
void add_sized_engine(shell_window& s, const char* name, std::initializer_list<const char*> arguments, double hash,
                      double threads)
{
    add_engine(s, name, arguments);
    engine_entry* e = s.config->engines->find(text_ref::from_chars(name, -1));
    if (!e)
        return;
    e->options = json_value::make_object();
    for (const auto& [key, value] : {std::pair<const char*, double>{"Hash", hash}, {"Threads", threads}}) {
        json_value o = json_value::make_object();
        o.set(string("name"), json_value::from_cstr(key));
        o.set(string("type"), json_value::from_cstr("spin"));
        o.set(string("value"), json_value::from_number(value));
        e->options.set(string(key), static_cast<json_value&&>(o));
    }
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

TEST(new_game_dialog, adjudicating_a_draw_ends_an_engine_game)
{
    if (!std::filesystem::exists(fake_engine))
        GTEST_SKIP() << fake_engine << " is not built";
    struct row {
        const char* name;
        bool white_engine;
        const char* caption;
    };
    for (const row& r : {row{"engine against engine", true, "slow vs slow2 \xC2\xBD-\xC2\xBD"},
                         row{"human against engine", false, "Ann vs slow2 \xC2\xBD-\xC2\xBD"}}) {
        SCOPED_TRACE(r.name);
        shell_window s;
        set_clock(s, 600.0, 0);
        // Each search takes a minute unless stopped: the game is on when the draw comes.
        add_engine(s, "slow", {"--delay", "60000"});
        add_engine(s, "slow2", {"--delay", "60000"});
        new_game_settings& stored = s.config->recent->new_game;
        stored.init();
        stored.human_name[0] = string("Ann");
        stored.engine_player[0] = r.white_engine;
        stored.engine_name[0] = string("slow");
        stored.engine_player[1] = true;
        stored.engine_name[1] = string("slow2");
        stored.tc_set[0] = stored.tc_set[1] = 0;
        game_controller* started = start_through_dialog(s);
        ASSERT_TRUE(started);
        game_controller& game = *started;
        ASSERT_EQ(s.layout->current_tab.get(), &game);
        game_tab* view = dynamic_cast<game_tab*>(game.view);
        ASSERT_TRUE(view);
        // The engines are up and the game is on, White to move: the engine thinks, or
        // Ann has the board.
        ASSERT_TRUE(frames_until(s, 60, [&] {
            return !game.state.start_job && (r.white_engine ? game.state.thinking[0].load() != 0 : !view->input_locked);
        }));
        EXPECT_FALSE(game.is_over());

        command* draw = s.app->find_command(text_ref::literal("cm_adj_draw"));
        ASSERT_TRUE(draw);
        draw->update_state();
        EXPECT_TRUE(draw->enabled);
        s.layout->menu_tab.from_object(&game);
        draw->execute();
        ASSERT_TRUE(frames_until(s, 30, [&game] { return game.is_over(); }));
        s.frames(1);
        ASSERT_TRUE(game.game->tag("Result"));
        EXPECT_STREQ(game.game->tag("Result")->c_str(), "1/2-1/2");
        ASSERT_TRUE(game.game->tag("Termination"));
        EXPECT_STREQ(game.game->tag("Termination")->c_str(), "draw by user adjudication");
        tab_record* tab = s.layout->find_tab(&game);
        ASSERT_TRUE(tab);
        EXPECT_STREQ(tab->title.c_str(), r.caption);
        draw->update_state();
        EXPECT_FALSE(draw->enabled);
        // The engines went with the game's end and its budget came back.
        EXPECT_FALSE(game.state.engines[0] || game.state.engines[1]);
        EXPECT_TRUE(frames_until(s, 60, [&s] { return s.layout->scheduler->task_count() == 0; }));
    }
}

// "Scheduler info" during a game of two engines of 512 MB and 4 threads: the hash of
// both is reserved, and the threads of one side without pondering (the engines take
// turns), of both with it.
TEST(new_game_dialog, scheduler_info_shows_an_engine_games_budget)
{
    if (!std::filesystem::exists(fake_engine))
        GTEST_SKIP() << fake_engine << " is not built";
    struct row {
        bool ponder;
        const char* cores;
    };
    for (const row& r : {row{false, "Cores: 4/16 (25%)"}, row{true, "Cores: 8/16 (50%)"}}) {
        SCOPED_TRACE(r.ponder ? "pondering" : "no pondering");
        shell_window s;
        set_clock(s, 600.0, 0);
        s.config->concurrency->core_budget.store(16);
        s.config->concurrency->memory_budget.store(4096);
        s.config->concurrency->io_core_budget.store(2);
        s.layout->scheduler->update_limits();
        for (const char* name : {"big", "big2"})
            add_sized_engine(s, name, {"--delay", "60000", "--ponder"}, 512, 4);
        new_game_settings& stored = s.config->recent->new_game;
        stored.init();
        for (int side = 0; side < 2; ++side) {
            stored.engine_player[side] = true;
            stored.engine_ponder[side] = r.ponder;
        }
        stored.engine_name[0] = string("big");
        stored.engine_name[1] = string("big2");
        stored.tc_set[0] = stored.tc_set[1] = 0;
        game_controller* started = start_through_dialog(s);
        ASSERT_TRUE(started);
        game_controller& game = *started;
        ASSERT_TRUE(frames_until(s, 60, [&game] { return !game.state.start_job && game.state.thinking[0].load(); }));
        EXPECT_FALSE(game.is_over());

        command* info = s.app->find_command(text_ref::literal("cm_scheduler"));
        ASSERT_TRUE(info);
        info->execute();
        s.frames(2);
        ui_scheduler* view = nullptr;
        for (strong_ref<window>& w : s.app->windows_snapshot())
            if (std::string(w->get_name().c_str()) == "Scheduler info")
                for (int32_t i = 0; i < w->child_count() && !view; ++i)
                    view = dynamic_cast<ui_scheduler*>(w->child(i));
        ASSERT_TRUE(view);
        ASSERT_TRUE(view->memory_label && view->cores_label && view->tasks_label);
        EXPECT_STREQ(view->tasks_label->text.c_str(), "Active tasks:1");
        EXPECT_STREQ(view->memory_label->text.c_str(), "Memory (MB): 1024/4096 (25%)");
        EXPECT_STREQ(view->cores_label->text.c_str(), r.cores);
        game.abort();
    }
}

// A game set up in the tablebases' range with tablebase adjudication on is decided
// before its first move: it ends at once with the tables' result and reason, whoever
// plays it, and no engine is asked to move.
TEST(new_game_dialog, a_game_the_tablebases_decide_at_its_start_ends_at_once)
{
    const std::string tables = ORVANE_SYZYGY_TESTDATA;
    if (tables.empty() || !std::filesystem::exists(tables + "/KRvK.rtbw"))
        GTEST_SKIP() << "no Syzygy tables at " << ORVANE_SYZYGY_TESTDATA << " (the checkout has no ../shared)";
    if (!std::filesystem::exists(fake_engine))
        GTEST_SKIP() << fake_engine << " is not built";
    struct row {
        const char* name;
        bool engine[2];
        const char* fen;
        const char* result;
        const char* termination;
    };
    const row rows[] = {
        {"engines", {true, true}, "8/8/8/4k3/8/8/8/R3K3 w - - 0 1", "1-0", "white wins by adjudication (tablebase)"},
        {"human and engine", {false, true}, "8/8/8/4k3/8/8/8/R3K3 b - - 0 1", "1-0",
         "white wins by adjudication (tablebase)"},
        {"humans", {false, false}, "3k4/8/8/3PK3/8/8/8/8 b - - 0 1", "1/2-1/2", "draw by adjudication (tablebase)"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        shell_window s;
        s.config->paths->syzygy_path = string(tables.c_str());
        s.layout->reload_tablebases();
        s.layout->tablebase_job.join();
        ASSERT_GT(syzygy_max_pieces(), 0);
        set_clock(s, 600.0, 0);
        // Each search takes a minute: a game that went on would not end by itself.
        add_engine(s, "slow", {"--delay", "60000"});
        add_engine(s, "slow2", {"--delay", "60000"});
        adjudication_set& rules = s.config->adjudication->sets[0];
        rules.tb_enabled = true;
        rules.tb_max_men = 5;
        s.config->adjudication->active_set = 0;
        new_game_settings& stored = s.config->recent->new_game;
        stored.init();
        stored.human_name[0] = string("Ann");
        stored.human_name[1] = string("Bob");
        for (int side = 0; side < 2; ++side) {
            stored.engine_player[side] = r.engine[side];
            stored.engine_name[side] = string(side == 0 ? "slow" : "slow2");
            stored.tc_set[side] = 0;
        }
        stored.adjudication_set = 0;
        stored.fen = string(r.fen);
        game_controller* started = start_through_dialog(s);
        ASSERT_TRUE(started);
        game_controller& game = *started;
        ASSERT_TRUE(frames_until(s, 60, [&game] { return game.is_over(); }));
        s.frames(1);
        ASSERT_TRUE(game.game->tag("Result"));
        EXPECT_STREQ(game.game->tag("Result")->c_str(), r.result);
        ASSERT_TRUE(game.game->tag("Termination"));
        EXPECT_STREQ(game.game->tag("Termination")->c_str(), r.termination);
        EXPECT_EQ(game.state.record->move_count(), 0);
        EXPECT_FALSE(game.state.thinking[0].load() || game.state.thinking[1].load());
        EXPECT_FALSE(game.state.engines[0] || game.state.engines[1]);
    }
}
