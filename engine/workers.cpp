/*
 * Keeps a pool of search threads, one slot per thread, each sleeping on its own condition variable
 * until hand_out posts a job and sets pending. Slot 0 searches the caller's state. The other slots
 * own states that wake_helpers refills from the main position before each helper job. Callers
 * learn that a job has ended through the running flag. stop_all, stop_helpers and shutdown each
 * raise the stop flag of the states they cover and then wait for those workers to go idle.
 */
#include "engine/workers.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include "engine/makemove.h"
#include "engine/nn.h"
#include "engine/position.h"
#include "engine/tablebase.h"
#include "engine/tt.h"
#include "engine/worker_thread.h"

// One worker's slot: started reports that the thread has reached its loop, running is 1 from
// hand-out until the job returns, pending carries a wake-up under the lock, and exit turns that
// wake-up into the thread's end.
struct search_worker {
    search_state* state;
    search_job job;
    worker_thread* thread = nullptr;
    std::atomic<uint8_t> started;
    std::atomic<uint8_t> running;
    std::atomic<uint8_t> exit;
    std::atomic<uint8_t> pending;
    std::mutex lock;
    std::condition_variable wake;
};

static search_worker* worker_pool;
// The number of live workers. It is 0 while no pool exists, which makes stop_all and
// shutdown_worker_pool return at once and start_worker do nothing.
int32_t thread_count;

static void worker_main(void* data) {
    search_worker* slot = (search_worker*)data;
    slot->started.exchange(1);
    for (;;) {
        search_job job;
        {
            std::unique_lock<std::mutex> hold(slot->lock);
            // The predicate covers spurious wake-ups and a notify sent before this thread began
            // waiting, since pending is set under the same lock.
            slot->wake.wait(hold, [slot] { return slot->pending.load() != 0; });
            slot->pending.exchange(0);
            job = slot->job;
        }
        // Exit is read after the wake-up. Shutdown sets exit before pending, so the thread returns
        // without running the job left in the slot.
        if (slot->exit.load()) return;
        job(slot->state);
        slot->running.exchange(0);
    }
}

static void hand_out(search_worker* slot, search_job job) {
    slot->job = job;
    // Stop is cleared before running is set and before the wake-up. A stop raised after hand_out
    // returns is therefore not undone by it.
    slot->state->stop.exchange(0);
    slot->running.exchange(1);
    std::lock_guard<std::mutex> hold(slot->lock);
    slot->pending.exchange(1);
    slot->wake.notify_one();
}

static void wait_idle(search_worker* slot) {
    while (slot->running.load()) std::this_thread::yield();
}

void start_worker(int i, search_job job) {
    if (i < thread_count) hand_out(&worker_pool[i], job);
}

void create_worker_pool(search_state* state0, int n) {
    if (n < 1) n = 1;
    if (n == thread_count) return;
    shutdown_worker_pool();
    worker_pool = new search_worker[n];
    for (int i = 0; i < n; i++) {
        search_worker* slot = &worker_pool[i];
        slot->state = i == 0 ? state0 : new (std::nothrow) search_state();
        if (slot->state) {
            slot->state->is_helper = i > 0;
            slot->thread = worker_thread_start(worker_main, slot);
        }
        if (!slot->thread) {
            // A search without all its workers would not be the one asked for.
            fflush(stdout);
            fputs("failed to create thread!", stderr);
            fflush(stderr);
            exit(1);
        }
        while (!slot->started.load()) std::this_thread::yield();
    }
    thread_count = n;
}

void shutdown_worker_pool() {
    if (thread_count < 1) return;
    // Every search is stopped and awaited first, so each thread is back in its wait when the exit
    // wake-up arrives.
    for (int i = 0; i < thread_count; i++) worker_pool[i].state->stop.exchange(1);
    for (int i = 0; i < thread_count; i++) wait_idle(&worker_pool[i]);
    for (int i = 0; i < thread_count; i++) {
        search_worker* slot = &worker_pool[i];
        slot->exit.exchange(1);
        std::lock_guard<std::mutex> hold(slot->lock);
        slot->pending.exchange(1);
        slot->wake.notify_one();
    }
    for (int i = 0; i < thread_count; i++) {
        worker_thread_join(worker_pool[i].thread);
        if (i > 0) delete worker_pool[i].state;
    }
    delete[] worker_pool;
    worker_pool = nullptr;
    thread_count = 0;
}

int stop_all() {
    if (thread_count < 1) return 0;
    for (int i = 0; i < thread_count; i++) worker_pool[i].state->stop.exchange(1);
    for (int i = 0; i < thread_count; i++) wait_idle(&worker_pool[i]);
    // Only worker 0's state is checked for pondering. Its board is changed here after every worker
    // is idle, so no search runs during the take-back.
    search_state* main = worker_pool[0].state;
    int took_back = 0;
    // The ponder move is the last one a position command played. A position set
    // without moves has none to take back, and a move taken back once, or made the
    // game's by "ponderhit", is never taken back again.
    if (main->pondering.load() && main->game_ply > main->settled_ply) {
        unmake_move(main);
        main->search_ply = 0;
        main->settled_ply = main->game_ply;
        took_back = 1;
    }
    main->pondering.exchange(0);
    return took_back;
}

void stop_helpers() {
    for (int i = 1; i < thread_count; i++) worker_pool[i].state->stop.exchange(1);
    for (int i = 1; i < thread_count; i++) wait_idle(&worker_pool[i]);
}

// Copies the board and the undo records up to game_ply. The search ply and the node limit are
// reset rather than copied, so a helper starts at the root with no node cap.
void copy_position(search_state* dst, const search_state* src) {
    dst->key = src->key;
    memcpy(dst->squares, src->squares, sizeof(dst->squares));
    memcpy(dst->king_square, src->king_square, sizeof(dst->king_square));
    memcpy(dst->pieces, src->pieces, sizeof(dst->pieces));
    memcpy(dst->colours, src->colours, sizeof(dst->colours));
    dst->occupied = src->occupied;
    dst->game_ply = src->game_ply;
    memcpy(dst->undo, src->undo, sizeof(undo_record) * (size_t)src->game_ply);
    dst->side = src->side;
    dst->computer_side = src->computer_side;
    dst->castling = src->castling;
    dst->ep_square = src->ep_square;
    dst->fifty = src->fifty;
    dst->search_ply = 0;
    dst->node_limit = ~0ull;
}

void wake_helpers(search_state* state, search_job job) {
    // Only the pool's own main state starts helpers, and only when there are any. The helpers are
    // stopped and idle before their positions are overwritten.
    if (thread_count < 2 || worker_pool[0].state != state) return;
    stop_helpers();
    for (int i = 1; i < thread_count; i++) copy_position(worker_pool[i].state, state);
    for (int i = 1; i < thread_count; i++) hand_out(&worker_pool[i], job);
}

// Adds the helpers' published counters to the state's own counters, but only when state is worker
// 0's. Any other state reports its own counts alone.
void sum_counters(const search_state* state, uint64_t* nodes, uint64_t* qnodes, uint64_t* tb_hits) {
    *nodes = state->nodes;
    *qnodes = state->qnodes;
    *tb_hits = state->tb_hits;
    if (thread_count < 2 || worker_pool[0].state != state) return;
    // The helpers' counters are read while they run: the totals are approximate.
    for (int i = 1; i < thread_count; i++) {
        const search_state* h = worker_pool[i].state;
        *nodes += h->published_nodes.load(std::memory_order_relaxed);
        *qnodes += h->published_qnodes.load(std::memory_order_relaxed);
        *tb_hits += h->published_tb_hits.load(std::memory_order_relaxed);
    }
}

// The threads end first: nothing may search on a freed network or table.
void engine_shutdown() {
    shutdown_worker_pool();
    nn_release();
    release_tablebases();
    tt_free();
}
