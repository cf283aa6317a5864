/*
 * Keeps one process-wide logger in a global that create and destroy manage with the framework
 * heap, and fans each message out to a list of callbacks guarded by a reader-writer lock. Adding
 * and removing take the write lock; dispatch holds the read lock while it calls every callback in
 * order. The printf forms format into a stack buffer first and then dispatch, and the free
 * log_printf functions do nothing while no logger exists.
 */
#include "framework/core/logger.h"

#include "framework/core/heap.h"
#include "framework/core/text_format.h"

#include <cstdarg>
#include <new>

namespace tessel {

namespace {

// Set by create and cleared by destroy; log_printf and log_printf_level read it without taking any
// lock.
logger* g_logger = nullptr;

// Two callbacks are the same when they call the same code on the same object; the
// holder of captured state is not compared.
bool same_callback(const log_callback& a, const log_callback& b)
{
    return a.code == b.code && a.this_adjust == b.this_adjust && a.vbase_offset == b.vbase_offset &&
           a.vbase_index == b.vbase_index && a.target == b.target;
}

}  // namespace

logger* logger::instance() { return g_logger; }

void logger::create()
{
    // A second create keeps the existing logger; if mem_alloc fails, the global stays null and
    // logging does nothing.
    if (g_logger)
        return;
    void* memory = mem_alloc(sizeof(logger));
    if (memory)
        g_logger = new (memory) logger;
}

void logger::destroy()
{
    logger* l = g_logger;
    // The global is cleared before the object is torn down, so later log_printf calls find no
    // logger.
    g_logger = nullptr;
    if (!l)
        return;
    l->~logger();
    mem_free(l);
}

void logger::add_callback(const log_callback& callback)
{
    rw_mutex::write_lock guard(m_lock);
    for (const log_callback& existing : m_callbacks)
        if (same_callback(existing, callback))
            return;
    m_callbacks.push(callback);
}

bool logger::remove_callback(const log_callback& callback)
{
    {
        rw_mutex::write_lock guard(m_lock);
        for (int32_t i = 0; i < m_callbacks.count; ++i) {
            if (same_callback(m_callbacks[i], callback)) {
                m_callbacks.remove_at(i);
                return true;
            }
        }
    }
    // Logged only after the write lock is released, because printf dispatches under the read lock
    // of the same mutex.
    printf("failed to remove log callback!");
    return false;
}

int logger::callback_count()
{
    rw_mutex::read_lock guard(m_lock);
    return m_callbacks.count;
}

void logger::dispatch(int level, text_ref message)
{
    rw_mutex::read_lock guard(m_lock);
    for (const log_callback& callback : m_callbacks)
        callback(level, message);
}

void logger::printf_level_v(int level, const char* format, va_list args)
{
    char buffer[buffer_size];
    int32_t length = format_text_v(buffer, buffer_size, format, args);
    // The formatter's result may exceed what fits, so it is clamped: 70000 becomes 63999, and a
    // negative result becomes an empty message.
    if (length > buffer_size - 1)
        length = buffer_size - 1;
    if (length < 0)
        length = 0;
    dispatch(level, text_ref::from_chars(buffer, length));
}

void logger::printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    printf_level_v(0, format, args);
    va_end(args);
}

void logger::printf_level(int level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    printf_level_v(level, format, args);
    va_end(args);
}

void logger::write(const char* text, int level)
{
    dispatch(level, text_ref::from_chars(text, -1));
}

void log_printf(const char* format, ...)
{
    logger* l = g_logger;
    if (!l)
        return;
    va_list args;
    va_start(args, format);
    l->printf_level_v(0, format, args);
    va_end(args);
}

void log_printf_level(int level, const char* format, ...)
{
    logger* l = g_logger;
    if (!l)
        return;
    va_list args;
    va_start(args, format);
    l->printf_level_v(level, format, args);
    va_end(args);
}

}  // namespace tessel
