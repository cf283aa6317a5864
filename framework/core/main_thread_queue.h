// The main-thread and after-frame queues that any thread reaches through four global
// hooks, and the queue of callables they are usually bound to.
//
// Widgets, windows and the application belong to the main thread. A worker that
// finishes something a view must see posts a callable:
//
//     main_thread_post([ref = weak_ref<my_view>::from_object(view)] { ... });
//
// and the callable runs later on the main thread. main_thread_post feeds the queue
// the frame loop runs at the start of each frame; after_frame_post feeds the queue it
// runs after the frame's update and repaint (commands bound to keys run there).
// main_thread_flush and after_frame_flush run the corresponding queue at once on the
// calling thread, which must be the main thread; they answer true when a callable ran.
//
// Until something binds them the post hooks drop the callable (it is released on the
// posting thread) and the flush hooks answer false. The application binds them to its
// own callable_queues while it lives, and core_shutdown rebinds them to those
// defaults. A command-line program without a frame loop binds two callable_queues of
// its own (bind_main_thread_queue, bind_after_frame_queue) and pumps them itself by
// calling the flush hooks, or the queues' flush, from its loop.
//
// Each queue has its own lock, held only while a callable is added or taken out;
// callables run one at a time outside it, in posting order, so they may post again:
// a flush runs until the queue is empty, what was posted meanwhile included. The hooks themselves sit under one
// lock that a post holds while it hands over its callable, so rebinding waits for
// posts in flight and a queue that is being unbound is never posted into.
#pragma once

#include "framework/core/array.h"
#include "framework/core/delegate.h"
#include "framework/core/mutex.h"

#include <atomic>

namespace tessel {

using main_thread_callable = delegate<void()>;
using queue_post_hook = delegate<void(main_thread_callable&)>;
using queue_flush_hook = delegate<bool()>;

// A first-in first-out list of callables, safe to post to from any thread.
class callable_queue {
public:
    callable_queue() = default;
    ~callable_queue();
    callable_queue(const callable_queue&) = delete;
    callable_queue& operator=(const callable_queue&) = delete;

    // Takes the callable over (the argument is left empty).
    void post(main_thread_callable& fn);
    void post(main_thread_callable&& fn) { post(fn); }
    // Runs callables in posting order until none is left, also those posted while it
    // runs; true when at least one ran.
    bool flush();
    // Releases the pending callables without running them.
    void clear();
    int32_t pending() const;
    bool is_empty() const { return pending() == 0; }

private:
    mutable mutex m_lock;
    array<main_thread_callable> m_pending;  // [m_head, count) wait; the rest are empty
    int32_t m_head = 0;
    // Set under the lock by post, cleared when flush finds the queue empty: an empty
    // queue is flushed (several times a frame) without the lock.
    std::atomic<bool> m_posted{false};
};

// The four hooks. Any thread may post; flush on the main thread only.
void main_thread_post(main_thread_callable fn);
// Posts like main_thread_post, then calls the wake hook: a frame loop waiting for its
// next frame runs the callable at once. For the few posts that hold up something
// outside the program (the next game's start, an engine that waits for its "go");
// every other post waits for the frame, so a stream of them costs no extra wake-ups.
void main_thread_post_now(main_thread_callable fn);
void after_frame_post(main_thread_callable fn);
bool main_thread_flush();
bool after_frame_flush();

// Binding. An empty post delegate drops callables; an empty flush delegate answers
// false. The queue binders point both hooks of one queue at a callable_queue, which
// must outlive the binding (unbind with reset_queue_hooks or a new binding).
void set_main_thread_hooks(const queue_post_hook& post, const queue_flush_hook& flush);
void set_after_frame_hooks(const queue_post_hook& post, const queue_flush_hook& flush);
void bind_main_thread_queue(callable_queue* queue);
void bind_after_frame_queue(callable_queue* queue);
// The wake hook of main_thread_post_now (empty: nothing is woken). It is called under
// the hooks' lock, so rebinding waits for a wake in flight.
void set_main_thread_wake_hook(const delegate<void()>& wake);
// Back to the defaults (posts dropped, flushes false, no wake hook); core_shutdown
// calls it.
void reset_queue_hooks();

}  // namespace tessel
