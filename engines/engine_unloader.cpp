#include "engines/engine_unloader.h"

#include "engines/engine_player.h"
#include "framework/core/clock.h"
#include "framework/core/scheduler.h"

namespace orvane {

using namespace tessel;

engine_unloader::engine_unloader()
{
    m_wake.create(true);
    m_worker.set_name("engine unload");
    m_worker.run_callable.bind_lambda([this](thread& self) { run(self); });
    m_worker.start();
}

engine_unloader::~engine_unloader() { shutdown(); }

void engine_unloader::push(entry&& e)
{
    {
        mutex::lock guard(m_queue_lock);
        if (!m_stopped) {
            if (m_count == m_slots.count) {
                // Full: rotate so that the head is at slot 0, then grow by half.
                array<entry> grown;
                int32_t size = m_slots.count + m_slots.count / 2;
                if (size <= m_slots.count)
                    size = m_slots.count + 1;
                grown.resize(size);
                for (int32_t i = 0; i < m_count; ++i)
                    grown[i] = static_cast<entry&&>(m_slots[(m_head + i) % m_slots.count]);
                m_slots = static_cast<array<entry>&&>(grown);
                m_head = 0;
            }
            m_slots[(m_head + m_count) % m_slots.count] = static_cast<entry&&>(e);
            ++m_count;
            // Under the lock: shutdown closes the event once it has seen m_stopped.
            m_wake.signal();
            return;
        }
    }
    // The worker has stopped: nobody would take the entry.
    handle_at_once(e);
}

bool engine_unloader::take(entry& e)
{
    mutex::lock guard(m_queue_lock);
    if (m_count == 0)
        return false;
    e = static_cast<entry&&>(m_slots[m_head]);
    m_head = (m_head + 1) % m_slots.count;
    if (--m_count == 0) {
        // Emptied: the slots go and the ring starts again from slot 0.
        m_slots.resize(0);
        m_slots.set_capacity(0);
        m_head = 0;
    }
    return true;
}

void engine_unloader::unload(strong_ref<engine_player>& engine)
{
    if (!engine)
        return;
    engine->detach_events();
    engine->quit();
    entry e;
    e.engine = strong_ref<engine_player>::adopt(engine.detach());
    e.queued_ms = clock::now_ms();
    push(static_cast<entry&&>(e));
}

void engine_unloader::release_task(strong_ref<scheduler_task>& task)
{
    if (!task)
        return;
    entry e;
    e.task = strong_ref<scheduler_task>::adopt(task.detach());
    push(static_cast<entry&&>(e));
}

void engine_unloader::post_callback(const delegate<void()>& callback)
{
    entry e;
    e.callback = callback;
    push(static_cast<entry&&>(e));
}

void engine_unloader::handle(entry& e)
{
    if (e.engine) {
        closing c;
        c.deadline_ms = e.queued_ms + close_timeout_ms;
        c.engine = static_cast<strong_ref<engine_player>&&>(e.engine);
        m_closing.push(static_cast<closing&&>(c));
        m_closing_count.fetch_add(1);
    }
    if (e.task) {
        e.task->release_budget();
        e.task.reset();
    }
    e.callback();
    e.callback.reset();
}

void engine_unloader::sweep_closes(bool at_shutdown)
{
    const uint32_t now = clock::now_ms();
    for (int32_t i = 0; i < m_closing.count;) {
        closing& c = m_closing[i];
        const bool due = int32_t(now - c.deadline_ms) >= 0;
        if (c.engine->process_running() && !due) {
            ++i;
            continue;
        }
        // Ended by itself (the close finds it so), or killed by the close at its
        // deadline. Dropping the reference usually destroys the player here.
        c.engine->close(0);
        c.engine.reset();
        m_closing.remove_swap(i);
        m_closing_count.fetch_sub(1);
    }
}

void engine_unloader::run(thread& self)
{
    for (;;) {
        m_wake.wait(m_closing.is_empty() ? wait_forever : close_poll_ms);
        entry e;
        while (take(e)) {
            handle(e);
            sweep_closes(false);
        }
        sweep_closes(false);
        if (m_stop.load() && m_closing.is_empty()) {
            // A last look: entries that came in while the closes ended.
            entry late;
            if (!take(late))
                return;
            handle(late);
        }
    }
}

void engine_unloader::handle_at_once(entry& e)
{
    if (e.engine) {
        e.engine->close(0);
        e.engine.reset();
    }
    if (e.task)
        e.task->release_budget();
    e.callback();
}

void engine_unloader::shutdown()
{
    if (m_shut_down)
        return;
    m_shut_down = true;
    m_stop.store(1);
    m_wake.signal();
    m_worker.join();
    {
        mutex::lock guard(m_queue_lock);
        m_stopped = true;
    }
    // Entries queued after the worker ended: handled here, their engines closed
    // without waiting. Later ones are handled by the thread that gives them.
    entry e;
    while (take(e))
        handle_at_once(e);
    mutex::lock guard(m_queue_lock);
    m_wake.close();
}

}  // namespace orvane
