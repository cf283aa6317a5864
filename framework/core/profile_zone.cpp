/*
 * Records profiling zones and collects them. A counting zone pushes a clock reading with its name
 * on entry, and with null on exit, onto its thread's zone stack or onto the process-wide stack.
 * Built names are interned under a reader-writer lock so that recorded pointers stay valid. While
 * the profiler runs, stacks handed over are copied into one event list labelled with interned
 * thread names, and shutdown frees that list and both name maps.
 */
#include "framework/core/profile_zone.h"

#include "framework/core/clock.h"
#include "framework/core/heap.h"
#include "framework/core/mutex.h"
#include "framework/core/profiler.h"
#include "framework/core/rw_mutex.h"
#include "framework/core/string_builder.h"
#include "framework/core/string_map.h"
#include "framework/core/thread.h"
#include "framework/core/thread_state.h"

#include <new>

namespace tessel {

std::atomic<int32_t> profiling_level{0};

namespace {

struct profiler_data {
    mutex lock;  // held while events move to the process-wide list
    string_map thread_names;
    array<profiler_event> events;
};

// Exists only while the profiler runs; its pointer says so.
profiler_data* g_profiler = nullptr;
// Built zone names (a name -> the interned copy zones point to): read-locked to look a
// name up, write-locked to add one. A static word, so that zones can count before
// start-up too; profiler shutdown empties it.
rw_mutex g_built_lock;
string_map* g_built_names = nullptr;

zone_stack& process_stack()
{
    // The process stack is built in static storage on first use, and the extra strong reference
    // keeps zone_stack_release from ever freeing it.
    static zone_stack* stack = [] {
        alignas(zone_stack) static unsigned char storage[sizeof(zone_stack)];
        auto* s = new (storage) zone_stack();
        s->owner = nullptr;
        // Static: one strong reference that is never given back.
        s->add_ref();
        return s;
    }();
    return *stack;
}

void push_event(zone_stack* stack, uint64_t clock, const char* name)
{
    // Threads without their own stack all push onto the shared process stack, so each push takes
    // the stack's lock.
    spin_lock32::scoped_lock guard(stack->lock);
    stack->recorded.push(zone_event{clock, name});
}

const char* intern_built_name(const string& name)
{
    {
        rw_mutex::read_lock guard(g_built_lock);
        if (g_built_names)
            if (string* interned = g_built_names->lookup(name))
                return interned->c_str();
    }
    rw_mutex::write_lock guard(g_built_lock);
    if (!g_built_names) {
        void* memory = mem_alloc(sizeof(string_map));
        if (!memory)
            return nullptr;
        g_built_names = new (memory) string_map();
    }
    // Another thread may add the same name between the two locks, so the entry is filled only when
    // it is empty and the map's copy is returned either way.
    string& interned = g_built_names->value_of(name);
    if (interned.is_empty())
        interned = name;
    return interned.c_str();
}

}  // namespace

void profile_zone::begin_recorded(const char* name)
{
    thread_state& state = current_thread_state();
    // A suspended thread records nothing. margin_ stays non-negative, so end() still calls
    // end_recorded, which sees the null stack and only resets.
    if (state.profiler_reentry != 0) {
        stack_ = nullptr;
        return;
    }
    stack_ = state.zones ? state.zones : &process_stack();
    push_event(stack_, clock_platform::counter(), name);
}

void profile_zone::begin_built(const char* literal, const char* text)
{
    // Built zones are level 2: at profiling level 3 the margin is 1 and the zone counts.
    margin_ = profiling_level.load(std::memory_order_relaxed) - 2;
    if (margin_ < 0)
        return;
    string name = string::format("%s %s", literal, text ? text : "");
    const char* interned = intern_built_name(name);
    // Out of memory: a margin_ of -1 makes end() do nothing.
    if (!interned) {
        margin_ = -1;
        return;
    }
    begin_recorded(interned);
}

void profile_zone::end_recorded()
{
    if (stack_)
        push_event(stack_, clock_platform::counter(), nullptr);
    stack_ = nullptr;
    margin_ = -1;
}

zone_stack* profile_zone::thread_stack()
{
    return current_thread_state().zones;
}

zone_stack* zone_stack_create(const thread* owner)
{
    void* memory = mem_alloc(sizeof(zone_stack));
    if (!memory)
        return nullptr;
    auto* stack = new (memory) zone_stack();
    stack->owner = owner;
    stack->add_ref();
    return stack;
}

void zone_stack_release(zone_stack* stack)
{
    // Only the last strong reference clears the events, while the memory waits for the last weak
    // count.
    if (!stack || stack->dec_ref() != 0)
        return;
    {
        spin_lock32::scoped_lock guard(stack->lock);
        stack->recorded.release();
        stack->taken.release();
    }
    bool must_free;
    stack->drop_weak(&must_free);
    if (must_free) {
        stack->~zone_stack();
        mem_free(stack);
    }
}

zone_stack& process_zone_stack()
{
    return process_stack();
}

void profiler_start()
{
    if (g_profiler)
        return;
    void* memory = mem_alloc(sizeof(profiler_data));
    if (!memory)
        return;
    g_profiler = new (memory) profiler_data();
    process_stack();
}

bool profiler_running()
{
    return g_profiler != nullptr;
}

void profiler_take_stack(zone_stack* stack)
{
    profiler_data* p = g_profiler;
    if (!p || !stack)
        return;
    // The profiler mutex is taken before the stack's spin lock. The spin lock is held only for the
    // move, so the owning thread is blocked briefly.
    mutex::lock guard(p->lock);
    {
        spin_lock32::scoped_lock stack_guard(stack->lock);
        stack->taken.clear();
        stack->taken.move_assign(stack->recorded);
    }
    const char* thread_name = "";
    if (stack->owner) {
        // Thread names are interned in the profiler so that each event's thread_name pointer stays
        // valid after its thread is gone.
        string& interned = p->thread_names.value_of(string(stack->owner->name()));
        if (interned.is_empty())
            interned = string(stack->owner->name());
        thread_name = interned.c_str();
    }
    for (const zone_event& e : stack->taken)
        p->events.push(profiler_event{e.clock, e.name, thread_name});
}

void profiler_shutdown()
{
    profiler_data* p = g_profiler;
    if (!p)
        return;
    // Cleared before the free, so that profiler_running and profiler_take_stack treat the profiler
    // as stopped.
    g_profiler = nullptr;
    p->~profiler_data();
    mem_free(p);
    {
        rw_mutex::write_lock guard(g_built_lock);
        if (g_built_names) {
            g_built_names->~string_map();
            mem_free(g_built_names);
            g_built_names = nullptr;
        }
    }
    zone_stack& process = process_stack();
    spin_lock32::scoped_lock guard(process.lock);
    process.recorded.release();
    process.taken.release();
}

void profiler_suspend()
{
    ++current_thread_state().profiler_reentry;
}

void profiler_resume()
{
    --current_thread_state().profiler_reentry;
}

const array<profiler_event>& profiler_events()
{
    static const array<profiler_event> none;
    return g_profiler ? g_profiler->events : none;
}

}  // namespace tessel
