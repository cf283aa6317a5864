// headless_game_view: the game view without a window. It keeps a plain copy of the
// board and, per side, the last 4096 protocol lines in the form the Debug page shows
// them ("%llu> line" sent, "%llu< line" received, with the microsecond clock), which
// anomaly texts quote. Each line can also go to a sink in the form of the window's
// debug log ("%u >first : line", "%u <second : line", with the millisecond clock),
// which the game start binds to a tournament's debug log.
// Optional: every shown move and result can be reported to a move callback (the
// command-line runner prints them).
#pragma once

#include "chess/board.h"
#include "framework/core/array.h"
#include "framework/core/delegate.h"
#include "framework/core/mutex.h"
#include "games/game_view.h"

namespace orvane {

class headless_game_view : public game_view {
public:
    static constexpr int32_t line_limit = 4096;

    headless_game_view();
    ~headless_game_view() override;

    // Where each protocol line goes, stamped; unbound: nowhere.
    tessel::delegate<void(tessel::text_ref)> debug_line;
    // Names of the two sides in the lines ("first", "second").
    const char* labels[2] = {"first", "second"};

    board position;
    bool input_locked = false;
    bool game_over = false;
    int32_t material = 0, fifty = 0, men = 32;
    double clocks[2] = {0, 0};

    void set_player_name(int side, tessel::text_ref name) override {}
    void set_clock(int side, double seconds) override;
    void start_clock(int side) override {}
    void stop_clock(int side) override {}
    void set_eval(int side, move_score score) override {}
    void set_side_to_move(int side) override {}
    void show_logos() override {}
    void board_set(const board& b) override { position = b; }
    void move_played(const board& after, move m, int32_t flags, move_score score) override { position = after; }
    void set_input_locked(bool locked) override { input_locked = locked; }
    void set_game_over(bool over) override { game_over = over; }
    void clear_arrows() override {}
    bool board_visible() override { return false; }
    void move_sound(bool capture) override {}
    void moves_changed() override {}
    void show_node(int32_t index, const board& b, move last) override { position = b; }
    void set_material(int32_t m, int32_t f, int32_t n) override;
    bool has_output(int side) override { return side == 0 || side == 1; }
    void add_info(int side, const engine_info& info, int64_t search_id, int64_t memory) override {}
    void protocol_line(int side, char direction, tessel::text_ref line) override;
    void set_debug_log(const tessel::delegate<void(tessel::text_ref)>& sink) override { debug_line = sink; }
    tessel::string console_text(int side) override;
    bool decision_time(int side, double& seconds) override { return false; }
    void add_graph_point(int32_t graph, int32_t series, int32_t ply, double value) override {}
    void clear_graphs() override {}
    void set_graph_marker(int32_t ply) override {}

private:
    tessel::mutex m_lock;  // guards the line rings
    tessel::array<tessel::string> m_lines[2];
    int32_t m_next[2] = {0, 0};
};

}  // namespace orvane
