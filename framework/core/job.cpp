/*
 * Makes jobs from the pool, copies them, waits for them, and starts a callable as a job. A job
 * that has an owner is handed to its job_system to wait on; otherwise wait spins until done.
 * job_handle holds one reference and joins before dropping it or taking another.
 */
#include "framework/core/job.h"

#include "framework/core/job_system.h"

namespace tessel {

// detach hands the single reference to the caller.
job* job::alloc() { return make_ref<job>().detach(); }

job* job::clone() const
{
    job* copy = alloc();
    copy->work = work;
    copy->completion = completion;
    copy->user = user;
    copy->worker_index.store(worker_index.load());
    return copy;
}

void job::wait()
{
    // owner is set by job_system::add and cleared only when the job finishes, so a job with no
    // owner is waited on by spinning.
    if (job_system* system = owner.load()) {
        system->wait_for(this);
        return;
    }
    for (spin_wait backoff; !is_done();)
        backoff.pause();
}

void job_handle::attach(job* j)
{
    // The job held before is waited for and released first, so the handle never drops an
    // unfinished job.
    join();
    m_job = j;
}

void job_handle::join()
{
    if (!m_job)
        return;
    m_job->wait();
    m_job->release();
    m_job = nullptr;
}

void future_job::start(job_handle& handle, delegate<void(job&)> callable, job_system* system, uint16_t flags)
{
    if (!system)
        system = job_system::instance();
    future_job* j = make_ref<future_job>().detach();
    j->callable = static_cast<delegate<void(job&)>&&>(callable);
    j->work.bind_lambda([](job& self) { static_cast<future_job&>(self).callable(self); });
    // Attached before running, so the handle holds the reference whether the job runs here or on
    // the system.
    handle.attach(j);
    if (!system) {
        // No job system (core not started): run it here and now.
        j->work(*j);
        return;
    }
    system->add(j, flags);
}

}  // namespace tessel
