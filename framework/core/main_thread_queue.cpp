#include "framework/core/main_thread_queue.h"

namespace tessel {

callable_queue::~callable_queue() { clear(); }

void callable_queue::post(main_thread_callable& fn)
{
    mutex::lock guard(m_lock);
    m_pending.emplace(static_cast<main_thread_callable&&>(fn));
    m_posted.store(true, std::memory_order_release);
}

bool callable_queue::flush()
{
    // A post made after this look is run by the next flush, as it would be had it come
    // just after the lock was let go.
    if (!m_posted.load(std::memory_order_acquire))
        return false;
    bool ran = false;
    for (;;) {
        main_thread_callable fn;
        {
            mutex::lock guard(m_lock);
            if (m_head == m_pending.count) {
                // Empty: the storage is kept for the next posts.
                m_pending.clear();
                m_head = 0;
                m_posted.store(false, std::memory_order_relaxed);
                return ran;
            }
            fn = static_cast<main_thread_callable&&>(m_pending.data[m_head++]);
        }
        fn();
        ran = true;
    }
}

void callable_queue::clear()
{
    array<main_thread_callable> taken;
    {
        mutex::lock guard(m_lock);
        taken.move_assign(m_pending);
        m_head = 0;
    }
    // Released outside the lock: a callable's captures may post when they go.
}

int32_t callable_queue::pending() const
{
    mutex::lock guard(m_lock);
    return m_pending.count - m_head;
}

namespace {

struct queue_hooks {
    queue_post_hook post;
    queue_flush_hook flush;
};

// Built on first use so that posts from static initialisers find a lock.
mutex& hooks_lock()
{
    static mutex lock;
    return lock;
}

queue_hooks& hooks(int which)
{
    static queue_hooks table[2];
    return table[which];
}

delegate<void()>& wake_hook()
{
    static delegate<void()> hook;
    return hook;
}

constexpr int main_queue = 0;
constexpr int after_frame_queue = 1;

void post_to(int which, main_thread_callable& fn)
{
    {
        mutex::lock guard(hooks_lock());
        queue_hooks& h = hooks(which);
        if (!h.post.is_empty()) {
            h.post(fn);
            return;
        }
    }
    // Unbound: the callable is dropped here, outside the lock.
    fn.reset();
}

bool flush(int which)
{
    queue_flush_hook hook;
    {
        mutex::lock guard(hooks_lock());
        hook = hooks(which).flush;
    }
    return hook();  // an empty delegate answers false
}

void set_hooks(int which, const queue_post_hook& post, const queue_flush_hook& flush)
{
    queue_hooks old;
    {
        mutex::lock guard(hooks_lock());
        queue_hooks& h = hooks(which);
        old.post = static_cast<queue_post_hook&&>(h.post);
        old.flush = static_cast<queue_flush_hook&&>(h.flush);
        h.post = post;
        h.flush = flush;
    }
    // The old bindings are released outside the lock.
}

void bind_queue(int which, callable_queue* queue)
{
    if (!queue) {
        set_hooks(which, queue_post_hook(), queue_flush_hook());
        return;
    }
    queue_post_hook post([queue](main_thread_callable& fn) { queue->post(fn); });
    queue_flush_hook flush([queue] { return queue->flush(); });
    set_hooks(which, post, flush);
}

}  // namespace

void main_thread_post(main_thread_callable fn) { post_to(main_queue, fn); }

void main_thread_post_now(main_thread_callable fn)
{
    post_to(main_queue, fn);
    mutex::lock guard(hooks_lock());
    wake_hook()();  // an empty delegate does nothing
}

void set_main_thread_wake_hook(const delegate<void()>& wake)
{
    delegate<void()> old;
    {
        mutex::lock guard(hooks_lock());
        old = static_cast<delegate<void()>&&>(wake_hook());
        wake_hook() = wake;
    }
}
void after_frame_post(main_thread_callable fn) { post_to(after_frame_queue, fn); }
bool main_thread_flush() { return flush(main_queue); }
bool after_frame_flush() { return flush(after_frame_queue); }

void set_main_thread_hooks(const queue_post_hook& post, const queue_flush_hook& flush)
{
    set_hooks(main_queue, post, flush);
}

void set_after_frame_hooks(const queue_post_hook& post, const queue_flush_hook& flush)
{
    set_hooks(after_frame_queue, post, flush);
}

void bind_main_thread_queue(callable_queue* queue) { bind_queue(main_queue, queue); }
void bind_after_frame_queue(callable_queue* queue) { bind_queue(after_frame_queue, queue); }

void reset_queue_hooks()
{
    set_hooks(main_queue, queue_post_hook(), queue_flush_hook());
    set_hooks(after_frame_queue, queue_post_hook(), queue_flush_hook());
    set_main_thread_wake_hook(delegate<void()>());
}

}  // namespace tessel
