#include "views/engine_output_feed.h"

#include "engines/engine_info.h"
#include "framework/core/clock.h"
#include "framework/core/string_builder.h"

namespace orvane {

using namespace tessel;

engine_output_feed::engine_output_feed() = default;

engine_output_feed::~engine_output_feed() = default;

void engine_output_feed::add_report(const engine_info& info)
{
    if (m_closed.load())
        return;
    // The copy is made outside the lock into a slot taken from the spares, so the lock
    // is held only to take a slot and to put it into the ring.
    std::unique_ptr<engine_info> slot;
    {
        mutex::lock guard(m_lock);
        if (!m_spare.empty()) {
            slot = std::move(m_spare.back());
            m_spare.pop_back();
        }
    }
    if (!slot)
        slot = std::make_unique<engine_info>(info);
    else
        *slot = info;
    std::unique_ptr<engine_info> dropped;
    delegate<void()> wake;
    {
        mutex::lock guard(m_lock);
        if (m_closed.load())
            return;
        if (empty_locked())
            wake = m_wake;
        if (m_slots.size() < size_t(max_pending_reports))
            m_slots.resize(size_t(max_pending_reports));
        const int32_t n = max_pending_reports;
        if (m_report_count == n) {
            // Full: the oldest waiting report goes. Its first-after-go mark moves to the
            // next one, which then clears the panel for the new search.
            dropped = std::move(m_slots[size_t(m_report_front)]);
            m_report_front = (m_report_front + 1) % n;
            --m_report_count;
            if (dropped->flags & info_first)
                m_slots[size_t(m_report_front)]->flags |= info_first;
            m_dropped_reports.fetch_add(1);
        }
        m_slots[size_t((m_report_front + m_report_count) % n)] = std::move(slot);
        ++m_report_count;
        m_has_items.store(true, std::memory_order_release);
        if (dropped) {
            dropped->text = string();
            m_spare.push_back(std::move(dropped));
        }
    }
    if (!wake.is_empty())
        wake();
}

void engine_output_feed::add_line(char direction, text_ref line)
{
    if (m_closed.load())
        return;
    delegate<void(text_ref, bool)> sink;
    string tag;
    {
        mutex::lock guard(m_lock);
        sink = m_io_line;
        tag = m_engine_tag;
    }
    const bool sent = direction == '>';
    const bool from_stderr = direction == '!';
    if (!sink.is_empty()) {
        string_builder log;
        log.appendf("%u %c%s : ", unsigned(clock::elapsed_ms()), sent ? '>' : '<', tag.c_str());
        log.append_text_ref(line);
        sink(log.view(), from_stderr);
    }
    string_builder page;
    page.appendf("%llu%c ", (unsigned long long)clock::elapsed_us(), sent ? '>' : '<');
    page.append_text_ref(line);
    feed_line entry;
    entry.text = string::from_text_ref(page.view());
    entry.style = sent ? 3 : from_stderr ? 6 : 2;
    string old;  // released outside the lock
    delegate<void()> wake;
    {
        mutex::lock guard(m_lock);
        if (m_closed.load())
            return;
        if (empty_locked())
            wake = m_wake;
        const int32_t n = max_pending_lines;
        if (m_lines.size() < size_t(n))
            m_lines.resize(size_t(n));
        if (m_line_count == n) {
            // The Debug page keeps only its last n lines: the oldest waiting one would
            // scroll out before it is seen.
            old = static_cast<string&&>(m_lines[size_t(m_line_front)].text);
            m_line_front = (m_line_front + 1) % n;
            --m_line_count;
            m_dropped_lines.fetch_add(1);
        }
        feed_line& at = m_lines[size_t((m_line_front + m_line_count) % n)];
        at.text = static_cast<string&&>(entry.text);
        at.style = entry.style;
        ++m_line_count;
        m_has_items.store(true, std::memory_order_release);
    }
    if (!wake.is_empty())
        wake();
}

void engine_output_feed::post(const delegate<void()>& callable)
{
    if (m_closed.load())
        return;
    delegate<void()> wake;
    {
        mutex::lock guard(m_lock);
        if (m_closed.load())
            return;
        if (empty_locked())
            wake = m_wake;
        m_callables.push_back(callable);
        m_has_items.store(true, std::memory_order_release);
    }
    if (!wake.is_empty())
        wake();
}

void engine_output_feed::set_wake(const delegate<void()>& wake)
{
    delegate<void()> old;  // released outside the lock
    mutex::lock guard(m_lock);
    old = m_wake;
    m_wake = wake;
}

void engine_output_feed::take(batch& out)
{
    // Something added after this look is taken by the next call (as it would be had
    // it come just after the lock was let go).
    if (!m_has_items.load(std::memory_order_acquire))
        return;
    mutex::lock guard(m_lock);
    m_has_items.store(false, std::memory_order_relaxed);
    out.reports.reserve(size_t(m_report_count));
    if (m_report_count > 0) {
        const int32_t n = int32_t(m_slots.size());
        for (int32_t i = 0; i < m_report_count; ++i)
            out.reports.push_back(std::move(m_slots[size_t((m_report_front + i) % n)]));
    }
    m_report_front = 0;
    m_report_count = 0;
    if (m_line_count > 0) {
        const int32_t n = int32_t(m_lines.size());
        out.lines.reserve(size_t(m_line_count));
        for (int32_t i = 0; i < m_line_count; ++i) {
            feed_line& l = m_lines[size_t((m_line_front + i) % n)];
            feed_line moved;
            moved.text = static_cast<string&&>(l.text);
            moved.style = l.style;
            out.lines.push_back(static_cast<feed_line&&>(moved));
        }
    }
    m_line_front = 0;
    m_line_count = 0;
    out.callables.swap(m_callables);
}

void engine_output_feed::recycle(batch& done)
{
    for (std::unique_ptr<engine_info>& r : done.reports)
        if (r)
            r->text = string();
    {
        mutex::lock guard(m_lock);
        // Keep enough spares for a full ring; the rest go back to the heap.
        for (std::unique_ptr<engine_info>& r : done.reports)
            if (r && m_spare.size() < size_t(max_pending_reports) && !m_closed.load())
                m_spare.push_back(std::move(r));
    }
    done.reports.clear();
    done.lines.clear();
    done.callables.clear();
}

void engine_output_feed::close()
{
    batch gone;
    std::vector<std::unique_ptr<engine_info>> slots, spare;
    std::vector<feed_line> lines;
    delegate<void(text_ref, bool)> sink;
    delegate<void()> wake;
    {
        mutex::lock guard(m_lock);
        m_closed.store(true);
        wake = static_cast<delegate<void()>&&>(m_wake);
        slots.swap(m_slots);
        spare.swap(m_spare);
        lines.swap(m_lines);
        m_report_front = m_report_count = 0;
        m_line_front = m_line_count = 0;
        gone.callables.swap(m_callables);
        sink = static_cast<delegate<void(text_ref, bool)>&&>(m_io_line);
    }
    // Released outside the lock: callables and the sink may hold references whose
    // release takes other locks.
}

void engine_output_feed::set_io_line(const delegate<void(text_ref, bool)>& sink)
{
    mutex::lock guard(m_lock);
    if (!m_closed.load())
        m_io_line = sink;
}

void engine_output_feed::set_engine_tag(const string& tag)
{
    mutex::lock guard(m_lock);
    m_engine_tag = tag;
}

int32_t engine_output_feed::pending_reports()
{
    mutex::lock guard(m_lock);
    return m_report_count;
}

int32_t engine_output_feed::pending_lines()
{
    mutex::lock guard(m_lock);
    return m_line_count;
}

}  // namespace orvane
