// game_controller: runs one game in one game tab: two engines against each other, an
// engine against a human at the board, or two humans. It holds the game's
// game_record (which checks every move and runs the adjudicator) and the two
// engine_players, sets the clocks, replays the opening, asks the side to move for its
// move, takes the engines' events on their reader threads, turns engine failures into
// results, and at the end writes the last tags, tells the engines the result, hands a
// tournament game to tournament::game_finished and gives the engines to the
// engine_unloader.
//
// It reaches the screen only through a game_view (game_view.h): the tab's widgets, or
// headless_game_view without a window. The game document (pgn_game) and the tab's
// board are its own, so the PGN is the same either way.
//
// Threads: start, update, tick, finish_game and every queued callable run on the
// driving (main) thread; the engine event handlers run on the engines' reader threads,
// and in engine-only games ask_side for the opponent too, so the next "go" is written
// without waiting for a frame. engines_lock keeps a reader thread from using an engine
// while finish_game hands it over; the move lock (shared with both engines) makes the
// two engines' best moves be processed one at a time. Queued callables hold weak
// references and do nothing once the controller is gone.
#pragma once

#include "chess/board.h"
#include "configuration/new_game_settings.h"
#include "engines/game_record.h"
#include "framework/core/array.h"
#include "framework/core/delegate.h"
#include "framework/core/job.h"
#include "framework/core/ref_counted.h"
#include "framework/core/rw_mutex.h"
#include "framework/core/spin_lock.h"

#include <atomic>
#include <memory>

namespace tessel {
class scheduler_task;
}

namespace orvane {

struct config_set;
struct engine_info;
struct pgn_game;
class engine_player;
class engine_unloader;
class game_view;
class opening_source;
class tournament;

// What on_move_found hands the main thread to show.
struct move_report {
    int32_t ply = 0;   // 0 for White's first move
    int32_t side = 0;  // 0 White, 1 Black
    move move_code = 0;
    move_score score;
    double think_time = 0;
    int32_t flags = 0;  // 4: the game is over after this move
    double remaining = 0;
    double increment = 0;
    int32_t info_bits = 0;
    int32_t last_score = 0, last_mate = 0, last_depth = 0;
    uint64_t last_nodes = 0, last_nps = 0, last_tbhits = 0;
};

// Bits of game_state::info_bits.
enum : int32_t { info_bit_score = 1, info_bit_depth = 2, info_bit_mate = 4, info_bit_nodes = 8, info_bit_nps = 16,
                 info_bit_tbhits = 32 };

struct shared_move_lock : tessel::ref_counted {
    tessel::spin_lock lock;
};

// Everything of one game; reset as a whole.
struct game_state {
    tessel::strong_ref<tournament> tour;
    int32_t game_number = -1;
    int32_t white_index = -1;
    int32_t black_index = -1;
    board opening_board;
    tessel::array<move> opening_moves;
    bool has_opening = false;
    // Shared with both engines, which keep it alive while they live (a late best move
    // may still take it after the game has handed them to the unloader).
    tessel::strong_ref<shared_move_lock> move_lock{tessel::make_ref<shared_move_lock>()};
    tessel::strong_ref<opening_source> book;
    new_game_settings settings;
    tessel::strong_ref<tessel::scheduler_task> budget_task;
    tessel::strong_ref<engine_player> engines[2];
    std::atomic<int32_t> thinking[2] = {{0}, {0}};
    bool no_clock[2] = {false, false};
    tessel::job_handle start_job;
    std::atomic<int32_t> start_failures{0};
    std::atomic<int32_t> over{0};
    std::atomic<int32_t> info_bits[2] = {{0}, {0}};
    std::atomic<int32_t> last_score[2] = {{0}, {0}};
    std::atomic<int32_t> last_mate[2] = {{0}, {0}};
    std::atomic<int32_t> last_depth[2] = {{0}, {0}};
    std::atomic<uint64_t> last_nodes[2] = {{0}, {0}};
    std::atomic<uint64_t> last_nps[2] = {{0}, {0}};
    std::atomic<uint64_t> last_tbhits[2] = {{0}, {0}};
    std::unique_ptr<game_record> record;
    uint64_t start_ticks = 0;
};

class game_controller : public tessel::ref_counted {
public:
    // The view is not owned and must outlive the controller.
    game_controller(int32_t kind, config_set* config, engine_unloader* unloader, game_view* view, bool graph_flag);
    ~game_controller() override;

    void start();
    void ask_side(int side);
    void update(double dt);
    void tick(double dt);
    void finish_game();
    void wait_start_job();
    // Ends the game without a result (a runner stops): the engines go to the unloader
    // and the budget is returned; a tournament keeps the game as running, so a load
    // plays it again.
    void abort();

    // Engine events (reader threads).
    void on_info(int side, const engine_info& info);
    void on_thinking(int side);
    void on_disconnect(int side);
    void on_illegal_move(int side, tessel::text_ref text);
    void on_time_forfeit(int side);
    void on_resign(int side, tessel::text_ref text);
    void on_move_found(int side, int32_t m, move_score score);

    // The game tab's part (main thread).
    void on_move_main(const move_report& r);
    void on_board_move(move m, int32_t flags, move_score score);
    // The move list selected a node: the board, the graph markers and the labels
    // follow it. An index that is no node of the document only removes the markers.
    void on_node_selected(int32_t index);
    // A tag edited in the tag list.
    void on_tag_changed(const tessel::string& name, const tessel::string& value);
    void update_material();
    // Clears the graphs and fills them from the comments of the document's main line
    // (after a game was loaded into the tab).
    void rebuild_graphs();
    void clear_graphs();
    void set_graph_markers(int32_t ply);
    // The document's line events: an entered move was the line's next move already;
    // a move was entered where the line went on otherwise (the game is rebuilt from
    // the main line and the engines are told it again).
    void on_line_entered();
    void resync_from_document();

    // A fresh game state (the old one's engines and record are released).
    void reset_state();

    bool both_engines() const { return state.engines[0] && state.engines[1]; }
    bool is_over() const { return state.over.load() != 0; }
    // The game needs the frames at the full rate: engines are loaded or being started,
    // or the tab counts down to its closing.
    bool needs_frames() const;

    int32_t kind;
    board position;          // the tab's board
    pgn_game* game = nullptr;  // the tab's document, one strong reference
    int32_t cursor = 0;        // the move list's current node
    game_view* view;
    // Holds the view when the controller owns it (a headless game).
    tessel::strong_ref<tessel::ref_counted> view_owner;
    config_set* config;
    engine_unloader* unloader;
    bool graph_flag;
    game_state state;
    double check_countdown = 1.0;
    double close_countdown = 0;
    int32_t line_counter = 0;
    // The engines' memory use as last read, and when (main thread).
    int64_t memory_use[2] = {-1, -1};
    uint32_t memory_read_ms[2] = {0, 0};
    tessel::rw_mutex engines_lock;

    // Events; unbound at first.
    tessel::delegate<void(game_controller&)> game_over;
    tessel::delegate<void(tournament&)> tournament_game_done;
    tessel::delegate<void(game_controller&, uint8_t)> result_set;
    tessel::delegate<void()> close_requested;
    tessel::delegate<void()> game_started;
    tessel::delegate<void(int32_t)> node_selected;
    tessel::delegate<void()> position_changed;
    // The result of the position the analysis board analyses, which ends the game of a
    // tab without a game record (bound by the shell).
    tessel::delegate<result_snapshot()> analysis_result;
    // Every move as on_move_main shows it: (side, SAN, comment). For the headless runner.
    tessel::delegate<void(int, tessel::text_ref, tessel::text_ref)> move_shown;

private:
    // Plays a legal move on the tab's board (full-move number included).
    void play_on_board(move m);
    // The last node of the line the node is on.
    int32_t line_end(int32_t node) const;
    void apply_start_position();
    void bind_engine(int side);
    void end_by_side(int side, uint8_t code, uint8_t reason, const char* text, bool log_it);
    void post_finish();
    void write_debug_found(int side_number, move m);
    tessel::string anomaly_text(uint8_t reason, const tessel::string& result_text, const tessel::string& pgn);
};

// True when the side can never give mate, whatever is played: it has a bare king, or a
// king and one minor piece against a bare king.
bool side_cannot_mate(const board& b, int side);

}  // namespace orvane
