// game_tab: the game view of a tab in the main window, as the views the shell places
// in its holders and docks: the board, the players bar (names, clocks counting down
// for the side to move, evaluations), the line of material balance, fifty-move count
// and men on the board, the move list and the tag list of the controller's game, the
// seven per-move graphs and both engines' output panels. The tab holds each view; the
// shell puts them where they show and takes them out again when the tab closes
// (remove_views).
//
// The board, the move list and the tag list show the controller's own board and game,
// so they are made once the controller exists (attach); until then the names, clocks
// and lock given are kept. User moves on the board, selections in the move list and
// edited tags go to the controller.
//
// Main thread only, except protocol_line (engine threads), which only fills the
// output panel's feed.
#pragma once

#include "framework/core/delegate.h"
#include "framework/core/ref_counted.h"
#include "framework/ui/layout.h"
#include "games/game_view.h"

namespace tessel {
class label;
struct sound_player;
}

namespace orvane {

struct config_set;
class game_controller;
class ui_board;
class engine_output_feed;
class ui_engine_output;
class ui_graph;
class ui_moves;
class ui_players;
class ui_tags;

class game_tab : public tessel::ref_counted, public game_view {
public:
    TESSEL_POOLED_CLASS("game_tab", 16);

    // graph_flag: the graphs draw their frame while empty (every tab but the
    // scratchpad).
    explicit game_tab(config_set* config, bool graph_flag = true);
    ~game_tab() override;

    // Shows the controller's board and game; once, before its first move.
    void attach(game_controller& controller);

    // The board (null before attach) and the players bar.
    ui_board* board_view() const { return m_board.get(); }
    ui_players* players() const { return m_players.get(); }
    // The line of material information, and its labels: 0 material, 1 fifty-move
    // count, 2 men.
    tessel::layout* material_view() const { return m_info_row.get(); }
    tessel::label* info_label(int32_t i) const { return i >= 0 && i < 3 ? m_info[i] : nullptr; }

    // The views of the shell's docks (null before attach for the move and tag lists).
    ui_moves* moves_view() const { return m_moves.get(); }
    ui_tags* tags_view() const { return m_tags.get(); }
    ui_graph* graph(int32_t i) const { return i >= 0 && i < graph_count ? m_graphs[i].get() : nullptr; }
    ui_engine_output* panel(int32_t side) const { return side == 0 || side == 1 ? m_panels[side].get() : nullptr; }
    // Both panels side by side, for one dock page.
    tessel::layout* panels_row() const { return m_panel_row.get(); }
    // The shell's sound player for move sounds (not owned; null: silent).
    void set_sound(tessel::sound_player* player) { m_sound = player; }
    // Takes every view out of whatever holds it (the tab closes).
    void remove_views();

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
    bool board_visible() override;
    void move_sound(bool capture) override;
    void moves_changed() override;
    void show_node(int32_t index, const board& position, move last) override;
    void set_material(int32_t material, int32_t fifty, int32_t men) override;
    void controller_gone() override;
    bool has_output(int side) override { return side == 0 || side == 1; }
    void add_info(int side, const engine_info& info, int64_t search_id, int64_t memory) override;
    void protocol_line(int side, char direction, tessel::text_ref line) override;
    void set_debug_log(const tessel::delegate<void(tessel::text_ref)>& sink) override;
    tessel::string console_text(int side) override;
    bool decision_time(int side, double& seconds) override;
    void add_graph_point(int32_t graph, int32_t series, int32_t ply, double value) override;
    void clear_graphs() override;
    void set_graph_marker(int32_t ply) override;

    // Every move the board shows, the user's and the controller's: (mover, move,
    // move-made flags).
    tessel::delegate<void(int, move, int32_t)> board_moved;

    // The last values set, for tests and the overview.
    int32_t material = 0, fifty = 0, men = 32;
    bool input_locked = false;
    bool game_over = false;

private:
    game_controller* controller() const;

    config_set* m_config;
    tessel::sound_player* m_sound = nullptr;
    mutable tessel::weak_ref m_controller;
    tessel::strong_ref<ui_players> m_players;
    tessel::strong_ref<ui_board> m_board;
    tessel::strong_ref<tessel::layout> m_info_row;
    tessel::label* m_info[3] = {nullptr, nullptr, nullptr};  // material, fifty, men; in m_info_row
    tessel::strong_ref<ui_moves> m_moves;
    tessel::strong_ref<ui_tags> m_tags;
    tessel::strong_ref<ui_graph> m_graphs[graph_count];
    tessel::strong_ref<ui_engine_output> m_panels[2];
    // The panels' feeds, which engine threads fill; kept apart from the panels, as a
    // feed may be filled while its panel goes.
    tessel::strong_ref<engine_output_feed> m_feeds[2];
    tessel::strong_ref<tessel::layout> m_panel_row;
    bool m_pending_lock = false, m_pending_over = false;
};

}  // namespace orvane
