// The log: a process-wide list of callbacks that receive every message with its level.
// The log keeps and writes nothing itself: the application appends messages to its
// log file and the debug console shows them, each through a callback. Levels: 0
// ordinary messages, 4 warnings, 5 failures; the log attaches no meaning to them.
//
// Any thread may log. Callbacks run on the logging thread, concurrently with each
// other, under the read lock: they must be thread-safe and must not add or remove
// callbacks. The message text lives on the caller's stack; keep a copy if needed.
#pragma once

#include "framework/core/array.h"
#include "framework/core/delegate.h"
#include "framework/core/rw_mutex.h"
#include "framework/core/text_ref.h"

namespace tessel {

using log_callback = delegate<void(int level, text_ref message)>;

class logger {
public:
    // Messages longer than this are cut (the formatting buffer holds one more byte).
    static constexpr int32_t buffer_size = 64000;

    logger() = default;
    logger(const logger&) = delete;
    logger& operator=(const logger&) = delete;

    // The process-wide log, made at core start-up; null before and after.
    static logger* instance();
    static void create();
    static void destroy();

    // Registers a callback unless the same one (same code and target) is registered.
    void add_callback(const log_callback& callback);
    // Unregisters the first matching callback, keeping the others' order. When none
    // matches: logs "failed to remove log callback!" and returns false. Returns only
    // after every call of the callback already running on other threads has ended
    // (messages are handed out under the read lock, removal takes the write lock), so
    // its target may be destroyed right after; the callback itself must not remove.
    bool remove_callback(const log_callback& callback);
    int callback_count();

    // Formats with the framework's printf and hands the text to every callback.
    void printf(const char* format, ...);
    void printf_level(int level, const char* format, ...);
    void printf_level_v(int level, const char* format, va_list args);
    // Hands an already formatted zero-terminated text to every callback.
    void write(const char* text, int level);

private:
    void dispatch(int level, text_ref message);

    array<log_callback> m_callbacks;
    rw_mutex m_lock;
};

// Log through the process-wide logger; nothing happens while there is none.
void log_printf(const char* format, ...);
void log_printf_level(int level, const char* format, ...);

}  // namespace tessel
