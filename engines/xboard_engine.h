// xboard_engine: the engine player of programs that speak the xboard protocol
// (version 2, with a fallback for version 1). The set-up half runs the "xboard" /
// "protover 2" handshake, acknowledges every feature, turns option features into
// option records of the entry copy, and prepares games (new game, positions through
// "setboard" or edit mode, options). The playing half keeps the engine in force mode
// between its own moves, sends the clock ("level", "st", "time", "otim") and "go",
// reads thinking lines into engine reports and move lines into moves played into the
// engine's record and reported through move_found.
//
// Pondering is the engine's own business here ("hard"/"easy"); the state never
// becomes pondering. The move_found contract is the one of uci_engine.h: the handler
// releases the bestmove lock around telling the opponent.
#pragma once

#include "engines/engine_player.h"
#include "framework/core/event.h"

namespace tessel {
class string_builder;
}

namespace orvane {

class xboard_engine final : public engine_player {
public:
    TESSEL_POOLED_CLASS("xboard_engine", 16);

    static constexpr int32_t stop_timeout_ms = 5000;
    // How long start waits for "done" before an engine that sent features without it
    // counts as ready, and before "protover 2" is repeated to an engine that has not
    // answered at all.
    static constexpr int32_t done_wait_ms = 2000;
    static constexpr int32_t protover_repeat_ms = 1000;

    explicit xboard_engine(adjudicator* rules);
    ~xboard_engine() override;

    bool start(bool probe_only, const engine_entry& entry, int32_t timeout_ms) override;
    bool shutdown(int32_t timeout_ms) override;
    void quit() override;
    bool new_game(bool ponder) override;
    bool set_fen(const char* fen) override;
    void start_analysis() override;
    void stop_analysis() override;
    void game_result(uint8_t code, uint8_t reason, tessel::text_ref text) override;
    void set_time_limits(const time_limits& limits) override;
    void go() override;
    void abort_search() override;
    void move_now() override;
    bool opponent_moved(const int32_t* moves, const move_score* scores, int32_t count) override;
    bool set_option(tessel::text_ref name, const tessel::json_value& value) override;
    void time_limits_changed() override { m_level_pending.store(1); }

    bool stop_search(int32_t milliseconds);

    // Clock texts: an increment as a plain decimal with at most three decimals and no
    // trailing zeros ("0.1", "12.5", "100"); a base time as "M" or "M:SS".
    static void append_seconds(tessel::string_builder& out, double seconds);
    static void append_base_time(tessel::string_builder& out, double seconds);

    // Hands a line to the protocol reader as if the engine had printed it; tests feed
    // protocol text through it without a program.
    void receive_line(tessel::text_ref line, bool from_stderr)
    {
        handle_line(line, from_stderr, thinking_clock().now());
    }

protected:
    void handle_line(tessel::text_ref line, bool from_stderr, uint64_t read_ticks) override;
    void process_ended() override;

private:
    void parse_features(const char* cursor);
    void parse_option_feature(const char* cursor);
    void on_play_line(const char* line, uint64_t read_ticks);
    void parse_thinking(const char* cursor);
    void on_move(const char* cursor, uint64_t read_ticks);
    void write_move(const board& before, move m);
    void force();
    void play_book_move(const board& position, move m) override;
    // The fixed move time when it is not a whole number of seconds (sent as a
    // one-move session), else 0.
    double session_move_time();
    void send_clock_times(double own, double opponent);

    tessel::event m_handshake;
    tessel::event m_move_event;
    int64_t m_commands_at_new = 0;
    std::atomic<int32_t> m_usermove{0};
    std::atomic<int32_t> m_san{0};
    std::atomic<int32_t> m_level_pending{0};
    std::atomic<int32_t> m_force_sent{0};
};

}  // namespace orvane
