// The ".tour" file: the magic "qzt_tour" and 0x1A, a uint32 version (11 written, 2 to 11
// read), then the body as one zlib stream. The body holds the settings, the opening
// order state, the counters and queues, the output paths, where every finished game
// lies in the tournament PGN, the swiss schedule and the crosstable.
//
// The file is outside input. The body is inflated into memory under a cap, so every
// count and length can be checked against the bytes left before anything is made for
// it, and every number that names something (a game, a participant, a row) must name
// one that exists. A refused file changes nothing.
#include "chess/opening_source.h"
#include "chess/pgn_whole_games.h"
#include "chess/result_reason.h"
#include "configuration/config_set.h"
#include "framework/core/clock.h"
#include "framework/core/crc32.h"
#include "framework/core/logger.h"
#include "framework/core/stream_int32.h"
#include "framework/core/string_builder.h"
#include "framework/io/container_format.h"
#include "framework/io/deflate_stream.h"
#include "framework/io/file.h"
#include "framework/io/file_system.h"
#include "framework/io/inflate_stream.h"
#include "games/record_bytes.h"
#include "games/swiss_pairing.h"
#include "games/tournament.h"

#include <algorithm>
#include <cstring>

using namespace tessel;

namespace orvane {

namespace {

// The largest body a ".tour" may inflate to: far above the 100,000-game tournaments it
// holds (about 3 MB), far below what would hurt.
constexpr int32_t max_body_bytes = 256 << 20;
constexpr int32_t opening_state_bytes = 2500;
constexpr uint32_t max_game_text_bytes = 64u << 20;

bool write_list(stream& out, const array<int32_t>& list)
{
    if (!stream_write_i32(out, list.count))
        return false;
    for (int32_t v : list) {
        if (!stream_write_i32(out, v))
            return false;
    }
    return true;
}

bool bytes_left_for(stream& in, int32_t count, int64_t each)
{
    if (count < 0)
        return false;
    int64_t size = in.size(), here = in.tell();
    return size < 0 || here < 0 || int64_t(count) * each <= size - here;
}

bool read_list(stream& in, array<int32_t>& out)
{
    int32_t count = 0;
    if (!stream_read_i32(in, count) || !bytes_left_for(in, count, 4))
        return false;
    out.resize(count);
    for (int32_t& v : out) {
        if (!stream_read_i32(in, v))
            return false;
    }
    return true;
}

bool read_u64(stream& in, uint64_t& v)
{
    uint8_t b[8];
    if (!stream::read_exact(in, b, 8))
        return false;
    v = 0;
    for (int i = 0; i < 8; ++i)
        v |= uint64_t(b[i]) << (8 * i);
    return true;
}

bool in_schedule(const array<int32_t>& games, int32_t count)
{
    for (int32_t g : games) {
        if (g < 0 || g >= count)
            return false;
    }
    return true;
}

bool has_duplicates(array<int32_t> games)
{
    std::sort(games.begin(), games.end());
    for (int32_t i = 1; i < games.count; ++i) {
        if (games[i] == games[i - 1])
            return true;
    }
    return false;
}

string replace_ext(const string& p, const char* extension)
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

}  // namespace

bool tournament::write_body(stream& out) const
{
    tournament_setup setup;
    setup.settings = settings;
    setup.settings.participants.clear();
    setup.name = name;
    setup.tour_file = tour_file;
    setup.participants = participants;
    if (!display_name.write_to_stream(out) || !setup.write(out))
        return false;
    int32_t state_bytes = opening_order_state.length();
    if (!stream_write_i32(out, state_bytes) || !stream::write_exact(out, opening_order_state.data(), state_bytes))
        return false;
    if (!stream_write_i32(out, next_game) || !stream_write_i32(out, finished_count) ||
        !stream_write_i32(out, swiss_round))
        return false;
    array<int32_t> queue;
    for (int32_t i = 0; i < replay_queue.count; ++i)
        queue.push(replay_queue.at(i));
    array<int32_t> runs;
    for (const auto& e : running)
        runs.push(e.key);
    std::sort(runs.begin(), runs.end());
    if (!write_list(out, queue) || !write_list(out, reopened_games) || !write_list(out, runs))
        return false;
    if (!tour_path.write_to_stream(out) || !pgn_path.write_to_stream(out) || !anomaly_path.write_to_stream(out) ||
        !cross_txt_path.write_to_stream(out) || !debug_path.write_to_stream(out))
        return false;
    // Finished entries in the order they were recorded (the reader takes any order).
    record_bytes entries;
    entries.i32(finished.count());
    for (const auto& e : finished) {
        const finished_game& f = e.value;
        entries.i32(e.key);
        entries.u64(f.pgn_offset);
        entries.i32(int32_t(f.pgn_length));
        entries.i32(int32_t(f.pgn_crc));
        entries.u8(f.result_code);
        entries.u8(f.result_reason);
        entries.i32(int32_t(f.move_count));
    }
    if (!entries.write_to(out))
        return false;
    if (!stream_write_i32(out, opening_base))
        return false;
    if (settings.type == tournament_swiss && !pairings.write(out))
        return false;
    return table.save(out);
}

bool tournament::read_body(stream& in, int32_t version)
{
    tournament_setup setup;
    if (!display_name.read_from_stream(in) || !setup.read(in, version))
        return false;
    if (setup.settings.type > tournament_swiss)
        return false;
    for (int32_t i = 0; i < setup.participants.count; ++i) {
        if (setup.participants[i].is_empty())
            return false;
        for (int32_t j = 0; j < i; ++j) {
            if (setup.participants[i] == setup.participants[j])
                return false;
        }
    }
    settings = setup.settings;
    name = setup.name;
    tour_file = setup.tour_file;
    participants = setup.participants;

    int32_t state_bytes = 0;
    if (!stream_read_i32(in, state_bytes) || (state_bytes != 0 && state_bytes != opening_state_bytes) ||
        !bytes_left_for(in, state_bytes, 1))
        return false;
    opening_order_state.clear();
    if (state_bytes > 0) {
        uint8_t state[opening_state_bytes];
        if (!stream::read_exact(in, state, state_bytes) || !stream::write_exact(opening_order_state, state, state_bytes))
            return false;
    }
    if (!stream_read_i32(in, next_game) || !stream_read_i32(in, finished_count))
        return false;
    swiss_round = 0;
    if (version >= 10 && !stream_read_i32(in, swiss_round))
        return false;
    array<int32_t> queue, runs;
    reopened_games.clear();
    if (!read_list(in, queue) || (version >= 4 && !read_list(in, reopened_games)) || !read_list(in, runs))
        return false;
    if (!tour_path.read_from_stream(in) || !pgn_path.read_from_stream(in) || !anomaly_path.read_from_stream(in) ||
        !cross_txt_path.read_from_stream(in) || !debug_path.read_from_stream(in))
        return false;
    cross_html_path = replace_ext(cross_txt_path, ".html");

    int32_t count = 0;
    int32_t entry_bytes = 18 + (version >= 3 ? 4 : 0) + (version >= 6 ? 4 : 0);
    if (!stream_read_i32(in, count) || !bytes_left_for(in, count, entry_bytes))
        return false;
    finished.clear();
    for (int32_t i = 0; i < count; ++i) {
        int32_t g = 0, length = 0, crc = 0, moves = 0;
        finished_game f;
        if (!stream_read_i32(in, g) || !read_u64(in, f.pgn_offset) || !stream_read_i32(in, length))
            return false;
        if (version >= 3 && !stream_read_i32(in, crc))
            return false;
        if (!stream::read_exact(in, &f.result_code, 1) || !stream::read_exact(in, &f.result_reason, 1))
            return false;
        if (version >= 6 && !stream_read_i32(in, moves))
            return false;
        if (g < 0 || g > crosstable::max_game_number || f.result_code > 3 || f.result_reason >= reason_count)
            return false;
        f.pgn_length = uint32_t(length);
        f.pgn_crc = uint32_t(crc);
        f.move_count = uint32_t(moves);
        bool inserted = false;
        int32_t at = finished.find_or_insert(g, &inserted);
        if (!inserted)
            return false;
        finished[at].value = f;
    }
    opening_base = 0;
    if (version >= 7 && !stream_read_i32(in, opening_base))
        return false;
    if (opening_base < 0 || opening_base > max_pairings)
        return false;

    if (settings.type == tournament_swiss && version >= 11) {
        if (!pairings.read(in, participants.count))
            return false;
    } else {
        build_pairings();
    }
    int32_t scheduled = pairings.pairings.count;
    if (settings.type == tournament_swiss && version < 11) {
        // An older swiss keeps no pairing list: rebuilt, it has its first round only. The
        // games of later rounds keep their entries and results; those to play, queued or
        // running there are no longer in the schedule and are let go.
        next_game = std::min(next_game, scheduled);
        auto keep_scheduled = [scheduled](array<int32_t>& games) {
            array<int32_t> kept;
            for (int32_t g : games) {
                if (g < scheduled)
                    kept.push(g);
            }
            games = static_cast<array<int32_t>&&>(kept);
        };
        keep_scheduled(queue);
        keep_scheduled(runs);
        keep_scheduled(reopened_games);
    }
    for (const pairing& p : pairings.pairings) {
        if (p.opening > opening_base + scheduled + reopened_games.count)
            return false;
    }
    if (next_game < 0 || next_game > scheduled || finished_count < 0 || swiss_round < 0 ||
        !in_schedule(queue, scheduled) || !in_schedule(runs, scheduled) || !in_schedule(reopened_games, scheduled) ||
        has_duplicates(queue))
        return false;
    replay_queue.clear();
    for (int32_t g : queue)
        replay_queue.push(g);
    running.clear();
    for (int32_t g : runs)
        running.find_or_insert(g);

    if (settings.type == tournament_swiss)
        table.set_round(swiss_round + 1 < settings.rounds ? swiss_round + 1 : settings.rounds, settings.rounds);
    table.hold_rebuilds();
    bool ok = table.load(in);
    if (ok && table.player_count() > participants.count)
        ok = false;
    table.release_rebuilds();
    return ok;
}

bool tournament::save(memory_stream& body, uint64_t generation)
{
    // Without its lock another run may own the file.
    if (read_only)
        return false;
    mutex::lock guard(lock);
    // A newer state is in the file already (a save on another thread overtook this one).
    if (generation != 0 && generation < saved_generation.load())
        return true;
    strong_ref<file> f = make_ref<file>();
    if (!f || !f->open_replace(tour_path, file_share_read))
        return false;
    uint8_t header[13];
    for (int i = 0; i < 9; ++i)
        header[i] = uint8_t(tour_magic[i]);
    for (int i = 0; i < 4; ++i)
        header[9 + i] = uint8_t(uint32_t(tour_version_current) >> (8 * i));
    memory_stream packed;
    bool ok;
    {
        deflate_stream z(&packed, format_zlib, 1);
        ok = stream::write_exact(z, body.data(), body.length());
        ok = z.close() && ok;
    }
    // One result for the whole write: the header, the body, the flush to disk and the
    // replacement of the old file, which stays when anything failed.
    ok = ok && stream::write_exact(*f, header, 13) && stream::write_exact(*f, packed.data(), packed.length());
    if (!ok || !f->close())
        return false;
    if (generation > saved_generation.load())
        saved_generation.store(generation);
    return true;
}

namespace {

// Checks the header, then inflates the body into memory under the cap.
bool read_tour_bytes(stream& in, const string& path, int32_t& version, memory_stream& body, string* error)
{
    // Every message names the file; only the version message has a number first.
    auto refuse = [&](const char* format) {
        if (error) {
            string_builder b;
            b.printf(format, path.c_str());
            *error = string::from_text_ref(b.view());
        }
        return false;
    };
    uint8_t header[13];
    if (!stream::read_exact(in, header, 13))
        return refuse("not a tournament file: %s");
    for (int i = 0; i < 9; ++i) {
        if (header[i] != uint8_t(tour_magic[i]))
            return refuse("not a tournament file: %s");
    }
    version = int32_t(uint32_t(header[9]) | uint32_t(header[10]) << 8 | uint32_t(header[11]) << 16 |
                      uint32_t(header[12]) << 24);
    if (version < tour_version_oldest || version > tour_version_current) {
        if (error) {
            string_builder b;
            b.printf("unsupported tour version %d, cannot load %s", version, path.c_str());
            *error = string::from_text_ref(b.view());
        }
        log_printf_level(5, "unsupported tour version %d, cannot load %s", version, path.c_str());
        return false;
    }
    strong_ref<inflate_stream> unpacked = make_ref<inflate_stream>(&in, format_zlib, false);
    uint8_t chunk[stream::copy_chunk];
    for (;;) {
        int32_t done = 0;
        if (!unpacked->read(chunk, int32_t(sizeof chunk), done))
            return refuse("damaged tournament file: %s");
        if (done == 0)
            break;
        if (body.length() + done > max_body_bytes)
            return refuse("tournament file too large: %s");
        if (!stream::write_exact(body, chunk, done))
            return refuse("out of memory reading %s");
    }
    body.rewind();
    return true;
}

strong_ref<tournament> parse_tour(stream& in, const string& path, config_set* config, string* error)
{
    int32_t version = 0;
    memory_stream body;
    if (!read_tour_bytes(in, path, version, body, error))
        return {};
    strong_ref<tournament> t = make_ref<tournament>();
    if (!t)
        return {};
    t->config = config;
    if (config)
        config->add_ref();
    if (!t->read_body(body, version) || body.tell() != body.length()) {
        if (error) {
            string_builder b;
            b.printf("damaged tournament file: %s", path.c_str());
            *error = string::from_text_ref(b.view());
        }
        return {};
    }
    t->table.set_team_match(t->settings.type == tournament_team_match);
    t->file_version = version;
    return t;
}

}  // namespace

strong_ref<tournament> read_tour_file(const string& path, config_set* config, string* error)
{
    strong_ref<file> f = make_ref<file>();
    if (!f->open(path, file_read, file_share_read | file_share_write | file_share_delete)) {
        if (error) {
            string_builder b;
            b.printf("cannot open %s", path.c_str());
            *error = string::from_text_ref(b.view());
        }
        return {};
    }
    // What a creation left that stopped before its first save.
    if (f->size() == 0) {
        if (error)
            *error = string::format("tournament file %s was never saved (it is empty)", path.c_str());
        return {};
    }
    return parse_tour(*f, path, config, error);
}

strong_ref<tournament> read_tour_data(const void* data, int32_t size, string* error)
{
    memory_stream in(data, size);
    return parse_tour(in, string("(memory)"), nullptr, error);
}

strong_ref<tournament> tournament::open(const string& path, config_set* config, engine_unloader* unloader,
                                       string* user_error)
{
    // Locked before it is read: a run that saved it meanwhile would be resumed from an
    // older state, and its games played and written again. Where no lock can be made at
    // all (a folder this user may not write, a file system without locks) no run can
    // hold one: the file is shown read-only instead.
    file_lock locker;
    const file_lock::result locking = locker.acquire(string::format("%s.lock", path.c_str()));
    if (locking == file_lock::in_use) {
        const string text = string::format("tournament file %s is in use", path.c_str());
        log_printf_level(5, "%s", text.c_str());
        if (user_error)
            *user_error = text;
        return {};
    }
    string error;
    strong_ref<tournament> t = read_tour_file(path, config, &error);
    auto refuse = [&]() {
        log_printf_level(5, "failed to load tournament file %s", path.c_str());
        if (user_error)
            *user_error = string::format("failed to load tournament file %s", path.c_str());
        return strong_ref<tournament>();
    };
    if (!t) {
        log_printf_level(5, "%s", error.c_str());
        // Nothing to load: the reason is the whole message.
        if (file_exists(path) && !tour_file_saved(path)) {
            if (user_error)
                *user_error = error;
            return {};
        }
        return refuse();
    }
    if (locking == file_lock::failed) {
        log_printf_level(4, "cannot lock tournament file %s: %s", path.c_str(), locker.failure().c_str());
        t->read_only = true;
        t->read_only_notice = string::format("tournament file %s cannot be saved there: it is shown read-only",
                                             path.c_str());
        log_printf_level(4, "%s", t->read_only_notice.c_str());
    }
    t->tour_lock = static_cast<file_lock&&>(locker);
    t->unloader = unloader;
    t->resumed = true;
    mutex::lock guard(t->lock);
    // A copy moved elsewhere writes beside itself, never into the original's files.
    if (!(t->tour_path == path)) {
        log_printf_level(4, "tournament file %s was saved as %s: its files are taken from beside it", path.c_str(),
                         t->tour_path.c_str());
        t->derive_paths(replace_ext(path, ".pgn"));
    }
    t->open_book();
    if (t->openings) {
        t->openings->wait_loaded();
        t->opening_order_state.rewind();
        if (t->opening_order_state.length() > 0)
            t->openings->load_state(t->opening_order_state);
    }
    t->assign_openings();
    if (t->settings.type == tournament_swiss && t->file_version < 11)
        t->restore_swiss_rounds();
    array<int32_t> runs;
    for (const auto& e : t->running)
        runs.push(e.key);
    std::sort(runs.begin(), runs.end());
    for (int32_t g : runs)
        t->queue_replay(g);
    t->running.clear();
    t->sprt_reset();
    t->sprt_status();
    t->set_total_games();
    t->paused = true;
    t->dirty = false;
    // A read-only tournament's files are only read: no debug log, and its PGN is not
    // opened for writing (nor cut).
    if (t->debug_enabled() && !t->read_only)
        t->open_debug_log(false);
    // The PGN is opened without creating or emptying it; a missing one is created by the
    // next finished game. Its real end is where the next game goes.
    strong_ref<file> pgn = make_ref<file>();
    t->pgn_size = 0;
    if (!t->read_only && pgn->open(t->pgn_path, file_write, file_share_read)) {
        if (!pgn->seek_end())
            return refuse();
        t->pgn_size = uint64_t(pgn->tell());
        t->pgn_stream = pgn;
        if (t->drop_unwritten_games() > 0) {
            t->sprt_reset();
            t->sprt_status();
            t->set_total_games();
            t->dirty = true;
        }
    }
    t->pair_due_swiss_round();
    t->last_save_ms = clock_platform::milliseconds();
    return t;
}

void tournament::restore_swiss_rounds()
{
    // read_body gave an older swiss its first round only. Its later rounds come back
    // from the crosstable, whose game slots keep both players of every game that had a
    // result (one withdrawn since as well). A round's games without a slot were running
    // or not started when the file was saved: the players that round has left are
    // paired for them from the standings, as a new round would be. Every restored game
    // without a result is queued, so the round completes and the next ones follow.
    const int32_t boards = pairings.pairings.count;
    const int32_t n = participants.count;
    if (boards == 0)
        return;
    int32_t highest = -1;
    for (const auto& e : finished)
        highest = std::max(highest, e.key);
    for (int32_t g = 0; g < table.game_slots.count; ++g) {
        if (table.game_slots[g].white >= 0)
            highest = std::max(highest, g);
    }
    const int32_t rounds = highest / boards + 1;
    if (rounds <= 1) {
        // Nothing after the first round was played: the schedule is that round, whatever
        // round the file counted (a version 10 file paired the next one before it was
        // saved). The next round is paired from here once this one is complete.
        swiss_round = 0;
        return;
    }
    array<swiss_standing> standings;
    hash_set<uint64_t> played;
    table.standings(standings);
    table.played_pairs(played);
    const int32_t old_next = next_game;
    for (int32_t r = 1; r < rounds; ++r) {
        array<uint8_t> busy;
        busy.resize_fill(n, 0);
        array<int32_t> open_boards;
        array<pairing> round;
        for (int32_t b = 0; b < boards; ++b) {
            const int32_t g = r * boards + b;
            const game_result_slot* slot = g < table.game_slots.count ? &table.game_slots[g] : nullptr;
            pairing p{0, r + 1, 1, -1, -1};
            if (slot && slot->white >= 0 && slot->white < n && slot->black >= 0 && slot->black < n &&
                slot->white != slot->black && !busy[slot->white] && !busy[slot->black]) {
                p.white = slot->white;
                p.black = slot->black;
                busy[p.white] = busy[p.black] = 1;
            } else {
                open_boards.push(b);
                // A result without its players cannot stand: the game is played.
                int32_t at = finished.find(g);
                if (at >= 0) {
                    table.remove_result(g);
                    finished.erase(at);
                }
            }
            round.push(p);
        }
        if (open_boards.count > 0) {
            array<swiss_standing> left;
            for (const swiss_standing& st : standings) {
                if (st.participant >= 0 && st.participant < n && !busy[st.participant])
                    left.push(st);
            }
            pairing_list paired;
            paired.pairings.push(pairings.pairings.last());
            if (!swiss_pair_round(paired, left, played)) {
                // Every pair left has met: the round is still played, in standings order.
                paired.pairings.resize(1);
                for (int32_t i = 0; i + 1 < left.count; i += 2)
                    paired.pairings.push(pairing{0, r + 1, 1, left[i].participant, left[i + 1].participant});
            }
            for (int32_t i = 0; i < open_boards.count && i + 1 < paired.pairings.count; ++i) {
                round[open_boards[i]].white = paired.pairings[i + 1].white;
                round[open_boards[i]].black = paired.pairings[i + 1].black;
            }
        }
        for (pairing& p : round) {
            if (p.white < 0)
                continue;  // an odd field: nobody left for this board
            p.opening = pairings.pairings.last().opening + 1;
            pairings.pairings.push(p);
        }
    }
    swiss_round = rounds - 1;
    finished_count = finished.count();
    // Every game below the new end that neither has a result nor is queued or running
    // is queued in game order; the first round keeps its own next game.
    const int32_t count = pairings.pairings.count;
    array<uint8_t> waiting;
    waiting.resize_fill(count, 0);
    for (int32_t i = 0; i < replay_queue.count; ++i)
        waiting[replay_queue.at(i)] = 1;
    for (const auto& e : running) {
        if (e.key < count)
            waiting[e.key] = 1;
    }
    next_game = count;
    for (int32_t g = 0; g < count; ++g) {
        if (!waiting[g] && finished.find(g) < 0 && (g >= boards || g >= old_next))
            replay_queue.push(g);
    }
    set_total_games();
}

void tournament::pair_due_swiss_round()
{
    // A swiss saved with its last round complete (an older program's file, or a round
    // whose games were replayed) pairs the next one now; otherwise it would count as
    // finished before its number of rounds.
    if (settings.type != tournament_swiss || stopped || pairings.pairings.count == 0 ||
        pairings.pairings.last().round != swiss_round + 1 || swiss_round + 1 >= settings.rounds ||
        finished_count < pairings.pairings.count || replay_queue.count > 0 || running.count() > 0)
        return;
    next_swiss_round();
    dirty = true;
}

int32_t tournament::drop_unwritten_games()
{
    restore_line_ends();
    // Texts are written in the order their offsets were taken, so the games not wholly
    // written are the last ones: every game from the lowest offset whose text passes
    // the end on.
    uint64_t end = pgn_size, cut = UINT64_MAX;
    for (const auto& e : finished) {
        const finished_game& f = e.value;
        if (f.pgn_offset > end || f.pgn_length > end - f.pgn_offset)
            cut = std::min(cut, f.pgn_offset);
    }
    if (cut == UINT64_MAX) {
        cut_torn_tail();
        return 0;
    }
    array<int32_t> games;
    for (const auto& e : finished) {
        if (e.value.pgn_offset >= cut)
            games.push(e.key);
    }
    std::sort(games.begin(), games.end());
    for (int32_t g : games) {
        log_printf_level(4, "game #%d was recorded but not written to %s: it is played again", g + 1,
                         pgn_path.c_str());
        table.remove_result(g);
        finished.erase(finished.find(g));
        finished_count--;
        requeue(g);
    }
    cut_torn_tail();
    return games.count;
}

void tournament::restore_line_ends()
{
    // A text whose write stopped after its result, short of the line feeds that close
    // it, is the whole game but for them: they are written again when the checksum
    // confirms it. Played again instead, the game would stand twice in the PGN.
    if (!pgn_stream)
        return;
    const uint64_t end = pgn_size;
    for (const auto& e : finished) {
        const finished_game& f = e.value;
        if (f.pgn_offset >= end || f.pgn_length <= end - f.pgn_offset)
            continue;
        const uint64_t missing = f.pgn_offset + f.pgn_length - end;
        // The length comes from a file: a text of ours is far below the bound.
        if (missing > 2 || f.pgn_length > max_game_text_bytes)
            return;
        array<char> bytes;
        bytes.resize(int32_t(f.pgn_length));
        strong_ref<file> in = make_ref<file>();
        const int32_t present = int32_t(end - f.pgn_offset);
        if (!in->open(pgn_path, file_read, file_share_read | file_share_write | file_share_delete) ||
            !in->seek(int64_t(f.pgn_offset), stream::from_start) || !stream::read_exact(*in, bytes.data, present))
            return;
        for (int32_t i = present; i < bytes.count; ++i)
            bytes[i] = '\n';
        if (crc32_update(bytes.data, size_t(bytes.count), 0) != f.pgn_crc)
            return;
        if (pgn_stream->seek_end() && stream::write_exact(*pgn_stream, bytes.data + present, int32_t(missing))) {
            log_printf_level(4, "the last line ends of game #%d were written again to %s", e.key + 1,
                             pgn_path.c_str());
            pgn_size = end + missing;
        }
        return;
    }
}

void tournament::cut_torn_tail()
{
    // Bytes after the last recorded game: games another program appended, the old text
    // of a game played again, a text of ours cut short (no result at its end: the
    // program stopped while writing it), blank lines or NUL bytes. Every whole game
    // stays; only a game cut short at the end and the padding after the last whole one
    // go, and the next game starts on a line of its own.
    uint64_t recorded_end = 0;
    for (const auto& e : finished)
        recorded_end = std::max(recorded_end, e.value.pgn_offset + e.value.pgn_length);
    if (!pgn_stream || recorded_end >= pgn_size)
        return;
    strong_ref<file> in = make_ref<file>();
    if (!in->open(pgn_path, file_read, file_share_read | file_share_write | file_share_delete) ||
        !in->seek(int64_t(recorded_end), stream::from_start)) {
        log_printf_level(5, "cannot read the end of %s", pgn_path.c_str());
        return;
    }
    pgn_whole_games scan;
    char chunk[stream::copy_chunk];
    for (uint64_t left = pgn_size - recorded_end; left > 0;) {
        int32_t done = 0;
        const int32_t want = left < sizeof chunk ? int32_t(left) : int32_t(sizeof chunk);
        if (!in->read(chunk, want, done) || done <= 0) {
            log_printf_level(5, "cannot read the end of %s", pgn_path.c_str());
            return;
        }
        scan.feed(chunk, done);
        left -= uint64_t(done);
    }
    uint64_t keep = recorded_end + uint64_t(scan.end());
    if (keep < pgn_size) {
        if (!pgn_stream->seek(int64_t(keep), stream::from_start) || !pgn_stream->truncate()) {
            log_printf_level(5, "cannot cut the end of %s", pgn_path.c_str());
            return;
        }
        log_printf_level(4, "%I64u bytes after the last whole game (a game cut short, blanks) were cut off %s",
                         pgn_size - keep, pgn_path.c_str());
        pgn_size = keep;
    }
    // A game another program left without a line end after its result.
    char last = '\n';
    if (keep > 0 && (!in->seek(int64_t(keep - 1), stream::from_start) || !stream::read_exact(*in, &last, 1)))
        return;
    if (last != '\n') {
        if (pgn_stream->seek(int64_t(keep), stream::from_start) && stream::write_exact(*pgn_stream, "\n", 1))
            pgn_size = keep + 1;
        else
            log_printf_level(5, "failed to write tournament pgn file: %s", pgn_path.c_str());
    }
}

bool tournament::load_pairing(int32_t game, string& out)
{
    int32_t at = finished.find(game);
    if (at < 0 || pgn_path.is_empty())
        return false;
    finished_game f = finished[at].value;
    strong_ref<file> in = make_ref<file>();
    if (!in->open(pgn_path, file_read, file_share_read | file_share_write | file_share_delete))
        return false;
    // The length comes from a file: it must lie inside the PGN as it is now.
    int64_t size = in->size();
    if (size < 0 || f.pgn_offset > uint64_t(size) || f.pgn_length > uint64_t(size) - f.pgn_offset) {
        log_printf_level(5, "checksum failed when trying to load pairing %d from %s", game, pgn_path.c_str());
        return false;
    }
    array<char> bytes;
    bytes.resize(int32_t(f.pgn_length));
    if (!in->seek(int64_t(f.pgn_offset), stream::from_start) || !stream::read_exact(*in, bytes.data, bytes.count) ||
        crc32_update(bytes.data, size_t(bytes.count), 0) != f.pgn_crc) {
        log_printf_level(5, "checksum failed when trying to load pairing %d from %s", game, pgn_path.c_str());
        return false;
    }
    string text = string::from_chars(bytes.data, bytes.count);
    if (game < pairings.pairings.count) {
        const char* s = text.c_str();
        const char* open_tag = std::strstr(s, "[Round ");
        const char* close = open_tag ? std::strchr(open_tag, ']') : nullptr;
        if (close) {
            const pairing& p = pairings.pairings[game];
            string_builder b;
            b.append_bytes(s, int32_t(open_tag - s));
            if (pairings.single_game_rounds)
                b.appendf("[Round \"%d\"]", p.round);
            else
                b.appendf("[Round \"%d.%d\"]", p.round, p.game_in_round);
            b.append_cstr(close + 1);
            text = string::from_text_ref(b.view());
        }
    }
    out = static_cast<string&&>(text);
    return true;
}

}  // namespace orvane
