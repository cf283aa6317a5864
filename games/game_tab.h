// game_tab: the game view of a tab in the main window. A column with the players bar
// (names, clocks counting down for the side to move, evaluations) above the board.
// Below the board a line of material balance, fifty-move count and men on the board.
// The board shows the controller's own board, so it is made once the controller
// exists (attach); until then the names and clocks given are kept by the bar.
//
// Main thread only, except protocol_line (engine threads), which only keeps the
// lines, as the headless view does, for the anomaly texts.
#pragma once

#include "framework/ui/layout.h"
#include "games/game_view.h"
#include "games/headless_game_view.h"

namespace tessel {
class label;
}

namespace orvane {

struct config_set;
class game_controller;
class ui_board;
class ui_players;

class game_tab : public tessel::layout, public game_view {
public:
    TESSEL_POOLED_CLASS("game_tab", 16);

    explicit game_tab(config_set* config);
    ~game_tab() override;

    tessel::text_ref type_name() const override { return tessel::text_ref::literal("game_tab"); }

    // Shows the controller's board; once, before its first move.
    void attach(game_controller& controller);

    ui_board* board_view() const { return m_board; }
    ui_players* players() const { return m_players; }
    // The line under the board: 0 material, 1 fifty-move count, 2 men.
    tessel::label* info_label(int32_t i) const { return i >= 0 && i < 3 ? m_info[i] : nullptr; }

    void set_player_name(int side, tessel::text_ref name) override;
    void set_clock(int side, double seconds) override;
    void start_clock(int side) override;
    void stop_clock(int side) override;
    void set_eval(int side, move_score score) override;
    void set_side_to_move(int side) override;
    void show_logos() override;
    void board_set(const board& position) override;
    void move_played(const board& after, move m, int32_t flags, move_score score) override;
    void set_input_locked(bool locked) override;
    void set_game_over(bool over) override;
    void clear_arrows() override;
    void moves_changed() override {}
    void set_material(int32_t material, int32_t fifty, int32_t men) override;
    bool has_output(int side) override { return side == 0 || side == 1; }
    void add_info(int side, const engine_info& info, int64_t search_id, int64_t memory) override {}
    void protocol_line(int side, char direction, tessel::text_ref line) override;
    tessel::string console_text(int side) override;
    bool decision_time(int side, double& seconds) override { return false; }
    void add_graph_point(int32_t graph, int32_t series, int32_t ply, double value) override {}
    void clear_graphs() override {}

    // The last values set, for tests and the overview.
    int32_t material = 0, fifty = 0, men = 32;
    bool input_locked = false;
    bool game_over = false;

private:
    config_set* m_config;
    ui_players* m_players = nullptr;
    ui_board* m_board = nullptr;
    tessel::label* m_info[3] = {nullptr, nullptr, nullptr};  // material, fifty, men
    // Protocol lines, kept as the headless view keeps them.
    headless_game_view m_lines;
    bool m_pending_lock = false, m_pending_over = false;
};

}  // namespace orvane
