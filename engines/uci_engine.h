// uci_engine: the engine player of programs that speak UCI. The set-up half starts the
// program and runs the "uci" handshake (id, declared options as option records of the
// entry copy, "isready"), starts new games and positions and sets options; the search
// half asks the engine to think, ponder and analyse, stops it, reads "info" lines into
// engine reports and turns "bestmove" into a move played into the engine's record
// and reported through move_found.
//
// In an engine game the exchange runs on the engines' pipe reader threads: move_found
// is raised on the reader thread of the engine that moved, holding the game's
// bestmove lock. A handler that tells the opponent (opponent_moved, go) must release
// that lock around the call and take it again before it returns, because telling a
// pondering opponent stops its search, and the opponent's answer to "stop" takes the
// same lock on its own reader thread.
#pragma once

#include "engines/engine_player.h"
#include "framework/core/event.h"
#include "framework/core/mutex.h"

namespace tessel {
class string_builder;
}

namespace orvane {

// The text of an option value as both protocols write it: "true"/"false", a number
// rounded half away from zero in plain 64-bit decimal, a string's text. False (nothing
// appended) for null, unset, arrays and objects.
bool append_option_value(tessel::string_builder& out, const tessel::json_value& value);

class uci_engine final : public engine_player {
public:
    TESSEL_POOLED_CLASS("uci_engine", 16);

    static constexpr int32_t stop_timeout_ms = 5000;

    explicit uci_engine(adjudicator* rules);
    ~uci_engine() override;

    bool start(bool probe_only, const engine_entry& entry, int32_t timeout_ms) override;
    bool shutdown(int32_t timeout_ms) override;
    void quit() override;
    bool new_game(bool ponder) override;
    bool set_fen(const char* fen) override;
    void start_analysis() override;
    void stop_analysis() override;
    void go() override { send_go(false); }
    void abort_search() override;
    void move_now() override;
    bool opponent_moved(const int32_t* moves, const move_score* scores, int32_t count) override;
    bool set_option(tessel::text_ref name, const tessel::json_value& value) override;

    // Sends "isready" and waits for "readyok".
    bool wait_ready(int32_t milliseconds);
    // Stops a running search and waits for the answer to this stop; true when there
    // was none or it ended in time.
    bool stop_search(int32_t milliseconds);
    // Appends the "position" command when the position changed since the last one.
    void write_position(tessel::string_builder& out, bool with_ponder_move);
    void send_go(bool ponder);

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
    struct option_line;

    void on_handshake_line(const char* line);
    void on_search_line(const char* line, uint64_t read_ticks);
    void on_bestmove(const char* text, uint64_t read_ticks);
    void parse_info(const char* text);
    void store_option(const option_line& option);
    void play_book_move(const board& position, move m) override;
    bool has_option(const char* name);
    // The go command's text for the clocks, move time and limits (no " ponder").
    void append_go(tessel::string_builder& out);

    tessel::event m_uciok;
    tessel::event m_bestmove;
    tessel::event m_ponder_bestmove;
    tessel::event m_readyok;
    // Held while a ponder search's state and its "go ponder" are set and written, and
    // while "ponderhit" or "stop" is decided on the state and written, so neither can
    // reach the engine before the search it answers.
    tessel::mutex m_go_lock;
    int64_t m_commands_at_new = 0;
    std::atomic<int32_t> m_ponder_on{0};
    std::atomic<int32_t> m_position_dirty{0};
    int32_t m_timeout_ms = 20000;
};

}  // namespace orvane
