// pgn_file and epd_file: a game or position file scanned once, in the background,
// for the byte offset at which every game (or EPD record) begins. Views and tools
// then read only the entries they need from a clone of the stream.
//
// The scan reads 64 KB chunks and runs each byte through a small state machine; of an
// entry only its offset is kept. After a complete scan the offsets hold one more
// entry, the end of the data, so entry i has an extent once entry i + 1 (or the end)
// is known.
//
// Threads: the indexing body runs on one thread (a job worker or the caller's).
// index_lock guards the stream pointer, the count and the offsets: readers that use
// the count and extents while a scan may still run hold its read lock for as long as
// they use them (an append may move the offsets). stream_lock guards every read of the
// held stream and its cloning. open and close must not run while the body runs:
// cancel_and_wait first.
//
// Both kinds are scheduler tasks with a small budget (1 MB, 1 core, 1 IO core): a view
// that owns a scheduler admits the task, which runs the indexing body as its job and
// gives the budget back when the body returns; without one, start_indexing runs it on
// the job system directly, and index() runs it on the calling thread.
#pragma once

#include "framework/core/delegate.h"
#include "framework/core/job.h"
#include "framework/core/mutex.h"
#include "framework/core/rw_mutex.h"
#include "framework/core/scheduler.h"
#include "framework/core/stream.h"
#include "framework/core/string.h"

namespace orvane {

struct file_extent {
    int64_t offset;
    int64_t length;
    bool valid;
};

class indexed_file : public tessel::scheduler_task {
public:
    // Raised every 1000 entries found (after the percent is stored) and once at the end.
    tessel::delegate<void()> on_progress;
    // Raised once when indexing ends, after on_progress.
    tessel::delegate<void()> on_finished;
    tessel::rw_mutex index_lock;
    tessel::mutex stream_lock;

    ~indexed_file() override;

    // Opens a file for reading; false (and "failed to open %s" logged) when it cannot.
    bool open(const tessel::string& path, uint64_t maximum);
    // Holds the stream with a new reference.
    bool open_stream(tessel::stream* source, uint64_t maximum);
    void close();

    // The indexing body; false only after a read failure.
    bool index();
    // The scheduler task's work: the indexing body.
    bool run() override { return index(); }
    // Runs index() as a job of the process-wide job system (never on the calling
    // thread); the object holds itself until the job ends.
    void start_indexing();
    // Waits for a started job to end, the scheduler's as well as start_indexing's.
    void wait_indexing();
    // Asks a running scan to stop, waits until it has and gives an admitted task's
    // budget back.
    void cancel_and_wait();
    bool cancelled() const { return cancel_requested(); }

    // The count and extents take no lock: see the thread notes above.
    uint64_t count() const { return m_count; }
    file_extent extent(uint64_t i) const;
    int32_t progress() const { return m_progress.load(); }
    tessel::string file_name() const { return m_file_name; }
    // A new independent stream on the same data with a reference for the caller; null
    // when no stream is held.
    tessel::stream* clone_stream();

protected:
    explicit indexed_file(const char* maximum_message)
        : scheduler_task(tessel::budget{1, 1, 1, 0}), m_maximum_message(maximum_message)
    {
    }

    virtual void begin_scan() = 0;
    // Scans one chunk; calls entry_at() for every entry that starts in it.
    virtual void scan(const uint8_t* data, int32_t n, int64_t offset) = 0;
    virtual void reset_scanner() = 0;
    void entry_at(int64_t offset);

private:
    tessel::stream* m_stream = nullptr;
    int64_t m_size = 0;
    int32_t m_progress_counter = 0;
    std::atomic<int32_t> m_progress{0};
    uint64_t m_count = 0;
    tessel::big_array<int64_t> m_offsets;
    tessel::string m_file_name;
    uint64_t m_maximum = UINT64_MAX;
    int64_t m_chunk_offset = 0;
    const char* m_maximum_message;
    tessel::job_handle m_job;
};

class pgn_file final : public indexed_file {
public:
    pgn_file() : indexed_file("maximum games reached reading %s") {}
    ~pgn_file() override;
    bool index_games() { return index(); }
    uint64_t game_count() const { return count(); }
    file_extent game_extent(uint64_t i) const { return extent(i); }
    int64_t last_game_start() const { return m_last_start; }

protected:
    void begin_scan() override;
    void scan(const uint8_t* data, int32_t n, int64_t offset) override;
    void reset_scanner() override;

private:
    int32_t m_phase = 0;    // 1 nothing seen yet, 2 tag section, 3 movetext
    int32_t m_lexical = 0;  // 0 plain, 1 quoted string, 2 brace comment, 3 rest-of-line comment
    bool m_in_brackets = false;
    int64_t m_last_start = 0;
};

class epd_file final : public indexed_file {
public:
    epd_file() : indexed_file("maximum records reached reading %s") {}
    ~epd_file() override;
    bool index_records() { return index(); }
    uint64_t record_count() const { return count(); }
    file_extent record_extent(uint64_t i) const { return extent(i); }

protected:
    void begin_scan() override;
    void scan(const uint8_t* data, int32_t n, int64_t offset) override;
    void reset_scanner() override;

private:
    int32_t m_phase = 0;    // 1 inside a line, 2 at the start of a line
    int32_t m_lexical = 0;  // 0 plain, 1 quoted string
};

}  // namespace orvane
