/*
 * Runs one game tab: it sets up the engines, clocks and opening line, asks engines for moves,
 * reacts to each engine's events, and keeps the board, the game record, the PGN document and the
 * graphs in step until the game ends. Engine callbacks run on engine threads. They update atomics
 * in state and hand the rest to the main thread through post_to_main, which holds only a weak
 * reference, so work for a controller that is gone is dropped. The record, guarded by its rw lock,
 * holds the moves the engines play to, while position is the board the tab shows. start must run
 * after the start job has filled state, and finish_game acts once per recorded game (guarded by
 * state.over), then hands the engines to the unloader and releases the budget.
 */
#include "games/game_controller.h"

#include "chess/opening_source.h"
#include "chess/pgn_game.h"
#include "chess/result_reason.h"
#include "configuration/config_set.h"
#include "configuration/general_config.h"
#include "configuration/time_control_config.h"
#include "engines/engine_info.h"
#include "engines/engine_player.h"
#include "engines/engine_unloader.h"
#include "engines/time_limits.h"
#include "framework/core/clock.h"
#include "framework/core/logger.h"
#include "framework/core/main_thread_queue.h"
#include "framework/core/scheduler.h"
#include "framework/core/string_builder.h"
#include "games/comment_points.h"
#include "games/game_view.h"
#include "games/tournament.h"

#include <bit>
#include <cmath>

using namespace tessel;

namespace orvane {

namespace {

// 0 is White; any other value gives "black".
const char* side_word(int side) { return side == 0 ? "white" : "black"; }

// Runs fn on the main thread with a strong reference, when the controller still lives;
// at the next frame, or at once (waking the frame loop) when `now` is set.
template <class F>
void post_to_main(game_controller* c, F&& fn, bool now = false)
{
    // The callable keeps only the weak reference and runs fn only if locking it yields a live
    // controller.
    weak_ref self(c);
    main_thread_callable call([self, fn]() mutable {
        strong_ref<game_controller> held = self.lock_as<game_controller>();
        if (held)
            fn(*held);
    });
    if (now)
        main_thread_post_now(static_cast<main_thread_callable&&>(call));
    else
        main_thread_post(static_cast<main_thread_callable&&>(call));
}

// Plies played before this position. Fullmove 1 with White to move gives 0, with Black to move 1,
// and fullmove 3 with Black to move gives 5. A fullmove number of 0 gives a negative value, which
// on_move_found clamps.
int32_t ply_of(const board& b) { return 2 * b.fullmove_number + (b.side == black ? 1 : 0) - 2; }

// The graphs' x of a node's move: 0 for White's first move.
int32_t node_ply(const pgn_move_node& n)
{
    // The node's position is the one before its move. A fullmove number of 0 is treated as 1, so
    // for example fullmove 2 with Black to move gives 3.
    int32_t full = n.position.fullmove_number - 1;
    return 2 * (full > 0 ? full : 0) + (n.position.side == black ? 1 : 0);
}

}  // namespace

// Counts only pawns through queens. It is true when the side has none of them (a lone king), or
// when its only piece is one knight or bishop and the other side has none of them either.
bool side_cannot_mate(const board& b, int side)
{
    auto pieces_of = [&](int colour) {
        int n = 0;
        for (int type = pawn; type <= queen; ++type)
            n += b.material_count(colour, type);
        return n;
    };
    int own = pieces_of(side);
    if (own == 0)
        return true;
    int minors = b.material_count(side, knight) + b.material_count(side, bishop);
    return own == 1 && minors == 1 && pieces_of(1 - side) == 0;
}

// Takes a reference on the config set. The game's signals are bound to lambdas holding a raw this,
// which is why the destructor resets them before releasing the game.
game_controller::game_controller(int32_t tab_kind, config_set* set, engine_unloader* engine_unloader, game_view* v,
                                 bool graphs)
    : kind(tab_kind), view(v), config(set), unloader(engine_unloader), graph_flag(graphs)
{
    if (config)
        config->add_ref();
    position.set_start_position();
    game = pgn_game::create();
    if (game) {
        game->clear();
        game->move_followed.bind_lambda([this] { on_line_entered(); });
        game->line_truncated.bind_lambda([this] { resync_from_document(); });
    }
    update_material();
}

// Order matters: the view is told first, then the start job is waited for so it cannot fill state
// mid-teardown, then the engines and budget are handed off, and only then are state, the game and
// the config released.
game_controller::~game_controller()
{
    if (view)
        view->controller_gone();
    wait_start_job();
    // Engines still held go to the unloader, as those of an aborted game do, and the
    // budget after them: the last reference may go on an engine's reader thread (a
    // tab closed while a move came in), which cannot wait there for the engines'
    // threads to end (its own among them).
    for (int side = 0; side < 2; ++side) {
        if (!state.engines[side])
            continue;
        if (unloader) {
            unloader->unload(state.engines[side]);
        } else {
            state.engines[side]->detach_events();
            state.engines[side]->shutdown(10000);
        }
    }
    if (state.budget_task) {
        if (unloader)
            unloader->release_task(state.budget_task);
        else
            state.budget_task->release_budget();
    }
    reset_state();
    if (game) {
        game->move_followed.reset();
        game->line_truncated.reset();
        game->release();
    }
    if (config)
        config_set::release(config);
}

// Joins the start job before anything is cleared. A new shared_move_lock replaces the old one;
// engines bound to the old lock hold their own reference to it (see bind_engine).
void game_controller::reset_state()
{
    // Field by field: the atomics of a game state cannot be moved.
    state.start_job.join();
    state.tour.reset();
    state.game_number = state.white_index = state.black_index = -1;
    state.opening_board.set_start_position();
    state.opening_moves.clear();
    state.has_opening = false;
    state.move_lock = make_ref<shared_move_lock>();
    state.book.reset();
    state.settings.init();
    state.budget_task.reset();
    for (int side = 0; side < 2; ++side) {
        state.engines[side].reset();
        state.thinking[side].store(0);
        state.no_clock[side] = false;
        state.info_bits[side].store(0);
        state.last_score[side].store(0);
        state.last_mate[side].store(0);
        state.last_depth[side].store(0);
        state.last_nodes[side].store(0);
        state.last_nps[side].store(0);
        state.last_tbhits[side].store(0);
    }
    state.start_failures.store(0);
    state.over.store(0);
    state.record.reset();
    state.start_ticks = 0;
}

void game_controller::wait_start_job() { state.start_job.join(); }

// ---- start ----

void game_controller::start()
{
    // A failed start job leaves start_failures nonzero. The budget is then released and the state
    // reset, and nothing is started.
    if (state.start_failures.load() != 0) {
        state.start_job.join();
        if (state.budget_task)
            state.budget_task->release_budget();
        reset_state();
        return;
    }
    // The start job must have filled the engines and settings before they are read below.
    state.start_job.join();
    if (state.engines[0] || state.engines[1])
        view->show_logos();
    state.start_ticks = clock::ticks();

    for (int side = 0; side < 2; ++side) {
        engine_player* e = state.engines[side].get();
        if (e == nullptr)
            continue;
        time_limits limits;
        const time_control_config* tc = config ? config->time_control : nullptr;
        if (tc) {
            // The side's own time-control set is used if its index is valid, otherwise the active
            // set. If that is out of range too, the default limits stand.
            int32_t index = state.settings.tc_set[side];
            if (index < 0 || index >= time_control_config::set_count)
                index = tc->active_set;
            if (index >= 0 && index < time_control_config::set_count)
                limits = time_limits::from_set(tc->sets[index]);
        }
        e->set_time_limits(limits);
        // With no periods and no positive move time the side has no clock: no clock is shown for
        // it, and tick never checks it for a time forfeit.
        state.no_clock[side] = limits.periods.count == 0 && !(limits.move_time > 0);
        clock_reading c = e->get_clock();
        // Each side's clock is also given to the other engine, when there is one.
        if (state.engines[1 - side])
            state.engines[1 - side]->set_opponent_clock(c.remaining, c.increment);
        if (!state.no_clock[side])
            view->set_clock(side, c.remaining);
    }

    array<move> line;
    // A tournament game or a set opening starts from the board and moves that the start job
    // stored.
    if (state.tour || state.has_opening) {
        position = state.opening_board;
        line = state.opening_moves;
        apply_start_position();
    }
    // The book is used only between two engines with no set opening. A failed draw clears the line
    // and leaves the board unchanged. The book is then dropped, so ask_side never consults it in
    // such a game.
    if (state.book && both_engines() && !state.has_opening) {
        board from = position;
        if (!state.book->next_shuffled(from, line))
            line.clear();
        else
            position = from;
        state.book.reset();
        apply_start_position();
    }
    // The start position may have ended the game already (set up mated or stalemated,
    // or decided by the tablebases): it ends now, before any move is replayed or asked
    // for, rather than waiting for a move that never comes.
    finish_game();
    // Each opening move goes to both engines, then to the record, the board and the view. Flags 11
    // (1, 2 and 8) mean: comment it as book, play no sound, and do not pass it to the record and
    // engines again in on_board_move.
    for (int32_t i = 0; i < line.count && !is_over(); ++i) {
        move m = line[i];
        for (int side = 0; side < 2; ++side) {
            if (state.engines[side])
                {
                    int32_t code = int32_t(m);
                    state.engines[side]->opponent_moved(&code, nullptr, 1);
                }
        }
        {
            rw_mutex::write_lock guard(state.record->lock);
            // Even indices are logged as side 1 and odd ones as side 2.
            if (state.tour && state.tour->debug_enabled())
                write_debug_found(i % 2 == 0 ? 1 : 2, m);
            state.record->play_move(m, move_score{});
        }
        play_on_board(m);
        view->move_played(position, m, 11, move_score{});
        on_board_move(m, 11, move_score{});
        finish_game();
    }
    // A game with a human: input is locked while an engine is to move.
    if (!both_engines() && !is_over()) {
        int to_move = position.side;
        view->set_input_locked(state.engines[to_move].get() != nullptr);
    }
    for (int side = 0; side < 2; ++side) {
        if (state.engines[side])
            bind_engine(side);
    }
    game_started();
    // Between engines, the side the record says is to move is asked first.
    if (both_engines() && !is_over()) {
        int to_move;
        {
            rw_mutex::read_lock guard(state.record->lock);
            to_move = state.record->side_to_move();
        }
        ask_side(to_move);
    }
}

// The standard start at move 1 only refreshes the view. Any other start goes, as a FEN, to the
// record, the document and every engine under the record's write lock, and the cursor returns to
// node 0.
void game_controller::apply_start_position()
{
    board standard;
    standard.set_start_position();
    if (position.same_position(standard) && position.fullmove_number == 1) {
        view->board_set(position);
        update_material();
        return;
    }
    // get_fen returns the end of what it wrote, and the string is terminated there.
    char fen[128];
    *position.get_fen(fen, false) = 0;
    {
        rw_mutex::write_lock guard(state.record->lock);
        state.record->set_start_board(position);
        if (game)
            game->set_start_fen(fen, false);
        for (int side = 0; side < 2; ++side) {
            if (state.engines[side])
                state.engines[side]->set_fen(fen);
        }
    }
    cursor = 0;
    view->board_set(position);
    // The info line describes the set-up position before its first move.
    update_material();
}

// The engine's best-move lock is the game's shared move lock, kept alive through
// bestmove_lock_owner. Every event is wrapped by with, which locks the weak reference on each call
// and drops the event once the controller is gone.
void game_controller::bind_engine(int side)
{
    engine_player& e = *state.engines[side];
    e.bestmove_lock_owner = strong_ref<ref_counted>(state.move_lock.get());
    e.set_bestmove_lock(&state.move_lock->lock);
    weak_ref self(this);
    auto with = [self](auto fn) {
        return [self, fn](auto&&... args) mutable {
            strong_ref<game_controller> c = self.lock_as<game_controller>();
            if (!c)
                return;
            fn(*c, args...);
            // A tab closed meanwhile may have left this the last reference: the
            // controller then goes on the main thread, where its tab's widgets live.
            if (c->strong_count() == 1)
                main_thread_post([c]() {});
        };
    };
    e.disconnected.bind_lambda(with([side](game_controller& c) { c.on_disconnect(side); }));
    e.illegal_move.bind_lambda(with([side](game_controller& c, text_ref t) { c.on_illegal_move(side, t); }));
    e.thinking.bind_lambda(with([side](game_controller& c) { c.on_thinking(side); }));
    e.time_forfeit.bind_lambda(with([side](game_controller& c) { c.on_time_forfeit(side); }));
    e.resign.bind_lambda(with([side](game_controller& c, text_ref t) { c.on_resign(side, t); }));
    e.info.bind_lambda(with([side](game_controller& c, const engine_info& i) { c.on_info(side, i); }));
    e.move_found.bind_lambda(with([side](game_controller& c, int32_t m, move_score s) { c.on_move_found(side, m, s); }));
}

// ---- asking for moves ----

void game_controller::ask_side(int side)
{
    // Nothing happens when the side has no engine, is already thinking, there is no record, the
    // game is not running, or it is not this side's turn.
    engine_player* e = state.engines[side].get();
    if (e == nullptr || state.thinking[side].load() || !state.record)
        return;
    {
        rw_mutex::read_lock guard(state.record->lock);
        if (!state.record->is_running() || state.record->side_to_move() != side)
            return;
    }
    // A game with a human and a book: a book move is played on the main thread with flags 3 (book
    // comment, no sound) after a legality check, and the engine is not asked.
    if (!both_engines() && state.book) {
        book_pick pick = state.book->pick_move(position);
        if (pick.found) {
            move m = pick.move_code;
            post_to_main(this, [m](game_controller& c) {
                if (!c.position.is_legal(m))
                    return;
                c.play_on_board(m);
                c.view->move_played(c.position, m, 3, move_score{});
                c.on_board_move(m, 3, move_score{});
                c.view->set_input_locked(c.state.engines[c.position.side].get() != nullptr);
            });
            return;
        }
    }
    // The last search's values are cleared, so the next report carries only this search's values.
    // thinking is set before go so that a second ask returns early.
    state.info_bits[side].store(0);
    state.last_score[side].store(0);
    state.last_mate[side].store(0);
    state.last_depth[side].store(0);
    state.thinking[side].store(1);
    e->go();
    post_to_main(this, [side](game_controller& c) {
        if (!c.is_over())
            c.view->start_clock(side);
    });
}

bool game_controller::needs_frames() const
{
    // Frames are needed while a close is counting down, an engine is loaded, or a start job is
    // still running.
    const job* starting = state.start_job.get();
    return close_countdown > 0 || state.engines[0] || state.engines[1] || (starting && !starting->is_done());
}

void game_controller::update(double dt)
{
    // finish_game sets the countdown to 1.0 after a tournament game. On reaching zero it becomes
    // -1, so close_requested fires only once.
    if (close_countdown > 0) {
        close_countdown -= dt;
        if (close_countdown <= 0) {
            close_countdown = -1;
            close_requested();
            return;
        }
    }
    // Between engines, moves are driven from on_move_found. Otherwise both sides are polled every
    // frame once no start job is held.
    if (both_engines() || state.start_job)
        return;
    for (int side = 0; side < 2; ++side)
        ask_side(side);
}

void game_controller::tick(double dt)
{
    if (is_over())
        return;
    // Time forfeits are checked about once a second, and only for thinking sides that have a
    // clock.
    check_countdown -= dt;
    if (check_countdown > 0)
        return;
    check_countdown = 1.0;
    for (int side = 0; side < 2; ++side) {
        if (state.thinking[side].load() && state.engines[side] && !state.no_clock[side])
            state.engines[side]->check_time_forfeit(1.0);
    }
}

// ---- engine events ----

void game_controller::write_debug_found(int side_number, move m)
{
    char coord[16];
    *position.move_to_coord(coord, m) = 0;
    string_builder b;
    b.appendf("%u*%d*Found move:%s", unsigned(clock::elapsed_ms()), side_number, coord);
    state.tour->write_debug_log(b.view());
}

// Runs on the engine's thread under engines_lock as a reader, so abort and finish_game, which take
// it as writers, cannot remove the engines meanwhile.
void game_controller::on_move_found(int side, int32_t m, move_score score)
{
    rw_mutex::read_lock engines_guard(engines_lock);
    // A result may stand before finish_game has run: a flag fell as the mover's last
    // move came in, and the opponent, already asked, answers into a finished game.
    if (is_over() || !state.record || !state.record->is_running())
        return;
    int other = 1 - side;
    engine_player* opponent = state.engines[other].get();
    // The move lock must be held on entry, since it is unlocked here. It is released while the
    // waiting opponent is told the move, then taken back.
    if (opponent && !state.thinking[other].load()) {
        state.move_lock->lock.unlock();
        opponent->opponent_moved(&m, &score, 1);
        state.move_lock->lock.lock();
    }
    move_report r;
    {
        rw_mutex::write_lock guard(state.record->lock);
        // Checked again under the write lock, because a result may have been set since the first
        // check.
        if (!state.record->is_running())
            return;
        board before = state.record->get_board();
        if (state.tour && state.tour->debug_enabled()) {
            char coord[16];
            *before.move_to_coord(coord, move(m)) = 0;
            string_builder b;
            b.appendf("%u*%d*Found move:%s", unsigned(clock::elapsed_ms()), before.side + 1, coord);
            state.tour->write_debug_log(b.view());
        }
        int32_t ply = ply_of(before);
        r.ply = ply > 0 ? ply : 0;
        state.record->play_move(move(m), score);
    }
    engine_player& mover = *state.engines[side];
    r.side = side;
    r.move_code = move(m);
    r.score = score;
    r.think_time = mover.think_time();
    clock_reading c = mover.get_clock();
    r.remaining = c.remaining;
    r.increment = c.increment;
    result_snapshot result = state.record->get_result();
    // Flag 4 marks a move between engines that ended the game. It is posted at once, and the
    // opponent is not asked.
    if (both_engines() && result.valid && result.code != 0)
        r.flags = 4;
    // A snapshot of what this search reported. A mate takes the place of a score.
    int32_t bits = state.info_bits[side].load();
    r.info_bits = bits;
    if (bits & info_bit_mate)
        r.last_mate = state.last_mate[side].load();
    else if (bits & info_bit_score)
        r.last_score = state.last_score[side].load();
    if (bits & info_bit_depth)
        r.last_depth = state.last_depth[side].load();
    r.last_nodes = state.last_nodes[side].load();
    r.last_nps = state.last_nps[side].load();
    r.last_tbhits = state.last_tbhits[side].load();
    // The move that ends the game goes at once: the game's end (and a tournament's next
    // game) waits for it.
    post_to_main(this, [r](game_controller& ctl) { ctl.on_move_main(r); }, (r.flags & 4) != 0);
    // Between engines, the opponent is asked straight from this thread. In a game with a human,
    // thinking is cleared in on_move_main instead.
    if (both_engines()) {
        state.thinking[side].store(0);
        if (opponent)
            opponent->set_opponent_clock(c.remaining, c.increment);
        if (!(r.flags & 4))
            ask_side(other);
    }
}

void game_controller::on_info(int side, const engine_info& info)
{
    // The view gets a copy on the main thread only when this side's output is shown. The latest
    // values are kept below, in atomics, for on_move_found.
    if (view->has_output(side)) {
        engine_info copy = info;
        post_to_main(this, [side, copy](game_controller& c) {
            if (c.is_over() || !c.state.engines[side])
                return;
            // Reading an engine's memory walks its memory map (milliseconds for a large
            // hash): at most four readings a second, not one per info line.
            const uint32_t now = clock::elapsed_ms() | 1;
            if (c.memory_read_ms[side] == 0 || now - c.memory_read_ms[side] >= 250) {
                c.memory_use[side] = c.state.engines[side]->process_memory();
                c.memory_read_ms[side] = now;
            }
            c.view->add_info(side, copy, c.state.engines[side]->search_id(), c.memory_use[side]);
        });
    }
    if (info.flags & info_depth) {
        state.last_depth[side].store(info.depth);
        state.info_bits[side].fetch_or(info_bit_depth);
    }
    if (info.flags & info_score) {
        state.last_score[side].store(info.score_cp);
        state.info_bits[side].fetch_or(info_bit_score);
    }
    if (info.flags & info_mate) {
        state.last_mate[side].store(info.mate);
        state.info_bits[side].fetch_or(info_bit_mate);
    }
    if (info.flags & info_nodes) {
        state.last_nodes[side].store(uint64_t(info.nodes));
        state.info_bits[side].fetch_or(info_bit_nodes);
    }
    if (info.flags & info_nps) {
        state.last_nps[side].store(uint64_t(info.nps));
        state.info_bits[side].fetch_or(info_bit_nps);
    }
    if (info.flags & info_tbhits) {
        state.last_tbhits[side].store(uint64_t(info.tbhits));
        state.info_bits[side].fetch_or(info_bit_tbhits);
    }
}

void game_controller::on_thinking(int side)
{
    // Marks the side as thinking and starts its clock on the main thread, unless the game is over
    // by then.
    state.thinking[side].store(1);
    post_to_main(this, [side](game_controller& c) {
        if (!c.is_over())
            c.view->start_clock(side);
    });
}

void game_controller::post_finish()
{
    // At once rather than at the next frame: a tournament's next game waits for it.
    weak_ref self(this);
    main_thread_post_now([self]() mutable {
        if (strong_ref<game_controller> held = self.lock_as<game_controller>())
            held->finish_game();
    });
}

void game_controller::end_by_side(int side, uint8_t code, uint8_t reason, const char* text, bool log_it)
{
    if (!state.record)
        return;
    bool set;
    {
        rw_mutex::write_lock guard(state.record->lock);
        // set_result reports whether this call set the result. Only then is the text logged and
        // the finish posted, so a second ending does nothing.
        set = state.record->set_result(code, reason, text);
    }
    if (log_it && set)
        log_printf_level(5, "%s", text);
    if (set)
        post_finish();
}

void game_controller::on_disconnect(int side)
{
    string_builder b;
    b.printf("%s disconnects", side_word(side));
    // The black reason code is the white one plus 1, chosen by side. For example,
    // reason_white_disconnects + 1 for Black.
    end_by_side(side, side == 0 ? result_black_wins : result_white_wins, uint8_t(reason_white_disconnects + side),
                b.c_str(), true);
}

void game_controller::on_illegal_move(int side, text_ref text)
{
    string_builder b;
    b.printf("%s forfeits by illegal move ", side_word(side)).append_text_ref(text);
    end_by_side(side, side == 0 ? result_black_wins : result_white_wins, uint8_t(reason_white_illegal_move + side),
                b.c_str(), true);
}

void game_controller::on_time_forfeit(int side)
{
    if (!state.record)
        return;
    board now;
    {
        rw_mutex::read_lock guard(state.record->lock);
        now = state.record->get_board();
    }
    // A flag fall against a side that could never mate is a draw, not a loss.
    if (side_cannot_mate(now, 1 - side)) {
        // The draw carries no text.
        end_by_side(side, result_draw, uint8_t(reason_white_time_no_loss + side), nullptr, true);
        return;
    }
    string_builder b;
    b.printf("%s forfeits on time", side_word(side));
    end_by_side(side, side == 0 ? result_black_wins : result_white_wins, uint8_t(reason_white_time_forfeit + side),
                b.c_str(), true);
}

void game_controller::on_resign(int side, text_ref text)
{
    string_builder b;
    // The engine's own text is used when it gave one. A resignation is never logged.
    if (text.length > 0)
        b.append_text_ref(text);
    else
        b.printf("%s resigns", side_word(side));
    end_by_side(side, side == 0 ? result_black_wins : result_white_wins, uint8_t(reason_white_resigns + side),
                b.c_str(), false);
}

// ---- the game tab's part ----

void game_controller::on_move_main(const move_report& r)
{
    view->stop_clock(r.side);
    if (!state.no_clock[r.side])
        view->set_clock(r.side, r.remaining);
    if (r.info_bits & info_bit_mate) {
        int32_t m = r.last_mate;
        // A mate is shown as 50000 plus the mate count, with the mate's sign: mate 3 gives 50003,
        // mate -2 gives -50002, and 0 gives 0.
        view->set_eval(r.side, move_score{50000 * (m > 0 ? 1 : m < 0 ? -1 : 0) + m, true});
    } else {
        view->set_eval(r.side, r.score);
    }
    if (!both_engines())
        state.thinking[r.side].store(0);
    // Back to the end of the line, where the move belongs, when the user was looking
    // at an earlier position.
    if (game && game->nodes.count > 0) {
        // line_end follows the cursor's line to its last node.
        int32_t end = line_end(cursor);
        if (end != cursor)
            on_node_selected(end);
    }

    // position has not played the move yet, so its side to move is the mover and the graph series
    // is the mover's.
    int32_t series = position.side;
    string_builder comment;
    if (r.info_bits & info_bit_mate) {
        // The comment is built as, for example, "+M5" or "0.35", then "/20" for the depth, then
        // the think time such as "1.23s", and the decision time when shown.
        comment.appendf("%cM%d", r.last_mate >= 0 ? '+' : '-', r.last_mate >= 0 ? r.last_mate : -r.last_mate);
    } else if (r.info_bits & info_bit_score) {
        comment.appendf("%0.2lf", double(r.last_score) / 100.0);
    }
    if (r.info_bits & info_bit_depth) {
        comment.appendf("/%d", r.last_depth);
        view->add_graph_point(graph_depth, series, r.ply, double(r.last_depth));
    }
    if (r.info_bits & info_bit_nodes)
        view->add_graph_point(graph_nodes, series, r.ply, double(r.last_nodes) / 1e6);
    if (r.info_bits & info_bit_nps)
        view->add_graph_point(graph_speed, series, r.ply, double(r.last_nps) / 1e6);
    if (r.info_bits & info_bit_tbhits)
        view->add_graph_point(graph_tbhits, series, r.ply, double(r.last_tbhits) / 1000.0);
    if (!comment.empty())
        comment.append_char(' ');
    comment.appendf("%0.2lfs", r.think_time);
    double decision = 0;
    const bool decision_shown = config && config->general && config->general->enable_decision_time;
    if (decision_shown && view->decision_time(r.side, decision)) {
        comment.append_char(' ');
        // A decision under 0.005 s is written "0s", not "0.00s".
        if (decision < 0.005)
            comment.append_cstr("0s");
        else
            comment.appendf("%0.2lfs", decision);
        view->add_graph_point(graph_decision_time, series, r.ply, decision);
    }
    if (r.score.has_score) {
        double pawns = double(r.score.score) / 100.0;
        // Clamped to plus or minus 30 pawns, and negated for side 1.
        pawns = pawns > 30 ? 30 : pawns < -30 ? -30 : pawns;
        view->add_graph_point(graph_eval, series, r.ply, r.side == 1 ? -pawns : pawns);
    }
    view->add_graph_point(graph_time, series, r.ply, r.think_time);

    // A move illegal on the shown board still updates clocks, eval and graphs, but is not played
    // or commented.
    if (!position.is_legal(r.move_code))
        return;
    char san[32];
    *position.move_to_san(san, r.move_code) = 0;
    play_on_board(r.move_code);
    // Flag 8 is always set, since the record already has the move. Flag 2 (no sound) is added when
    // the board is hidden, and flag 4 is kept from the report: a visible game-ending move gives
    // 12.
    int32_t flags = r.flags | (view->board_visible() ? 8 : 10);
    view->move_played(position, r.move_code, flags, r.score);
    on_board_move(r.move_code, flags, r.score);
    view->set_input_locked(state.engines[position.side].get() != nullptr);
    if (game && !comment.empty()) {
        game->set_comment(cursor, string::from_text_ref(comment.view()));
        view->moves_changed();
    }
    move_shown(r.side, text_ref::from_chars(san, -1), comment.view());
}

// Flag bits: 1 comments the move as book, 2 silences it, 4 marks the game-ending engine move, and
// 8 means the record and engines already have it. A change of line_counter during add_move also
// sets 8. In a game with a human, the record and engines get the move here. The finish is posted
// after every move, except between engines, where it comes only on the move flagged 4.
void game_controller::on_board_move(move m, int32_t flags, move_score score)
{
    if (!(flags & 2))
        view->move_sound((m & (move_capture | move_en_passant)) != 0);
    int32_t lines_before = line_counter;
    if (game) {
        if (game->add_move(cursor, m) && (flags & 1))
            game->set_comment(cursor, string("book"));
    }
    if (line_counter != lines_before)
        flags |= 8;
    view->moves_changed();
    if (state.record && !both_engines() && !(flags & 8)) {
        {
            rw_mutex::write_lock guard(state.record->lock);
            state.record->play_move(m, move_score{});
        }
        for (int side = 0; side < 2; ++side) {
            if (state.engines[side])
                {
                    int32_t code = int32_t(m);
                    state.engines[side]->opponent_moved(&code, nullptr, 1);
                }
        }
    }
    view->set_side_to_move(position.side);
    position_changed();
    if (!both_engines() && !(flags & 8))
        view->set_input_locked(state.engines[position.side].get() != nullptr);
    update_material();
    if (!(both_engines() && state.record && !(flags & 4)))
        post_finish();
}

void game_controller::play_on_board(move m)
{
    // The fullmove number is counted up here after Black's move.
    position.make_move(m);
    if (position.side == white)
        ++position.fullmove_number;
}

int32_t game_controller::line_end(int32_t node) const
{
    if (!game || node < 0 || node >= game->nodes.count)
        return node;
    // guard limits the walk to the node count, so a cycle in next cannot loop forever.
    for (int32_t guard = game->nodes.count; guard > 0 && game->nodes[node].next >= 0; --guard)
        node = game->nodes[node].next;
    return node;
}

void game_controller::on_node_selected(int32_t index)
{
    // An out-of-range index, or no game, only clears the graph marker.
    if (!game || index < 0 || index >= game->nodes.count) {
        set_graph_markers(-1);
        return;
    }
    cursor = index;
    const pgn_move_node& node = game->nodes[index];
    // The graph marker is set only for main-line nodes.
    set_graph_markers(node.variation >= 0 ? -1 : node_ply(node));
    // The board is rebuilt from the node's stored position with the node's own move replayed, when
    // that move is legal.
    position = node.position;
    move last = 0;
    if (node.move_code != 0 && position.is_legal(node.move_code)) {
        play_on_board(node.move_code);
        last = node.move_code;
    }
    view->show_node(index, position, last);
    // The game shows as over at the last main-line node when the document has a result, or when
    // the game itself is over.
    const bool last_of_decided = node.variation < 0 && node.next < 0 && node.move_code != 0 && game->result != 0;
    view->set_game_over(last_of_decided || (is_over() && node.variation < 0 && node.next < 0));
    view->set_side_to_move(position.side);
    update_material();
    position_changed();
    node_selected(index);
}

void game_controller::on_tag_changed(const string& name, const string& value)
{
    if (name.view().equals(text_ref::literal("Result")))
        view->moves_changed();
    else if (name.view().equals(text_ref::literal("White")))
        view->set_player_name(0, value.view());
    else if (name.view().equals(text_ref::literal("Black")))
        view->set_player_name(1, value.view());
}

void game_controller::clear_graphs() { view->clear_graphs(); }

void game_controller::set_graph_markers(int32_t ply) { view->set_graph_marker(ply); }

void game_controller::rebuild_graphs()
{
    if (!game)
        return;
    view->clear_graphs();
    // With the internal-analysis tag every point goes to series 0. Otherwise the point goes to the
    // series of the side to move at that node.
    const bool internal = game->tag("orvane_internal_analysis") != nullptr;
    array<comment_point> points;
    for (const pgn_move_node& n : game->nodes) {
        // Only main-line nodes with a move and at least one comment are read.
        if (n.variation >= 0 || n.move_code == 0 || n.comment_count == 0)
            continue;
        const int side = internal ? 0 : n.position.side;
        const int32_t ply = node_ply(n);
        const string* comments = game->comments_of(n);
        for (int32_t i = 0; i < n.comment_count; ++i) {
            points.clear();
            read_comment_points(comments[i].view(), side, points);
            for (const comment_point& p : points)
                view->add_graph_point(p.graph, side, ply, p.value);
        }
    }
    view->set_graph_marker(-1);
}

void game_controller::on_line_entered()
{
    // Counted only in a game with a record and an engine. on_board_move compares the counter
    // before and after add_move.
    if (state.record && (state.engines[0] || state.engines[1]))
        ++line_counter;
}

void game_controller::resync_from_document()
{
    // The record is rebuilt from the document's main line, stopping at the first move it refuses.
    // Every engine then restarts with new_game, the start FEN and those moves. Scores are passed
    // only when there is one for every move.
    view->clear_graphs();
    if (!game || !state.record || !(state.engines[0] || state.engines[1]))
        return;
    ++line_counter;
    board start = game->nodes.count > 0 ? game->nodes[0].position : game->start;
    array<int32_t> moves;
    {
        rw_mutex::write_lock guard(state.record->lock);
        state.record->set_start_board(start);
        for (int32_t n = game->nodes.count > 0 ? game->nodes[0].next : -1; n >= 0; n = game->nodes[n].next) {
            if (!state.record->play_move(game->nodes[n].move_code, move_score{}))
                break;
            moves.push(int32_t(game->nodes[n].move_code));
        }
    }
    char fen[128];
    *start.get_fen(fen, false) = 0;
    array<move_score> scores;
    {
        rw_mutex::read_lock guard(state.record->lock);
        list_view<move_score> kept = state.record->get_scores();
        for (int32_t i = 0; i < kept.count; ++i)
            scores.push(kept.data[i]);
    }
    for (int side = 0; side < 2; ++side) {
        engine_player* e = state.engines[side].get();
        if (!e)
            continue;
        state.thinking[side].store(0);
        e->new_game(state.settings.engine_ponder[side]);
        e->set_fen(fen);
        if (moves.count > 0)
            e->opponent_moved(moves.data, scores.count == moves.count ? scores.data : nullptr, moves.count);
    }
}

void game_controller::update_material()
{
    // Pawn 1, knight 3, bishop 3, rook 5, queen 10, White minus Black. White up a rook and Black
    // up a knight gives +2.
    static const int32_t values[6] = {1, 3, 3, 5, 10, 0};
    int32_t sum = 0;
    for (int type = pawn; type <= queen; ++type)
        sum += values[type - 1] * (position.material_count(white, type) - position.material_count(black, type));
    // Counts all men on the board, kings included, from the two colour bitboards.
    int32_t men = int32_t(std::popcount(position.bb[0] | position.bb[1]));
    view->set_material(sum, position.halfmove_clock, men);
}

// ---- the end ----

void game_controller::abort()
{
    // Setting over makes finish_game's exchange return early. The write lock on engines_lock waits
    // out any on_move_found still running.
    wait_start_job();
    state.over.store(1);
    rw_mutex::write_lock guard(engines_lock);
    for (int side = 0; side < 2; ++side) {
        if (!state.engines[side])
            continue;
        if (unloader) {
            unloader->unload(state.engines[side]);
        } else {
            state.engines[side]->detach_events();
            state.engines[side]->shutdown(10000);
        }
        state.engines[side].reset();
    }
    if (state.budget_task) {
        if (unloader)
            unloader->release_task(state.budget_task);
        else
            state.budget_task->release_budget();
        state.budget_task.reset();
    }
}

string game_controller::anomaly_text(uint8_t reason, const string& result_text, const string& pgn)
{
    // Only disconnects, time forfeits, illegal moves and flag falls without a loss name a side.
    // Any other reason, or a side whose output is not shown, gives an empty string.
    int side = -1;
    if (reason == reason_white_disconnects || reason == reason_white_time_forfeit ||
        reason == reason_white_illegal_move || reason == reason_white_time_no_loss)
        side = 0;
    else if (reason == reason_black_disconnects || reason == reason_black_time_forfeit ||
             reason == reason_black_illegal_move || reason == reason_black_time_no_loss)
        side = 1;
    if (side < 0 || !view->has_output(side))
        return string();
    string_builder b;
    b.appendf("\nanomaly: %s\n", result_text.c_str());
    b.appendf("last engine output (%s)\n", state.settings.engine_name[side].c_str());
    b.append(view->console_text(side));
    // Ticks converted to microseconds, with a frequency of 0 taken as 1.
    uint64_t micros = clock::ticks() * 1000000ull / (clock::frequency() ? clock::frequency() : 1);
    b.appendf("%I64u>> anomaly log time\n\n", micros);
    b.append_cstr("pgn:\n").append(pgn);
    return string::from_text_ref(b.view());
}

void game_controller::finish_game()
{
    // A tab without a game record of its own (the scratchpad, a loaded game) ends with
    // the result of the analysed position, unless its document has one already.
    result_snapshot result;
    // A tab with a record uses the record's result. A tab without one uses the analysis result,
    // but only if its document has no result yet.
    if (state.record)
        result = state.record->get_result();
    else if (!analysis_result.is_empty() && game && game->result == 0)
        result = analysis_result();
    else
        return;
    if (!result.valid || result.code == 0)
        return;
    // The first caller for a recorded game turns over from 0 to 1; every later call returns here.
    if (state.record && state.over.exchange(1))
        return;
    if (state.tour && game) {
        // Rounded to whole seconds: 3725.6 s gives 3726 and "01:02:06".
        double seconds = double(clock::ticks() - state.start_ticks) / double(clock::frequency() ? clock::frequency() : 1);
        int64_t total = int64_t(std::floor(seconds + 0.5));
        string_builder d;
        d.appendf("%02I64d:%02d:%02d", total / 3600, int((total / 60) % 60), int(total % 60));
        game->set_tag(text_ref::literal("GameDuration"), d.view());
        string_builder p;
        {
            rw_mutex::read_lock guard(state.record->lock);
            p.appendf("%d", state.record->move_count());
        }
        game->set_tag(text_ref::literal("PlyCount"), p.view());
    }
    for (int side = 0; side < 2; ++side) {
        if (state.engines[side])
            state.engines[side]->game_result(result.code, result.reason, result.text.view());
        view->stop_clock(side);
    }
    // The result goes into the document only when the cursor is on the main line, or points at no
    // node.
    const bool on_main_line = !game || cursor < 0 || cursor >= game->nodes.count || game->nodes[cursor].variation < 0;
    if (game && on_main_line) {
        game->set_result(result.code, result.reason);
        game->set_final_comment(result.text);
        view->moves_changed();
    }
    game_over(*this);
    view->clear_arrows();
    view->set_game_over(true);
    if (!state.record)
        return;
    result_set(*this, result.code);

    if (state.tour && game) {
        string_builder text;
        game->write(text);
        text.append_char('\n');
        string pgn = string::from_text_ref(text.view());
        string anomaly = anomaly_text(result.reason, result.text, pgn);
        int32_t highest = 0;
        // The highest fullmove number among the main-line move nodes.
        for (const pgn_move_node& n : game->nodes) {
            if (n.variation < 0 && n.move_code && n.position.fullmove_number > highest)
                highest = n.position.fullmove_number;
        }
        state.tour->game_finished(state.game_number, state.white_index, state.black_index, result.code, result.reason,
                                  pgn, anomaly, uint32_t(highest));
        tournament_game_done(*state.tour);
        // The tab asks to close one second later, through update.
        close_countdown = 1.0;
    }
    {
        // The engines are handed off under the write lock, as in abort.
        rw_mutex::write_lock guard(engines_lock);
        for (int side = 0; side < 2; ++side) {
            if (!state.engines[side])
                continue;
            if (unloader) {
                unloader->unload(state.engines[side]);
            } else {
                state.engines[side]->detach_events();
                state.engines[side]->shutdown(10000);
            }
            state.engines[side].reset();
        }
    }
    if (state.budget_task) {
        if (unloader)
            unloader->release_task(state.budget_task);
        else
            state.budget_task->release_budget();
        state.budget_task.reset();
    }
}

}  // namespace orvane
