// ui_game_overview: the content of the "Active game overview" window, a grid of small
// live boards with their player bars, one tile for every running game that has an
// engine. The grid has 16 rows of appearance.boards_per_row tiles (built again when
// the setting changes). Every frame the overview asks its owner for the games, in
// tab order, keeps the shown games in their tiles without gaps (ended games leave,
// new ones take the first free tile; more games than tiles leave the rest out) and
// copies each game's board and player bar into its tile. Pressing a tile raises
// open_game with that game's id.
//
// ui_game_thumbnail is one tile: a mouse-transparent board with its own position and
// a player bar that shows the evaluations.
//
// Main thread only.
#pragma once

#include "chess/board.h"
#include "framework/core/array.h"
#include "framework/core/delegate.h"
#include "framework/ui/widget.h"

namespace tessel {
class layout;
}

namespace orvane {

struct config_set;
class ui_board;
class ui_players;

// One running game as the owner reports it.
struct overview_game {
    const void* id = nullptr;           // opaque; null is no game
    const ui_board* board = nullptr;    // the game's board widget
    const ui_players* players = nullptr;  // the game's player bar
    bool has_engine = false;            // games between humans are never shown
    bool ended = false;
};

class ui_game_thumbnail : public tessel::widget {
public:
    TESSEL_POOLED_CLASS("ui_game_thumbnail", 64);

    // Takes its own reference to the configuration (may be null).
    explicit ui_game_thumbnail(config_set* config);
    ~ui_game_thumbnail() override;

    tessel::text_ref type_name() const override { return tessel::text_ref::literal("ui_game_thumbnail"); }
    void on_resize(const tessel::rect& r) override;
    void on_mouse_button(int32_t button, uint8_t state) override;
    void arrange() override;
    void build();

    // Shows or hides the board and the bar together; the tile keeps its place.
    void set_shown(bool shown);
    bool is_shown() const;
    // Copies the game's position, last move and players.
    void show_game(const overview_game& g);

    const void* game = nullptr;
    ui_players* players = nullptr;
    ui_board* tile_board = nullptr;
    board position;
    tessel::delegate<void(const void*)> pressed;
    config_set* config = nullptr;  // one strong reference
};

class ui_game_overview : public tessel::widget {
public:
    TESSEL_POOLED_CLASS("ui_game_overview", 4);

    static constexpr int32_t row_count = 16;

    // Takes its own reference to the configuration (may be null: 4 tiles a row).
    explicit ui_game_overview(config_set* config);
    ~ui_game_overview() override;

    tessel::text_ref type_name() const override { return tessel::text_ref::literal("ui_game_overview"); }
    void update(const tessel::frame_time& t) override;
    void on_resize(const tessel::rect& r) override;
    void on_mouse_wheel(double notches) override;
    void arrange() override;
    void build();

    // Matches the tiles to the games (the per-frame step, callable directly).
    void match_games(const tessel::array<overview_game>& games);

    // Fills the list with the running games, in tab order; bound by the owner.
    tessel::delegate<void(tessel::array<overview_game>&)> list_games;
    tessel::delegate<void(const void*)> open_game;
    int32_t boards_per_row = 4;
    double scroll_y = 0;  // at most 0
    config_set* config = nullptr;  // one strong reference
    tessel::array<ui_game_thumbnail*> tiles;  // row by row; children of the rows
    tessel::layout* grid = nullptr;

private:
    int32_t wanted_boards_per_row() const;
    tessel::array<overview_game> m_games;
};

}  // namespace orvane
