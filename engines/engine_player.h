// engine_player: the one interface through which the program uses a chess engine.
// Games play with two of them, the analysis tools analyse with them, the engine
// dialogs probe them, the engine output panel listens to them. Implementations:
// uci_engine and xboard_engine (a program over pipes) and bye_player (no program; it
// resigns whenever it is asked to move). Make them with create_engine_player.
//
// What the base class gives an implementation (a protocol adapter):
// - the events below, raised mostly on the engine's pipe reader threads;
// - state(), an atomic engine_state that the adapter moves along its protocol;
// - the entry copy (entry lock) and the engine's id (id lock);
// - the engine's own game_record (`record`, with its own lock), into which the
//   adapter plays the moves it sends and receives;
// - the clocks (engine_clock.h) with charge_clock, count_moves and the forfeit check;
// - start_process(): makes the engine_process from the entry copy, binds it (lines go
//   to handle_line after the line_received event, with the stamp of the read that
//   brought them; the program's end to the exit handler), and starts it; send / send_lines / send_text write commands;
// - the shared close, quit_and_delete_process, detach_events, disconnect;
// - begin_search (search ids), log and log_id (the engine log), the GUI-side book.
//
// Lock order, outermost first: the bestmove lock (a byte the two players of a game
// may share) -> the record's lock -> the clock lock. Every other lock of a player is
// taken alone. Operations on one player are expected from one controlling thread at
// a time, with the pipe reader threads answering the engine.
#pragma once

#include "chess/opening_source.h"
#include "configuration/engine_entry.h"
#include "engines/engine_clock.h"
#include "engines/engine_info.h"
#include "engines/game_record.h"
#include "framework/core/delegate.h"
#include "framework/core/event.h"
#include "framework/core/ref_counted.h"
#include "framework/core/rw_mutex.h"
#include "framework/core/spin_lock.h"

#include <atomic>

namespace orvane {

class engine_process;
struct adjudicator;

enum engine_state : int32_t {
    state_off = 0,        // constructed, or the engine was found gone
    state_starting = 1,   // the program starts and the handshake runs
    state_ready = 2,      // handshake done, no search
    state_analysing = 3,  // an infinite analysis search runs
    state_thinking = 4,   // a search for the engine's own move, on its clock
    state_pondering = 5,  // a search on the opponent's time, expecting the ponder move
};

enum engine_caps : uint32_t {
    caps_ponder = 0x1,       // UCI: an option "Ponder" was declared
    caps_features = 0x100,   // xboard: a "feature" line arrived
    caps_setboard = 0x200,   // xboard: feature setboard=1
    caps_nps = 0x400,        // xboard: feature nps=1
    caps_done = 0x1000,      // xboard: feature done (any value)
};

struct engine_id {
    tessel::string name;
    tessel::string author;
};

class engine_player : public tessel::ref_counted {
public:
    // Events; each starts bound to nothing. The binder owns what it captures.
    tessel::delegate<void(const engine_info&)> info;          // reader thread, or the logging thread
    tessel::delegate<void()> thinking;                        // a ponder search became the real one
    tessel::delegate<void(tessel::text_ref)> line_sent;       // the writing thread
    tessel::delegate<void()> disconnected;                    // watcher, or the thread whose wait failed
    tessel::delegate<void(int)> pipe_error;                   // never raised
    tessel::delegate<void(tessel::text_ref, bool)> line_received;  // reader thread, before interpretation
    tessel::delegate<void(tessel::text_ref)> illegal_move;
    tessel::delegate<void()> time_forfeit;
    tessel::delegate<void(tessel::text_ref)> resign;
    tessel::delegate<void(int32_t, move_score)> move_found;

    // Takes over the caller's reference to the adjudicator (may be null).
    explicit engine_player(adjudicator* rules);
    // Tells a running program to quit (counted), then kills what has not ended.
    ~engine_player() override;

    // Starts the engine with a copy of the entry and runs its handshake within the
    // time-out; true only when the engine is ready for commands. probe_only: the
    // engine dialogs' protocol probe (handshake only).
    virtual bool start(bool probe_only, const engine_entry& entry, int32_t timeout_ms) = 0;
    // Why the last start failed ("the program ended with exit code 1 before \"uciok\""),
    // empty after one that succeeded. Set and read on the thread that runs start.
    const tessel::string& start_error() const { return m_start_error; }
    // The last lines the program printed while it was starting (those of standard
    // error marked "! "), oldest first: at most start_line_count, each cut to
    // start_line_bytes. A program that fails its start often says why there.
    static constexpr int32_t start_line_count = 12;
    static constexpr int32_t start_line_bytes = 300;
    tessel::array<tessel::string> start_lines();
    virtual bool shutdown(int32_t timeout_ms) = 0;
    // Tells the engine to quit without waiting.
    virtual void quit() = 0;
    // The shared close: waits up to the time-out for the program to end, else kills
    // it; clears the caps. True when it ended by itself (or there was none).
    virtual bool close(int32_t timeout_ms);
    virtual bool new_game(bool ponder) = 0;
    virtual bool set_fen(const char* fen) { return false; }
    virtual void start_analysis() {}
    virtual void stop_analysis() {}
    virtual void game_result(uint8_t code, uint8_t reason, tessel::text_ref text) {}
    virtual void set_time_limits(const time_limits& limits);
    virtual void set_opponent_clock(double remaining, double increment);
    virtual void go() {}
    virtual void abort_search() {}
    virtual void move_now() {}
    virtual bool opponent_moved(const int32_t* moves, const move_score* scores, int32_t count) = 0;
    virtual bool set_option(tessel::text_ref name, const tessel::json_value& value) = 0;
    // Called under the clock lock when a new period began; must not take it again.
    virtual void time_limits_changed() {}

    void set_bestmove_lock(tessel::spin_lock* lock) { m_bestmove_lock = lock ? lock : &m_own_bestmove_lock; }
    // Keeps a bestmove lock shared with another player alive as long as this player:
    // a late best move may still take the lock after the game has let the player go.
    tessel::strong_ref<tessel::ref_counted> bestmove_lock_owner;
    tessel::spin_lock& bestmove_lock() { return *m_bestmove_lock; }
    bool is_loaded() const { return m_process.load() != nullptr; }
    bool process_running() const;
    int64_t process_memory() const;
    int64_t search_id() const { return m_search_id.load(); }
    engine_state state() const { return engine_state(m_state.load()); }
    void set_state(engine_state s) { m_state.store(int32_t(s)); }
    uint32_t caps();
    void set_caps(uint32_t bits);
    void clear_caps();
    int64_t commands_sent() const { return m_commands_sent.load(); }

    engine_entry get_entry();
    engine_id get_id();
    int32_t threads_option();
    int32_t hash_option();
    bool uses_gpu();
    // Replaces the options of the entry copy with those of the entry.
    void set_entry_options(const engine_entry& entry);
    // The name of the option that carries name as its alias, else name itself.
    tessel::string resolve_option_alias(tessel::text_ref name);

    // Writes counted commands; false without a running program or once the last
    // lines were sent.
    bool send(tessel::text_ref line);
    bool send_lines(const tessel::text_ref* lines, int32_t count);
    // The lines that end the program ("quit"): nothing is written after them until
    // the next start, even by a report that was already being handled.
    bool send_last(const tessel::text_ref* lines, int32_t count);
    bool send_text(const char* line);
    bool send_move(int32_t m, move_score score) { return opponent_moved(&m, &score, 1); }

    // When the state is not off: off, and disconnected is raised. True when it did.
    bool disconnect();
    // Takes the next process-wide search id (the first of a run is 2) and marks the
    // next report as the first after go; returns the previous id of this player.
    int64_t begin_search();
    // Plays a move the GUI gives into the record (caller holds its write lock); an
    // illegal one is logged as an error and raises illegal_move.
    bool apply_gui_move(int32_t m, move_score score);
    // The engine log: an info record with the log flag (and the error flag).
    void log(tessel::text_ref text, bool error);
    void log_id();
    // Unbinds the process's exit report and the disconnected event (before an engine
    // is handed to the unloader, or let go by a game).
    void detach_events();
    void kill_process();
    void quit_and_delete_process();

    // The GUI-side book that plays for the engine while it has moves.
    void open_own_book(const engine_entry& entry);
    int32_t own_book_move();
    // When the GUI-side book has a move for the current position: starts the clock and
    // hands the move to play_book_move from the main thread, as if the engine had
    // answered it. True when it did.
    bool post_own_book_move();
    // Plays a move of the GUI-side book as the engine's answer (main thread).
    virtual void play_book_move(const board& position, move m) {}

    // The score of the last search report, which the engine's move carries.
    void set_last_score(move_score score);
    move_score last_score();
    // Accepts the engine's move M: charges the search to the clock, plays M with the
    // last reported score into the record and counts it off the period. FORFEIT is set
    // when the search overstepped the time. Returns the score the move carries.
    move_score take_engine_move(int32_t m, engine_state at_report, bool& forfeit);
    // True, and logged, when the record's position has no legal moves to analyse.
    bool analysis_at_leaf();

    // A move report runs from the read of an engine's move (with its state thinking) to
    // the engine's next state, ready or pondering. The game's move_found handler lets
    // the bestmove lock go while it tells the opponent, so the opponent's answer can
    // arrive before the report has ended; processed then, it would be told to an
    // engine that still looks as if it were thinking (which gets a "stop" it never
    // answers) and played before the move it answers. So the reports of engines that
    // share a bestmove lock run one at a time: the scope, made under the lock, lets
    // the lock go and waits (at most milliseconds) while another engine's report with
    // the same lock is under way. An engine's answer to "stop" during a ponder search
    // is no move report and never waits.
    class move_report_scope {
    public:
        move_report_scope(engine_player& player, uint32_t milliseconds);
        ~move_report_scope();
        move_report_scope(const move_report_scope&) = delete;
        move_report_scope& operator=(const move_report_scope&) = delete;

    private:
        engine_player& m_player;
    };
    bool own_book_active() const { return m_own_book_active.load() != 0; }

    // Clocks. A search's clock starts before the command that begins it is written;
    // the answer's handler stops it at the answer's read stamp (think_clock).
    void start_clock() { m_think_clock.start(); }
    void stop_clock() { m_think_clock.stop(); }
    void stop_clock_at(uint64_t read_ticks) { m_think_clock.stop_at(read_ticks); }
    double think_time() const { return m_think_clock.elapsed(); }
    think_clock& thinking_clock() { return m_think_clock; }
    engine_clock& game_clock() { return m_clock; }
    // Charges the search that ended with an accepted move; state is the state the
    // engine was in when its report arrived. True on a forfeit.
    bool charge_clock(engine_state at_report);
    // Counts plies off the period (caller holds the record's write lock).
    void count_moves(int32_t plies);
    clock_reading get_clock() { return m_clock.own(); }
    // Raises time_forfeit when the thinking engine overstepped its time by more than
    // slack (the game controller calls it once per frame with 1.0).
    void check_time_forfeit(double slack);

    game_record record;

protected:
    // Creates, binds and starts the engine_process of the entry copy (a previous one
    // is deleted first). False when the program did not start; the process object
    // then stays for the caller to delete.
    bool start_process();
    // Sets the entry copy and the id at a start.
    void take_entry(const engine_entry& entry);
    void set_id(const tessel::string* name, const tessel::string* author);
    void delete_process();
    engine_process* process() const { return m_process.load(); }

    // A line of the engine, after the line_received event (reader thread); read_ticks
    // is the think clock's tick at which the reader read the line's end.
    virtual void handle_line(tessel::text_ref line, bool from_stderr, uint64_t read_ticks) {}
    // The program has ended (raised on the thread that saw it, before `disconnected`):
    // a start waiting for the handshake stops waiting at once.
    virtual void process_ended() {}
    bool has_process_ended() const { return m_process_ended.load() != 0; }
    // Records why the start failed and logs it as an error of the engine.
    void fail_start(tessel::text_ref reason);
    // The reason of a start that got no answer: the program ended (with its exit code)
    // or stayed silent for `waited_ms`; `answer` names the line that did not come.
    void fail_start_waiting(const char* answer, int32_t waited_ms);
    // The first command did not reach the program: one that is ending closed its input,
    // so its end (and its last lines) is waited for, a little, before the reason is made.
    void fail_start_unsent(const char* answer);

    tessel::string m_start_error;
    std::atomic<int32_t> m_first_info{0};
    std::atomic<int32_t> m_quitting{0};
    // Sends share it; the last lines hold it alone and set m_input_done.
    tessel::rw_mutex m_send_lock;
    bool m_input_done = false;
    std::atomic<int32_t> m_chess960_sent{-1};
    int32_t m_ponder_sent = 0;
    board m_standard_start;

private:
    void on_process_line(tessel::text_ref line, bool from_stderr, uint64_t read_ticks);
    void on_process_exit();
    void on_pipe_error(int pipe);
    void on_line_truncated(int pipe);

    std::atomic<int64_t> m_search_id{0};
    // Signalled (manual reset) while no move report of this engine is under way.
    tessel::event m_report_done;
    tessel::spin_lock* m_bestmove_lock;
    tessel::spin_lock m_own_bestmove_lock;
    std::atomic<engine_process*> m_process{nullptr};
    std::atomic<int32_t> m_process_ended{0};
    tessel::rw_mutex m_start_lines_lock;
    tessel::string m_start_lines[start_line_count];
    int32_t m_start_line_next = 0;   // where the next line goes
    int32_t m_start_line_kept = 0;   // lines held, at most start_line_count
    std::atomic<int32_t> m_state{state_off};
    tessel::rw_mutex m_caps_lock;
    uint32_t m_caps = 0;
    think_clock m_think_clock;
    engine_clock m_clock;
    tessel::rw_mutex m_entry_lock;
    engine_entry m_entry;
    tessel::rw_mutex m_id_lock;
    engine_id m_id;
    std::atomic<int64_t> m_commands_sent{1};
    std::atomic<int32_t> m_own_book_active{0};
    tessel::rw_mutex m_event_lock;
    tessel::rw_mutex m_book_lock;
    tessel::strong_ref<opening_source> m_own_book;
    tessel::rw_mutex m_score_lock;
    move_score m_last_score;
};

// The player of a protocol: 3 a bye_player (1 UCI and 2 xboard come with their
// adapters). Any other protocol gives null. The adjudicator reference is always
// consumed: the player's record keeps it, or it is released.
tessel::strong_ref<engine_player> create_engine_player(int32_t protocol, adjudicator* rules);

}  // namespace orvane
