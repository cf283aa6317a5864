/*
 * Analysis panel widget: for each engine name in the active analysis set it makes an output panel
 * and an engine player, loads the engine on a background job, and feeds loaded engines the
 * position of the board's current line. A game_record mirrors that line under its lock, so an
 * update to the same line leaves the engines alone. The engines' memory, cores and GPU are claimed
 * through one budget_reservation that the scheduler admits on start, with cores requested only
 * while analysis runs. release_slots tears down in a fixed order: join loads, unload engines,
 * remove panels, then return the budget.
 */
#include "tools/ui_analysis.h"

#include "chess/pgn_game.h"
#include "configuration/analysis_config.h"
#include "configuration/config_set.h"
#include "configuration/engine_list.h"
#include "configuration/general_config.h"
#include "engines/adjudicator.h"
#include "engines/engine_player.h"
#include "engines/engine_unloader.h"
#include "engines/game_record.h"
#include "framework/core/json_value.h"
#include "framework/core/logger.h"
#include "framework/core/main_thread_queue.h"
#include "framework/core/scheduler.h"
#include "framework/core/string_builder.h"
#include "framework/ui/layout.h"
#include "views/ui_board.h"
#include "views/ui_engine_output.h"

#include <cmath>

using namespace tessel;

namespace orvane {

ui_analysis::ui_analysis(config_set* c, tessel::scheduler* s, engine_unloader* u)
    : config(c), scheduler(s), unloader(u)
{
    // The widget holds a reference on config, which the destructor gives back through
    // config_set::release.
    if (config)
        config->add_ref();
    // Every optional rule off: the record's result comes from the rules of chess alone.
    rules = adjudicator::create();
    rules->add_ref();
    // The record and every engine created later share this one adjudicator.
    record = std::make_unique<game_record>(rules);
}

ui_analysis::~ui_analysis()
{
    // Engines and panels go before the record and the adjudicator they were built with.
    release_slots();
    record.reset();
    if (rules)
        rules->release();
    rules = nullptr;
    if (config)
        config_set::release(config);
    config = nullptr;
}

void ui_analysis::build()
{
    // The root is made once, and it stays null if add_child fails, so a later call tries again.
    if (root)
        return;
    layout_params p;
    strong_ref<layout> r = layout::vertical(p);
    if (!add_child(r.get()))
        return;
    root = r.get();
    root->set_size(local_rect().x1 - local_rect().x0, local_rect().y1 - local_rect().y0);
}

void ui_analysis::arrange()
{
    build();
    widget::arrange();
}

void ui_analysis::on_resize(const rect& r)
{
    build();
    if (root)
        root->set_size(r.x1 - r.x0, r.y1 - r.y0);
}

// --- slots ------------------------------------------------------------------------

void ui_analysis::join_load_jobs()
{
    for (std::unique_ptr<analysis_slot>& s : slots)
        s->load_job.join();
}

int32_t ui_analysis::slot_of(const ui_engine_output* panel) const
{
    // Linear search by panel pointer; -1 when the panel no longer belongs to any slot, for example
    // after release_slots.
    for (int32_t i = 0; i < slots.count; ++i)
        if (slots.data[i]->panel.get() == panel)
            return i;
    return -1;
}

void ui_analysis::release_slots()
{
    // Nothing to tear down, but running is still cleared.
    if (slots.count == 0 && !reservation) {
        running = false;
        return;
    }
    // Load jobs are joined first, so no background start is still running when its engine is
    // unloaded.
    join_load_jobs();
    // Callables the engines posted run while the engines still live.
    main_thread_flush();
    for (std::unique_ptr<analysis_slot>& s : slots) {
        if (!s->engine)
            continue;
        if (unloader) {
            // With an unloader the closing happens on its side; without one the events are
            // detached and the engine is closed here with a 10000 ms limit.
            unloader->unload(s->engine);
        } else {
            s->engine->detach_events();
            s->engine->close(10000);
        }
        s->engine.reset();
    }
    main_thread_flush();
    for (std::unique_ptr<analysis_slot>& s : slots)
        if (s->panel)
            s->panel->remove_from_parent();
    main_thread_flush();
    slots.clear();
    running = false;
    if (reservation) {
        // After the engines in the unloader's queue: the budget returns once they closed.
        if (unloader)
            unloader->release_task(reservation);
        else
            reservation->release_budget();
        reservation.reset();
    }
    main_thread_flush();
}

void ui_analysis::load_engines()
{
    release_slots();
    build();
    if (!config || !config->analysis || !config->engines)
        return;
    const analysis_config& sets = *config->analysis;
    // An active_set outside 0..set_count-1 falls back to set 0.
    const int32_t active = sets.active_set >= 0 && sets.active_set < analysis_config::set_count ? sets.active_set : 0;
    const array<string>& names = sets.sets[active];
    for (int32_t i = 0; i < names.count; ++i) {
        std::unique_ptr<analysis_slot> s = std::make_unique<analysis_slot>();
        s->name = names.data[i];
        engine_output_params p;
        p.config = config;
        p.board = board_view;
        // Panels number their engines from 1.
        p.engine_index = i + 1;
        p.analysis = true;
        s->panel = make_ref<ui_engine_output>(p);
        if (s->panel) {
            weak_ref self(this);
            // The lambdas capture a weak reference, so a panel that outlives the widget calls
            // nothing.
            s->panel->pv_activated.bind_lambda([self](const engine_info& info) mutable {
                if (strong_ref<ui_analysis> a = self.lock_as<ui_analysis>())
                    a->line_requested(info);
            });
        }
        slots.push(std::move(s));
    }
    const int32_t timeout_ms =
        (config->general ? config->general->engine_load_timeout_sec : 20) * 1000;
    for (int32_t i = 0; i < slots.count; ++i) {
        analysis_slot& s = *slots.data[i];
        if (root && s.panel)
            root->add_first(s.panel.get(), size_weight(1.0f));
        const engine_entry* found = config->engines->find(s.name.view());
        // An unknown name still gets a panel that shows just the name, but no engine.
        if (!found) {
            log_printf_level(5, "failed to find engine: %s", s.name.c_str());
            if (s.panel) {
                engine_entry named;
                named.name = s.name;
                s.panel->set_engine(named);
            }
            continue;
        }
        s.entry = *found;
        if (!s.panel)
            continue;
        s.panel->set_engine(s.entry);
        // A reference on rules is taken for each engine created with it.
        rules->add_ref();
        s.engine = create_engine_player(s.entry.protocol, rules);
        if (!s.engine)
            continue;
        s.panel->attach_engine(s.engine.get());
        ui_engine_output* panel = s.panel.get();
        weak_ref self(this);
        panel->name_clicked.bind_lambda([self](ui_engine_output& from) mutable {
            strong_ref<ui_analysis> a = self.lock_as<ui_analysis>();
            const int32_t index = a ? a->slot_of(&from) : -1;
            if (index >= 0)
                a->options_requested(*a, index);
        });
        // Captures the panel and looks its index up at call time, because the index is not fixed
        // once slots are cleared.
        panel->multipv_changed.bind_lambda([self, panel](int32_t delta) mutable {
            strong_ref<ui_analysis> a = self.lock_as<ui_analysis>();
            const int32_t index = a ? a->slot_of(panel) : -1;
            if (index >= 0)
                a->change_multipv(index, delta);
        });
        strong_ref<engine_player> engine = s.engine;
        const engine_entry entry = s.entry;
        // start and new_game run off the main thread; on failure only the message is posted back,
        // and it is dropped if the widget is gone by then.
        future_job::start(s.load_job, [self, engine, entry, timeout_ms](job&) {
            if (engine->start(false, entry, timeout_ms) && engine->new_game(false))
                return;
            const string text = string::format("failed to load engine %s", entry.name.c_str());
            log_printf_level(5, "%s", text.c_str());
            main_thread_post(main_thread_callable([self, text]() mutable {
                if (strong_ref<ui_analysis> a = self.lock_as<ui_analysis>())
                    a->post_user_message(2, text.view());
            }));
        });
    }
    layout_children();
    redraw();
}

void ui_analysis::set_board(ui_board* board)
{
    // Pending engine loads are waited for before the panels switch to the new board.
    join_load_jobs();
    schedule_update();
    board_view = board;
    for (std::unique_ptr<analysis_slot>& s : slots)
        if (s->panel)
            s->panel->set_board(board);
}

// --- position ---------------------------------------------------------------------

void ui_analysis::schedule_update()
{
    // A countdown that is already running is not restarted, so repeated calls do not push the
    // refresh back.
    if (refresh_countdown <= 0)
        refresh_countdown = refresh_delay;
}

bool ui_analysis::countdown(double dt)
{
    // True only on the call that brings the countdown to zero or below: from 0.25 with dt 0.1 the
    // third call returns true and resets it to 0.
    if (refresh_countdown <= 0)
        return false;
    refresh_countdown -= dt;
    if (refresh_countdown > 0)
        return false;
    refresh_countdown = 0;
    return true;
}

bool ui_analysis::update(bool start_flag, int32_t node, const pgn_game* game)
{
    return set_position(start_flag, node, game, false);
}

bool ui_analysis::set_position(bool start_flag, int32_t node, const pgn_game* game, bool force)
{
    if (!game)
        return false;
    // The path from the root to the node, root first; a node inside a variation
    // follows its parents back to the main line.
    array<int32_t> path;
    // Walks parent links from the node toward the root; an index out of range ends the walk, and
    // the path.count limit stops a parent cycle.
    for (int32_t i = node; i >= 0 && i < game->nodes.count && path.count <= game->nodes.count;
         i = game->nodes.data[i].parent)
        path.push(i);
    for (int32_t a = 0, b = path.count - 1; a < b; ++a, --b) {
        const int32_t t = path.data[a];
        path.data[a] = path.data[b];
        path.data[b] = t;
    }
    // Unless forced, a line that equals the record's start board and moves returns at once without
    // touching the engines.
    if (!force) {
        rw_mutex::read_lock guard(record->lock);
        bool same = record->get_start_board().same_position(game->start);
        const list_view<move> moves = record->get_moves();
        int32_t n = 0;
        for (int32_t i = 0; same && i < path.count; ++i) {
            const move m = game->nodes.data[path.data[i]].move_code;
            // Nodes with no move, such as the root, are skipped both here and in the replay below.
            if (!m)
                continue;
            same = n < moves.count && moves.data[n] == m;
            ++n;
        }
        // n == moves.count also rejects a record that holds more moves than the path.
        if (same && n == moves.count)
            return true;
    }
    stop_engines();
    array<int32_t> collected;
    array<move_score> scores;
    char fen[128];
    {
        rw_mutex::write_lock guard(record->lock);
        record->reset();
        record->set_start_board(game->start);
        // The FEN is of the start board, taken before any move; the engines get it together with
        // the move list.
        board walked = game->start;
        *walked.get_fen(fen, false) = '\0';
        for (int32_t index : path) {
            const move m = game->nodes.data[index].move_code;
            if (!m)
                continue;
            // Replay stops at the first illegal move, so the record and the engines see only the
            // legal prefix of the line.
            if (!walked.is_legal(m))
                break;
            walked.make_move(m);
            collected.push(int32_t(m));
            scores.push(move_score{});
            record->play_move(m, move_score{});
        }
    }
    for (std::unique_ptr<analysis_slot>& s : slots)
        if (s->engine && s->engine->is_loaded()) {
            // Engines not yet loaded are skipped.
            s->engine->set_fen(fen);
            s->engine->opponent_moved(collected.data, scores.data, collected.count);
        }
    // With start_flag the result is whether start got the budget admitted.
    return start_flag ? start() : true;
}

bool ui_analysis::start_at(int32_t node, const pgn_game* game)
{
    if (slots.count == 0)
        load_engines();
    // Forced, so the engines are reset and started even if the line has not changed.
    const bool answer = set_position(true, node, game, true);
    running = true;
    // From here the analysis counts as running, so the request includes cores.
    set_reservation_request(true);
    return answer;
}

budget ui_analysis::budget_request(bool with_cores)
{
    budget b;
    // Sums each engine's hash and, when asked, its threads; each engine that uses a GPU adds 1.
    for (std::unique_ptr<analysis_slot>& s : slots) {
        if (!s->engine)
            continue;
        b.memory += s->engine->hash_option();
        if (with_cores)
            b.cores += s->engine->threads_option();
        b.gpu += s->engine->uses_gpu() ? 1 : 0;
    }
    return b;
}

void ui_analysis::set_reservation_request(bool with_cores)
{
    if (reservation)
        reservation->set_request(budget_request(with_cores));
}

bool ui_analysis::reserved(budget& out) const
{
    if (!reservation)
        return false;
    out = reservation->get_request();
    return true;
}

bool ui_analysis::start()
{
    if (!reservation)
        reservation = make_ref<budget_reservation>(budget());
    if (!reservation)
        return false;
    reservation->set_request(budget_request(true));
    // Admitting again takes a running reservation off the list first, so the grown
    // request is checked against what the others hold.
    if (scheduler && scheduler->admit(reservation.get())) {
        for (std::unique_ptr<analysis_slot>& s : slots)
            if (s->engine && s->engine->is_loaded())
                s->engine->start_analysis();
        return true;
    }
    // On refusal the user and each loaded engine's log get the message, and running is left as it
    // was.
    static const char refused[] = "cannot start analysis: out of scheduler budget";
    post_user_message(1, text_ref::literal(refused));
    for (std::unique_ptr<analysis_slot>& s : slots)
        if (s->engine && s->engine->is_loaded())
            s->engine->log(text_ref::literal(refused), false);
    return false;
}

void ui_analysis::stop_engines()
{
    join_load_jobs();
    for (std::unique_ptr<analysis_slot>& s : slots)
        if (s->engine && s->engine->is_loaded())
            s->engine->stop_analysis();
    // Cores count only while the analysis runs: a stopped analysis whose position
    // changed keeps holding memory and GPU alone.
    set_reservation_request(running);
}

void ui_analysis::stop()
{
    stop_engines();
    running = false;
    // stop_engines asked with the old running value; this asks again without cores.
    set_reservation_request(false);
}

void ui_analysis::restart()
{
    // Restarts loaded engines on their current position without touching the reservation.
    if (!running)
        return;
    for (std::unique_ptr<analysis_slot>& s : slots)
        if (s->engine && s->engine->is_loaded())
            s->engine->start_analysis();
}

void ui_analysis::unload()
{
    release_slots();
    layout_children();
    redraw();
}

void ui_analysis::new_game()
{
    join_load_jobs();
    for (std::unique_ptr<analysis_slot>& s : slots)
        if (s->engine && s->engine->is_loaded())
            s->engine->new_game(false);
}

void ui_analysis::update_budget()
{
    set_reservation_request(true);
}

result_snapshot ui_analysis::get_result()
{
    return record->get_result();
}

// --- engine options -----------------------------------------------------------------

void ui_analysis::on_option_changed(int32_t index, const engine_entry& entry)
{
    if (index < 0 || index >= slots.count)
        return;
    analysis_slot& s = *slots.data[index];
    if (s.panel) {
        s.panel->clear();
        s.panel->set_engine(entry);
    }
    set_reservation_request(true);
    // The grown request is checked against the limits while running; over them the analysis stops
    // and drops its cores.
    if (running && scheduler && scheduler->over_limits()) {
        stop_engines();
        running = false;
        set_reservation_request(false);
        post_user_message(1, text_ref::literal("option change would violate scheduler budget, stopped analysis"));
    }
}

void ui_analysis::change_multipv(int32_t index, int32_t delta)
{
    if (index < 0 || index >= slots.count)
        return;
    analysis_slot& s = *slots.data[index];
    // Needs an engine, a panel and a name that is still in the engine list.
    if (!s.engine || !s.panel || !config || !config->engines->find(s.name.view()))
        return;
    // The panel's edited copy of the entry is used over the slot's entry when it exists.
    engine_entry copy = s.panel->engine_copy ? *s.panel->engine_copy : s.entry;
    json_value* option = copy.find_option(text_ref::literal("MultiPV"));
    const json_value* value = option ? option->member(text_ref::literal("value")) : nullptr;
    if (!value || value->type != json_number || !std::isfinite(value->number))
        return;
    double n = std::round(value->number) + delta;
    // Rounded, moved by delta and clamped to 1..256: a value of 3 with delta -5 gives 1.
    n = n < 1 ? 1 : n > 256 ? 256 : n;
    option->set(string("value"), json_value::from_number(n));
    s.engine->set_option(text_ref::literal("MultiPV"), json_value::from_number(n));
    s.panel->clear();
    s.panel->set_engine(copy);
    // The reservation is requested again, with cores, after the change.
    update_budget();
}

}  // namespace orvane
