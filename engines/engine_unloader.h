// engine_unloader: takes engine closes, budget releases and callbacks off the threads
// that finish games and analyses. One worker thread, "engine unload", takes its queue
// in order: work queued after an engine's unload or a task's release runs after it,
// which the tournament uses to write its files in order without blocking the main
// thread.
//
// Closing an engine means waiting up to 10 s for the program to end after "quit",
// then killing it. No thread sits in that wait: the worker keeps the engines being
// closed in a list with their deadlines and looks at them between queue entries (and
// every few milliseconds while any is open). An engine whose program has ended is
// closed at once; one still running at its deadline is killed. So any number of
// engines close at once, each about 10 s after its unload at the latest, and later
// entries of the queue never wait for a close.
#pragma once

#include "framework/core/array.h"
#include "framework/core/delegate.h"
#include "framework/core/event.h"
#include "framework/core/mutex.h"
#include "framework/core/ref_counted.h"
#include "framework/core/thread.h"

#include <atomic>

namespace tessel {
class scheduler_task;
}

namespace orvane {

class engine_player;

class engine_unloader {
public:
    static constexpr uint32_t close_timeout_ms = 10000;
    // How often the worker looks at the engines being closed.
    static constexpr uint32_t close_poll_ms = 5;

    // Starts the worker thread.
    engine_unloader();
    // Shuts down when that was not done.
    ~engine_unloader();
    engine_unloader(const engine_unloader&) = delete;
    engine_unloader& operator=(const engine_unloader&) = delete;

    // Detaches the engine's events, tells it to quit and queues its close; the
    // caller's reference moves into the queue. Null is ignored.
    void unload(tessel::strong_ref<engine_player>& engine);
    // Queues the release of the task's budget; the reference moves. Null is ignored.
    void release_task(tessel::strong_ref<tessel::scheduler_task>& task);
    // Queues a callback, run on the worker thread.
    void post_callback(const tessel::delegate<void()>& callback);
    // Handles everything queued so far, waits for every close, stops the worker.
    // Entries given afterwards are handled at once by the thread that gives them:
    // engines closed without waiting, budgets released, callbacks run.
    void shutdown();

    // Engines whose close has not ended yet.
    int32_t closing_count() const { return m_closing_count.load(); }

private:
    struct entry {
        tessel::strong_ref<engine_player> engine;
        tessel::strong_ref<tessel::scheduler_task> task;
        tessel::delegate<void()> callback;
        uint32_t queued_ms = 0;
    };
    struct closing {
        tessel::strong_ref<engine_player> engine;
        uint32_t deadline_ms = 0;
    };

    void push(entry&& e);
    bool take(entry& e);
    void handle(entry& e);
    // After the worker stopped: closes the engine at once, releases, calls back.
    void handle_at_once(entry& e);
    void sweep_closes(bool at_shutdown);
    void run(tessel::thread& self);

    tessel::event m_wake;
    tessel::mutex m_queue_lock;
    // A ring: entries at head..head+count-1 (mod the slot count).
    tessel::array<entry> m_slots;
    int32_t m_count = 0;
    int32_t m_head = 0;
    std::atomic<int32_t> m_stop{0};
    std::atomic<int32_t> m_closing_count{0};
    tessel::array<closing> m_closing;  // the worker's own
    tessel::thread m_worker;
    bool m_shut_down = false;
    // Set under m_queue_lock once the worker has ended: push hands entries straight
    // to handle_at_once.
    bool m_stopped = false;
};

}  // namespace orvane
