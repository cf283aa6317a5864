/*
 * Runs chess engine games and the tournaments that feed them, without any window of its own.
 * start_engine_game copies and adjusts both engine entries, reserves their budget and builds a
 * controller with its PGN tags, adjudicator and record. It then starts the engines in a background
 * job, whose result returns to the main thread through on_start_done. update is the per-frame
 * driver, and its last step is start_tournament_games, which offers tournaments a start in
 * shuffled order. A controller that asks to close moves from games to m_closing and is released
 * only between two flushes of the main-thread queue.
 */
#include "games/game_service.h"

#include "chess/pgn_game.h"
#include "configuration/adjudication_config.h"
#include "configuration/book_config.h"
#include "configuration/config_set.h"
#include "configuration/engine_list.h"
#include "configuration/general_config.h"
#include "configuration/path_config.h"
#include "configuration/time_control_config.h"
#include "configuration/tournament_config.h"
#include "engines/adjudicator.h"
#include "engines/engine_player.h"
#include "framework/core/clock.h"
#include "framework/core/job.h"
#include "framework/core/logger.h"
#include "framework/core/main_thread_queue.h"
#include "framework/core/string_builder.h"
#include "games/headless_game_view.h"

#include <algorithm>
#include <bit>

using namespace tessel;

namespace orvane {

namespace {

// A game's own headless view, kept alive by the controller's events.
struct owned_view_holder : ref_counted {
    // Reached through the controller's view_owner reference, so the view lasts as long as the
    // controller that draws into it.
    headless_game_view view;
};

// Writes only into an option that already exists as a JSON object; an absent option is not added,
// unlike OwnBook in apply_engine_overrides, so these overrides reach only options the entry
// already lists.
void set_option(engine_entry& entry, const char* name, json_value value)
{
    json_value* option = entry.find_option(text_ref::from_chars(name, -1));
    if (option && option->type == json_object)
        option->set(string("value"), static_cast<json_value&&>(value));
}

}  // namespace

game_service::game_service(config_set* config, engine_unloader* unloader, scheduler* sched)
    : m_config(config), m_unloader(unloader), m_scheduler(sched)
{
}

// Each game's start job is waited for first, so no background job touches a controller while it is
// released. The start callbacks posted to the main thread capture this service, so the queue is
// flushed while the service is still whole.
game_service::~game_service()
{
    for (strong_ref<game_controller>& c : games)
        c->wait_start_job();
    main_thread_flush();
    games.clear();
    m_closing.clear();
    tournaments.clear();
}

// A null tournament is ignored.
void game_service::add_tournament(tournament* tour)
{
    if (tour)
        tournaments.push(strong_ref<tournament>(tour));
}

// Nothing is shown when no handler is bound; the callers log the text themselves.
void game_service::post_message(int level, const char* text)
{
    if (!user_message.is_empty())
        user_message(level, text_ref::from_chars(text, -1));
}

// Does nothing unless override_engine_options is set. Each override writes the UCI option name
// and, for xboard engines, the xboard name as well; set_option leaves names the entry lacks
// untouched.
void game_service::apply_engine_overrides(const tournament_settings& s, engine_entry& entry) const
{
    if (!s.override_engine_options)
        return;
    // OwnBook is forced off. An existing object option only has its value set to false; otherwise
    // a check record with default and value false is added.
    if (s.override_disable_own_book) {
        json_value* own = entry.find_option(text_ref::literal("OwnBook"));
        if (own && own->type == json_object) {
            own->set(string("value"), json_value::from_bool(false));
        } else {
            // An options value that is not an object is replaced, discarding whatever it held.
            if (entry.options.type != json_object)
                entry.options = json_value::make_object();
            json_value record = json_value::make_object();
            record.set(string("name"), json_value::from_cstr("OwnBook"));
            record.set(string("type"), json_value::from_cstr("check"));
            record.set(string("default"), json_value::from_bool(false));
            record.set(string("value"), json_value::from_bool(false));
            entry.options.set(string("OwnBook"), static_cast<json_value&&>(record));
        }
    }
    // Skipped silently unless both the config and its paths section exist.
    if (s.override_syzygy_path && m_config && m_config->paths) {
        set_option(entry, "SyzygyPath", json_value::from_string(m_config->paths->syzygy_path));
        if (entry.protocol == protocol_xboard)
            set_option(entry, "egtpath syzygy", json_value::from_string(m_config->paths->syzygy_path));
    }
    if (s.override_hash) {
        set_option(entry, "Hash", json_value::from_number(s.hash_override_value));
        if (entry.protocol == protocol_xboard)
            set_option(entry, "memory", json_value::from_number(s.hash_override_value));
    }
    if (s.override_threads) {
        set_option(entry, "Threads", json_value::from_number(s.threads_override_value));
        if (entry.protocol == protocol_xboard)
            set_option(entry, "cores", json_value::from_number(s.threads_override_value));
    }
}

// out is reset before the loop, so a false return leaves it as an empty budget. Human sides keep
// zero budgets. Example: 256 MB and 4 threads on one side and 512 MB and 8 threads on the other
// gives memory 768 and cores 8 with no pondering, or 12 when either side ponders.
bool game_service::game_budget(const tournament_settings* settings, const new_game_settings& game, budget& out,
                               bool* missing) const
{
    if (missing)
        *missing = false;
    out = budget();
    budget side_budget[2];
    bool ponders[2] = {false, false};
    for (int side = 0; side < 2; ++side) {
        if (!game.engine_player[side])
            continue;
        // With no config or no engine list, every engine side counts as missing.
        const engine_entry* found =
            m_config && m_config->engines ? m_config->engines->find(game.engine_name[side].view()) : nullptr;
        if (found == nullptr) {
            if (missing)
                *missing = true;
            return false;
        }
        // The entry is copied only when overrides change it: this runs for every waiting
        // tournament in every frame.
        engine_entry copy;
        const engine_entry* entry = found;
        if (settings && settings->override_engine_options) {
            copy = *found;
            apply_engine_overrides(*settings, copy);
            entry = &copy;
        }
        side_budget[side].memory = entry->hash_mb();
        side_budget[side].cores = entry->threads();
        side_budget[side].gpu = entry->gpu ? 1 : 0;
        // force_ponder 1 forces pondering off, 2 forces it on, and any other value keeps the
        // game's choice.
        ponders[side] = entry->force_ponder == 1   ? false
                        : entry->force_ponder == 2 ? true
                                                   : game.engine_ponder[side];
    }
    out.memory = side_budget[0].memory + side_budget[1].memory;
    // Pondering by either side counts both engines as using their threads and GPUs at once;
    // otherwise only the larger side's share is requested.
    const bool sum = ponders[0] || ponders[1];
    out.cores = sum ? side_budget[0].cores + side_budget[1].cores : std::max(side_budget[0].cores, side_budget[1].cores);
    out.gpu = sum ? side_budget[0].gpu + side_budget[1].gpu : std::max(side_budget[0].gpu, side_budget[1].gpu);
    return true;
}

// A game that cannot be priced returns false. With no scheduler every priced game fits.
// fits_limits is tested only when the caller passes never.
bool game_service::game_fits_budget(const tournament_settings* settings, const new_game_settings& game, bool* never,
                                    bool* missing)
{
    if (never)
        *never = false;
    budget request;
    if (!game_budget(settings, game, request, missing))
        return false;
    if (m_scheduler == nullptr)
        return true;
    if (never && !m_scheduler->fits_limits(request))
        *never = true;
    return m_scheduler->fits_now(request);
}

bool game_service::start_engine_game(const new_game_settings& settings_in, tournament* tour, const opening_line* start,
                                     int32_t pairing_index, game_view* view)
{
    // A local copy, because the entries' force_ponder values may rewrite engine_ponder below.
    new_game_settings settings = settings_in;
    engine_entry entries[2];
    for (int side = 0; side < 2; ++side) {
        if (!settings.engine_player[side])
            continue;
        const engine_entry* found =
            m_config && m_config->engines ? m_config->engines->find(settings.engine_name[side].view()) : nullptr;
        if (found == nullptr) {
            string_builder b;
            b.printf("cannot find engine %s", settings.engine_name[side].c_str());
            log_printf_level(5, "%s", b.c_str());
            post_message(2, b.c_str());
            // An unknown engine pauses its own tournament, or every tournament start when this is
            // a single game.
            if (tour)
                tour->paused = true;
            else
                tournaments_paused = true;
            return false;
        }
        // Copied so the tournament's overrides change only this game's entries, never the engine
        // list.
        entries[side] = *found;
        if (tour)
            apply_engine_overrides(tour->settings, entries[side]);
        if (entries[side].force_ponder == 1)
            settings.engine_ponder[side] = false;
        else if (entries[side].force_ponder == 2)
            settings.engine_ponder[side] = true;
    }
    strong_ref<scheduler_task> reservation;
    if (settings.has_engine() && m_scheduler) {
        budget request;
        // Priced from settings_in. game_budget applies the same force_ponder rules, so the request
        // matches the adjusted settings.
        game_budget(tour ? &tour->settings : nullptr, settings_in, request);
        reservation = make_ref<budget_reservation>(request);
        if (!reservation || !m_scheduler->admit(reservation.get())) {
            // A tournament's refusal stays silent: the pairing was only peeked, so the start pass
            // offers it again in later frames.
            if (!tour) {
                log_printf_level(4, "out of scheduler budget for new game");
                post_message(1, "out of scheduler budget for new game");
            }
            return false;
        }
    }

    // The tab: a controller with its view.
    strong_ref<owned_view_holder> holder;
    // With no view supplied, the game gets a headless view, kept alive through view_owner.
    if (view == nullptr) {
        holder = make_ref<owned_view_holder>();
        view = &holder->view;
    }
    strong_ref<game_controller> c = make_ref<game_controller>(tour ? 2 : 0, m_config, m_unloader, view, true);
    c->view_owner = strong_ref<ref_counted>(holder.get());
    pgn_game& g = *c->game;
    g.set_tag(text_ref::literal("White"), settings.white_name().view());
    g.set_tag(text_ref::literal("Black"), settings.black_name().view());
    if (tour) {
        if (!tour->name.is_empty())
            g.set_tag(text_ref::literal("Event"), tour->name.view());
        if (!tour->settings.site.is_empty())
            g.set_tag(text_ref::literal("Site"), tour->settings.site.view());
        // Round is written as "round" for single-game rounds and "round.game" otherwise; for
        // example, round 3 game 2 gives "3.2". An out-of-range pairing index writes no Round tag.
        if (pairing_index >= 0 && pairing_index < tour->pairings.pairings.count) {
            const pairing& p = tour->pairings.pairings[pairing_index];
            string_builder round;
            if (tour->pairings.single_game_rounds)
                round.appendf("%d", p.round);
            else
                round.appendf("%d.%d", p.round, p.game_in_round);
            g.set_tag(text_ref::literal("Round"), round.view());
        }
        // Only the tournament's first time-control set is written, and an index outside the
        // configured sets writes no TimeControl tag.
        int32_t tc = tour->settings.tc_set[0];
        if (tc >= 0 && tc < time_control_config::set_count && m_config && m_config->time_control) {
            string_builder text;
            m_config->time_control->sets[tc].format(text);
            g.set_tag(text_ref::literal("TimeControl"), text.view());
        }
    }
    for (int side = 0; side < 2; ++side)
        view->set_player_name(side, settings.engine_player[side] ? settings.engine_name[side].view()
                                                                 : settings.human_name[side].view());

    // A start position from a FEN.
    board parsed;
    bool keep_parsed = false;
    opening_line from_fen;
    // The FEN is ignored when start_from_actual is already set or when set_fen returns null.
    if (!settings.fen.is_empty() && !settings.start_from_actual) {
        const char* end = parsed.set_fen(settings.fen.c_str());
        if (end != nullptr) {
            c->position = parsed;
            g.set_start_fen(settings.fen.c_str(), false);
            view->board_set(parsed);
            c->update_material();
            // With no opening given and an engine playing, the parsed position becomes the opening
            // the engines start from. Otherwise keep_parsed gives it to the record as its start
            // board below.
            if (start == nullptr && settings.has_engine()) {
                settings.start_from_actual = true;
                from_fen.start = parsed;
                start = &from_fen;
            } else {
                keep_parsed = true;
            }
        }
    }
    // The opening book of a single game.
    if (settings.has_engine() && !tour && settings.book_set >= 0 && settings.book_set < book_config::set_count &&
        m_config && m_config->book) {
        const book_set& set = m_config->book->sets[settings.book_set];
        if (!set.filename.is_empty())
            c->state.book = m_books.get(set.filename.c_str(), set.max_plies, set.randomness);
    }

    // The creator's reference is dropped by release once the record and the engine players have
    // each taken theirs with add_ref.
    adjudicator* rules = adjudicator::create();
    if (m_config && m_config->adjudication) {
        // An out-of-range adjudication_set falls back to the config's active set, which is
        // range-checked too; when neither is valid, the rules keep their defaults.
        int32_t index = settings.adjudication_set;
        if (index < 0 || index >= adjudication_config::set_count)
            index = m_config->adjudication->active_set;
        if (index >= 0 && index < adjudication_config::set_count)
            rules->apply_set(m_config->adjudication->sets[index]);
    }
    if (m_config && m_config->tournament) {
        rules->unfair_opening = m_config->tournament->unfair_opening;
        rules->unfair_opening_movecount = m_config->tournament->unfair_opening_movecount;
        rules->unfair_opening_threshold = m_config->tournament->unfair_opening_threshold;
    }
    game_state& st = c->state;
    st.settings = settings;
    if (tour) {
        st.tour = strong_ref<tournament>(tour);
        // The pairing index, which on_start_done uses to requeue the pairing after a failed start.
        st.game_number = pairing_index;
        st.white_index = tour->table.find_player(settings.engine_name[0]);
        st.black_index = tour->table.find_player(settings.engine_name[1]);
    }
    if (start) {
        st.has_opening = true;
        st.opening_board = start->start;
        st.opening_moves = start->moves;
    }
    rules->add_ref();
    st.record.reset(new game_record(rules));
    {
        // Written under the record's write lock; the start board is read back under the same lock
        // before the engine job is launched.
        rw_mutex::write_lock guard(st.record->lock);
        st.record->reset();
        if (keep_parsed)
            st.record->set_start_board(parsed);
    }
    st.budget_task = reservation;

    bool debug = tour && tour->debug_enabled();
    if (debug) {
        string_builder b;
        b.appendf("%u**----------New game---", unsigned(clock::elapsed_ms()));
        tour->write_debug_log(b.view());
    }
    if (debug) {
        weak_ref tw(tour);
        // The sink holds the tournament weakly, so a line logged after the tournament is gone is
        // dropped.
        view->set_debug_log(delegate<void(text_ref)>([tw](text_ref line) mutable {
            strong_ref<tournament> t = tw.lock_as<tournament>();
            if (t)
                t->write_debug_log(line);
        }));
    }
    for (int side = 0; side < 2; ++side) {
        if (!settings.engine_player[side])
            continue;
        rules->add_ref();
        // A player that cannot be created leaves its side empty, and the start job then reports
        // that side as failed.
        st.engines[side] = create_engine_player(entries[side].protocol, rules);
        if (!st.engines[side])
            continue;
        // The Elo tag is written only for a positive rating and only when save_pgn_elo is set.
        if (entries[side].elo > 0 && m_config && m_config->tournament && m_config->tournament->save_pgn_elo) {
            string_builder elo;
            elo.appendf("%d", entries[side].elo);
            g.set_tag(side == 0 ? text_ref::literal("WhiteElo") : text_ref::literal("BlackElo"), elo.view());
        }
        if (debug) {
            string_builder b;
            b.appendf("%u*%d*---------------------Starting engine %d %s----------------------",
                      unsigned(clock::elapsed_ms()), side + 1, side + 1, entries[side].name.c_str());
            tour->write_debug_log(b.view());
        }
        // The engine's protocol lines go to its output (and from there to the debug
        // log); the handlers hold the controller weakly, as the engine may outlive it.
        weak_ref cw(c.get());
        st.engines[side]->line_sent.bind_lambda([cw, side](text_ref line) mutable {
            strong_ref<game_controller> held = cw.lock_as<game_controller>();
            if (held)
                held->view->protocol_line(side, '>', line);
        });
        st.engines[side]->line_received.bind_lambda([cw, side](text_ref line, bool err) mutable {
            strong_ref<game_controller> held = cw.lock_as<game_controller>();
            if (held)
                held->view->protocol_line(side, err ? '!' : '<', line);
        });
    }
    rules->release();

    games.push(c);
    weak_ref cw(c.get());
    // The close handler moves the controller from games into m_closing instead of dropping it, so
    // its last reference is released in update between two main-thread flushes.
    c->close_requested.bind_lambda([this, cw]() mutable {
        strong_ref<game_controller> held = cw.lock_as<game_controller>();
        if (!held)
            return;
        for (int32_t i = 0; i < games.count; ++i) {
            if (games[i].get() == held.get()) {
                m_closing.push(games[i]);
                games.remove_at(i);
                break;
            }
        }
    });
    // Raised before the engines start: the caller's part of the game (a tab binding the
    // engines' events) is in place before any engine thread can raise them.
    game_created(*c);

    if (settings.has_engine()) {
        // 20 seconds unless the general config sets engine_load_timeout_sec.
        int32_t timeout_ms = 20000;
        if (m_config && m_config->general)
            timeout_ms = m_config->general->engine_load_timeout_sec * 1000;
        // get_fen returns the end of the text it wrote, which is terminated there.
        char fen[128];
        {
            rw_mutex::read_lock guard(st.record->lock);
            *st.record->get_start_board().get_fen(fen, false) = 0;
        }
        string start_fen(fen);
        weak_ref job_ref(c.get());
        game_service* self = this;
        // The job works on copies of the overridden entries and the start FEN. It holds the
        // controller weakly and does nothing once the controller is gone.
        engine_entry copies[2] = {entries[0], entries[1]};
        future_job::start(st.start_job, [job_ref, copies, start_fen, timeout_ms, self](job&) mutable {
            strong_ref<game_controller> held = job_ref.lock_as<game_controller>();
            if (!held)
                return;
            game_state& s = held->state;
            array<string> failures;
            for (int side = 0; side < 2; ++side) {
                if (!s.settings.engine_player[side])
                    continue;
                engine_player* e = s.engines[side].get();
                const char* failure = nullptr;
                // The first failing step picks the message: a missing player or a failed start,
                // else a failed new_game or set_fen.
                if (e == nullptr || !e->start(false, copies[side], timeout_ms))
                    failure = "failed to start engine %s";
                else if (!e->new_game(s.settings.engine_ponder[side]) || !e->set_fen(start_fen.c_str()))
                    failure = "failed to start engine (new game/set_fen) %s";
                if (failure) {
                    // With the reason the player gave (the program ended, or stayed silent).
                    string_builder text;
                    text.appendf(failure, copies[side].name.c_str());
                    if (e && !e->start_error().is_empty())
                        text.appendf(": %s", e->start_error().c_str());
                    log_printf_level(5, "%s", text.c_str());
                    // What the program printed on its standard output while starting, so
                    // the console shows it under the failure (its standard error was
                    // logged as it came).
                    if (e)
                        for (const string& said : e->start_lines())
                            if (!said.starts_with("! "))
                                log_printf_level(4, "engine %s printed: %s", copies[side].name.c_str(), said.c_str());
                    failures.push(string::from_text_ref(text.view()));
                    // Counted atomically so that on_start_done, on the main thread, sees any
                    // failure from either side.
                    s.start_failures.fetch_add(1);
                }
            }
            weak_ref back(held.get());
            // At once rather than at the next frame: the engines wait for their "go". The
            // failures go to the user from the main thread, whose widgets post them,
            // before the failed game is torn down.
            main_thread_post_now([back, self, failures]() mutable {
                strong_ref<game_controller> done = back.lock_as<game_controller>();
                if (!done)
                    return;
                for (const string& f : failures)
                    self->post_message(2, f.c_str());
                self->on_start_done(*done);
            });
        });
    }
    // When only black is an engine, input stays locked until on_start_done rechecks it. Otherwise
    // it is locked whenever the side to move is an engine.
    if (settings.engine_player[1] && !settings.engine_player[0])
        view->set_input_locked(true);
    else
        view->set_input_locked(settings.engine_player[c->position.side]);
    // Human-only games start at once; engine games start from on_start_done.
    if (!settings.has_engine())
        c->start();
    return true;
}

// Runs on the main thread after the start job. On any failure, the game is removed from the
// tournament's running set and requeued when already handed out but not queued. Its tournament is
// paused, or every tournament start is paused for a single game. The controller is then started
// and moved to m_closing.
void game_service::on_start_done(game_controller& c)
{
    if (c.state.start_failures.load() != 0) {
        if (tournament* t = c.state.tour.get()) {
            int32_t g = c.state.game_number;
            t->remove_running(g);
            if (g < t->next_game && !t->is_queued(g))
                t->requeue(g);
            t->paused = true;
        } else {
            tournaments_paused = true;
        }
        // Cleared before start, so the failed game keeps no reference to its tournament.
        c.state.tour.reset();
        if (!start_failed.is_empty())
            start_failed(c);
        c.start();
        for (int32_t i = 0; i < games.count; ++i) {
            if (games[i].get() == &c) {
                m_closing.push(games[i]);
                games.remove_at(i);
                break;
            }
        }
        return;
    }
    c.start();
    // When only black is an engine, input unlocks only if the side to move has no engine player.
    if (c.state.settings.engine_player[1] && !c.state.settings.engine_player[0])
        c.view->set_input_locked(c.state.engines[c.position.side].get() != nullptr);
}

void game_service::update(double dt)
{
    // Iterates a copy, as tick or update may raise close_requested, which removes entries from
    // games.
    array<strong_ref<game_controller>> running = games;
    for (strong_ref<game_controller>& c : running)
        c->tick(dt);
    // While paused, games are still ticked but not updated.
    if (!tournaments_paused) {
        for (strong_ref<game_controller>& c : running)
            c->update(dt);
    }
    if (m_scheduler)
        m_scheduler->dispatch_pending();
    // At most one finished event is handled per frame. The loop stops after raising it, so later
    // tournaments are not ticked this frame, and a handler that changes the array cannot disturb
    // the loop.
    for (strong_ref<tournament>& t : tournaments) {
        t->tick();
        string failure;
        if (t->take_write_error(failure)) {
            log_printf_level(5, "%s", failure.c_str());
            post_message(2, failure.c_str());
        }
        if (t->take_finished_event()) {
            if (!tournament_finished.is_empty())
                tournament_finished(*t);
            break;
        }
    }
    if (!tournaments_paused)
        start_tournament_games();
    // Closing controllers are released between two flushes of the main-thread queue.
    if (m_closing.count > 0) {
        main_thread_flush();
        m_closing.clear();
        main_thread_flush();
    }
}

// Fisher-Yates from the last index down: for each j from n to 2, a value v below j is drawn and
// order[j-1] is swapped with order[v]. Bits are taken a at a time from one 64-bit word, refilled
// from state[1] after a generator step only when too few remain. An n of 0 or 1 keeps the identity
// order.
void game_service::shuffled_order(uint64_t state[2], const array<int32_t>& running, array<int32_t>& order)
{
    const int32_t n = running.count;
    order.clear();
    for (int32_t i = 0; i < n; ++i)
        order.push(i);
    uint64_t word = 0;
    int32_t bits_left = 0;
    for (int32_t j = n; j >= 2; --j) {
        // The fewest bits that can hold j - 1; draws of j or more are drawn again.
        int32_t a = 0;
        // For example, j = 5 gives a = 3, so values 0 to 7 are drawn and 5, 6 and 7 are rejected.
        while ((1u << a) < uint32_t(j))
            a++;
        uint64_t v;
        do {
            if (bits_left < a) {
                const uint64_t s0 = state[0], s1 = state[1];
                state[0] = std::rotr(s1 ^ 0xcf14f4ebc5462216ull, 1) + s0;
                state[1] = std::rotr(s0 ^ 0x9576080c75ecfc58ull, 9) + s1;
                word = state[1];
                bits_left = 64;
            }
            v = word & ((uint64_t(1) << a) - 1);
            word >>= a;
            bits_left -= a;
        } while (v >= uint64_t(j));
        std::swap(order[j - 1], order[int32_t(v)]);
    }
    // The stable sort keeps the shuffled order among equal counts. For example, running {2,0,0}
    // puts both idle tournaments first, in shuffled order, then the busy one.
    std::stable_sort(order.begin(), order.end(), [&](int32_t x, int32_t y) { return running[x] < running[y]; });
}

// Each round rebuilds the running counts and the order, then starts at most one game. Rounds
// repeat until one starts nothing, so each new game shifts the next round's priorities.
void game_service::start_tournament_games()
{
    int32_t n = tournaments.count;
    if (n == 0)
        return;
    // Every engine game asks for at least one core: while none is free nothing can
    // start, and the pass (a shuffle, a sort and a budget test per tournament) waits.
    if (m_scheduler && !m_scheduler->fits_now(budget{0, 1, 0, 0}))
        return;
    for (;;) {
        array<int32_t> running, order;
        for (strong_ref<tournament>& t : tournaments)
            running.push(t->running.count());
        shuffled_order(m_shuffle, running, order);
        bool started = false;
        for (int32_t i : order) {
            tournament& t = *tournaments[i];
            int32_t game = -1;
            new_game_settings settings;
            opening_line opening;
            // The pairing is only peeked and is taken only after the game has started, so a
            // refused start leaves it for a later pass.
            if (!t.peek_next_pairing(game, settings, opening))
                continue;
            bool never = false, missing = false;
            bool fits = game_fits_budget(&t.settings, settings, &never, &missing);
            if (missing) {
                // An engine gone from the list would stall the tournament without a word.
                for (int side = 0; side < 2; ++side) {
                    if (m_config && m_config->engines && !m_config->engines->find(settings.engine_name[side].view())) {
                        string_builder b;
                        b.printf("cannot find engine %s", settings.engine_name[side].c_str());
                        log_printf_level(5, "%s", b.c_str());
                        post_message(2, b.c_str());
                        break;
                    }
                }
                t.paused = true;
                continue;
            }
            // A view is asked for only when the game fits the budget.
            game_view* view = fits && !tournament_view.is_empty() ? tournament_view(t) : nullptr;
            if (fits && start_engine_game(settings, &t, &opening, game, view)) {
                // take_pairing's result tells whether the pairing came from the replay queue.
                bool replay = t.take_pairing();
                if (!pairing_taken.is_empty())
                    pairing_taken(t, game, replay);
                started = true;
            }
            // Checked whether or not a game started. It pauses the tournament, and game + 1 makes
            // the number in the message count from one.
            if (never) {
                t.paused = true;
                string_builder b;
                b.printf("Game %d in tournament %s cannot possibly start due to budget! Check engine settings", game + 1,
                         t.display_name.c_str());
                log_printf_level(5, "%s", b.c_str());
                post_message(2, b.c_str());
            }
            // After a start, the outer loop recomputes the order from the new running counts.
            if (started)
                break;
        }
        if (!started)
            return;
    }
}

}  // namespace orvane
