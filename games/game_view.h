// game_view: everything the game controller shows, as one narrow interface. The game
// tab implements it with widgets (board, players bar, move list, output panels,
// graphs); headless_game_view.h keeps a plain board and the engines' protocol lines.
// The controller keeps the game itself (its pgn_game, board and game_record), so the
// PGN it writes is the same with or without a window.
//
// Every call comes on the thread that drives the controller (the main thread), except
// protocol_line, which comes on an engine's reader or writing thread.
#pragma once

#include "engines/game_record.h"
#include "framework/core/delegate.h"
#include "framework/core/string.h"

namespace orvane {

struct board;
struct engine_info;

// The seven per-move graphs, in order.
enum game_graph : int32_t {
    graph_eval = 0,
    graph_depth = 1,
    graph_time = 2,
    graph_nodes = 3,
    graph_speed = 4,
    graph_tbhits = 5,
    graph_decision_time = 6,
    graph_count = 7,
};

class game_view {
public:
    virtual ~game_view() = default;

    // Players bar.
    virtual void set_player_name(int side, tessel::text_ref name) = 0;
    virtual void set_clock(int side, double seconds) = 0;
    virtual void start_clock(int side) = 0;
    virtual void stop_clock(int side) = 0;
    virtual void set_eval(int side, move_score score) = 0;
    virtual void set_side_to_move(int side) = 0;
    virtual void show_logos() = 0;

    // Board. board_set: the tab's board was replaced (start position, a set-up);
    // move_played: the tab's board has just made the move (flags as the move-made
    // flags: 1 book, 2 silent, 4 game over, 8 not a user's move).
    virtual void board_set(const board& position) = 0;
    virtual void move_played(const board& after, move m, int32_t flags, move_score score) = 0;
    virtual void set_input_locked(bool locked) = 0;
    virtual void set_game_over(bool over) = 0;
    virtual void clear_arrows() = 0;
    // Engine moves are silent while the board cannot be seen.
    virtual bool board_visible() = 0;
    // The sound of a move that is not silent.
    virtual void move_sound(bool capture) = 0;

    // Move list: the document changed (a move, a comment, the result); the list lays
    // its text out again around the controller's current node.
    virtual void moves_changed() = 0;
    // A node of the document was selected: the board shows the position after its
    // move, with that move highlighted (0: none), and the list marks the node.
    virtual void show_node(int32_t index, const board& position, move last) = 0;
    // Info line: "material %+d", "fifty %d", "%d men".
    virtual void set_material(int32_t material, int32_t fifty, int32_t men) = 0;

    // Engine output panels. has_output: the side has a panel (anomaly texts and
    // decision times come from it).
    virtual bool has_output(int side) = 0;
    virtual void add_info(int side, const engine_info& info, int64_t search_id, int64_t memory) = 0;
    // One protocol line: direction '>' sent to the engine, '<' received, '!' its
    // standard error.
    virtual void protocol_line(int side, char direction, tessel::text_ref line) = 0;
    // Every protocol line also goes to the sink, stamped ("%u <first : line"), for a
    // tournament's debug log; the sink is called on the engines' threads. Set before
    // the engines start.
    virtual void set_debug_log(const tessel::delegate<void(tessel::text_ref)>& sink) = 0;
    // The side's output as the panel keeps it (its queued output applied first).
    virtual tessel::string console_text(int side) = 0;
    // The side's decision time in seconds, when the panel measures one.
    virtual bool decision_time(int side, double& seconds) = 0;

    // Graphs.
    virtual void add_graph_point(int32_t graph, int32_t series, int32_t ply, double value) = 0;
    virtual void clear_graphs() = 0;
    // The marked ply of all graphs; -1 removes the marks.
    virtual void set_graph_marker(int32_t ply) = 0;

    // The controller is being destroyed: nothing may point at its board any longer.
    virtual void controller_gone() {}
};

}  // namespace orvane
