// ui_analysis: the analysis board, a view of the main window's bottom dock. It runs
// the engines of the active analysis engine set on one position, each engine with its
// own output panel (lines, MultiPV buttons, name button for its options).
//
// The shell drives it: start_at (the "Analyze" command) with the current tab's game
// and move, schedule_update on every board move or node selection followed by
// countdown each frame and update when the 0.125 s countdown ran out, stop, unload,
// set_board on a tab switch.
//
// Budget: the analysis holds one budget_reservation in the scheduler: the engines'
// hash sizes, their threads and one GPU per GPU engine. A stopped analysis keeps its
// engines loaded and holds memory and GPU but no cores; unload hands the engines and
// the reservation to the engine unloader, so the budget returns once the engines are
// closed.
//
// It keeps a game_record of the analysed position whose adjudicator has every optional
// rule off, so its result (get_result) says only whether the position is decided by
// the rules of chess; a tab without a game record of its own ends its game with it.
//
// Main thread only, but for the load jobs (engine start and handshake).
#pragma once

#include "configuration/engine_entry.h"
#include "framework/core/array.h"
#include "framework/core/delegate.h"
#include "framework/core/job.h"
#include "framework/core/ref_counted.h"
#include "framework/core/string.h"
#include "framework/ui/widget.h"

#include <memory>

namespace tessel {
class layout;
class scheduler;
class scheduler_task;
struct budget;
}  // namespace tessel

namespace orvane {

class engine_player;
class engine_unloader;
class game_record;
class ui_board;
class ui_engine_output;
struct adjudicator;
struct config_set;
struct engine_info;
struct pgn_game;
struct result_snapshot;

struct analysis_slot {
    tessel::string name;  // from the analysis set
    tessel::strong_ref<ui_engine_output> panel;
    tessel::strong_ref<engine_player> engine;  // null when the engine list lacks it
    tessel::job_handle load_job;
    engine_entry entry;  // a copy of the engine list's entry
};

class ui_analysis : public tessel::widget {
public:
    TESSEL_POOLED_CLASS("ui_analysis", 2);

    static constexpr double refresh_delay = 0.125;  // seconds

    // unloader may be null: engines are then closed on the calling thread.
    ui_analysis(config_set* config, tessel::scheduler* scheduler, engine_unloader* unloader);
    ~ui_analysis() override;

    tessel::text_ref type_name() const override { return tessel::text_ref::literal("ui_analysis"); }
    void on_resize(const tessel::rect& r) override;
    void arrange() override;
    void build();

    // (Re)creates the slots from the active analysis set and starts their engines.
    void load_engines();
    // The active tab's board: its arrows come from the panels.
    void set_board(ui_board* board);
    void schedule_update();
    // Counts the refresh countdown down; true once when it ran out.
    bool countdown(double dt);
    bool update(bool start, int32_t node, const pgn_game* game);
    // Sends the position at the node (the path from the game's root to it) to every
    // loaded engine unless it is the one analysed already (or force), and starts them
    // when start is set. False when the start was refused.
    bool set_position(bool start, int32_t node, const pgn_game* game, bool force);
    bool start_at(int32_t node, const pgn_game* game);
    // Admits the budget and starts the loaded engines; false when the budget is refused.
    bool start();
    void stop_engines();
    void stop();
    void restart();
    // Engines and reservation to the engine unloader, panels removed, no slots.
    void unload();
    void new_game();
    void update_budget();
    result_snapshot get_result();
    // The options editor's report that the slot's engine entry changed.
    void on_option_changed(int32_t slot, const engine_entry& entry);
    void change_multipv(int32_t slot, int32_t delta);

    // The request of the loaded engines; cores counted or not.
    tessel::budget budget_request(bool with_cores);
    bool is_running() const { return running; }
    // The reservation's current request; false when there is none.
    bool reserved(tessel::budget& out) const;

    // A panel asks to open one of its lines.
    tessel::delegate<void(const engine_info&)> line_requested;
    // A panel's name button: the engine options editor opens for the slot (bound by
    // the shell; the editor reports back through on_option_changed).
    tessel::delegate<void(ui_analysis&, int32_t)> options_requested;

    tessel::layout* root = nullptr;
    ui_board* board_view = nullptr;
    config_set* config = nullptr;
    tessel::scheduler* scheduler = nullptr;
    engine_unloader* unloader = nullptr;
    adjudicator* rules = nullptr;
    tessel::array<std::unique_ptr<analysis_slot>> slots;
    std::unique_ptr<game_record> record;
    tessel::strong_ref<tessel::scheduler_task> reservation;
    double refresh_countdown = 0;
    bool running = false;

private:
    void join_load_jobs();
    void release_slots();
    void set_reservation_request(bool with_cores);
    int32_t slot_of(const ui_engine_output* panel) const;
};

}  // namespace orvane
