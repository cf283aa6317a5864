// game_analysis: the work of whole-game analysis, without a window. It walks the main
// line of a game backwards, from the position after the last move to the start, lets
// one engine analyse each position for a fixed time, compares the evaluations before
// and after every move and writes comments, NAGs and the engine's better line into a
// copy of the game.
//
// Judging a move: before is the engine's score of the position before it (mover's
// view), after the score of the position after it (opponent's view); the loss is
// max(0, before + after), so a move that keeps or improves the mover's evaluation is
// never marked. 50, 100 and 200 centipawns make an inaccuracy (?!), a mistake (?) and
// a blunder (??); a marked move gets " (N cp loss)" and the engine's line as a
// variation. Mates count as +-10000. A mating last move is not judged, a stalemating
// one is judged against 0.
//
// How a window (or a command-line program) drives it, on the main thread:
// - make it with the scheduler and the engine unloader; construct(PGN text) prepares
//   the game (false when the text holds no readable game);
// - bind progress_changed to the progress label, user_message to the application's
//   messages, finished (the annotated game as PGN text) and stopped (an early end,
//   with its reason; empty when stopped by the user);
// - set time_per_move and load_timeout_ms, then start(entry of the engine or null,
//   its name) for "Run": the engine starts on a job, its budget is reserved first;
//   a second "Run" starts again from the last position and appends its comments to
//   those of the first;
// - call tick() every frame (it ends a step once time_per_move has passed); a step
//   without a score, or an engine that exited, ends the run early (stopped, and the
//   progress line names the reason) and keeps what was judged;
// - stop() or cancel() (closing the window) hands the engine and its budget to the
//   unloader.
// The engine's reports arrive on its reader thread (on_info) and are kept under a
// lock that tick takes on the main thread.
#pragma once

#include "chess/board.h"
#include "configuration/engine_entry.h"
#include "framework/core/array.h"
#include "framework/core/delegate.h"
#include "framework/core/job.h"
#include "framework/core/ref_counted.h"
#include "framework/core/rw_mutex.h"
#include "framework/core/string.h"

#include <atomic>

namespace tessel {
class scheduler;
class scheduler_task;
}  // namespace tessel

namespace orvane {

struct adjudicator;
struct engine_info;
struct pgn_game;
class engine_player;
class engine_unloader;

struct analysis_ply {
    int32_t node = 0;        // index of the node in the annotated game
    board position{};        // before the move
    move move_code = 0;      // 0 for the root
    bool book = false;       // the source game's comment at this move contains "book"
    bool ends_game = false;  // the position after the move has no legal move
    int32_t move_class = 0;  // 0 none, 1 inaccuracy, 2 mistake, 3 blunder
    tessel::array<move> better_line;
};

struct analysis_score {
    int32_t cp = 0;
    bool valid = false;
};

class game_analysis : public tessel::ref_counted {
public:
    static constexpr int32_t mate_score = 10000;

    tessel::delegate<void(tessel::text_ref)> progress_changed;
    tessel::delegate<void(int32_t, tessel::text_ref)> user_message;  // level, text
    tessel::delegate<void(tessel::text_ref)> finished;               // the annotated game
    tessel::delegate<void(tessel::text_ref)> stopped;                // reason of an early end
    // Makes the engine player of an entry; unbound: create_engine_player for its
    // protocol. The adjudicator reference is the player's.
    tessel::delegate<tessel::strong_ref<engine_player>(const engine_entry&, adjudicator*)> player_factory;

    double time_per_move = 1.0;
    int32_t load_timeout_ms = 20000;

    game_analysis(tessel::scheduler* scheduler, engine_unloader* unloader);
    ~game_analysis() override;

    bool construct(tessel::text_ref pgn_text);
    bool start(const engine_entry* entry, tessel::text_ref engine_name);
    void tick();
    void stop();
    void cancel() { stop(); }

    // The engine's info event (its reader thread).
    void on_info(const engine_info& report, int64_t run);

    bool running() const { return m_running; }
    int32_t current() const { return m_current; }
    int32_t ply_count() const { return m_plies.count; }
    const analysis_ply& ply(int32_t i) const { return m_plies[i]; }
    int32_t class_count(int32_t move_class) const;
    tessel::string progress_text() const;
    const pgn_game* game() const { return m_game; }

private:
    bool prepare();
    void on_started(bool ok);
    void judge(int32_t p);
    void update_progress();
    void finish();
    void end_early(int32_t level, const char* text);
    void append_comment(int32_t node, const tessel::string& text);

    tessel::scheduler* m_scheduler;
    engine_unloader* m_unloader;
    tessel::string m_source;
    pgn_game* m_game = nullptr;
    tessel::array<analysis_ply> m_plies;
    int32_t m_current = -1;
    uint64_t m_step_start = 0;
    bool m_running = false;
    bool m_ever_started = false;  // "Run" was pressed at least once
    std::atomic<int64_t> m_run{0};
    std::atomic<int64_t> m_engine_gone{-1};  // the run whose engine exited
    tessel::strong_ref<engine_player> m_engine;
    tessel::strong_ref<tessel::scheduler_task> m_reservation;
    tessel::job_handle m_start_job;
    engine_entry m_entry;

    // Shared with the engine's reader thread.
    tessel::rw_mutex m_lock;
    board m_step_board{};  // the position being analysed
    bool m_accepting = false;  // reports for it are taken
    analysis_score m_score;
    tessel::string m_score_text;
    tessel::array<move> m_line;
    analysis_score m_after;
    tessel::string m_after_text;
};

}  // namespace orvane
