/*
 * Brings the framework core up and down under a reference count, and the drawing layer above it
 * under a second count. Only the first core_init runs the fixed start-up sequence, which
 * interleaves core services with the optional hooks that upper layers register in core_hooks().
 * Only the last core_shutdown undoes it, broadly in reverse order. draw_init takes one core
 * reference on its first call, and draw_shutdown gives that reference back on its last.
 */
#include "framework/core/core_init.h"

#include "framework/core/child_process.h"
#include "framework/core/clock.h"
#include "framework/core/crash_filter.h"
#include "framework/core/crc32.h"
#include "framework/core/heap.h"
#include "framework/core/job_system.h"
#include "framework/core/logger.h"
#include "framework/core/main_thread_queue.h"
#include "framework/core/object_pool.h"
#include "framework/core/profiler.h"
#include "framework/core/scratch_arena.h"
#include "framework/core/system_info.h"
#include "framework/core/text_encoding.h"
#include "framework/core/thread.h"

#include <atomic>

namespace tessel {

namespace {

// Outstanding core_init calls minus core_shutdown calls; draw_init adds one more.
std::atomic<int32_t> g_core_count{0};
std::atomic<int32_t> g_draw_count{0};

// An entry a layer left null is skipped, so hooks are optional.
void run(void (*hook)())
{
    if (hook)
        hook();
}

}  // namespace

core_service_hooks& core_hooks()
{
    // A function-local static is constructed on its first use, so a layer's static initialiser can
    // fill entries whatever the order in which translation units initialise.
    static core_service_hooks hooks;
    return hooks;
}

bool core_is_up() { return g_core_count.load() > 0; }

void core_init()
{
    // fetch_add returns the old value, so only the call that moves the count from 0 to 1 goes on.
    // A nested second call sees 1 and returns at once.
    if (g_core_count.fetch_add(1) != 0)
        return;
    core_service_hooks& hooks = core_hooks();
    crash_filter_install();
    crc32_init_tables();
    run(hooks.current_folder_lock_create);
    heap_start();
    // The pool registry needs no set-up: its lock is a zero-initialised spin lock.
    read_system_info();
    clock::init();
    run(hooks.application_folder_init);
    set_default_encoding(encoding_utf8);
    logger::create();
    threads_init();
    profiler_start();
    run(hooks.config_variables_create);
    run(hooks.vfs_create);
    job_system::create();
    // parallel_for needs no service object of its own: it works on the job system.
    child_job_create();
    log_printf("core initialized");
}

void core_shutdown()
{
    // fetch_sub returns the old value, so only the call that takes the count from 1 to 0 tears
    // down. A call that sees 2 only drops its own reference.
    if (g_core_count.fetch_sub(1) != 1)
        return;
    core_service_hooks& hooks = core_hooks();
    log_printf("shutting down core");
    // Before the pools go: a bound hook may hold a pooled lambda wrapper.
    reset_queue_hooks();
    child_job_close();
    scratch_allocator_release();
    job_system::destroy_instance();
    run(hooks.vfs_destroy);
    run(hooks.config_variables_destroy);
    profiler_shutdown();
    threads_shutdown();
    logger::destroy();
    clock::shutdown();
    run(hooks.application_folder_free);
    restore_error_mode();
    // Pools are freed only after every service above has been destroyed, and before heap_stop
    // reverses heap_start.
    free_all_pools();
    heap_stop();
    run(hooks.current_folder_lock_destroy);
}

void draw_init()
{
    if (g_draw_count.fetch_add(1) != 0)
        return;
    // The core reference is taken before the colour tables are built, so core services are up when
    // the hook runs.
    core_init();
    run(core_hooks().colour_tables_build);
    log_printf("draw initialized");
}

void draw_shutdown()
{
    if (g_draw_count.fetch_sub(1) != 1)
        return;
    log_printf("shutting down draw");
    core_shutdown();
}

}  // namespace tessel
