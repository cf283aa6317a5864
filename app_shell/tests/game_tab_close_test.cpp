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
#include "shell_window.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace orvane;
using namespace tessel;
using shell_test::shell_window;

namespace {

const std::string fake_engine =
    (std::filesystem::path(ORVANE_BIN_DIR) /
     (std::filesystem::path(shell_test::program_path("orvane")).extension() == ".exe" ? "fake-engine.exe"
                                                                                       : "fake-engine"))
        .string();

// The engine runs from a copy in the test's folder (see engine_failure_test.cpp) and
// logs what it receives to "<name>.log" there.
void add_engine(shell_window& s, const char* name, const char* moves)
{
    const std::filesystem::path program = std::filesystem::path(fake_engine).filename();
    std::error_code ec;
    std::filesystem::copy_file(fake_engine, std::filesystem::path(s.folder.dir()) / program,
                               std::filesystem::copy_options::skip_existing, ec);
    engine_entry e;
    e.name = string(name);
    e.command = string(program.string().c_str());
    e.working_folder = string(s.folder.dir().c_str());
    const std::string log = std::string(name) + ".log";
    for (const char* a : {"--moves", moves, "--log", log.c_str()})
        e.arguments.push(string(a));
    e.protocol = protocol_uci;
    s.config->engines->add(e);
}

std::string engine_log(shell_window& s, const char* name)
{
    std::ifstream in(std::filesystem::path(s.folder.dir()) / (std::string(name) + ".log"), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

template <class F>
bool frames_until(shell_window& s, double seconds, F done)
{
    const uint32_t start = clock::elapsed_ms();
    while (!done()) {
        if (double(clock::elapsed_ms() - start) > seconds * 1000)
            return false;
        s.frames(1);
        thread::sleep(2);
    }
    return true;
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
    time_control_set& set = s.config->time_control->sets[0];
    set.mode = time_control_tournament;
    set.resize_periods(1);
    set.periods[0].moves = 0;
    set.periods[0].base = 60.0;
    set.periods[0].increment = 1.0;
    s.config->time_control->active_set = 0;
    s.config->general->engine_load_timeout_sec = 20;
    // Several games, each closed once it is under way: the close has to land while an
    // engine's move is being taken, which a single game may miss. (A sanitizer build's
    // slow frames may see a game end first.)
    int closed_mid_game = 0;
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        const std::string names[2] = {"w" + std::to_string(round), "b" + std::to_string(round)};
        add_engine(s, names[0].c_str(), ("random:" + std::to_string(21 + round)).c_str());
        add_engine(s, names[1].c_str(), ("random:" + std::to_string(41 + round)).c_str());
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
        })) << moves_played(*tab) << " moves";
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
