// The game overview's tiles follow the running games: in order and without gaps,
// games between humans and ended games left out, more games than tiles cut off, a
// pressed tile names its game, and a new boards_per_row rebuilds the grid.
#include "chess/tables.h"
#include "configuration/appearance_config.h"
#include "configuration/config_set.h"
#include "views/ui_board.h"
#include "views/ui_game_overview.h"
#include "views/ui_players.h"

#include <gtest/gtest.h>

#include <string>

using namespace orvane;
using namespace tessel;

namespace {

class overview_fixture : public ::testing::Test {
protected:
    overview_fixture()
    {
        prepare_chess_tables();
        config = config_set::construct();
        config->add_ref();
        config->appearance->boards_per_row = 2;
        overview = make_ref<ui_game_overview>(config);
        overview->list_games.bind_lambda([this](array<overview_game>& out) {
            for (const overview_game& g : games)
                out.push(g);
        });
        for (int i = 0; i < 40; ++i)
            positions[i].set_start_position();
    }
    ~overview_fixture() override
    {
        overview.reset();
        config_set::release(config);
    }
    // The game shown by each tile, up to the last shown one: "0 2 -" and so on.
    std::string tiles()
    {
        std::string out;
        int32_t last = -1;
        for (int32_t i = 0; i < overview->tiles.count; ++i)
            if (overview->tiles[i]->is_shown())
                last = i;
        for (int32_t i = 0; i <= last; ++i) {
            const ui_game_thumbnail* t = overview->tiles[i];
            if (!out.empty())
                out += ' ';
            out += t->is_shown() && t->game ? std::to_string(static_cast<const int*>(t->game) - ids) : "-";
        }
        return out;
    }
    void add_game(int i, bool engine = true)
    {
        overview_game g;
        g.id = &ids[i];
        g.has_engine = engine;
        games.push(g);
    }
    void frame()
    {
        frame_time t{};
        overview->update(t);
    }

    config_set* config = nullptr;
    strong_ref<ui_game_overview> overview;
    array<overview_game> games;
    int ids[40] = {};
    board positions[40];
};

}  // namespace

TEST_F(overview_fixture, games_keep_their_order_without_gaps)
{
    frame();
    EXPECT_EQ(overview->tiles.count, 16 * 2);
    add_game(0);
    add_game(1, false);  // two humans: never shown
    add_game(2);
    add_game(3);
    frame();
    EXPECT_EQ(tiles(), "0 2 3");
    // Game 2 ends: its tile empties, and the next frame closes the gap.
    games[2].ended = true;
    frame();
    EXPECT_EQ(tiles(), "0 - 3");
    frame();
    EXPECT_EQ(tiles(), "0 3");
    // A new game takes the first free tile.
    add_game(4);
    frame();
    EXPECT_EQ(tiles(), "0 3 4");
}

TEST_F(overview_fixture, more_games_than_tiles_leave_the_rest_out_and_a_press_names_the_game)
{
    config->appearance->boards_per_row = 1;  // clamped to 2
    for (int i = 0; i < 40; ++i)
        add_game(i);
    frame();
    ASSERT_EQ(overview->tiles.count, 32);
    int shown = 0;
    for (ui_game_thumbnail* t : overview->tiles)
        shown += t->is_shown();
    EXPECT_EQ(shown, 32);
    EXPECT_EQ(overview->tiles[31]->game, &ids[31]);

    const void* opened = nullptr;
    overview->open_game.bind_lambda([&opened](const void* g) { opened = g; });
    overview->tiles[5]->on_mouse_button(1, 1);
    EXPECT_EQ(opened, &ids[5]);
    opened = nullptr;
    overview->tiles[5]->on_mouse_button(1, 0);  // a release presses nothing
    EXPECT_EQ(opened, nullptr);
}

TEST_F(overview_fixture, a_new_boards_per_row_rebuilds_the_grid_and_tiles_copy_their_game)
{
    ui_board_params bp;
    bp.position = &positions[0];
    bp.config = config;
    strong_ref<ui_board> game_board = make_ref<ui_board>(bp);
    players_params pp;
    pp.names[0] = string("Velkor");
    pp.names[1] = string("stockfish");
    strong_ref<ui_players> bar = make_ref<ui_players>(pp);
    add_game(0);
    games[0].board = game_board.get();
    games[0].players = bar.get();
    positions[0].set_fen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1");
    frame();
    ui_game_thumbnail* tile = overview->tiles[0];
    EXPECT_TRUE(tile->position.same_position(positions[0]));
    EXPECT_STREQ(tile->players->names[0].c_str(), "Velkor");

    config->appearance->boards_per_row = 5;
    frame();
    EXPECT_EQ(overview->tiles.count, 16 * 5);
    EXPECT_EQ(tiles(), "0");
}
