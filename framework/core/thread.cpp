#include "framework/core/thread.h"

#include "framework/core/mutex.h"
#include "framework/core/profile_zone.h"
#include "framework/core/profiler.h"
#include "framework/core/system_info.h"
#include "framework/core/thread_state.h"

#include <cstring>
#include <new>

namespace tessel {

namespace {

// The registry: a list linked through the thread objects, so entering and leaving
// take no allocation. Function-local statics so that threads started during static
// initialisation find them ready.
struct thread_registry {
    mutex lock;
    thread* head = nullptr;
    int count = 0;
};

// Never destroyed: thread objects with static storage (the main record among them)
// may leave the registry during process exit, after ordinary statics are gone.
thread_registry& thread_list()
{
    alignas(thread_registry) static unsigned char storage[sizeof(thread_registry)];
    static thread_registry* instance = new (storage) thread_registry;
    return *instance;
}

void registry_insert(thread* t)
{
    thread_registry& r = thread_list();
    mutex::lock guard(r.lock);
    if (t->registered)
        return;
    t->registered = true;
    t->registry_prev = nullptr;
    t->registry_next = r.head;
    if (r.head)
        r.head->registry_prev = t;
    r.head = t;
    ++r.count;
}

void registry_remove(thread* t)
{
    thread_registry& r = thread_list();
    mutex::lock guard(r.lock);
    if (!t->registered)
        return;
    if (t->registry_prev)
        t->registry_prev->registry_next = t->registry_next;
    else
        r.head = t->registry_next;
    if (t->registry_next)
        t->registry_next->registry_prev = t->registry_prev;
    t->registry_prev = t->registry_next = nullptr;
    t->registered = false;
    --r.count;
}

// Never destroyed either: it is a record, not a running thread.
thread& main_record()
{
    alignas(thread) static unsigned char storage[sizeof(thread)];
    static thread* instance = new (storage) thread;
    return *instance;
}

}  // namespace

thread::thread() = default;

thread::~thread()
{
    if (m_stop.load() == 0) {
        m_stop.fetch_add(1);
        join();
    } else if (m_handle) {
        join();
    }
    // A record that was never started (the main thread's) may still be listed.
    registry_remove(this);
}

void thread::set_name(const char* name) { m_name = string(name); }

bool thread::start()
{
    if (m_handle)
        return false;
    if (m_name.is_empty())
        m_name = string::format("0x%Ix", uintptr_t(this));
    m_finished.store(0);
    m_handle = thread_platform::start(this);
    return m_handle != nullptr;
}

void thread::run()
{
    run_callable(*this);
}

void thread::entry(thread* t)
{
    thread_platform::set_current_name(t->m_name.c_str());
    // The object and the thread's record each hold a reference to the zone stack: the
    // profiler may still read it after the thread has ended.
    zone_stack* zones = zone_stack_create(t);
    t->m_zones = zones;
    thread_state& state = current_thread_state();
    if (zones)
        zones->add_ref();
    state.zones = zones;
    state.thread_index = t->m_index;
    registry_insert(t);
    t->m_os_id.store(thread_platform::current_os_id());
    t->run();
    t->m_finished.exchange(1);
    if (profiler_running() && zones)
        profiler_take_stack(zones);
    state.zones = nullptr;
    zone_stack_release(zones);
}

void thread::join()
{
    if (!m_handle)
        return;
    request_stop();
    m_stop.fetch_add(1);
    thread_platform::join(m_handle);
    m_handle = nullptr;
    m_stop.fetch_sub(1);
    zone_stack_release(m_zones);
    m_zones = nullptr;
    registry_remove(this);
}

void thread::stop_and_destroy(thread* t)
{
    if (!t)
        return;
    t->m_stop.fetch_add(1);
    t->join();
    t->release();
}

int thread_priority_clamp(int level)
{
    if (level < -3)
        return 0;
    return level > 3 ? 3 : level;
}

bool thread::set_priority(int level)
{
    if (!m_handle)
        return false;
    return thread_platform::set_priority(m_handle, m_os_id.load(), thread_priority_clamp(level));
}

void thread::sleep(uint32_t milliseconds)
{
    profile_zone zone(1, "thread::sleep");
    thread_platform::sleep(milliseconds);
}

uint64_t thread::current_os_id() { return thread_platform::current_os_id(); }

thread& thread::main_thread() { return main_record(); }

int logical_processor_count()
{
    // Read at core start-up; before that (tests, static initialisers) ask the system.
    int count = system_logical_processors;
    if (count < 1)
        count = thread_platform::processor_count();
    return count < 1 ? 1 : count;
}

void threads_init()
{
    thread& main = main_record();
    main.set_name("main");
    main.m_os_id.store(thread_platform::current_os_id());
    thread_state& state = current_thread_state();
    if (!main.m_zones) {
        main.m_zones = zone_stack_create(&main);
        state.zones = main.m_zones;
    }
    state.thread_index = 0;
    registry_insert(&main);
}

void threads_shutdown()
{
    profiler_suspend();
    {
        thread_registry& r = thread_list();
        mutex::lock guard(r.lock);
        // Empties the registry; threads still running are their owners' business.
        for (thread* t = r.head; t;) {
            thread* next = t->registry_next;
            t->registry_prev = t->registry_next = nullptr;
            t->registered = false;
            t = next;
        }
        r.head = nullptr;
        r.count = 0;
    }
    thread& main = main_record();
    main.m_name = string();
    thread_state& state = current_thread_state();
    if (state.zones == main.m_zones)
        state.zones = nullptr;
    zone_stack_release(main.m_zones);
    main.m_zones = nullptr;
    profiler_resume();
}

int thread_registry_count()
{
    thread_registry& r = thread_list();
    mutex::lock guard(r.lock);
    return r.count;
}

bool thread_registry_contains(const thread* t)
{
    thread_registry& r = thread_list();
    mutex::lock guard(r.lock);
    return t->registered;
}

}  // namespace tessel
