// bye_player: the player of the engine list's built-in bye entry, the empty opponent
// of swiss tournaments. It runs no program: every operation succeeds at once, and
// asked to move it resigns.
#pragma once

#include "engines/engine_player.h"

namespace orvane {

class bye_player final : public engine_player {
public:
    TESSEL_POOLED_CLASS("bye_player", 8);

    explicit bye_player(adjudicator* rules) : engine_player(rules) {}
    ~bye_player() override { quit_and_delete_process(); }

    bool start(bool probe_only, const engine_entry& entry, int32_t timeout_ms) override { return true; }
    bool shutdown(int32_t timeout_ms) override { return true; }
    void quit() override {}
    bool close(int32_t timeout_ms) override { return true; }
    bool new_game(bool ponder) override { return true; }
    bool set_fen(const char* fen) override { return true; }
    void start_analysis() override { set_state(state_analysing); }
    void stop_analysis() override;
    // Its time limits are ignored; the opponent's clock is kept like any player's.
    void set_time_limits(const time_limits& limits) override {}
    void go() override { resign(tessel::text_ref()); }
    bool opponent_moved(const int32_t* moves, const move_score* scores, int32_t count) override { return true; }
    bool set_option(tessel::text_ref name, const tessel::json_value& value) override { return true; }
};

}  // namespace orvane
