// The resource scheduler: keeps the machine from being overcommitted. Work that needs
// a share of memory, cores, input/output cores or the GPU asks first; a request is
// admitted only when it fits beside everything already admitted, otherwise it is
// refused at once and the caller tries again later. There is no priority, no waiting
// and no fairness between callers: first come, first served.
//
// An admitted task runs its `run` operation as a job on the job system (lane 1, never
// on an outside thread) and gives its budget back as soon as run returns. A
// budget_reservation runs nothing: it holds its budget until release_budget.
//
// Admission is check-then-act (sum, compare, append), so it happens on the main thread
// only; worker threads may still leave the running list (ending jobs, releases from
// the engine unload thread). The three locks (limits, pending queue, running list) are
// never nested, except that the pending lock encloses admission during dispatch.
#pragma once

#include "framework/core/array.h"
#include "framework/core/job.h"
#include "framework/core/ref_counted.h"
#include "framework/core/rw_mutex.h"

#include <atomic>

namespace tessel {

class concurrency_config;
class job_system;
class scheduler;

// A request or a limit.
struct budget {
    int32_t memory = 0;    // MB
    int32_t cores = 0;
    int32_t io_cores = 0;
    int32_t gpu = 0;

    bool operator==(const budget&) const = default;
};

class scheduler_task : public ref_counted {
public:
    explicit scheduler_task(const budget& request);
    // Cancels, waits for the job and leaves the running list.
    ~scheduler_task() override;

    // The task's work, on a job thread; polls cancel_requested() when it runs long.
    virtual bool run() = 0;

    void cancel() { m_cancel.exchange(1); }
    void clear_cancel() { m_cancel.exchange(0); }
    bool cancel_requested() const { return m_cancel.load() != 0; }

    // The new value counts from the next sum.
    budget get_request() const;
    void set_request(const budget& request);

    // Waits for the task's job (if any), then leaves the running list: the budget is
    // free from then on. (Named apart from ref_counted::release, which drops a
    // reference.)
    void release_budget();

    bool is_reservation() const { return m_reservation != 0; }
    // The scheduler while the task is admitted, else null.
    scheduler* owner() const { return m_scheduler.load(); }
    // What the last finished run returned.
    bool run_result() const { return m_result.load() != 0; }
    job* current_job() const { return m_job.get(); }

protected:
    scheduler_task(const budget& request, bool reservation);

private:
    friend class scheduler;

    std::atomic<int32_t> m_cancel{0};
    std::atomic<scheduler*> m_scheduler{nullptr};
    job_handle m_job;
    mutable rw_mutex m_request_lock;
    budget m_request;
    uint8_t m_reservation = 0;
    std::atomic<uint8_t> m_result{0};
};

// Holds its budget on the running list without running anything.
class budget_reservation : public scheduler_task {
public:
    explicit budget_reservation(const budget& request) : scheduler_task(request, true) {}
    bool run() override { return true; }
};

class scheduler {
public:
    // Takes a reference to the record and copies its limits. Task jobs go to `jobs`,
    // or to the process-wide job system when null.
    explicit scheduler(concurrency_config* config, job_system* jobs = nullptr);
    // Shuts down when that was not done yet.
    ~scheduler();
    scheduler(const scheduler&) = delete;
    scheduler& operator=(const scheduler&) = delete;

    // Copies the limits from the record again (after the user changed them).
    void update_limits();
    budget limits() const;
    // The sums of the running tasks' requests.
    budget used() const;
    int task_count() const;

    // The request alone is within every limit (a request that fails this is never
    // admitted).
    bool fits_limits(const budget& request) const;
    // The running sums plus the request are within every limit.
    bool fits_now(const budget& request) const;
    // The running sums exceed a limit (after the limits were lowered).
    bool over_limits() const;

    // Main thread only. Resets the task (cancels a previous run, waits for its job and
    // takes it off a previous running list), then admits it when it fits: it goes on
    // the running list and, unless it is a reservation, its job starts.
    bool admit(scheduler_task* task);

    // Main thread only. Puts a task at the end of the pending queue, which
    // dispatch_pending admits in order.
    void queue(scheduler_task* task);
    int pending_count() const;
    // Main thread, once per frame: admits queued tasks in order and stops at the first
    // that does not fit, which holds back all behind it.
    void dispatch_pending();

    // Takes the task off the running list when it is there.
    void remove_task(scheduler_task* task);

    // Cancels every running task, waits for their jobs, empties the queue and lets the
    // concurrency record go. Further admissions are refused.
    void shutdown();

    // True on the thread registered as "main" (or before the thread registry knows it).
    static bool on_main_thread();

private:
    budget sum_running() const;
    void start_task_job(scheduler_task* task);
    static bool within(const budget& sum, const budget& limit);

    concurrency_config* m_config = nullptr;
    job_system* m_jobs = nullptr;

    mutable rw_mutex m_limits_lock;
    budget m_limits;

    // The pending queue, a ring over m_pending (head..tail, first in first out).
    mutable rw_mutex m_pending_lock;
    array<scheduler_task*> m_pending;
    int32_t m_pending_count = 0;
    int32_t m_pending_head = 0;
    int32_t m_pending_tail = 0;

    mutable rw_mutex m_running_lock;
    array<scheduler_task*> m_running;  // each holds a strong reference
    bool m_shut_down = false;
};

}  // namespace tessel
