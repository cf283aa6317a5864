#include "tools/book_builder.h"

#include "chess/indexed_file.h"
#include "chess/pgn_game.h"
#include "framework/core/array.h"
#include "framework/core/clock.h"
#include "framework/core/job.h"
#include "framework/core/logger.h"
#include "framework/core/main_thread_queue.h"
#include "framework/core/scheduler.h"
#include "framework/core/stream.h"
#include "framework/core/string_builder.h"
#include "framework/io/file.h"
#include "framework/io/path.h"

#include <climits>

using namespace tessel;

namespace orvane {

// The indexing of the input as a scheduler task: 1 MB, one core, one IO core. Its end
// is posted to the main thread on every path, a failed read included.
class book_index_task final : public scheduler_task {
public:
    book_index_task(pgn_file* file, book_builder* owner)
        : scheduler_task(budget{1, 1, 1, 0}), m_file(file), m_owner(owner)
    {
    }

    bool run() override
    {
        const bool ok = m_file->index();
        weak_ref owner = m_owner;
        book_index_task* self = this;
        main_thread_post(main_thread_callable([owner, self, ok]() mutable {
            strong_ref<book_builder> b = owner.lock_as<book_builder>();
            if (b && b->m_task.get() == self)
                b->on_done(ok);
        }));
        return ok;
    }

    void stop()
    {
        m_file->cancel();
        cancel();
        release_budget();
    }

private:
    strong_ref<pgn_file> m_file;
    weak_ref m_owner;
};

book_builder::book_builder(scheduler* scheduler) : m_scheduler(scheduler) {}

string book_builder::output_path_for(const string& input)
{
    path p(input);
    p.replace_extension("bin");
    return p.str();
}

book_builder::~book_builder()
{
    cancel();
    if (m_game)
        m_game->release();
}

uint64_t book_builder::games_found() const
{
    if (!m_file)
        return 0;
    rw_mutex::read_lock guard(m_file->index_lock);
    return m_file->game_count();
}

void book_builder::set_status(const string& text)
{
    m_status = text;
    status_changed(text_ref::from_string(m_status));
}

void book_builder::fail(int32_t log_level, const string& text)
{
    log_printf_level(log_level, "%s", text.c_str());
    user_message(2, text_ref::from_string(text));
    m_message = text;
    message_changed(text_ref::from_string(m_message));
}

void book_builder::drop_task()
{
    // A counting job stops at its next game; a book being written is finished first.
    // Neither result is reported any more.
    m_stop_counting.store(true);
    m_count_job.join();
    m_stop_counting.store(false);
    m_counting = false;
    m_failures.clear();
    m_write_job.join();
    m_writing = false;
    ++m_build;
    if (m_task) {
        m_task->stop();
        m_task = nullptr;
    }
    m_file = nullptr;
}

void book_builder::cancel()
{
    drop_task();
}

bool book_builder::start(const string& input, const string& output, int32_t minimum_count, int32_t max_plies)
{
    drop_task();
    strong_ref<pgn_file> file = make_ref<pgn_file>();
    m_output = output;
    m_minimum_count = minimum_count;
    m_max_plies = max_plies;
    if (!file || !file->open(input, game_limit)) {
        set_status(string());
        m_message = string("failed to open input file");
        message_changed(text_ref::from_string(m_message));
        return false;
    }
    return begin(file);
}

bool book_builder::start_stream(stream* input, const string& output, int32_t minimum_count, int32_t max_plies)
{
    drop_task();
    strong_ref<pgn_file> file = make_ref<pgn_file>();
    m_output = output;
    m_minimum_count = minimum_count;
    m_max_plies = max_plies;
    if (!file || !file->open_stream(input, game_limit)) {
        m_message = string("failed to open input file");
        message_changed(text_ref::from_string(m_message));
        return false;
    }
    return begin(file);
}

bool book_builder::begin(strong_ref<pgn_file>& file)
{
    set_status(string());
    m_message = string();
    message_changed(text_ref::from_string(m_message));
    m_next_game = 0;
    m_games_counted.store(0);
    m_entries_written = 0;
    m_index_done = false;
    m_table.reset();

    strong_ref<book_index_task> task = make_ref<book_index_task>(file.get(), this);
    weak_ref owner(this);
    book_index_task* id = task.get();
    file->on_progress = delegate<void()>([owner, id]() {
        weak_ref copy = owner;
        main_thread_post(main_thread_callable([copy, id]() mutable {
            strong_ref<book_builder> b = copy.lock_as<book_builder>();
            if (b && b->m_task.get() == id)
                b->on_progress();
        }));
    });
    m_file = file;
    m_task = task;
    if (!m_scheduler || !m_scheduler->admit(task.get())) {
        m_task = nullptr;
        m_file = nullptr;
        m_message = string("unable to run book builder => out of scheduler buget");
        message_changed(text_ref::from_string(m_message));
        return false;
    }
    return true;
}

void book_builder::on_progress()
{
    if (slice_seconds <= 0) {
        read_games(0);
        report_failures();
    }
    string_builder text;
    text.appendf("%I64u games found", games_found());
    set_status(string::from_text_ref(text.view()));
}

bool book_builder::read_games(double seconds)
{
    if (!m_file)
        return true;
    if (!m_game) {
        m_game = pgn_game::create();
        if (!m_game)
            return true;
    }
    const uint64_t start = clock::ticks();
    const uint64_t frequency = clock::frequency();
    const uint64_t slice_ticks = seconds > 0 ? uint64_t(seconds * double(frequency)) : 0;
    // A slice copies a bounded number of extents; it reads fewer games than that.
    const uint64_t extent_cap = seconds > 0 ? 4096 : UINT64_MAX;
    bool all_read = true;
    int64_t read_now = 0;
    // The extents of the games indexed so far are copied under the index's read lock;
    // the games are read and counted outside it, so indexing goes on meanwhile.
    array<file_extent> extents;
    {
        rw_mutex::read_lock guard(m_file->index_lock);
        for (uint64_t i = m_next_game; i < m_file->game_count(); ++i) {
            if (uint64_t(extents.count) >= extent_cap) {
                all_read = false;
                break;
            }
            const file_extent extent = m_file->game_extent(i);
            // The game's end is not indexed yet: the next notice reads it.
            if (!extent.valid || extent.length == 0)
                break;
            extents.push(extent);
        }
    }
    strong_ref<stream> in = strong_ref<stream>::adopt(m_file->clone_stream());
    array<char> buffer;
    for (const file_extent& extent : extents) {
        if (m_stop_counting.load(std::memory_order_relaxed)) {
            all_read = false;
            break;
        }
        // Every slice reads at least one game, so a short slice still makes progress.
        if (slice_ticks && read_now++ > 0 && clock::ticks() - start >= slice_ticks) {
            all_read = false;
            break;
        }
        if (extent.length > max_game_bytes) {
            // No game is that long: the file's text is not a game collection there.
            string_builder text;
            text.appendf("error in game %d: game text over %d MB", int32_t(m_next_game + 1), max_game_bytes >> 20);
            m_failures.push(string::from_text_ref(text.view()));
            ++m_next_game;
            continue;
        }
        const int32_t length = int32_t(extent.length);
        int32_t got = 0;
        bool ok = in && in->seek(extent.offset, stream::from_start);
        if (ok) {
            buffer.resize(length + 1);
            while (got < length) {
                int32_t done = 0;
                if (!in->read(buffer.data + got, length - got, done) || done <= 0)
                    break;
                got += done;
            }
            ok = got == length;
        }
        if (!ok) {
            string_builder text;
            text.appendf("failed to read input pgn at offset %I64u size %d cur %d", uint64_t(extent.offset),
                         int32_t(extent.length), int32_t(m_next_game));
            m_failures.push(string::from_text_ref(text.view()));
            ++m_next_game;
            continue;
        }
        buffer.data[length] = '\0';
        string error;
        m_game->clear();
        if (!m_game->parse(buffer.data, buffer.data + length, &error)) {
            string_builder text;
            text.appendf("error in game %d: %s", int32_t(m_next_game + 1), error.c_str());
            m_failures.push(string::from_text_ref(text.view()));
            ++m_next_game;
            continue;
        }
        int32_t plies = 0;
        const array<pgn_move_node>& nodes = m_game->nodes;
        for (int32_t i = 0; i >= 0 && i < nodes.count; i = nodes.data[i].next) {
            const pgn_move_node& node = nodes.data[i];
            if (!node.move_code)
                continue;
            m_table.add(node.position, node.move_code);
            if (m_max_plies > 0 && ++plies >= m_max_plies)
                break;
        }
        m_games_counted.fetch_add(1, std::memory_order_relaxed);
        ++m_next_game;
    }
    return all_read;
}

void book_builder::on_done(bool read_ok)
{
    if (!read_ok) {
        // The index stopped on a read failure: its games are incomplete, so no book.
        drop_task();
        set_status(string());
        fail(5, string("failed to read input pgn"));
        finished(false);
        return;
    }
    if (slice_seconds > 0) {
        // pump() reads the rest and finishes the book.
        m_index_done = true;
        return;
    }
    read_games(0);
    report_failures();
    complete();
}

void book_builder::report_failures()
{
    array<string> failures = static_cast<array<string>&&>(m_failures);
    m_failures.clear();
    for (const string& text : failures)
        fail(5, text);
}

void book_builder::pump()
{
    if (!m_task || slice_seconds <= 0)
        return;
    if (m_counting) {
        // The job's own post can come before the job counts as done: its flag says
        // the work is over, and the join only waits for the bookkeeping.
        if (!m_count_ended.load(std::memory_order_acquire))
            return;
        m_count_job.join();
        m_counting = false;
        report_failures();
        // A job that began after indexing ended and read every game leaves none.
        if (m_count_all_read && m_count_final) {
            complete();
            return;
        }
    }
    if (!m_index_done && m_next_game >= games_found())
        return;  // nothing new indexed
    start_counting();
}

void book_builder::start_counting()
{
    // The job owns the table, the game and the read position until pump() joins it;
    // the main thread meanwhile reads only games_counted().
    m_counting = true;
    m_count_final = m_index_done;
    m_count_all_read = false;
    m_count_ended.store(false);
    const uint32_t build = m_build;
    weak_ref owner(this);
    book_builder* self = this;
    future_job::start(m_count_job, [self, owner, build](job&) {
        self->m_count_all_read = self->read_games(self->slice_seconds);
        self->m_count_ended.store(true, std::memory_order_release);
        // Goes on at once rather than at the next frame.
        weak_ref copy = owner;
        main_thread_post(main_thread_callable([copy, build]() mutable {
            strong_ref<book_builder> b = copy.lock_as<book_builder>();
            if (b && b->m_build == build)
                b->pump();
        }));
    });
}

void book_builder::complete()
{
    set_status(string("building"));
    m_task = nullptr;
    m_file = nullptr;
    if (slice_seconds <= 0) {
        const bool ok = write_book();
        written(ok);
        return;
    }
    // Sorting and writing a large book takes seconds: a job does it, and the result
    // comes back through the main-thread queue. The table is left alone meanwhile
    // (running() stays true; a new start or cancel waits for the job).
    m_writing = true;
    const uint32_t build = m_build;
    weak_ref owner(this);
    book_builder* self = this;
    future_job::start(m_write_job, [self, owner, build](job&) {
        const bool ok = self->write_book();
        weak_ref copy = owner;
        main_thread_post(main_thread_callable([copy, build, ok]() mutable {
            strong_ref<book_builder> b = copy.lock_as<book_builder>();
            if (b && b->m_writing && b->m_build == build) {
                b->m_writing = false;
                b->m_write_job.join();
                b->written(ok);
            }
        }));
    });
}

void book_builder::written(bool ok)
{
    if (ok)
        set_status(string("done!"));
    else
        fail(5, string("failed to create/write output"));
    finished(ok);
}

// Finishes the table and writes the book in one piece; no delegate is called here, as
// a job may run it.
bool book_builder::write_book()
{
    array<polyglot_entry> entries;
    m_table.finish(entries, m_minimum_count);
    m_entries_written = 0;
    const int64_t bytes = int64_t(entries.count) * int64_t(sizeof(polyglot_entry));
    strong_ref<file> out = make_ref<file>();
    bool ok = out && bytes <= INT32_MAX && out->open_replace(m_output, file_share_read);
    if (ok && bytes > 0) {
        int32_t done = 0;
        ok = out->write(entries.data, int32_t(bytes), done) && done == int32_t(bytes);
    }
    if (out && !out->close())
        ok = false;
    if (!ok)
        return false;
    m_entries_written = entries.count;
    return true;
}

}  // namespace orvane
