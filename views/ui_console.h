// ui_console: the debug console. Every message any thread hands to the logger becomes
// one line, coloured by its level (3 green, 4 yellow, 5 and 6 red, others white); the
// console keeps the newest 1000 lines in a ring that grows by half its size up to
// 1066 lines and never shrinks. It registers with the logger when it is made and
// collects lines whether it is shown or not; the shell moves it into its "Debug
// console" window on demand. Tilde and Escape close that window.
//
// Threads: on_log runs on the logging thread and touches only the ring (under
// lines_lock's write lock) and two atomic counters. The main thread compares the
// counters once per frame and, when lines arrived, copies the ring's lines (shared
// texts, no byte copies) into `shown` in one short hold of the lock; the list counts
// and paints from that copy without locking. So however many lines arrive the list is
// refreshed at most once a frame, and loggers never wait for a repaint. The copy and
// its repaint come at most every take_interval (and at once when the console is put
// into a window): a line after a quiet spell shows at the next frame, lines arriving
// frame after frame within the interval, and a flood costs no more than that. The
// copy takes
// the write lock: the lock prefers writers, and a reader could wait behind a stream
// of loggers for many frames. The destructor removes the sink first; the logger's
// removal waits for calls already running, so no message reaches a console that is
// going away.
#pragma once

#include "framework/core/array.h"
#include "framework/core/logger.h"
#include "framework/core/rw_mutex.h"
#include "framework/core/string.h"
#include "framework/ui/widget.h"

#include <atomic>

namespace tessel {
class layout;
class listbox;
}  // namespace tessel

namespace orvane {

struct console_line {
    int32_t level = 0;
    tessel::string text;
};

class ui_console : public tessel::widget {
public:
    TESSEL_POOLED_CLASS("ui_console", 2);

    static constexpr int32_t line_limit = 1000;
    static constexpr double take_interval = 1.0 / 30;

    ui_console();
    ~ui_console() override;

    void update(const tessel::frame_time& t) override;
    void on_attached(tessel::widget* parent) override;
    void on_resize(const tessel::rect& r) override;
    void on_key(int32_t key, uint8_t pressed) override;
    void arrange() override;
    void build();

    // Any thread.
    void on_log(int level, tessel::text_ref text);
    // Lines held now (any thread); the list shows shown.count, as of the last update.
    int32_t row_count();
    void paint_row(tessel::paint_context& pc, int32_t row, const tessel::rect& r);
    // The colour of a line of that level.
    static uint32_t level_colour(int32_t level);

    // A copy of line k (0 = oldest); false past the lines held.
    bool line(int32_t k, console_line& out);
    int32_t capacity();

    tessel::layout* root = nullptr;
    tessel::log_callback log_sink;
    tessel::listbox* list = nullptr;
    tessel::rw_mutex lines_lock;
    tessel::array<console_line> lines;  // the ring; its count is the capacity
    int32_t line_count = 0;
    int32_t oldest = 0;
    int32_t newest = 0;
    std::atomic<int32_t> added_count{0};
    int32_t seen_added = 0;
    std::atomic<int32_t> dropped_count{0};
    int32_t seen_dropped = 0;
    uint32_t background = 0xFF202040u;
    // Main thread: the ring's lines, oldest first, as of the last update.
    tessel::array<console_line> shown;
    double shown_at = -1e300;  // frame time of that copy
};

}  // namespace orvane
