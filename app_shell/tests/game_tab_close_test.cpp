// A game tab of two fast engines closed mid-game while the user walks through its
// moves: the engines' reader threads keep reporting moves and lines into the tab while
// the main thread selects nodes and then takes the tab away. The tab goes, the engines
// quit and the game's budget comes back. Run under ThreadSanitizer, this is the test
// of the tab's threads.
#include "configuration/general_config.h"
#include "configuration/new_game_settings.h"
#include "configuration/time_control_config.h"
#include "chess/pgn_game.h"
#include "engines/game_record.h"
#include "framework/core/clock.h"
#include "framework/core/scheduler.h"
#include "framework/core/thread.h"
#include "games/game_controller.h"
#include "games/tournament.h"
#include "fake_engine_setup.h"
#include "shell_window.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace orvane;
using namespace tessel;
using namespace shell_test;

namespace {

// Each engine logs what it receives to "<name>.log" in the test's folder.
void add_logging_engine(shell_window& s, const char* name, const char* moves)
{
    const std::string log = std::string(name) + ".log";
    add_engine(s, name, {"--moves", moves, "--log", log.c_str()});
}

int32_t moves_played(game_controller& c)
{
    if (!c.state.record)
        return 0;
    rw_mutex::read_lock guard(c.state.record->lock);
    return c.state.record->move_count();
}

}  // namespace

TEST(game_tab_close, a_tab_closed_mid_game_while_nodes_are_selected_lets_its_engines_go)
{
    if (!std::filesystem::exists(fake_engine))
        GTEST_SKIP() << fake_engine << " is not built";
    shell_window s;
    // A minute each: the engines answer at once, and no flag falls on a slow machine.
    set_clock(s, 60.0, 1.0, 20);
    // Several games, each closed once it is under way: the close has to land while an
    // engine's move is being taken, which a single game may miss. (A sanitizer build's
    // slow frames may see a game end first.)
    int closed_mid_game = 0;
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        const std::string names[2] = {"w" + std::to_string(round), "b" + std::to_string(round)};
        add_logging_engine(s, names[0].c_str(), ("random:" + std::to_string(21 + round)).c_str());
        add_logging_engine(s, names[1].c_str(), ("random:" + std::to_string(41 + round)).c_str());
        new_game_settings g;
        for (int side = 0; side < 2; ++side) {
            g.engine_player[side] = true;
            g.engine_name[side] = string(names[side].c_str());
            g.tc_set[side] = 0;
        }
        ASSERT_TRUE(s.layout->start_engine_game(g));
        strong_ref<game_controller> tab = s.layout->current_tab;
        ASSERT_NE(tab.get(), nullptr);
        ASSERT_NE(s.layout->find_tab(tab.get()), nullptr);

        // Every frame the user selects another node while the engines play on.
        uint32_t pick = 7;
        ASSERT_TRUE(frames_until(s, 60, [&] {
            const int32_t nodes = tab->game ? tab->game->nodes.count : 0;
            if (nodes > 1) {
                pick = pick * 1103515245u + 12345u;
                tab->on_node_selected(int32_t((pick >> 8) % uint32_t(nodes)));
            }
            return moves_played(*tab) >= 10 || tab->is_over();
        }, 2)) << moves_played(*tab) << " moves";
        closed_mid_game += tab->is_over() ? 0 : 1;

        weak_ref gone(tab.get());
        s.layout->close_tab(tab.get(), true);
        EXPECT_EQ(s.layout->find_tab(tab.get()), nullptr);
        tab.reset();
        ASSERT_TRUE(frames_until(s, 30, [&] {
            return gone.lock_as<game_controller>().get() == nullptr && s.layout->scheduler->task_count() == 0;
        })) << "tasks " << s.layout->scheduler->task_count() << ", the controller "
            << (gone.lock_as<game_controller>().get() ? "still held" : "gone");
        EXPECT_EQ(s.layout->scheduler->used(), budget());
        ASSERT_TRUE(frames_until(s, 30, [&] {
            return engine_log(s, names[0].c_str()).find("quit") != std::string::npos &&
                   engine_log(s, names[1].c_str()).find("quit") != std::string::npos;
        })) << engine_log(s, names[0].c_str()) << "\n---\n" << engine_log(s, names[1].c_str());
    }
    EXPECT_GT(closed_mid_game, 0);
}
