// engine_output_feed: what an engine's threads hand to an engine output panel. The
// pipe reader and writing threads put reports and protocol lines in; the panel takes
// everything out on the main thread once a frame. The feed is shared by reference
// between the panel and the engine's event handlers, so a handler never holds, locks
// or releases the widget itself: when the panel goes it closes the feed, and later
// events are dropped.
//
// Bounded, whatever the engine prints between two frames: at most
// max_pending_reports reports and max_pending_lines protocol lines wait. Beyond that
// the oldest waiting entry goes (a dropped report's first-after-go mark passes to the
// next one, so the panel still clears for the new search). The Debug page keeps only
// its last 4096 lines anyway. The log text for io_line is made and handed over on the
// calling thread before any dropping, so a tournament's debug log stays complete.
//
// Report slots are kept and reused, so a flood costs no allocation per line.
#pragma once

#include "framework/core/delegate.h"
#include "framework/core/mutex.h"
#include "framework/core/ref_counted.h"
#include "framework/core/string.h"

#include <atomic>
#include <memory>
#include <vector>

namespace orvane {

struct engine_info;

// One protocol line as the Debug page shows it: "%llu> line" (microseconds, sent),
// "%llu< line" (read); style is the font slot (3 sent, 2 read, 6 read from stderr).
struct feed_line {
    tessel::string text;
    int32_t style = 2;
};

class engine_output_feed : public tessel::ref_counted {
public:
    static constexpr int32_t max_pending_reports = 2048;
    static constexpr int32_t max_pending_lines = 4096;

    engine_output_feed();
    ~engine_output_feed() override;

    // What a drain takes out: the waiting reports, lines and callables, in the order
    // each kind arrived.
    struct batch {
        std::vector<std::unique_ptr<engine_info>> reports;
        std::vector<feed_line> lines;
        std::vector<tessel::delegate<void()>> callables;
        bool empty() const { return reports.empty() && lines.empty() && callables.empty(); }
    };

    // Any thread. A copy of the report waits for the panel.
    void add_report(const engine_info& info);
    // Any thread. direction '>' sent to the engine, '<' read from its output, '!' read
    // from its error stream. io_line, when bound, gets the log form at once:
    // "%u >TAG : line" or "%u <TAG : line" (milliseconds, the engine tag).
    void add_line(char direction, tessel::text_ref line);
    // Any thread: a callable the panel runs on the main thread.
    void post(const tessel::delegate<void()>& callable);
    // Main thread: everything waiting moves into out (which should be empty). Hand
    // the batch back with recycle when done, so its report slots are reused.
    void take(batch& out);
    void recycle(batch& done);
    // No more input: what waits is dropped, later input too. Idempotent.
    void close();
    bool is_closed() const { return m_closed.load(); }

    // The log-line sink and the engine's short name in the log form ("first",
    // "second"); either may change at any time (they are read under the lock).
    void set_io_line(const tessel::delegate<void(tessel::text_ref, bool)>& sink);
    // Any thread: called on the adding thread, outside the lock, whenever a report, a
    // line or a callable arrives while nothing waited, so that a reader that stopped
    // looking every frame knows to look again. An empty delegate calls nothing.
    void set_wake(const tessel::delegate<void()>& wake);
    void set_engine_tag(const tessel::string& tag);

    // Waiting now (for tests and benchmarks).
    int32_t pending_reports();
    int32_t pending_lines();
    // Dropped so far because the bound was reached.
    int64_t dropped_reports() const { return m_dropped_reports.load(); }
    int64_t dropped_lines() const { return m_dropped_lines.load(); }

private:
    // Under the lock: nothing waits.
    bool empty_locked() const { return m_report_count == 0 && m_line_count == 0 && m_callables.empty(); }

    tessel::mutex m_lock;  // guards everything below up to m_closed
    // Reports as a ring over m_slots: m_report_count of them from m_report_front.
    std::vector<std::unique_ptr<engine_info>> m_slots;
    int32_t m_report_front = 0;
    int32_t m_report_count = 0;
    std::vector<std::unique_ptr<engine_info>> m_spare;
    // Lines as a ring likewise.
    std::vector<feed_line> m_lines;
    int32_t m_line_front = 0;
    int32_t m_line_count = 0;
    std::vector<tessel::delegate<void()>> m_callables;
    tessel::delegate<void(tessel::text_ref, bool)> m_io_line;
    tessel::delegate<void()> m_wake;
    tessel::string m_engine_tag;
    std::atomic<bool> m_closed{false};
    // Set under the lock whenever something is added, cleared by take: a panel that
    // takes every frame finds an empty feed without the lock.
    std::atomic<bool> m_has_items{false};
    std::atomic<int64_t> m_dropped_reports{0};
    std::atomic<int64_t> m_dropped_lines{0};
};

}  // namespace orvane
