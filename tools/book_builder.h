// book_builder: the work of the Polyglot book builder, without a window. It indexes a
// PGN file as a task of the resource scheduler, reads and counts the games of each
// batch while the index grows (on the main thread, or a window's on a job), and when
// indexing has ended it finishes the book and writes it in one piece.
//
// How a window (or a command-line program) drives it, all on the main thread:
// - make it with the scheduler; bind status_changed and message_changed to its two
//   labels and user_message to the application's user messages;
// - start(input, output, minimum count, maximum plies) begins a build (a build still
//   running is cancelled first); false when it ended at once (input not opened, out of
//   scheduler budget), with the reason in message();
// - run the main-thread queue: progress notices read the new games, the end notice
//   writes the book (or reports why not) and raises finished(true when written);
// - running() is true from a successful start until finished; "Build!" is enabled
//   only while it is false;
// - cancel() (or the last reference going) stops the indexing and waits for it.
// A window sets slice_seconds: the notices then only report, and the games are read
// and counted on a job, so the table's growth (its map rehashing, its move array
// growing) never falls into a frame. pump(), called once a frame, reports what the
// last counting job met and starts the next one; a job counts for at most
// slice_seconds and posts a pump() when it ends, so counting runs on without waiting
// for a frame. Once indexing has ended and every game is counted, a job sorts and
// writes the book and the main-thread queue brings its result. Games are counted in
// file order either way, so the book is the same byte for byte.
// The indexing task always reports its end, also when the file cannot be read: the
// build then ends with "failed to read input pgn" and writes nothing.
#pragma once

#include "framework/core/array.h"
#include "framework/core/delegate.h"
#include "framework/core/job.h"
#include "framework/core/ref_counted.h"
#include "framework/core/string.h"
#include "tools/polyglot_book_builder.h"

#include <atomic>

namespace tessel {
class scheduler;
class stream;
}  // namespace tessel

namespace orvane {

class pgn_file;
struct pgn_game;
class book_index_task;

class book_builder : public tessel::ref_counted {
public:
    static constexpr uint64_t game_limit = 10000000;
    // A longer game is reported and skipped, so one huge entry cannot take the memory.
    static constexpr int32_t max_game_bytes = 16 << 20;

    tessel::delegate<void(tessel::text_ref)> status_changed;        // "%I64u games found", "building", "done!"
    tessel::delegate<void(tessel::text_ref)> message_changed;       // failures
    tessel::delegate<void(int32_t, tessel::text_ref)> user_message;  // level, text
    tessel::delegate<void(bool)> finished;                          // true when the book was written

    // Counting time of one counting job; 0 reads every indexed game at each notice on
    // the main thread.
    double slice_seconds = 0;

    explicit book_builder(tessel::scheduler* scheduler);
    ~book_builder() override;

    // The book beside a PGN file: its path with the extension "bin" (for a dropped or
    // chosen input).
    static tessel::string output_path_for(const tessel::string& input);

    bool start(const tessel::string& input, const tessel::string& output, int32_t minimum_count, int32_t max_plies);
    // The same over a stream that stands for the input file (tests).
    bool start_stream(tessel::stream* input, const tessel::string& output, int32_t minimum_count,
                      int32_t max_plies);
    void cancel();
    // Once a frame (with slice_seconds set): reports the failures the last counting job
    // met, starts the next one while games are left, and finishes the book when
    // indexing has ended and every game is counted.
    void pump();

    bool running() const { return m_task.get() != nullptr || m_writing || m_counting; }
    const tessel::string& status() const { return m_status; }
    const tessel::string& message() const { return m_message; }
    uint64_t games_found() const;
    // Any thread; while a counting job runs, the count so far.
    int32_t games_counted() const { return m_games_counted.load(std::memory_order_relaxed); }
    int64_t entries_written() const { return m_entries_written; }
    polyglot_book_builder& table() { return m_table; }

private:
    friend class book_index_task;

    bool begin(tessel::strong_ref<pgn_file>& file);
    void on_progress();
    void on_done(bool read_ok);
    // True when every game indexed so far has been read. Failures wait in
    // m_failures for report_failures(), as a job may run it.
    bool read_games(double seconds);
    void report_failures();
    void start_counting();
    void complete();
    bool write_book();
    void written(bool ok);
    void set_status(const tessel::string& text);
    void fail(int32_t log_level, const tessel::string& text);
    void drop_task();

    tessel::scheduler* m_scheduler;
    tessel::string m_output;
    int32_t m_minimum_count = 0;
    int32_t m_max_plies = 0;
    uint64_t m_next_game = 0;
    std::atomic<int32_t> m_games_counted{0};
    bool m_index_done = false;  // sliced: indexing ended, the book is due
    bool m_writing = false;     // sliced: the write job runs
    bool m_counting = false;    // sliced: a counting job runs
    bool m_count_final = false;  // sliced: the running job started after indexing ended
    bool m_count_all_read = false;  // sliced: the last counting job read every indexed game
    std::atomic<bool> m_stop_counting{false};
    std::atomic<bool> m_count_ended{false};  // the counting job's work is over
    tessel::job_handle m_count_job;
    tessel::array<tessel::string> m_failures;
    uint32_t m_build = 0;       // changes when a build is dropped
    tessel::job_handle m_write_job;
    int64_t m_entries_written = 0;
    tessel::string m_status;
    tessel::string m_message;
    polyglot_book_builder m_table;
    tessel::strong_ref<pgn_file> m_file;
    tessel::strong_ref<book_index_task> m_task;
    pgn_game* m_game = nullptr;
};

}  // namespace orvane
