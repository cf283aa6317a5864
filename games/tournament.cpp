// The tournament's state machine: construction, the next game, finished games, the
// replay queue, edits, openings and the SPRT status. Files are in
// tournament_files.cpp, the ".tour" form in tour_file.cpp.
#include "games/tournament.h"

#include "chess/opening_source.h"
#include "chess/result_reason.h"
#include "configuration/book_config.h"
#include "configuration/config_set.h"
#include "configuration/new_game_settings.h"
#include "configuration/path_config.h"
#include "configuration/sprt_config.h"
#include "framework/core/clock.h"
#include "framework/core/crc32.h"
#include "framework/core/date_time.h"
#include "framework/core/logger.h"
#include "framework/core/string_builder.h"
#include "framework/io/file.h"
#include "framework/io/file_system.h"
#include "games/swiss_pairing.h"

using namespace tessel;

namespace orvane {

// ---- replay ring ----

void replay_ring::push(int32_t game)
{
    if (count == items.count) {
        // Full: rotate the items so that the head is at 0, then grow by half.
        array<int32_t> rotated;
        for (int32_t i = 0; i < count; ++i)
            rotated.push(at(i));
        int32_t grown = count + (count / 2 > 1 ? count / 2 : 1);
        rotated.resize(grown);
        items = static_cast<array<int32_t>&&>(rotated);
        head = 0;
    }
    items[(head + count) % items.count] = game;
    count++;
}

int32_t replay_ring::pop()
{
    int32_t game = items[head];
    head = (head + 1) % items.count;
    if (--count == 0)
        clear();
    return game;
}

bool replay_ring::contains(int32_t game) const
{
    for (int32_t i = 0; i < count; ++i) {
        if (at(i) == game)
            return true;
    }
    return false;
}

void replay_ring::clear()
{
    items.clear();
    head = 0;
    count = 0;
}

// ---- construction ----

namespace {

// The path with its extension (after the last dot of the last component) replaced.
string replace_extension(const string& p, const char* extension)
{
    const char* text = p.c_str();
    int32_t dot = -1;
    for (int32_t i = p.length() - 1; i >= 0; --i) {
        if (text[i] == '/' || text[i] == '\\')
            break;
        if (text[i] == '.') {
            dot = i;
            break;
        }
    }
    string_builder out;
    out.append_bytes(text, dot >= 0 ? dot : p.length());
    out.append_cstr(extension);
    return string::from_text_ref(out.view());
}

bool is_absolute_path(const string& p)
{
    const char* t = p.c_str();
    return t[0] == '/' || t[0] == '\\' || (t[0] != 0 && t[1] == ':');
}

string base_name_without_extension(const string& p)
{
    const char* text = p.c_str();
    int32_t start = 0;
    for (int32_t i = 0; i < p.length(); ++i) {
        if (text[i] == '/' || text[i] == '\\')
            start = i + 1;
    }
    string rest = string::from_chars(text + start, p.length() - start);
    return replace_extension(rest, "");
}

// The ".tour" name: completed with its extension, or made from the local time.
string complete_tour_file(const string& typed)
{
    if (!typed.is_empty() && !typed.ends_with(".tour")) {
        string_builder b;
        b.append(typed).append_cstr(".tour");
        return string::from_text_ref(b.view());
    }
    if (!typed.is_empty())
        return typed;
    date_time now;
    now.now_local();
    string_builder b;
    b.printf("tournament_%04d_%02d_%02d_%02d_%02d_%02d", now.year, now.month, now.day, now.hour, now.minute,
             now.second);
    return string::from_text_ref(b.view());
}

string pgn_path_for(const string& tour_file, config_set* config)
{
    string pgn = replace_extension(tour_file, ".pgn");
    if (!is_absolute_path(pgn) && config && config->paths) {
        string_builder b;
        b.append(config->paths->tournament_folder()).append_cstr("/").append(pgn);
        pgn = string::from_text_ref(b.view());
    }
    return pgn;
}

}  // namespace

string tournament::tour_path_for(const tournament_create_args& args)
{
    return replace_extension(pgn_path_for(complete_tour_file(args.tour_file), args.config), ".tour");
}

const string& tournament::participant_name(int32_t i) const
{
    static const string unknown("?");
    return i >= 0 && i < participants.count ? participants[i] : unknown;
}

void tournament::derive_paths(const string& pgn)
{
    pgn_path = pgn;
    tour_path = replace_extension(pgn_path, ".tour");
    anomaly_path = replace_extension(pgn_path, ".anomaly.log");
    cross_txt_path = replace_extension(pgn_path, ".cross.txt");
    cross_html_path = replace_extension(pgn_path, ".cross.html");
    debug_path = replace_extension(pgn_path, ".debug");
}

void tournament::init_from_args(const tournament_create_args& args)
{
    settings = args.settings;
    settings.participants.clear();
    name = args.name;
    tour_file = args.tour_file;
    participants = args.participants;
    config = args.config;
    if (config)
        config->add_ref();
    unloader = args.unloader;
    description = args.description;
    display_name = name;
    table.set_description(description);
    table.set_team_match(settings.type == tournament_team_match);
}

strong_ref<tournament> tournament::create(const tournament_create_args& args, string* error)
{
    auto refuse = [&](const char* text) {
        if (error)
            *error = text;
        return strong_ref<tournament>();
    };
    if (args.settings.type > tournament_swiss)
        return refuse("unknown tournament type");
    for (int32_t i = 0; i < args.participants.count; ++i) {
        if (args.participants[i].is_empty())
            return refuse("empty participant name");
        for (int32_t j = 0; j < i; ++j) {
            if (args.participants[i] == args.participants[j]) {
                if (error) {
                    string_builder b;
                    b.printf("duplicate participant %s", args.participants[i].c_str());
                    *error = string::from_text_ref(b.view());
                }
                return {};
            }
        }
    }
    strong_ref<tournament> t = make_ref<tournament>();
    if (!t)
        return refuse("out of memory");
    t->init_from_args(args);
    t->sprt_reset();

    t->tour_file = complete_tour_file(t->tour_file);
    string pgn = pgn_path_for(t->tour_file, t->config);
    // The tournament folder is made when missing, so the first game's files can be created.
    for (int32_t i = pgn.length() - 1; i > 0; --i) {
        if (pgn.c_str()[i] == '/' || pgn.c_str()[i] == '\\') {
            string folder = string::from_chars(pgn.c_str(), i);
            if (!is_directory(folder))
                create_directory(folder);
            break;
        }
    }
    t->derive_paths(pgn);
    if (t->display_name.is_empty())
        t->display_name = base_name_without_extension(t->pgn_path);
    // Locked before any of its files is touched (the debug log below is emptied).
    if (!lock_tour_file(t->tour_lock, t->tour_path, error))
        return {};

    t->build_pairings();
    if (t->pairings.pairings.count == 0)
        return refuse("no pairings generated");
    t->add_rows();
    t->set_total_games();
    t->open_book();
    t->assign_openings();
    if (t->debug_enabled())
        t->open_debug_log(true);
    t->paused = t->settings.start_paused;
    t->last_save_ms = clock_platform::milliseconds();
    return t;
}

void tournament::add_rows()
{
    int32_t rows = settings.type == tournament_sprt && participants.count > 2 ? 2 : participants.count;
    for (int32_t i = 0; i < rows; ++i) {
        bool seed = (settings.type == tournament_gauntlet && i < settings.seeds) ||
                    (settings.type == tournament_sprt && i == 0);
        table.add_player(participants[i], seed);
    }
}

void tournament::set_total_games()
{
    if (settings.type == tournament_swiss) {
        table.set_total_games(participants.count / 2 * settings.rounds);
        table.set_round(swiss_round + 1 < settings.rounds ? swiss_round + 1 : settings.rounds, settings.rounds);
    } else {
        table.set_total_games(pairings.pairings.count);
    }
}

void tournament::open_book()
{
    openings.reset();
    if (config == nullptr || config->book == nullptr || settings.book_set < 0 || settings.book_set >= 20)
        return;
    const book_set& set = config->book->sets[settings.book_set];
    if (set.filename.is_empty())
        return;
    openings = open_opening_source(set.filename.c_str(), set.max_plies, set.randomness);
    if (!openings)
        log_printf_level(5, "failed to open the opening book %s", set.filename.c_str());
    // A Polyglot book has no file order: its lines are always picked through the
    // shuffled order, whatever the set's "sequential" flag says.
    sequential = set.sequential && !set.filename.view().ends_with_nocase(text_ref::literal(".bin"));
}

void tournament::open_debug_log(bool create)
{
    strong_ref<file> f = make_ref<file>();
    bool ok = create ? f->open_write(debug_path, file_share_read)
                     : f->open(debug_path, file_write, file_share_read) && f->seek_end();
    if (!ok) {
        if (create)
            log_printf_level(5, "failed to create tournament debug log file: %s", debug_path.c_str());
        return;
    }
    debug_file = f;
}

tournament::~tournament()
{
    // No job holds the tournament any more: texts a failed one gave back wait here.
    take_returned_texts();
    if (write_failed.load() != 0)
        dirty = true;
    bool saved = true;
    if (dirty && !tour_path.is_empty() && !read_only) {
        memory_stream body;
        saved = write_body(body) && save(body);
    }
    // The texts still waiting go in after the final save that records them; without
    // that save the ".tour" file does not know their games, which a resume plays.
    if (saved && !tour_path.is_empty() && !read_only)
        append_unsaved_texts();
    {
        mutex::lock guard(lock);
        pgn_stream.reset();
        anomaly_file.reset();
        cross_txt_file.reset();
        debug_file.reset();
    }
    cross_html_file.reset();
    openings.reset();
    if (config)
        config_set::release(config);
    tour_lock.release();
}

bool tournament::lock_tour_file(file_lock& lock, const string& path, string* error)
{
    const file_lock::result r = lock.acquire(string::format("%s.lock", path.c_str()));
    if (r == file_lock::locked)
        return true;
    const string text = string::format(r == file_lock::in_use ? "tournament file %s is in use"
                                                              : "cannot lock tournament file %s",
                                       path.c_str());
    log_printf_level(5, "%s", text.c_str());
    if (error)
        *error = text;
    return false;
}

bool tournament::claim_tour_file()
{
    strong_ref<file> f = make_ref<file>();
    if (!f)
        return false;
    if (f->open(tour_path, file_write | file_create, file_share_read))
        return f->close();
    // The lock is held: an empty file is no run's, but one whose creation stopped
    // before its first save. It is taken over.
    return file_exists(tour_path) && !tour_file_saved(tour_path);
}

bool tournament::tour_file_saved(const string& path)
{
    if (!file_exists(path))
        return false;
    strong_ref<file> f = make_ref<file>();
    // A file that cannot be looked into is taken for a saved one.
    if (!f || !f->open(path, file_read, file_share_read | file_share_write | file_share_delete))
        return true;
    return f->size() != 0;
}

string tournament::save_failure_text()
{
    string path;
    {
        mutex::lock guard(failure_lock);
        path = failed_file;
    }
    if (path.is_empty())
        path = tour_path;
    return string::format("failed to save tournament %s: cannot write %s", display_name.c_str(), path.c_str());
}

// ---- the schedule ----

void tournament::build_pairings()
{
    pairing_request r;
    r.type = settings.type;
    r.repeat_reverse = settings.repeat_reverse;
    r.repeat_same_round = settings.repeat_same_round;
    r.cycles = settings.cycles;
    r.seeds = settings.seeds;
    r.participant_count = participants.count;
    r.opening_base = opening_base;
    pairings = make_pairings(r);
}

bool tournament::peek_next_pairing(int32_t& game, new_game_settings& out, opening_line& opening)
{
    // A write failure the next tick has not taken yet counts as a pause already: no
    // game starts whose result could not be saved.
    if (paused || read_only || start_delay > 0 || write_blocked || write_failed.load() != 0)
        return false;
    int32_t candidate = replay_queue.count > 0 ? replay_queue.front() : next_game;
    if (uint32_t(candidate) >= uint32_t(pairings.pairings.count))
        return false;
    if (settings.disable_concurrency && running.count() > 0)
        return false;
    const pairing& p = pairings.pairings[candidate];
    draw_openings(p.opening);
    opening_of(p.opening, opening);
    out.init();
    out.engine_player[0] = out.engine_player[1] = true;
    out.engine_name[0] = participant_name(p.white);
    out.engine_name[1] = participant_name(p.black);
    out.engine_ponder[0] = out.engine_ponder[1] = settings.engine_ponder[0];
    out.tc_set[0] = out.tc_set[1] = settings.tc_set[0];
    out.book_set = -1;
    out.adjudication_set = settings.adjudication_set;
    out.fen.clear();
    game = candidate;
    return true;
}

bool tournament::take_pairing()
{
    int32_t n;
    bool from_queue = replay_queue.count > 0;
    if (from_queue) {
        n = replay_queue.pop();
        int32_t at = finished.find(n);
        if (at >= 0) {
            table.remove_result(n);
            finished.erase(at);
            finished_count--;
        }
    } else {
        n = next_game++;
    }
    running.find_or_insert(n);
    return from_queue;
}

void tournament::remove_running(int32_t game)
{
    int32_t at = running.find(game);
    if (at >= 0)
        running.erase(at);
    if (running.bucket_count() > 8 && (running.count() | 1) * 4 < running.bucket_count())
        running.shrink_buckets();
}

void tournament::game_finished(int32_t game, int32_t white, int32_t black, uint8_t result_code, uint8_t result_reason,
                               const string& pgn, const string& anomaly, uint32_t move_count)
{
    if (settings.log)
        start_delay = 2;
    dirty = true;
    remove_running(game);
    finished_count++;
    table.add_result(game, white, black, result_code, result_reason);

    // The PGN is opened (or created anew when it is missing, from offset 0) before the
    // game's offset is taken.
    bool written = result_reason != reason_unfair_opening;
    if (written)
        ensure_pgn_open();
    finished_game entry;
    entry.pgn_offset = pgn_size;
    entry.pgn_length = uint32_t(pgn.length());
    entry.pgn_crc = crc32_update(pgn.c_str(), size_t(pgn.length()), 0);
    entry.move_count = move_count;
    entry.result_code = result_code;
    entry.result_reason = result_reason;
    finished.value_of(game) = entry;
    sprt_status();

    // The offset is taken whether the file opened or not: the append writes at the
    // recorded offset, so a later game never lands where this one should be.
    if (written)
        pgn_size += uint64_t(pgn.length());
    open_anomaly_log(anomaly);
    queue_crosstable_files();

    if (result_reason == reason_unfair_opening) {
        log_printf_level(4, "replaying game #%d - unfair opening (%s vs %s)", game + 1, participant_name(white).c_str(),
                         participant_name(black).c_str());
        reopened_games.push(game);
        reopen_from(reopened_games.count - 1);
        queue_replay(game);
        return;
    }
    if (settings.type == tournament_swiss &&
        (stopped || (finished_count >= pairings.pairings.count && replay_queue.count == 0)))
        next_swiss_round();

    if (written) {
        unsaved_text pending;
        pending.text = pgn;
        pending.offset = entry.pgn_offset;
        unsaved_texts.push(static_cast<unsaved_text&&>(pending));
        flush_finished_games();
    }
}

namespace {

// The texts one save's job appends after the save.
struct unsaved_batch : ref_counted {
    array<tournament::unsaved_text> items;
};

}  // namespace

void tournament::flush_finished_games()
{
    // The ".tour" file records a game before its text goes to the PGN: after a crash at
    // any moment the PGN never holds a game its ".tour" does not know, which a resume
    // would play and append again; a game recorded but not written is found by the load
    // and played again (drop_unwritten_games). One such save runs at a time: the games
    // that end meanwhile wait and go together into the next, so a large tournament's
    // saves never pile up on the unload thread.
    // After a failed write nothing more goes out until the tournament is resumed: a
    // later text would land beyond the offsets of those not written.
    if (unsaved_texts.count == 0 || saves_in_flight.load() > 0 || write_failed.load() != 0 || write_blocked)
        return;
    if (!ensure_pgn_open()) {
        note_write_failure(pgn_path, nullptr, 0);
        return;
    }
    strong_ref<memory_stream> body = make_ref<memory_stream>();
    if (!body || !write_body(*body)) {
        dirty = true;
        return;  // the texts wait for the next try
    }
    const uint64_t generation = next_generation();
    dirty = false;
    last_save_ms = clock_platform::milliseconds();
    strong_ref<unsaved_batch> texts = make_ref<unsaved_batch>();
    texts->items = static_cast<array<unsaved_text>&&>(unsaved_texts);
    unsaved_texts.clear();
    saves_in_flight.fetch_add(1);
    strong_ref<tournament> t(this);
    tournament_post(unloader, [t, body, texts, generation]() mutable {
        // The texts go out only after the save that records them, and stop at the
        // first that fails: those not written wait (note_write_failure) until the
        // tournament is resumed, so the PGN never holds a text its ".tour" file does
        // not know, nor a gap.
        if (!t->save(*body, generation)) {
            log_printf_level(5, "failed to save tournament %s: cannot write %s", t->display_name.c_str(),
                             t->tour_path.c_str());
            t->note_write_failure(t->tour_path, &texts->items, 0);
        } else {
            t->append_batch(texts->items);
        }
        t->saves_in_flight.fetch_sub(1);
    });
}

bool tournament::append_unsaved_texts()
{
    int32_t written = 0;
    while (written < unsaved_texts.count && append_pgn_job(*this, unsaved_texts[written].text, unsaved_texts[written].offset))
        written++;
    if (written == unsaved_texts.count) {
        unsaved_texts.clear();
        return true;
    }
    array<unsaved_text> rest;
    for (int32_t i = written; i < unsaved_texts.count; ++i)
        rest.push(static_cast<unsaved_text&&>(unsaved_texts[i]));
    unsaved_texts = static_cast<array<unsaved_text>&&>(rest);
    return false;
}

void tournament::append_batch(const array<unsaved_text>& texts)
{
    int32_t written = 0;
    while (write_failed.load() == 0 && written < texts.count &&
           append_pgn_job(*this, texts[written].text, texts[written].offset))
        written++;
    if (written < texts.count)
        note_write_failure(pgn_path, &texts, written);
}

void tournament::note_write_failure(const string& path, const array<unsaved_text>* texts, int32_t first)
{
    {
        mutex::lock guard(failure_lock);
        if (failed_file.is_empty())
            failed_file = path;
        if (texts) {
            for (int32_t i = first; i < texts->count; ++i)
                returned_texts.push((*texts)[i]);
        }
    }
    write_failed.store(1);
}

void tournament::take_returned_texts()
{
    mutex::lock guard(failure_lock);
    if (returned_texts.count == 0)
        return;
    dirty = true;
    // Those not written were taken before the ones waiting now: they go first.
    for (unsaved_text& u : unsaved_texts)
        returned_texts.push(static_cast<unsaved_text&&>(u));
    unsaved_texts = static_cast<array<unsaved_text>&&>(returned_texts);
    returned_texts = array<unsaved_text>();
}

bool tournament::take_write_error(string& text)
{
    if (!write_error_event)
        return false;
    write_error_event = false;
    text = write_error;
    return true;
}

void tournament::next_swiss_round()
{
    swiss_round++;
    if (swiss_round < settings.rounds && !stopped) {
        array<swiss_standing> standings;
        hash_set<uint64_t> played;
        table.standings(standings);
        table.played_pairs(played);
        if (!swiss_pair_round(pairings, standings, played)) {
            log_printf_level(5, "failed to generate next swiss round (%d)", swiss_round);
            // Without this the tournament would look finished as if all rounds were played.
            string_builder b;
            b.printf("swiss: round %d could not be paired\n", swiss_round + 1);
            log_printf_level(5, "swiss: round %d could not be paired", swiss_round + 1);
            table.status_text = string::from_text_ref(b.view());
            table.rebuild();
        }
    }
    set_total_games();
}

bool tournament::is_finished() const
{
    return stopped || (finished_count >= pairings.pairings.count && replay_queue.count == 0);
}

bool tournament::take_finished_event()
{
    // Not while games wait to be written: the files would not hold the whole result
    // yet, and a write may still fail.
    if (finished_event_taken || !is_finished() || write_blocked || write_failed.load() != 0 ||
        unsaved_texts.count > 0 || saves_in_flight.load() > 0)
        return false;
    finished_event_taken = true;
    return true;
}

bool tournament::is_anomaly(int32_t game) const
{
    int32_t at = finished.find(game);
    return at >= 0 && result_reason_is_anomaly(finished[at].value.result_reason);
}

bool tournament::queue_replay(int32_t game)
{
    if (game < 0 || game >= pairings.pairings.count || game >= next_game || replay_queue.contains(game))
        return false;
    replay_queue.push(game);
    int32_t at = finished.find(game);
    if (at >= 0) {
        table.remove_result(game);
        finished.erase(at);
        finished_count--;
    }
    dirty = true;
    return true;
}

bool tournament::requeue(int32_t game)
{
    if (game < 0 || game >= pairings.pairings.count || game >= next_game || replay_queue.contains(game))
        return false;
    replay_queue.push(game);
    dirty = true;
    return true;
}

void tournament::requeue_running()
{
    array<int32_t> games;
    for (const auto& e : running)
        games.push(e.key);
    for (int32_t g : games)
        queue_replay(g);
    running.clear();
}

void tournament::request_save()
{
    dirty = true;
    last_save_ms = clock_platform::milliseconds() - 2 * save_interval;
}

void tournament::queue_save()
{
    strong_ref<memory_stream> body = make_ref<memory_stream>();
    if (!body || !write_body(*body)) {
        dirty = true;
        return;
    }
    // Held until written: the state was marked saved when the save was queued.
    const uint64_t generation = next_generation();
    strong_ref<tournament> t(this);
    tournament_post(unloader, [t, body, generation]() mutable {
        if (!t->save(*body, generation)) {
            log_printf_level(5, "failed to save tournament %s: cannot write %s", t->display_name.c_str(),
                             t->tour_path.c_str());
            t->note_write_failure(t->tour_path, nullptr, 0);
        }
    });
}

bool tournament::save_now()
{
    take_returned_texts();
    memory_stream body;
    bool ok = write_body(body) && save(body, next_generation());
    if (!ok) {
        note_write_failure(tour_path, nullptr, 0);
        log_printf_level(5, "%s", save_failure_text().c_str());
        dirty = true;
        return false;
    }
    // The games the save records go to the PGN. While a finished games' save runs on
    // the unload thread, they follow its appends there, so the PGN fills in the order
    // of its offsets; after a failure there they wait with the others.
    if (unsaved_texts.count > 0 && ensure_pgn_open()) {
        if (saves_in_flight.load() > 0 && unloader) {
            strong_ref<unsaved_batch> texts = make_ref<unsaved_batch>();
            texts->items = static_cast<array<unsaved_text>&&>(unsaved_texts);
            unsaved_texts.clear();
            // Counted as a save in flight: no later batch overtakes it.
            saves_in_flight.fetch_add(1);
            strong_ref<tournament> t(this);
            tournament_post(unloader, [t, texts]() mutable {
                t->append_batch(texts->items);
                t->saves_in_flight.fetch_sub(1);
            });
        } else if (!append_unsaved_texts()) {
            note_write_failure(pgn_path, nullptr, 0);
            ok = false;
        }
    } else if (unsaved_texts.count > 0) {
        note_write_failure(pgn_path, nullptr, 0);
        ok = false;
    }
    dirty = !ok;
    if (ok)
        last_save_ms = clock_platform::milliseconds();
    return ok;
}

void tournament::report_write_failure()
{
    string file;
    {
        mutex::lock guard(failure_lock);
        file = failed_file;
    }
    write_blocked = true;
    paused = true;
    dirty = true;
    write_error = string::format("tournament %s paused: cannot write %s", display_name.c_str(), file.c_str());
    write_error_event = true;
}

void tournament::tick()
{
    if (start_delay > 0)
        start_delay--;
    take_returned_texts();
    if (write_failed.load() != 0) {
        // One report per failure: jobs that were under way may fail after it.
        if (!write_blocked)
            report_write_failure();
        if (paused)
            return;
        // Resumed: the files are written again at once, the waiting texts first.
        {
            mutex::lock guard(failure_lock);
            failed_file = string();
        }
        write_blocked = false;
        write_failed.store(0);
        request_save();
    }
    if (read_only) {
        // Nothing of it can be kept: it stays paused and is not saved.
        paused = true;
        return;
    }
    flush_finished_games();
    uint32_t now = clock_platform::milliseconds();
    if (dirty && now - last_save_ms >= save_interval) {
        last_save_ms = now;
        dirty = false;
        queue_save();
    }
}

bool tournament::finished_game_info(int32_t game, finished_game& out) const
{
    int32_t at = finished.find(game);
    if (at < 0) {
        out = finished_game{};
        out.pgn_offset = uint64_t(-1);
        return false;
    }
    out = finished[at].value;
    return true;
}

// ---- edits ----

namespace {

bool is_identity_map(const array<int32_t>& origins, int32_t old_count)
{
    if (origins.count != old_count)
        return false;
    for (int32_t j = 0; j < origins.count; ++j) {
        if (origins[j] != j)
            return false;
    }
    return true;
}

}  // namespace

bool tournament::apply_settings(const array<string>& names, int32_t cycles, int32_t sprt_set_index)
{
    array<int32_t> origins;
    for (int32_t j = 0; j < names.count; ++j)
        origins.push(j < participants.count ? j : -1);
    return apply_settings(names, origins, cycles, sprt_set_index);
}

bool tournament::apply_settings(const array<string>& names, const array<int32_t>& origins, int32_t cycles,
                                int32_t sprt_set_index)
{
    const int32_t old_count = participants.count;
    const int32_t new_count = names.count;
    // The map is checked whole before anything changes.
    const char* refusal = nullptr;
    if (origins.count != new_count)
        refusal = "participant map of another length";
    array<uint8_t> taken;
    taken.resize_fill(old_count, 0);
    for (int32_t j = 0; !refusal && j < new_count; ++j) {
        const int32_t o = origins[j];
        if (o < -1 || o >= old_count || (o >= 0 && taken[o]))
            refusal = "participant map out of range";
        else if (o >= 0)
            taken[o] = 1;
        if (names[j].is_empty())
            refusal = "empty participant name";
        for (int32_t k = 0; !refusal && k < j; ++k) {
            if (names[k] == names[j])
                refusal = "duplicate participant";
        }
    }
    if (refusal) {
        log_printf_level(5, "tournament edit refused: %s", refusal);
        return false;
    }

    dirty = true;
    last_save_ms = clock_platform::milliseconds() - 2 * save_interval;
    if (settings.type == tournament_sprt)
        settings.sprt_set = sprt_set_index;
    const bool identity = is_identity_map(origins, old_count);

    // A row under another name than its old participant's replays that one's games
    // (numbered as they are before any re-pairing).
    for (int32_t j = 0; j < new_count; ++j) {
        const int32_t o = origins[j];
        if (o < 0 || participants[o] == names[j])
            continue;
        if (identity && j < table.player_count())
            table.rename_player(j, names[j]);
        array<int32_t> games;
        for (const auto& e : finished) {
            const pairing* p = e.key < pairings.pairings.count ? &pairings.pairings[e.key] : nullptr;
            if (p && (p->white == o || p->black == o))
                games.push(e.key);
        }
        for (int32_t g : games)
            queue_replay(g);
    }
    participants = names;

    if (!identity || cycles != settings.cycles) {
        if (!identity) {
            opening_base = drawn_openings.count;
            reopened_games.clear();
        }
        settings.cycles = cycles;
        pairing_request r;
        r.type = settings.type;
        r.repeat_reverse = settings.repeat_reverse;
        r.repeat_same_round = settings.repeat_same_round;
        r.cycles = cycles;
        r.seeds = settings.seeds;
        r.participant_count = new_count;
        r.opening_base = opening_base;
        pairing_list list = make_pairings(r);
        refit_pairings(list, origins, old_count);

        table.hold_rebuilds();
        int32_t rows = settings.type == tournament_sprt && new_count > 2 ? 2 : new_count;
        if (!identity) {
            // Rows follow the new order: they are made again (the results are
            // recorded again below anyway).
            table.truncate(0);
            for (int32_t i = 0; i < rows; ++i) {
                bool seed = (settings.type == tournament_gauntlet && i < settings.seeds) ||
                            (settings.type == tournament_sprt && i == 0);
                table.add_player(participants[i], seed);
            }
        }
        set_total_games();
        table.clear_results();
        for (const auto& e : finished) {
            if (e.key < pairings.pairings.count) {
                const pairing& p = pairings.pairings[e.key];
                table.add_result(e.key, p.white, p.black, e.value.result_code, e.value.result_reason);
            }
        }
        table.release_rebuilds();
        finished_count = finished.count();
    }
    finished_event_taken = false;
    stopped = false;
    if (settings.type == tournament_sprt)
        sprt_reset();
    sprt_status();
    return true;
}

void tournament::refit_pairings(const pairing_list& list, const array<int32_t>& origins, int32_t old_count)
{
    if (is_identity_map(origins, old_count)) {
        int32_t length = list.pairings.count;
        if (next_game > length)
            next_game = length;
        if (length < pairings.pairings.count) {
            replay_ring kept;
            for (int32_t i = 0; i < replay_queue.count; ++i) {
                if (replay_queue.at(i) < length)
                    kept.push(replay_queue.at(i));
            }
            replay_queue = static_cast<replay_ring&&>(kept);
            hash_map<int32_t, finished_game> kept_finished;
            for (const auto& e : finished) {
                if (e.key < length)
                    kept_finished.value_of(e.key) = e.value;
            }
            finished = static_cast<hash_map<int32_t, finished_game>&&>(kept_finished);
            array<int32_t> kept_reopened;
            for (int32_t g : reopened_games) {
                if (g < length)
                    kept_reopened.push(g);
            }
            reopened_games = static_cast<array<int32_t>&&>(kept_reopened);
        }
        pairings = list;
        return;
    }
    // The old games of each ordered pair of players, chained in game order, so each new
    // game takes the first one not taken yet.
    const int32_t old_games = pairings.pairings.count;
    hash_map<uint64_t, int32_t> first_of_pair;
    array<int32_t> next_of_pair;
    next_of_pair.resize_fill(old_games, -1);
    hash_map<uint64_t, int32_t> last_of_pair;
    for (int32_t o = 0; o < old_games; ++o) {
        const pairing& op = pairings.pairings[o];
        const uint64_t key = (uint64_t(uint32_t(op.white)) << 32) | uint32_t(op.black);
        bool inserted = false;
        int32_t at = last_of_pair.find_or_insert(key, &inserted);
        if (inserted)
            first_of_pair.value_of(key) = o;
        else
            next_of_pair[last_of_pair[at].value] = o;
        last_of_pair[at].value = o;
    }
    array<int32_t> old_to_new;
    old_to_new.resize_fill(old_games, -1);
    for (int32_t n = 0; n < list.pairings.count; ++n) {
        const pairing& np = list.pairings[n];
        const int32_t w = uint32_t(np.white) < uint32_t(origins.count) ? origins[np.white] : -1;
        const int32_t b = uint32_t(np.black) < uint32_t(origins.count) ? origins[np.black] : -1;
        if (w < 0 || b < 0)
            continue;
        const uint64_t key = (uint64_t(uint32_t(w)) << 32) | uint32_t(b);
        int32_t at = first_of_pair.find(key);
        if (at < 0 || first_of_pair[at].value < 0)
            continue;
        const int32_t o = first_of_pair[at].value;
        old_to_new[o] = n;
        first_of_pair[at].value = next_of_pair[o];
    }
    replay_ring queue;
    int32_t highest = -1;
    for (int32_t i = 0; i < replay_queue.count; ++i) {
        int32_t o = replay_queue.at(i);
        int32_t n = o < old_to_new.count ? old_to_new[o] : -1;
        if (n >= 0) {
            queue.push(n);
            highest = n > highest ? n : highest;
        }
    }
    hash_map<int32_t, finished_game> mapped;
    for (const auto& e : finished) {
        int32_t n = e.key < old_to_new.count ? old_to_new[e.key] : -1;
        if (n >= 0) {
            mapped.value_of(n) = e.value;
            highest = n > highest ? n : highest;
        }
    }
    next_game = highest + 1;
    array<uint8_t> queued;
    queued.resize_fill(next_game, 0);
    for (int32_t i = 0; i < queue.count; ++i)
        queued[queue.at(i)] = 1;
    for (int32_t g = 0; g < next_game; ++g) {
        if (!queued[g] && mapped.find(g) < 0)
            queue.push(g);
    }
    replay_queue = static_cast<replay_ring&&>(queue);
    finished = static_cast<hash_map<int32_t, finished_game>&&>(mapped);
    pairings = list;
}

// ---- openings ----

void tournament::draw_openings(int32_t n)
{
    while (drawn_openings.count <= n) {
        board start;
        start.set_start_position();
        array<move> line;
        if (openings) {
            openings->wait_loaded();
            bool ok = sequential ? openings->next_in_order(start, line) : openings->next_shuffled(start, line);
            if (!ok) {
                start.set_start_position();
                line.clear();
            }
        }
        char fen[128];
        *start.get_fen(fen, false) = 0;
        bool inserted = false;
        int32_t at = opening_boards_by_fen.find_or_insert(string(fen), &inserted);
        if (inserted) {
            opening_boards_by_fen[at].value = opening_boards.count;
            opening_boards.push(start);
        }
        drawn_opening d;
        d.board_index = opening_boards_by_fen[at].value;
        d.first_move = drawn_opening_moves.count;
        d.move_count = line.count;
        drawn_opening_moves.append(line.data, line.count);
        drawn_openings.push(d);
    }
}

void tournament::assign_openings()
{
    int32_t highest = -1;
    for (const pairing& p : pairings.pairings)
        highest = p.opening > highest ? p.opening : highest;
    if (openings) {
        openings->wait_loaded();
        opening_order_state.clear();
        openings->save_state(opening_order_state);
    }
    drawn_openings.clear();
    opening_boards.clear();
    opening_boards_by_fen.clear();
    drawn_opening_moves.clear();
    draw_openings(highest);
    reopen_from(0);
}

void tournament::reopen_from(int32_t k)
{
    for (int32_t i = k; i < reopened_games.count; ++i) {
        int32_t g = reopened_games[i];
        int32_t index = drawn_openings.count;
        draw_openings(index);
        if (g >= 0 && g < pairings.pairings.count)
            pairings.pairings[g].opening = index;
    }
}

void tournament::opening_of(int32_t index, opening_line& out) const
{
    out.moves.clear();
    out.start.set_start_position();
    if (index < 0 || index >= drawn_openings.count)
        return;
    const drawn_opening& d = drawn_openings[index];
    out.start = opening_boards[d.board_index];
    out.moves.append(drawn_opening_moves.data + d.first_move, d.move_count);
}

// ---- SPRT ----

void tournament::sprt_reset()
{
    sprt_test = sprt_state{};
    sprt_set_used = -1;
    if (settings.type != tournament_sprt || config == nullptr || config->sprt == nullptr)
        return;
    // A match that names no set uses the active one: a zero state would accept H0 after
    // the first game and stop the match.
    int32_t index = settings.sprt_set;
    if (index < 0 || index >= sprt_config::set_count)
        index = config->sprt->active_set;
    if (index < 0 || index >= sprt_config::set_count)
        return;
    const sprt_set& set = config->sprt->sets[index];
    sprt_test.init(set.elo0, set.elo1, set.alpha, set.beta);
    sprt_set_used = index;
}

void tournament::sprt_status()
{
    if (settings.type != tournament_sprt) {
        table.status_text.clear();
        return;
    }
    if (stopped)
        return;
    crosstable_row row = table.player_row(0);
    string_builder text;
    const sprt_set* set = sprt_set_used >= 0 && config && config->sprt ? &config->sprt->sets[sprt_set_used] : nullptr;
    text_ref set_name;
    string label;
    if (set) {
        // A match that names no set runs on the active one and says so.
        string_builder b;
        if (set->name.is_empty())
            b.appendf("set %d", sprt_set_used + 1);
        else
            b.append(set->name);
        if (settings.sprt_set != sprt_set_used)
            b.append_cstr(" (active set)");
        label = string::from_text_ref(b.view());
        set_name = label.view();
    }
    int32_t decision = orvane::sprt_status(sprt_test, row.wins, row.losses, row.draws, set ? &set_name : nullptr, text);
    if (decision != sprt_continue) {
        stopped = true;
        paused = true;
    }
    table.status_text = string::from_text_ref(text.view());
    table.rebuild();
}

}  // namespace orvane
