/*
 * Splits 0..count-1 into chunks that run on the job system. parallel_for sizes the chunks, runs
 * small loops inline, and otherwise queues a master job whose step adds the chunk jobs. Each chunk
 * job claims chunks from the master's shared counter, wakes helpers once and clones itself once.
 * The caller helps with queued jobs until every chunk is claimed and no chunk job is still
 * claiming.
 */
#include "framework/core/parallel_for.h"

#include "framework/core/job_system.h"
#include "framework/core/profile_zone.h"

namespace tessel {

namespace {

void chunk_loop(job& self)
{
    auto& master = *static_cast<parallel_for_master_job*>(self.user);
    master.active.fetch_add(1);
    job_system& system = *master.system;
    const int count = master.count;
    const int chunk = master.chunk;
    const int workers = system.worker_count();
    const int worker = system.current_worker_index();
    self.worker_index.store(worker);
    bool cloned = false;
    // next starts at -chunk, so the first claim returns -chunk and gives first = 0. With chunk 10,
    // later claims give 10, 20 and so on until first reaches count.
    for (int first = master.next.fetch_add(chunk) + chunk; first < count;
         first = master.next.fetch_add(chunk) + chunk) {
        int a = master.active.load();
        int end = count - first > chunk ? first + chunk : count;
        // Whole chunks still left, capped at the worker count: count 100, chunk 10 and first 30
        // give 7.
        int wanted = (count - first) / chunk;
        if (wanted > workers)
            wanted = workers;
        int expected = 1;
        // Only the first chunk run on a worker other than the caller's wakes helpers, because the
        // exchange turns wake_flag from 1 to 0 just once.
        if (worker != master.owner_worker && master.wake_flag.compare_exchange_strong(expected, 0))
            system.wake_workers(wanted - a, (self.flags & job_background) != 0);
        if (!cloned) {
            cloned = true;
            if (a < workers && a <= wanted) {
                job* copy = self.clone();
                system.add(copy, job_sibling);
                copy->release();
            }
        }
        master.body(first, end, worker);
    }
    master.active.fetch_sub(1);
}

void master_step(job& self)
{
    auto& master = static_cast<parallel_for_master_job&>(self);
    const int workers = master.system->worker_count();
    // One chunk job per worker, but no more than there are chunks: count 10, chunk 3 and 8 workers
    // make 4 jobs.
    for (int made = 0; made < workers && made * master.chunk < master.count; ++made) {
        job* chunk_job = job::alloc();
        chunk_job->work.bind_function<chunk_loop>();
        chunk_job->user = &master;
        master.system->add(chunk_job, job_no_wake);
        chunk_job->release();
    }
}

}  // namespace

int parallel_for_chunk_size(int count, int chunk_parameter, int worker_count)
{
    if (chunk_parameter > 0)
        return chunk_parameter;
    if (count <= 1)
        return 1;
    int w = 2 * worker_count;
    if (w < 1)
        w = 1;
    // Rounds up: count 100 with 4 workers gives w = 8 and chunk 13, and a parameter of -20 raises
    // that to 20.
    int chunk = int((int64_t(count) + w - 1) / w);
    if (chunk_parameter < 0 && chunk < -chunk_parameter)
        chunk = -chunk_parameter;
    return chunk > count ? count : chunk;
}

void parallel_for(const parallel_for_body& body, int count, int chunk_parameter, job_system* system)
{
    if (!system)
        system = job_system::instance();
    if (count <= 0)
        return;
    if (!system) {
        body(0, count, 0);
        return;
    }
    int chunk = parallel_for_chunk_size(count, chunk_parameter, system->worker_count());
    if (chunk >= count) {
        body(0, count, system->current_worker_index());
        return;
    }
    auto* master = make_ref<parallel_for_master_job>().detach();
    master->work.bind_function<master_step>();
    master->user = master;
    master->next.store(-chunk);
    master->count = count;
    master->chunk = chunk;
    master->owner_worker = system->current_worker_index();
    master->body = body;
    master->system = system;
    system->add(master, job_run_now | job_no_wake);
    profile_zone zone(1, "wait for job");
    // Both conditions are needed, since every chunk can be claimed while a chunk job is still
    // running its last body.
    for (spin_wait backoff; master->next.load() < count || master->active.load() > 0;)
        if (!system->help_once())
            backoff.pause();
    master->release();
}

}  // namespace tessel
