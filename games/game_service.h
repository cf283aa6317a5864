// game_service: starts engine games and drives them and the open tournaments without a
// window. The shell's main window calls it for the window-free half of its game start
// and per-frame update; orvane-check runs it alone with headless views.
//
// start_engine_game resolves both engines in the engine list (with the tournament's
// option overrides), reserves their budget from the scheduler, fills the game's PGN
// tags, builds its adjudicator and game_record, creates both engine players and starts
// them in a background job; the job's completion, on the main thread, starts the game
// (game_controller::start) or, when an engine failed, sends a tournament pairing back
// to the replay queue and pauses its tournament.
//
// update, once per frame on the main thread: ticks and drives every game, dispatches
// the scheduler's queue, ticks the tournaments (saves, the finished event), starts
// tournament games while the budget admits them, and releases the controllers of
// finished tournament games one frame after they asked to close.
#pragma once

#include "chess/opening_source.h"
#include "framework/core/array.h"
#include "framework/core/delegate.h"
#include "framework/core/ref_counted.h"
#include "framework/core/scheduler.h"
#include "framework/core/string.h"
#include "games/game_controller.h"
#include "games/tournament.h"

namespace orvane {

struct config_set;
struct engine_entry;
struct tournament_settings;
class engine_unloader;
class game_view;

class game_service {
public:
    // The configuration (with its engine list loaded), the unloader and the scheduler
    // are the caller's and outlive the service.
    game_service(config_set* config, engine_unloader* unloader, tessel::scheduler* scheduler);
    ~game_service();
    game_service(const game_service&) = delete;
    game_service& operator=(const game_service&) = delete;

    // Starts a game. The view is owned by the caller when given; null gives the game a
    // headless view of its own. start: the opening (a tournament's drawn opening), or
    // null. False when an engine is unknown ("cannot find engine %s") or the budget is
    // refused.
    bool start_engine_game(const new_game_settings& settings, tournament* tour, const opening_line* start,
                           int32_t pairing_index, game_view* view = nullptr);

    // Whether the pairing's game fits the scheduler now; *never set when it never can,
    // *missing set when an engine is not in the engine list.
    bool game_fits_budget(const tournament_settings* settings, const new_game_settings& game, bool* never,
                          bool* missing);
    // A game's request: the engines' hash summed; threads and GPUs summed when a side
    // ponders (after the engine's ponder override), else the larger; human sides add
    // nothing. False with *missing set when an engine is not in the engine list.
    bool game_budget(const tournament_settings* settings, const new_game_settings& game, tessel::budget& out,
                     bool* missing = nullptr) const;
    // The tournament's option overrides on a copy of an engine entry.
    void apply_engine_overrides(const tournament_settings& settings, engine_entry& entry) const;

    void update(double dt);

    // Adds an open tournament (one strong reference is taken).
    void add_tournament(tournament* tour);

    // Every running game, in start order.
    tessel::array<tessel::strong_ref<game_controller>> games;
    tessel::array<tessel::strong_ref<tournament>> tournaments;
    // No tournament game starts while set; running games play on.
    bool tournaments_paused = false;

    // Raised for every game it made, before its engines start.
    tessel::delegate<void(game_controller&)> game_created;
    // A tournament took a pairing: (tournament, game number, from the replay queue).
    tessel::delegate<void(tournament&, int32_t, bool)> pairing_taken;
    // A game's engines did not start (after the failure was logged).
    tessel::delegate<void(game_controller&)> start_failed;
    // A tournament has just finished.
    tessel::delegate<void(tournament&)> tournament_finished;
    // A message the user must see (level, text); also logged.
    tessel::delegate<void(int, tessel::text_ref)> user_message;

    // The start pass: starts tournament games while the budget admits them, serving
    // the tournaments in a shuffled order, those with fewer running games first.
    void start_tournament_games();
    // Bound: the view of each tournament game the start pass makes (the caller keeps
    // it alive); unbound: a headless view of the game's own.
    tessel::delegate<game_view*(tournament&)> tournament_view;

    // The start pass's order of n tournaments: a Fisher-Yates shuffle drawing from the
    // generator state (a fixed seed, never reseeded, so every run draws the same
    // sequence), then stably sorted by running games, fewest first.
    static void shuffled_order(uint64_t state[2], const tessel::array<int32_t>& running, tessel::array<int32_t>& out);

private:
    void post_message(int level, const char* text);
    void on_start_done(game_controller& c);

    config_set* m_config;
    engine_unloader* m_unloader;
    tessel::scheduler* m_scheduler;
    opening_source_cache m_books;
    uint64_t m_shuffle[2] = {0x4d6cf99cc6d9b25dull, 0x358a3079bea50886ull};
    tessel::array<tessel::strong_ref<game_controller>> m_closing;
};

}  // namespace orvane
