/*
 * Admits budgeted tasks against limits copied from a concurrency record and tracks them until they
 * finish. admit sums the running requests in 64 bits, adds the new request and compares the result
 * with the limits. An admitted task gains a running-list reference and, unless it is a
 * reservation, a job that runs it and then takes it off the list. queue and dispatch_pending keep
 * a first-in-first-out ring of waiting tasks, each holding a reference, and admit them in order.
 * The limits, the pending ring and the running list each have their own rw_mutex. shutdown cancels
 * and waits for every running task before dropping all references.
 */
#include "framework/core/scheduler.h"

#include "framework/core/concurrency_config.h"
#include "framework/core/job_system.h"
#include "framework/core/thread.h"

namespace tessel {

namespace {

// Sums in 64 bits, so that large requests cannot wrap round and slip under a limit.
struct budget_sum {
    int64_t memory = 0, cores = 0, io_cores = 0, gpu = 0;

    void add(const budget& b)
    {
        memory += b.memory;
        cores += b.cores;
        io_cores += b.io_cores;
        gpu += b.gpu;
    }
    bool within(const budget& limit) const
    {
        return memory <= limit.memory && cores <= limit.cores && io_cores <= limit.io_cores && gpu <= limit.gpu;
    }
};

// used() reports saturated sums: 4294967294 MB of requests comes back as INT32_MAX.
int32_t clamp32(int64_t v) { return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v); }

}  // namespace

// ---- scheduler_task ---------------------------------------------------------------

scheduler_task::scheduler_task(const budget& request) : scheduler_task(request, false) {}

scheduler_task::scheduler_task(const budget& request, bool reservation)
    : m_request(request), m_reservation(reservation ? 1 : 0)
{
}

scheduler_task::~scheduler_task()
{
    m_cancel.exchange(1);
    // Returns at once when the task dies inside its own job (the job held the last
    // reference).
    m_job.join();
    // Normally already off the list: the list's reference would have kept us alive.
    if (scheduler* s = m_scheduler.exchange(nullptr))
        s->remove_task(this);
}

budget scheduler_task::get_request() const
{
    rw_mutex::read_lock guard(m_request_lock);
    return m_request;
}

void scheduler_task::set_request(const budget& request)
{
    rw_mutex::write_lock guard(m_request_lock);
    m_request = request;
}

void scheduler_task::release_budget()
{
    // A reservation has no job, so only the list removal happens. m_scheduler is cleared after the
    // removal, so owner() stays set until the budget is really free.
    if (job* j = m_job.get())
        j->wait();
    if (scheduler* s = m_scheduler.load()) {
        s->remove_task(this);
        m_scheduler.store(nullptr);
    }
}

// ---- scheduler ---------------------------------------------------------------------

scheduler::scheduler(concurrency_config* config, job_system* jobs) : m_config(config), m_jobs(jobs)
{
    if (m_config)
        m_config->add_ref();
    update_limits();
}

scheduler::~scheduler() { shutdown(); }

bool scheduler::on_main_thread()
{
    uint64_t main_id = thread::main_thread().os_id();
    // A main id of 0 means no main thread is registered yet, and every thread then counts as main.
    return main_id == 0 || main_id == thread::current_os_id();
}

void scheduler::update_limits()
{
    rw_mutex::write_lock guard(m_limits_lock);
    // Without a record, the memory, core and io limits keep their old values, which are zero after
    // construction. The GPU limit is always 1, so requests for one GPU are admitted one at a time.
    if (m_config) {
        m_limits.memory = m_config->memory_budget.load();
        m_limits.cores = m_config->core_budget.load();
        m_limits.io_cores = m_config->io_core_budget.load();
    }
    m_limits.gpu = 1;
}

budget scheduler::limits() const
{
    rw_mutex::read_lock guard(m_limits_lock);
    return m_limits;
}

budget scheduler::sum_running() const
{
    budget_sum sum;
    {
        rw_mutex::read_lock guard(m_running_lock);
        for (scheduler_task* task : m_running)
            sum.add(task->get_request());
    }
    return budget{clamp32(sum.memory), clamp32(sum.cores), clamp32(sum.io_cores), clamp32(sum.gpu)};
}

budget scheduler::used() const { return sum_running(); }

int scheduler::task_count() const
{
    rw_mutex::read_lock guard(m_running_lock);
    return m_running.count;
}

bool scheduler::fits_limits(const budget& request) const
{
    budget_sum sum;
    sum.add(request);
    // Only the request is checked, ignoring what runs: with a memory limit of 1024, a request of
    // 2048 fails here and can never be admitted.
    return sum.within(limits());
}

bool scheduler::fits_now(const budget& request) const
{
    budget_sum sum;
    {
        rw_mutex::read_lock guard(m_running_lock);
        for (scheduler_task* task : m_running)
            sum.add(task->get_request());
    }
    sum.add(request);
    return sum.within(limits());
}

bool scheduler::over_limits() const { return !fits_now(budget{}); }

bool scheduler::admit(scheduler_task* task)
{
    // Sum, compare, append: nothing else may admit between the check and the append.
    TESSEL_ASSERT(on_main_thread());
    if (!task || m_shut_down)
        return false;

    // A task admitted before (perhaps still running) starts afresh.
    task->m_cancel.exchange(1);
    // The reset waits for any earlier job of the task and takes the task off the list it was on.
    // Cancel is set around this so an earlier run can stop early, then cleared so the new run does
    // not see it.
    task->release_budget();
    task->m_cancel.exchange(0);
    if (task->m_scheduler.load())
        return false;

    if (!fits_now(task->get_request()))
        return false;

    task->m_scheduler.store(this);
    job_system* system = m_jobs ? m_jobs : job_system::instance();
    bool start_now = !task->is_reservation();
    {
        rw_mutex::write_lock guard(m_running_lock);
        // This reference belongs to the running list and is dropped by remove_task.
        task->add_ref();
        m_running.push(task);
        // Started under the lock, so a job that ends at once waits for the append
        // before it takes the task off the list.
        if (start_now && system) {
            start_task_job(task);
            start_now = false;
        }
    }
    // Without a job system the task runs here and now, outside the lock it takes.
    if (start_now)
        start_task_job(task);
    return true;
}

void scheduler::start_task_job(scheduler_task* task)
{
    task->add_ref();  // the job's own reference, dropped when the work ends
    scheduler* self = this;
    delegate<void(job&)> work([task, self](job&) {
        // The result is stored before the task leaves the list. The job's own reference is dropped
        // last, so the task outlives every use in this body.
        bool ok = task->run();
        task->m_result.store(ok ? 1 : 0);
        self->remove_task(task);
        task->m_scheduler.store(nullptr);
        task->release();
    });
    future_job::start(task->m_job, static_cast<delegate<void(job&)>&&>(work), m_jobs, job_not_on_outside_thread);
}

void scheduler::remove_task(scheduler_task* task)
{
    scheduler_task* removed = nullptr;
    {
        rw_mutex::write_lock guard(m_running_lock);
        for (int32_t i = 0; i < m_running.count; ++i) {
            if (m_running[i] == task) {
                removed = task;
                m_running.remove_swap(i);
                break;
            }
        }
    }
    // Outside the lock: the last reference runs the task's destructor, which may come
    // back here.
    if (removed)
        removed->release();
}

void scheduler::queue(scheduler_task* task)
{
    TESSEL_ASSERT(on_main_thread());
    if (!task || m_shut_down)
        return;
    rw_mutex::write_lock guard(m_pending_lock);
    if (m_pending_count == m_pending.count) {
        // Full ring: unroll it into storage half as big again, head first.
        array<scheduler_task*> grown;
        // The ring is full when count equals capacity, which includes both being zero at first.
        // Capacities go 1, 2, 3, 4, 6, 9.
        int32_t size = m_pending.count > 1 ? m_pending.count * 3 / 2 : m_pending.count + 1;
        grown.resize(size);
        for (int32_t i = 0; i < m_pending_count; ++i)
            grown[i] = m_pending[(m_pending_head + i) % m_pending.count];
        m_pending = static_cast<array<scheduler_task*>&&>(grown);
        m_pending_head = 0;
        m_pending_tail = m_pending_count;
    }
    task->add_ref();
    m_pending[m_pending_tail] = task;
    m_pending_tail = (m_pending_tail + 1) % m_pending.count;
    ++m_pending_count;
}

int scheduler::pending_count() const
{
    rw_mutex::read_lock guard(m_pending_lock);
    return m_pending_count;
}

void scheduler::dispatch_pending()
{
    TESSEL_ASSERT(on_main_thread());
    rw_mutex::write_lock guard(m_pending_lock);
    while (m_pending_count > 0) {
        scheduler_task* task = m_pending[m_pending_head];
        if (!admit(task))
            break;
        m_pending[m_pending_head] = nullptr;
        m_pending_head = (m_pending_head + 1) % m_pending.count;
        --m_pending_count;
        // admit took a reference for the running list; this drops the one the queue took.
        task->release();
    }
    if (m_pending_count == 0) {
        m_pending.clear();
        m_pending_head = m_pending_tail = 0;
    }
}

void scheduler::shutdown()
{
    m_shut_down = true;
    array<scheduler_task*> taken;
    {
        rw_mutex::write_lock guard(m_running_lock);
        // Moving the list out under the lock means jobs that end now find nothing in remove_task
        // and drop no reference. shutdown drops each list reference itself below, only after every
        // task is cancelled and its job waited for.
        taken = static_cast<array<scheduler_task*>&&>(m_running);
    }
    for (scheduler_task* task : taken) {
        task->cancel();
        task->release_budget();
    }
    for (scheduler_task* task : taken)
        task->release();
    taken.release();

    array<scheduler_task*> pending;
    {
        rw_mutex::write_lock guard(m_pending_lock);
        // Copied in queue order before the storage is freed. The queue's references are dropped
        // after the lock is let go.
        for (int32_t i = 0; i < m_pending_count; ++i)
            pending.push(m_pending[(m_pending_head + i) % m_pending.count]);
        m_pending.release();
        m_pending_count = m_pending_head = m_pending_tail = 0;
    }
    for (scheduler_task* task : pending)
        task->release();

    concurrency_config* config = m_config;
    // Cleared first, so the second shutdown from the destructor does not hand the same record to
    // release again.
    m_config = nullptr;
    concurrency_config::release(config);
}

}  // namespace tessel
