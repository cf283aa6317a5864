/*
 * Runs jobs on a pool of worker threads that each own three lanes of queued jobs: lane 0 for any
 * thread, lane 1 kept from outside threads, and lane 2 for background jobs that only workers 2 and
 * above take. add starts the pool on first use, picks a receiving worker round-robin, pushes the
 * job into one of its lanes under a spin lock and wakes a sleeper. Workers, and threads waiting on
 * a job, search their own lanes first, then those of the other workers in random order, using
 * try_lock so a busy lane is skipped rather than waited on. Worker 0 has no thread of its own; its
 * lanes serve outside threads. pending and finish_job make a parent complete only after its
 * children, and m_in_flight lets stop_workers drain all work before the threads end.
 */
#include "framework/core/job_system.h"

#include "framework/core/heap.h"
#include "framework/core/profile_zone.h"
#include "framework/core/random.h"
#include "framework/core/thread_state.h"

#include <cstdio>
#include <cstring>

namespace tessel {

namespace {

job_thread_state& thread_job_state() { return current_thread_state().job; }

// Set by create and cleared by destroy_instance; null until then, so future_job::start runs its
// job inline.
job_system* g_instance = nullptr;

// A worker that keeps finding only locked lanes sleeps 1 ms after this many tries.
constexpr int k_misses_before_sleep = 2000;
// Empty searches a woken worker makes before it sleeps again. The back-off yields the
// processor every few dozen rounds, so an idle worker costs little on small machines.
constexpr int k_idle_rounds_before_sleep = 256;

// Looks only at strict ancestors: j itself does not count as its own descendant.
bool descends_from(const job* j, const job* ancestor)
{
    for (const job* p = j->parent; p; p = p->parent)
        if (p == ancestor)
            return true;
    return false;
}

// The steal order comes from an rng64 whose state lives in the thread's record.
uint64_t next_random(job_thread_state& data)
{
    // The generator's state is copied in and back out, so each thread's sequence continues across
    // calls instead of restarting.
    rng64 generator;
    generator.s = data.steal_rng[0];
    generator.t = data.steal_rng[1];
    uint64_t value = generator.next();
    data.steal_rng[0] = generator.s;
    data.steal_rng[1] = generator.t;
    return value;
}

// Seeded from the worker index, so a given worker shuffles its victims in the same order on each
// run.
void seed_random(job_thread_state& data, int worker_index)
{
    rng64 generator;
    generator.seed(uint64_t(worker_index));
    data.steal_rng[0] = generator.s;
    data.steal_rng[1] = generator.t;
    data.rng_seeded = 1;
}

// An index below bound drawn ceil(log2 bound) bits at a time, rejecting values beyond.
int random_below(job_thread_state& data, int bound, uint64_t& bits, int& bits_left)
{
    // width is the fewest bits covering bound: bound 5 gives width 3, and draws of 5 to 7 are
    // rejected and drawn again. Bound 1 gives width 0 and returns 0 without using bits.
    int width = 0;
    while ((1 << width) < bound)
        ++width;
    for (;;) {
        if (bits_left < width) {
            bits = next_random(data);
            bits_left = 64;
        }
        int value = int(bits & ((uint64_t(1) << width) - 1));
        bits >>= width;
        bits_left -= width;
        if (value < bound)
            return value;
    }
}

}  // namespace

// --- lanes ---------------------------------------------------------------------

job_lane::~job_lane()
{
    // Only the count slots from head on hold jobs; each still holds the lane's reference.
    for (int i = 0; i < count; ++i)
        slots[(head + i) % size]->release();
    mem_free(slots);
}

void job_lane::grow()
{
    // grow is called only on a full lane, so after rotation the jobs sit at 0 to size-1 in order.
    // Three reversals rotate in place: slots x0 x1 x2 x3 x4 with head 2 become x1 x0 | x4 x3 x2,
    // then x2 x3 x4 x0 x1.
    if (size > 0 && head != 0) {
        // Rotate so that the head is at index 0.
        auto reverse = [this](int from, int to) {
            for (--to; from < to; ++from, --to) {
                job* t = slots[from];
                slots[from] = slots[to];
                slots[to] = t;
            }
        };
        reverse(0, head);
        reverse(head, size);
        reverse(0, size);
        // On a full lane tail is head-1: head 2, size 5, tail 1 gives (1-2+5)%5 = 4.
        tail = (tail - head + size) % size;
        head = 0;
    }
    // Grows 0→1→2→3→4→6→9. size is the ring's logical length; capacity is what slots holds, so
    // when an emptied lane restarts at size 0 it grows back into the memory it has without
    // allocating.
    int32_t new_size = size > 1 ? size * 3 / 2 : size + 1;
    if (new_size > capacity) {
        auto** grown = static_cast<job**>(mem_alloc(sizeof(job*) * size_t(new_size)));
        if (!grown) {
            // A job the lane cannot hold has nowhere else to go, so the process ends.
            std::fputs("job_system: out of memory\n", stderr);
            std::abort();
        }
        if (size > 0)
            std::memcpy(grown, slots, sizeof(job*) * size_t(size));
        mem_free(slots);
        slots = grown;
        capacity = new_size;
    }
    size = new_size;
}

void job_lane::push_back(job* j)
{
    if (count == size)
        grow();
    // An empty lane starts again at index 0.
    if (count == 0)
        head = tail = 0;
    else
        tail = (tail + 1) % size;
    slots[tail] = j;
    ++count;
}

void job_lane::push_front(job* j)
{
    if (count == size)
        grow();
    if (count == 0)
        head = tail = 0;
    else
        head = (head - 1 + size) % size;
    slots[head] = j;
    ++count;
}

job* job_lane::take(const job* ancestor)
{
    if (count == 0)
        return nullptr;
    // With an ancestor, only its descendants are taken, so a thread helping from inside a job runs
    // only work under that job.
    if (ancestor) {
        int found = -1;
        for (int i = 0; i < count; ++i) {
            if (descends_from(slots[(head + i) % size], ancestor)) {
                found = i;
                break;
            }
        }
        if (found < 0)
            return nullptr;
        // Move the found job to the head; the ones before it shift back by one.
        job* chosen = slots[(head + found) % size];
        // Shifting keeps the other jobs in their order.
        for (int i = found; i > 0; --i)
            slots[(head + i) % size] = slots[(head + i - 1) % size];
        slots[head] = chosen;
    }
    job* j = slots[head];
    slots[head] = nullptr;
    head = (head + 1) % size;
    // An empty lane resets its ring to length 0 but keeps slots and capacity.
    if (--count == 0)
        size = head = tail = 0;
    return j;
}

// --- running and finishing -------------------------------------------------------

void finish_job(job* j)
{
    // pending counts the job's own run plus each child attached to it; only the last decrement
    // finishes it. A job with two children reaches 3 and completes on the third finish, whichever
    // comes last.
    if (j->pending.fetch_sub(1) != 1)
        return;
    job_system* system = j->owner.load();
    job_thread_state& data = thread_job_state();
    // Completion sees the index of the worker it runs on, or 0 on a thread outside this system.
    j->worker_index.store(data.system == system ? data.worker_index : 0);
    j->completion(*j);
    job* parent = j->parent;
    j->parent = nullptr;
    // The bookkeeping is reset before done becomes 1, so a waiter that sees done finds the job
    // free to add again.
    j->started.exchange(0);
    j->worker_index.store(-1);
    j->owner.exchange(nullptr);
    j->done.exchange(1);
    // A child's finish is one of its parent's pending counts, so finishing can climb the whole
    // chain.
    if (parent)
        finish_job(parent);
    j->release();  // the reference the job held on itself while pending
    // Decremented last, so stop_workers does not see the system idle while a completion is still
    // running.
    if (system)
        system->m_in_flight.fetch_sub(1);
}

job_worker::job_worker(job_system& owner, int index) : system(owner), worker_index(index)
{
    started_event.create(true);
    wake.create(true);
    stopped_event.create(true);
}

job_worker::~job_worker() { join(); }

void job_worker::run_job(job* j)
{
    job_thread_state& data = thread_job_state();
    // Outside threads (and worker 0's stand-ins) are serialised per worker; nested runs
    // on the same thread take no further lock.
    bool outside = data.system != &system || data.worker_index == 0;
    if (outside && data.mutex_depth++ == 0)
        outside_lock.enter();

    j->worker_index.store(data.system == &system ? data.worker_index : 0);
    j->started.exchange(1);
    // The first pending count takes the reference that finish_job later releases, so the job lives
    // until it and its children are done.
    if (j->pending.fetch_add(1) == 0)
        j->add_ref();

    job* previous = data.current;
    uint8_t previous_background = data.in_background;
    bool background = (j->flags & job_background) != 0;
    data.current = j;
    data.in_background = background;
    bool entered_background = background && !previous_background;
    // m_background_count counts threads inside background work; nested background jobs do not add
    // again.
    if (entered_background)
        system.m_background_count.fetch_add(1);

    j->work(*j);

    if (entered_background)
        system.m_background_count.fetch_sub(1);
    data.in_background = previous_background;
    // Cleared during finish_job, so jobs that completion starts are not made children of the
    // finishing job.
    data.current = nullptr;
    finish_job(j);
    data.current = previous;

    if (outside && --data.mutex_depth == 0)
        outside_lock.leave();
}

job* job_worker::take_from(job_worker& victim, const job* waited, bool& contended)
{
    job_thread_state& data = thread_job_state();
    int my_index = data.system == &system ? data.worker_index : 0;
    auto try_lane = [&](int lane) -> job* {
        // try_lock skips a busy lane instead of waiting; contended tells the caller work may still
        // be there.
        if (!victim.lane_locks[lane].try_lock()) {
            contended = true;
            return nullptr;
        }
        job* j = victim.lanes[lane].take(waited);
        victim.lane_locks[lane].unlock();
        if (j)
            victim.queued.fetch_sub(1);
        return j;
    };
    // Alternates which of lanes 0 and 1 is tried first, so neither starves the other.
    data.lane_toggle ^= 1;
    int first = data.lane_toggle ? 1 : 0;
    for (int k = 0; k < 2; ++k) {
        int lane = k == 0 ? first : 1 - first;
        // Lane 1 is kept from outside threads, which take index 0.
        if (lane == 1 && my_index < 1)
            continue;
        if (job* j = try_lane(lane))
            return j;
    }
    // Background jobs go only to workers 2 and above, and to a thread that is helping only while
    // it is already in background work.
    if (my_index >= 2 && (!data.helping || data.in_background))
        return try_lane(2);
    return nullptr;
}

job* job_worker::find_job(const job* waited, bool& contended)
{
    contended = false;
    // The worker's own lanes come before anyone else's.
    if (queued.load() != 0) {
        if (job* j = take_from(*this, waited, contended)) {
            contended = false;
            return j;
        }
    }
    job_thread_state& data = thread_job_state();
    if (!data.rng_seeded)
        seed_random(data, worker_index);
    int count = system.m_worker_count.load();
    // Up to 1024 workers the victim list lives on the stack; beyond that it is allocated and freed
    // below.
    int victims_inline[1024];
    int* victims = count <= 1024 ? victims_inline : static_cast<int*>(mem_alloc(sizeof(int) * size_t(count)));
    int n = 0;
    for (int i = 0; i < count; ++i)
        if (i != worker_index)
            victims[n++] = i;
    uint64_t bits = 0;
    int bits_left = 0;
    // A Fisher-Yates shuffle, so different workers raid victims in different orders.
    for (int i = n - 1; i > 0; --i) {
        int k = random_below(data, i + 1, bits, bits_left);
        int t = victims[i];
        victims[i] = victims[k];
        victims[k] = t;
    }
    job* found = nullptr;
    for (int i = 0; i < n && !found; ++i) {
        job_worker& victim = *system.m_workers[victims[i]];
        if (victim.queued.load() != 0)
            found = take_from(victim, waited, contended);
    }
    if (victims != victims_inline)
        mem_free(victims);
    // A found job overrides contention met on the way.
    if (found)
        contended = false;
    return found;
}

void job_worker::run()
{
    job_thread_state& data = thread_job_state();
    data.system = &system;
    data.worker_index = worker_index;
    started_event.signal();
    while (!stop_requested()) {
        // Set before waiting, so wake_workers can tell a sleeper by it and claim it with an
        // exchange from 1 to 0.
        sleeping.store(1);
        wake.wait(wait_forever);
        sleeping.store(0);
        int misses = 0;
        int idle_rounds = 0;
        bool idle = false;  // counted in the system's idle searchers
        spin_wait backoff;
        while (!stop_requested()) {
            bool contended = false;
            if (job* j = find_job(nullptr, contended)) {
                if (idle) {
                    idle = false;
                    system.m_idle_searchers.fetch_sub(1);
                    // Jobs added while this worker counted as searching woke nobody.
                    // It takes one of them; a sleeper is woken for any other, which
                    // would otherwise wait until this job ends.
                    if (system.any_queued())
                        system.wake_workers(1, false);
                }
                run_job(j);
                j->release();
                misses = 0;
                idle_rounds = 0;
                continue;
            }
            // Work exists but its lanes were locked: spin, and every 2000 misses sleep 1 ms so a
            // worker stuck on locks yields the processor.
            if (contended) {
                if (++misses % k_misses_before_sleep == 0) {
                    profile_zone zone(1, "sleep");
                    thread::sleep(1);
                } else {
                    backoff.pause();
                }
                continue;
            }
            // Nothing to do: look again for a short while before sleeping, so that a
            // stream of small jobs does not pay a kernel wake-up per job. Meanwhile
            // this worker counts as searching, and foreground additions wake nobody.
            if (!idle) {
                idle = true;
                system.m_idle_searchers.fetch_add(1);
            }
            if (++idle_rounds <= k_idle_rounds_before_sleep) {
                backoff.pause();
                continue;
            }
            // After 256 empty rounds the worker stops counting as a searcher before its last look,
            // so a job added meanwhile either woke someone or is found here.
            idle = false;
            system.m_idle_searchers.fetch_sub(1);
            // A job added while this worker still counted as searching woke nobody:
            // look once more now that it no longer counts.
            if (job* j = find_job(nullptr, contended)) {
                run_job(j);
                j->release();
                idle_rounds = 0;
                continue;
            }
            // A locked lane may hide work, so the worker searches again instead of sleeping.
            if (contended) {
                idle_rounds = 0;
                continue;
            }
            break;
        }
        // Balances the count when a stop request ends the search while the worker still counted as
        // searching.
        if (idle)
            system.m_idle_searchers.fetch_sub(1);
    }
    stopped_event.signal();
}

// --- the system ------------------------------------------------------------------

job_system* job_system::instance() { return g_instance; }

void job_system::create()
{
    // On failed allocation the instance stays null and jobs run inline.
    if (!g_instance)
        g_instance = new (std::nothrow) job_system;
}

void job_system::destroy_instance()
{
    delete g_instance;
    g_instance = nullptr;
}

job_system::~job_system() { stop_workers(); }

int job_system::worker_count() const
{
    int count = m_worker_count.load();
    // Before the pool starts, gives the count it is likely to have.
    return count > 0 ? count : logical_processor_count();
}

int job_system::current_worker_index() const
{
    return thread_job_state().system == this ? thread_job_state().worker_index : 0;
}

void job_system::start_workers()
{
    mutex::lock guard(m_start_lock);
    // Checked again under the lock, so concurrent first adds start the pool once.
    if (m_worker_count.load() != 0)
        return;
    int n = m_count_override > 0 ? m_count_override : logical_processor_count();
    // At least 2, because worker 0 has no thread of its own.
    if (n < 2)
        n = 2;
    auto** workers = static_cast<job_worker**>(mem_alloc(sizeof(job_worker*) * size_t(n)));
    for (int i = 0; i < n; ++i)
        workers[i] = make_ref<job_worker>(*this, i).detach();
    m_workers = workers;
    for (int i = 1; i < n; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "job thread %d", i);
        workers[i]->set_name(name);
        workers[i]->start();
        // Waits until the worker has stored its system and index, so run_job and take_from treat
        // that thread as a worker from its first job on.
        workers[i]->started_event.wait(wait_forever);
    }
    // Stored last: add and help_once use the pool only once the count is nonzero, after every
    // worker is made.
    m_worker_count.store(n);
}

void job_system::stop_workers()
{
    mutex::lock guard(m_start_lock);
    int n = m_worker_count.load();
    if (n == 0)
        return;
    // Jobs only the pool may run could sit in lanes added without a wake-up: make
    // every worker look before waiting for them.
    for (int i = 1; i < n; ++i) {
        // Wakes every worker, even ones marked awake, so lane-1 jobs added with job_no_wake get
        // run.
        m_workers[i]->sleeping.store(0);
        m_workers[i]->wake.signal();
    }
    // Drains all work, the calling thread helping, before any thread is told to stop.
    for (spin_wait backoff; m_in_flight.load() > 0;)
        if (!help_once())
            backoff.pause();
    for (int i = 1; i < n; ++i) {
        m_workers[i]->raise_stop();
        m_workers[i]->wake.signal();
        m_workers[i]->stopped_event.wait(wait_forever);
    }
    // Zeroed before the workers are destroyed, so help_once and wake_workers stop using them.
    m_worker_count.store(0);
    for (int i = 0; i < n; ++i)
        thread::stop_and_destroy(m_workers[i]);
    mem_free(m_workers);
    m_workers = nullptr;
    m_background_count.store(0);
    m_idle_searchers.store(0);
    m_wake_counter.store(0);
    m_add_counter.store(0);
}

void job_system::add(job* j, uint16_t flags)
{
    profile_zone zone(9, "job_system::add");
    if (m_worker_count.load() == 0)
        start_workers();
    // Marks the job in flight again; a finished job can be added once more.
    j->owner.exchange(this);
    j->started.exchange(0);
    j->done.exchange(0);
    j->worker_index.store(-1);
    // Round-robin from 1: with 4 workers, successive adds go to workers 1, 2, 3, 0.
    uint32_t k = m_add_counter.fetch_add(1) + 1;
    job_worker& receiver = *m_workers[k % uint32_t(m_worker_count.load())];
    push(receiver, j, flags);
    if (!(flags & job_no_wake))
        wake_workers(1, (flags & job_background) != 0);
}

void job_system::push(job_worker& w, job* j, uint16_t flags)
{
    job_thread_state& data = thread_job_state();
    auto attach = [&](uint16_t stored_flags) {
        if (job* current = data.current) {
            // job_sibling attaches to the current job's parent when it has one, else to the
            // current job itself.
            job* parent = (stored_flags & job_sibling) && current->parent ? current->parent : current;
            j->parent = parent;
            if (parent->pending.fetch_add(1) == 0)
                parent->add_ref();
            // A child of background work is background too, so it stays in lane 2.
            if (parent->flags & job_background)
                stored_flags |= job_background;
        } else {
            j->parent = nullptr;
        }
        j->flags = stored_flags;
    };

    // Runs on the calling thread without entering a lane; finish_job takes the in-flight count
    // back off.
    if (flags & job_run_now) {
        m_in_flight.fetch_add(1);
        attach(flags);
        w.run_job(j);
        return;
    }
    // With fewer than 3 workers there is no worker 2 to take lane 2, so background jobs go to lane
    // 1 instead.
    if ((flags & job_background) && m_worker_count.load() < 3)
        flags = uint16_t((flags & ~job_background) | job_not_on_outside_thread);
    w.queued.fetch_add(1);
    m_in_flight.fetch_add(1);
    attach(flags);
    int lane = (flags & job_background) ? 2 : (flags & job_not_on_outside_thread) ? 1 : 0;
    j->add_ref();  // the lane's reference
    spin_lock::scoped_lock guard(w.lane_locks[lane]);
    // Children go to the front, so a helping parent finds them first.
    if (j->parent)
        w.lanes[lane].push_front(j);
    else
        w.lanes[lane].push_back(j);
}

void job_system::wait_for(job* j)
{
    // The job running on this thread cannot finish until its run returns, so waiting for it here
    // would never end.
    if (j == thread_job_state().current)
        return;
    profile_zone zone(1, "wait for job");
    for (spin_wait backoff; !j->is_done();)
        if (!help_once())
            backoff.pause();
}

bool job_system::help_once()
{
    int count = m_worker_count.load();
    if (count == 0)
        return false;
    job_thread_state& data = thread_job_state();
    // Outside threads and worker 0 search through worker 0's lanes.
    job_worker& w = *m_workers[data.system == this && data.worker_index > 0 ? data.worker_index : 0];
    uint8_t previous_helping = data.helping;
    // Restores the earlier value afterwards, so nested help on one thread leaves the flag as it
    // found it.
    data.helping = 1;
    bool contended = false;
    // From inside a job only its descendants are taken.
    job* j = w.find_job(data.current, contended);
    if (j) {
        w.run_job(j);
        cpu_pause();
        j->release();
    }
    data.helping = previous_helping;
    return j != nullptr;
}

bool job_system::any_queued() const
{
    const int count = m_worker_count.load();
    for (int i = 0; i < count; ++i)
        if (m_workers[i]->queued.load() != 0)
            return true;
    return false;
}

void job_system::wake_workers(int n, bool background)
{
    int count = m_worker_count.load();
    if (count < 2)
        return;
    profile_zone zone(9, n > 1 ? "wake_up_workers" : "wake_up_worker");
    // Workers that are awake and searching take foreground jobs without a wake-up.
    // (Background jobs always wake: the searcher may be worker 1, which never takes
    // them.)
    if (!background) {
        // Each idle searcher will pick up one foreground job unwoken, so only the rest need a
        // wake-up.
        n -= m_idle_searchers.load();
        if (n <= 0)
            return;
    }
    // Background wakes go to workers 2 and above when there are any; worker 0 is never woken,
    // having no thread.
    int first = background && count >= 3 ? 2 : 1;
    // No more wakes than threads: with 4 workers, at most 3.
    int wakes = n < count - 1 ? n : count - 1;
    bool all_awake = false;
    for (int i = 0; i < wakes; ++i) {
        uint32_t k = m_wake_counter.fetch_add(1) + 1;
        // Round-robin over workers first to count-1: with count 4 and first 2, k alternates
        // between workers 2 and 3.
        job_worker* target = m_workers[k % uint32_t(count - first) + uint32_t(first)];
        // The target is awake, so any sleeper is claimed by exchanging sleeping from 1 to 0, so
        // that only one waker signals it; all_awake spares later wakes the scan.
        if (target->sleeping.load() == 0 && !all_awake) {
            bool woke = false;
            for (int w = first; w < count && !woke; ++w) {
                int expected = 1;
                if (m_workers[w]->sleeping.compare_exchange_strong(expected, 0)) {
                    m_workers[w]->wake.signal();
                    woke = true;
                }
            }
            if (woke)
                continue;
            all_awake = true;
        }
        // Worker 1 never takes background jobs, so foreground work goes there when the
        // others may all be busy with background work.
        if (!background && m_background_count.load() >= count - 2)
            target = m_workers[1];
        // Signalled even when awake, so a worker about to wait finds the signal set and looks
        // again.
        target->sleeping.store(0);
        target->wake.signal();
    }
}

}  // namespace tessel
