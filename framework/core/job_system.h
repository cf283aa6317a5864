// The job system: short units of work (job.h) on a fixed set of workers, one per
// logical processor and at least two. Worker 0 has no thread: it stands for every
// thread outside the pool (the main thread while it waits). Each worker has three
// lanes: 0 ordinary jobs, 1 jobs that must not run on an outside thread, 2 background
// jobs that only workers 2 and above take, so background work always leaves worker 1
// free. Idle workers steal from the others in a random order and sleep on an event
// when there is nothing to do. A thread that waits for a job runs other jobs (the
// waited job's descendants) meanwhile.
#pragma once

#include "framework/core/job.h"
#include "framework/core/spin_lock.h"
#include "framework/core/thread.h"
#include "framework/core/event.h"
#include "framework/core/mutex.h"

namespace tessel {

class job_system;

// A ring of queued jobs, each holding one reference. Jobs occupy head..tail
// circularly; a full ring grows by half (0, 1, 2, 3, 4, 6, 9, 13 ...), and an emptied
// one keeps its memory.
struct job_lane {
    job** slots = nullptr;
    int32_t size = 0;      // slots in the ring
    int32_t capacity = 0;  // slots allocated
    int32_t count = 0;
    int32_t head = 0;
    int32_t tail = 0;

    ~job_lane();
    void push_back(job* j);
    void push_front(job* j);
    // Takes the first job that has ancestor among its ancestors (the head job when
    // ancestor is null); null when there is none.
    job* take(const job* ancestor);

private:
    void grow();
};

class job_worker : public thread {
public:
    job_worker(job_system& system, int index);
    ~job_worker() override;

    void request_stop() override { wake.signal(); }
    void run() override;

    // Runs j on this worker's behalf on the calling thread.
    void run_job(job* j);
    // A job for the calling thread from this worker's lanes, else stolen from the
    // others; contended reports that a lane was skipped because it was locked.
    job* find_job(const job* waited, bool& contended);
    job* take_from(job_worker& victim, const job* waited, bool& contended);

    std::atomic<int> sleeping{1};
    mutex outside_lock;  // held by outside threads while they run jobs for this worker
    job_system& system;
    int worker_index;
    event started_event, wake, stopped_event;
    std::atomic<int> queued{0};
    spin_lock lane_locks[3];
    job_lane lanes[3];
};

class job_system {
public:
    job_system() = default;
    // Finishes every job in flight, then stops the workers.
    ~job_system();
    job_system(const job_system&) = delete;
    job_system& operator=(const job_system&) = delete;

    // The process-wide instance, made at core start-up.
    static job_system* instance();
    static void create();
    static void destroy_instance();

    // Starts j (flags from job_flags). The first add starts the workers.
    void add(job* j, uint16_t flags);
    // Returns when j is done, running other jobs meanwhile. Returns at once for the
    // calling thread's own current job.
    void wait_for(job* j);
    // Runs one job that descends from the calling thread's current job (any job when
    // it runs none); true when one ran.
    bool help_once();
    void wake_workers(int n, bool background);
    // Whether any worker's lanes hold a job no one has taken yet.
    bool any_queued() const;

    // The worker count, or the logical processor count before the workers start.
    int worker_count() const;
    // The calling thread's worker index in this system, else 0.
    int current_worker_index() const;
    int in_flight() const { return m_in_flight.load(); }
    int started_worker_count() const { return m_worker_count.load(); }
    // Stops the workers once the jobs in flight have finished; the next add starts
    // them again.
    void stop_workers();

    // Worker count to use from now on (tests); 0 means one per logical processor.
    void set_worker_count_override(int count) { m_count_override = count; }

private:
    friend class job_worker;
    friend void finish_job(job* j);
    void start_workers();
    void push(job_worker& w, job* j, uint16_t flags);

    std::atomic<int> m_worker_count{0};
    std::atomic<int> m_background_count{0};
    std::atomic<int> m_idle_searchers{0};  // awake workers looking for work
    std::atomic<uint32_t> m_wake_counter{0};
    std::atomic<uint32_t> m_add_counter{0};
    job_worker** m_workers = nullptr;
    std::atomic<int> m_in_flight{0};
    mutex m_start_lock;
    int m_count_override = 0;
};

}  // namespace tessel
