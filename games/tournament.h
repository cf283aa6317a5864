// tournament: one running engine tournament (round robin, gauntlet, SPRT match, team
// match or swiss). It holds a copy of its settings, the participants, the schedule
// (pairing_list.h), the standings (crosstable.h), the SPRT state (sprt.h), the drawn
// openings, the queue of games to play again, the games being played and where every
// finished game lies in the tournament PGN.
//
// The tournament starts no games itself: its driver (the main window, or the headless
// runner of game_start.h) asks for the next game (peek_next_pairing), starts it when
// the scheduler admits it, commits it (take_pairing) and reports its end
// (game_finished).
//
// Files: the tournament PGN, the anomaly log, the crosstable text and HTML and the
// debug log are written by callbacks on the engine unloader's thread, in queueing
// order (tournament_files.cpp); the resumable ".tour" file is written by replacement
// and read back with every number checked (tour_file.cpp). A finished game is recorded
// in the ".tour" file before its text reaches the PGN, so a crash at any moment leaves
// no game in the PGN that a resume would play and write again. A text goes to the PGN
// only after a save that records it succeeded; the first failed save or PGN write
// pauses the tournament, keeps the texts not written and reports once (tick,
// take_write_error); resuming it tries them again.
//
// A created or opened tournament holds an exclusive lock on "NAME.tour.lock" beside
// its ".tour" file for its whole life (file_lock.h): a second run on the same file, in
// this program or another, is refused with "tournament file %s is in use". A ".tour"
// file where no lock can be made (a folder this user may not write, a file system
// without locks) opens read-only: paused, with its schedule, crosstable and games, but
// it starts no game and writes none of its files.
//
// Threads: everything runs on the driving thread except the file callbacks and
// write_debug_log, which any thread may call. `lock` serialises the open files with a
// save, a load and the destructor. The fields are public for the ".tour" reader and the
// dump command; only the tournament's own files change them.
#pragma once

#include "chess/board.h"
#include "configuration/tournament_settings.h"
#include "framework/core/array.h"
#include "framework/core/delegate.h"
#include "framework/core/hash_map.h"
#include "framework/core/string_map.h"
#include "framework/core/memory_stream.h"
#include "framework/core/mutex.h"
#include "framework/core/ref_counted.h"
#include "framework/core/string.h"
#include "framework/io/file_lock.h"
#include "games/crosstable.h"
#include "games/pairing_list.h"
#include "games/sprt.h"

#include <atomic>

namespace tessel {
class file;
class stream;
}  // namespace tessel

namespace orvane {

struct config_set;
struct new_game_settings;
class engine_unloader;
class opening_source;

// Where a finished game's PGN text lies in the tournament PGN, and how it ended.
struct finished_game {
    uint64_t pgn_offset = 0;
    uint32_t pgn_length = 0;
    uint32_t pgn_crc = 0;  // CRC-32 of the text, initial value 0
    uint32_t move_count = 0;
    uint8_t result_code = 0;
    uint8_t result_reason = 0;
};

struct tournament_create_args {
    tournament_settings settings;
    tessel::string name;       // the event text; may be empty
    tessel::string tour_file;  // the ".tour" path as typed; may be empty
    tessel::array<tessel::string> participants;
    config_set* config = nullptr;  // a strong reference is taken
    engine_unloader* unloader = nullptr;
    tessel::string description;  // the crosstable's description line
};

struct drawn_opening {
    int32_t board_index = 0;  // into opening_boards
    int32_t first_move = 0;   // into drawn_opening_moves
    int32_t move_count = 0;
};

struct opening_line {
    board start;
    tessel::array<move> moves;
};

// A ring of game numbers on top of an array (head, count); each number at most once.
struct replay_ring {
    tessel::array<int32_t> items;
    int32_t head = 0;
    int32_t count = 0;

    void push(int32_t game);
    int32_t pop();
    int32_t front() const { return items[head]; }
    int32_t at(int32_t i) const { return items[(head + i) % items.count]; }
    bool contains(int32_t game) const;
    void clear();
};

class tournament : public tessel::ref_counted {
public:
    // The periodic save's interval, and how far request_save puts the last save back.
    static constexpr uint32_t save_interval_ms = 300000;
    static constexpr uint32_t flush_interval_ms = 60000;

    // Builds a tournament from its creation record: paths, the lock of its ".tour"
    // file, schedule, crosstable rows, openings, debug log. Null with `error` set when
    // the record cannot make one: duplicate or empty participant names, a ".tour" file
    // another run holds ("tournament file %s is in use"), or no game to play ("no
    // pairings generated").
    static tessel::strong_ref<tournament> create(const tournament_create_args& args, tessel::string* error);
    // A tournament read from a ".tour" file; null when the file is refused ("failed to
    // load tournament file %s" is logged at level 5 with the reason before it).
    // The ".tour" path a creation record gives (the name completed, a relative one put
    // under the tournament folder).
    static tessel::string tour_path_for(const tournament_create_args& args);
    // The ".tour" file is locked before it is read; `error` receives the message for
    // the user: "tournament file %s is in use", "tournament file %s was never saved (it
    // is empty)" or "failed to load tournament file %s". Where no lock can be made the
    // tournament is read-only (read_only_notice).
    static tessel::strong_ref<tournament> open(const tessel::string& path, config_set* config, engine_unloader* unloader,
                                               tessel::string* error = nullptr);

    ~tournament() override;

    // Per frame: the start delay, the periodic save, and a write failure reported by
    // the file jobs (the tournament is paused and its message kept for
    // take_write_error). A tournament paused by a write failure tries its writes again
    // on the first tick after it is resumed.
    void tick();
    // True once per write failure, with the message for the user ("tournament %s
    // paused: cannot write %s").
    bool take_write_error(tessel::string& text);
    // Makes the ".tour" file with an exclusive create, for a new tournament that must
    // not overwrite one: false when a file of that name exists (another run made it
    // since it was checked) or cannot be made. An empty one is taken over: under the
    // lock it is no run's, and no save ever wrote it. The next save fills it.
    bool claim_tour_file();
    // True when a ".tour" file a save wrote is at `path`. An empty one is not: its
    // creation stopped before the first save (a crash, a full disk), and a new
    // tournament of that name takes it over.
    static bool tour_file_saved(const tessel::string& path);
    // "failed to save tournament %s: cannot write %s", naming the file whose write
    // failed first (the ".tour" file when none is known).
    tessel::string save_failure_text();
    bool peek_next_pairing(int32_t& game, new_game_settings& settings, opening_line& opening);
    bool take_pairing();
    void game_finished(int32_t game, int32_t white, int32_t black, uint8_t result_code, uint8_t result_reason,
                       const tessel::string& pgn, const tessel::string& anomaly, uint32_t move_count);
    bool is_finished() const;
    // True once, when the tournament has finished and every write is done.
    bool take_finished_event();
    bool is_game_running(int32_t game) const { return running.contains(game); }
    bool is_anomaly(int32_t game) const;
    bool is_queued(int32_t game) const { return replay_queue.contains(game); }
    bool queue_replay(int32_t game);
    bool requeue(int32_t game);
    void remove_running(int32_t game);
    void requeue_running();
    void request_save();
    // Marks dirty and saves now on the calling thread; the result covers the whole write.
    bool save_now();
    // Edits a tournament none of whose games runs. `origins` gives, for each new
    // participant, the index it had before, or -1 for one added now: a kept participant
    // keeps its games under its new index, a participant no row names any more has its
    // games withdrawn, a row whose name differs from the old participant's replays that
    // participant's games, and added participants get new pairings. The schedule is
    // rebuilt when the cycles change or the map is not the identity. False (nothing
    // changed) for a map of another length, an index out of range or named twice, or
    // an empty or repeated name.
    bool apply_settings(const tessel::array<tessel::string>& names, const tessel::array<int32_t>& origins,
                        int32_t cycles, int32_t sprt_set_index);
    // The same with positions kept: row j came from participant j, rows past the old
    // count are new.
    bool apply_settings(const tessel::array<tessel::string>& names, int32_t cycles, int32_t sprt_set_index);
    bool finished_game_info(int32_t game, finished_game& out) const;
    bool debug_enabled() const { return settings.log && settings.disable_concurrency; }
    void write_debug_log(tessel::text_ref text);
    // A finished game's PGN text read back from the tournament PGN and checked against
    // its CRC; the Round tag is rewritten to the current schedule.
    bool load_pairing(int32_t game, tessel::string& out);
    // At a load, with the PGN open: the recorded games whose text does not reach the
    // PGN's end (the program stopped between recording a game and writing it) lose
    // their results and are queued to be played again, and a game cut short at the
    // PGN's end and the padding after it are cut off; every whole game after the
    // recorded ones stays. The number of games withdrawn.
    int32_t drop_unwritten_games();
    // The line feeds a recorded game's text lacks at the PGN's end, written again when
    // its checksum confirms them.
    void restore_line_ends();
    void cut_torn_tail();

    // The schedule and openings.
    void build_pairings();
    void draw_openings(int32_t n);
    void assign_openings();
    void reopen_from(int32_t k);
    // Fits the finished games, the replay queue and next_game to a new schedule. With
    // the identity map (same count) game numbers below the new length stay; otherwise
    // each new game whose players both came from old participants takes the first
    // unmatched old game of those two in the same colours.
    void refit_pairings(const pairing_list& list, const tessel::array<int32_t>& origins, int32_t old_count);
    // The opening of index i (the start position when it was never drawn).
    void opening_of(int32_t index, opening_line& out) const;

    // SPRT.
    void sprt_reset();
    void sprt_status();

    // The ".tour" body and file.
    bool write_body(tessel::stream& out) const;
    bool read_body(tessel::stream& in, int32_t version);
    // Writes the body into the ".tour" file by replacement; false when any part of the
    // write, the flush or the replacement failed (the old file then stays). A body of a
    // generation (next_generation) older than the one the file holds is not written:
    // the file never goes back to an older state.
    bool save(tessel::memory_stream& body, uint64_t generation = 0);
    // The generation of a body written now (main thread).
    uint64_t next_generation() { return ++body_generation; }

    // Settings and identity.
    tournament_settings settings;
    tessel::string name;
    tessel::string tour_file;
    tessel::array<tessel::string> participants;
    tessel::string display_name;
    tessel::string description;
    // The version of the ".tour" file it was read from (the current one when new).
    int32_t file_version = tour_version_current;
    // Read from a ".tour" file: its PGN and anomaly log are continued, never emptied.
    bool resumed = false;
    // Opened without its lock (none could be made): it stays paused, starts no game and
    // is never saved; the notice tells the user so ("tournament file %s cannot be saved
    // there: it is shown read-only").
    bool read_only = false;
    tessel::string read_only_notice;

    // Schedule and progress.
    pairing_list pairings;
    crosstable table;
    bool paused = false;
    bool first_view = true;
    int32_t start_delay = 0;
    int32_t next_game = 0;
    int32_t finished_count = 0;
    int32_t swiss_round = 0;
    replay_ring replay_queue;
    tessel::array<int32_t> reopened_games;
    tessel::hash_set<int32_t> running;
    tessel::hash_map<int32_t, finished_game> finished;
    bool finished_event_taken = false;
    bool dirty = false;
    bool stopped = false;
    sprt_state sprt_test;
    // The index of the SPRT set in use (the tournament's own, or the configuration's
    // active set when the tournament names none); -1 when there is none.
    int32_t sprt_set_used = -1;

    // Openings.
    tessel::array<drawn_opening> drawn_openings;
    tessel::array<board> opening_boards;
    tessel::hash_map<tessel::string, int32_t> opening_boards_by_fen;
    tessel::array<move> drawn_opening_moves;
    tessel::memory_stream opening_order_state;
    int32_t opening_base = 0;
    tessel::strong_ref<opening_source> openings;
    bool sequential = false;

    // Files.
    tessel::mutex lock;
    tessel::string tour_path, pgn_path, anomaly_path, cross_txt_path, cross_html_path, debug_path;
    tessel::strong_ref<tessel::file> pgn_stream;
    uint64_t pgn_size = 0;
    uint32_t pgn_flush_ms = 0;
    tessel::strong_ref<tessel::file> anomaly_file;
    uint32_t anomaly_flush_ms = 0;
    tessel::strong_ref<tessel::file> cross_txt_file, cross_html_file;
    uint32_t cross_txt_flush_ms = 0, cross_html_flush_ms = 0;
    tessel::strong_ref<tessel::file> debug_file;
    uint32_t last_save_ms = 0;
    uint32_t save_interval = save_interval_ms;
    // A write failed (note_write_failure, any thread); no text is written after it
    // until the tournament is resumed (tick, main thread).
    std::atomic<int32_t> write_failed{0};
    // The failure has been reported and the tournament paused (main thread).
    bool write_blocked = false;
    tessel::string write_error;
    bool write_error_event = false;
    // Finished games' PGN texts and offsets waiting for a save that records them; the
    // save's job then appends them (flush_finished_games).
    struct unsaved_text {
        tessel::string text;
        uint64_t offset = 0;
    };
    tessel::array<unsaved_text> unsaved_texts;
    // Saves of finished games queued on the unload thread and not yet done.
    std::atomic<int32_t> saves_in_flight{0};
    uint64_t body_generation = 0;
    std::atomic<uint64_t> saved_generation{0};
    // Guards failed_file and returned_texts, which the file jobs fill on a failure and
    // the next tick takes.
    tessel::mutex failure_lock;
    tessel::string failed_file;
    tessel::array<unsaved_text> returned_texts;
    // Records a failed write of `path`; the texts from `first` on were not written and
    // go back in front of the waiting ones. Any thread.
    void note_write_failure(const tessel::string& path, const tessel::array<unsaved_text>* texts, int32_t first);
    // Appends texts in order on the calling thread, until one fails or a failure was
    // noted; those not written are given back.
    void append_batch(const tessel::array<unsaved_text>& texts);
    // Held from creation or load to the destructor's end.
    tessel::file_lock tour_lock;

    config_set* config = nullptr;
    engine_unloader* unloader = nullptr;

    tournament() = default;

private:
    void init_from_args(const tournament_create_args& args);
    void derive_paths(const tessel::string& pgn);
    void add_rows();
    void set_total_games();
    void open_book();
    void open_debug_log(bool create);
    void queue_save();
    void flush_finished_games();
    // Appends the waiting texts in order; the first failure stops, and the texts not
    // written stay waiting. False on a failure.
    bool append_unsaved_texts();
    void take_returned_texts();
    // Pauses for the failure noted last and keeps its message (main thread).
    void report_write_failure();
    static bool lock_tour_file(tessel::file_lock& lock, const tessel::string& path, tessel::string* error);
    void next_swiss_round();
    // Loading: an older swiss's later rounds rebuilt from its crosstable, and the next
    // round paired when the last one is complete.
    void restore_swiss_rounds();
    void pair_due_swiss_round();
    const tessel::string& participant_name(int32_t i) const;

    // Output files (tournament_files.cpp).
    void open_anomaly_log(const tessel::string& text);
    void queue_crosstable_files();
    bool ensure_pgn_open();
    void queue_callback(void (*job)(tournament&, const tessel::string&, uint64_t), const tessel::string& text,
                        uint64_t value);
    bool write_at(tessel::file& f, const tessel::string& text, uint64_t offset);
    // False when the text could not be written (no PGN open, or the write failed).
    static bool append_pgn_job(tournament& t, const tessel::string& text, uint64_t offset);
    static void write_anomaly_job(tournament& t, const tessel::string& text, uint64_t);
    static void write_crosstable_job(tournament& t, const tessel::string& text, uint64_t);
    static void write_crosstable_html_job(tournament& t, const tessel::string& text, uint64_t);
    static void write_debug_log_job(tournament& t, const tessel::string& text, uint64_t);

    friend struct tour_loader;
};

// Runs the callback on the unloader's thread after everything queued before it, or at
// once on the calling thread when there is no unloader.
void tournament_post(engine_unloader* unloader, const tessel::delegate<void()>& callback);

// Reads a ".tour" file with every check of tournament::open into a tournament that
// opens nothing else (no book, no PGN, no logs): for the dump command and tests. Null
// with `error` set when refused.
tessel::strong_ref<tournament> read_tour_file(const tessel::string& path, config_set* config, tessel::string* error);

// The same from bytes in memory (the fuzz target's way in).
tessel::strong_ref<tournament> read_tour_data(const void* data, int32_t size, tessel::string* error);

// The ".tour" file's magic (8 characters and 0x1A).
inline constexpr char tour_magic[9] = {'q', 'z', 't', '_', 't', 'o', 'u', 'r', 0x1A};

}  // namespace orvane
