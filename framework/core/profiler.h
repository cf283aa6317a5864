// The profiler behind the zones: per-thread zone stacks, the registries of built zone
// names and thread names, and the process-wide list of events handed over by threads
// when they end. It runs from core start-up to core shutdown; while it does not run,
// zones still record on their stacks but nothing is collected.
#pragma once

#include "framework/core/array.h"
#include "framework/core/ref_counted.h"
#include "framework/core/spin_lock.h"

namespace tessel {

class thread;

struct zone_event {
    uint64_t clock;    // counter reading
    const char* name;  // null for a zone end
};

struct profiler_event {
    uint64_t clock;
    const char* name;
    const char* thread_name;
};

// The zones one thread recorded; the framework's threads have one each, every other
// thread shares the process-wide one. Written by its own thread and read at hand-over,
// both under `lock`.
struct zone_stack : counted_record {
    const thread* owner;  // null for the process-wide stack
    array<zone_event> recorded;
    array<zone_event> taken;
    spin_lock32 lock;
};

// A stack for `owner` with one strong reference, or null when the heap is out.
zone_stack* zone_stack_create(const thread* owner);
// Drops one strong reference; the last destroys the events and frees the stack.
void zone_stack_release(zone_stack* stack);
// The stack of threads that have none of their own.
zone_stack& process_zone_stack();

void profiler_start();
void profiler_shutdown();
bool profiler_running();
// A thread that ends hands its recorded events to the process-wide list, labelled
// with its thread's name. Nothing happens while the profiler does not run.
void profiler_take_stack(zone_stack* stack);
// In between, the calling thread records nothing (the thread layer's shutdown).
void profiler_suspend();
void profiler_resume();

// The collected events, for whoever reads them; use while no thread hands over.
const array<profiler_event>& profiler_events();

}  // namespace tessel
