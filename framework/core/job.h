// job: one unit of work of the job system. A job started from inside another job is
// its child; a parent completes (its completion runs, done becomes 1) only after its
// own work and every child have finished. job_handle holds the starter's reference
// and waits for the job before letting go.
#pragma once

#include "framework/core/delegate.h"

#include <atomic>

namespace tessel {

class job_system;

// Flags of job_system::add.
enum job_flags : uint16_t {
    job_not_on_outside_thread = 0x01,  // lane 1: never run by a thread outside the pool
    job_sibling = 0x02,                // attach to the current job's parent
    job_run_now = 0x04,                // run at once on the calling thread
    job_no_wake = 0x08,                // wake no worker
    job_background = 0x20,             // lane 2: taken by workers 2 and above only
};

class job : public ref_counted {
public:
    TESSEL_POOLED_CLASS("job", 256);

    job() = default;

    // A new job from the pool, with one reference for the caller.
    static job* alloc();
    // A new plain job with this one's work, completion, user word and worker index.
    virtual job* clone() const;

    // Waits until the job is not in flight; a thread of the job system runs other
    // jobs meanwhile.
    void wait();

    bool is_done() const { return done.load() != 0; }

    delegate<void(job&)> work;
    // Called once the job and all its children have finished.
    delegate<void(job&)> completion;
    // Never read by the job system (parallel_for keeps its shared state here).
    void* user = nullptr;

    // Bookkeeping of the job system.
    job* parent = nullptr;
    std::atomic<job_system*> owner{nullptr};
    std::atomic<int> worker_index{-1};
    std::atomic<int> pending{0};
    std::atomic<uint8_t> started{0};
    std::atomic<uint8_t> done{1};
    uint16_t flags = 0;
};

// The reference to a started job; waits for it when joined or destroyed.
class job_handle {
public:
    job_handle() = default;
    ~job_handle() { join(); }
    job_handle(const job_handle&) = delete;
    job_handle& operator=(const job_handle&) = delete;
    job_handle(job_handle&& other) : m_job(other.m_job) { other.m_job = nullptr; }

    // Takes over one reference of j (after joining the job held before).
    void attach(job* j);
    void join();
    job* get() const { return m_job; }
    explicit operator bool() const { return m_job != nullptr; }

private:
    job* m_job = nullptr;
};

// A job that runs a callable: the usual way to start background work.
class future_job : public job {
public:
    TESSEL_POOLED_CLASS("future_job", 64);

    // Starts callable on system (the process-wide one when null) with flags, normally
    // job_not_on_outside_thread, and puts the reference in handle.
    static void start(job_handle& handle, delegate<void(job&)> callable, job_system* system = nullptr,
                      uint16_t flags = job_not_on_outside_thread);

    delegate<void(job&)> callable;
};

}  // namespace tessel
