// thread: one operating-system thread. Subclasses override run() (job workers, pipe
// readers); other users hand the base class a function instead (a child process's
// watcher). A thread carries a name that the system shows in debuggers and process
// listings ("job thread 3", "engine unload"); an unnamed one is named after its
// object's address.
//
// Every started thread is entered in the thread registry until it is joined; the
// registry also holds the record of the "main" thread, which is never started.
#pragma once

#include "framework/core/delegate.h"
#include "framework/core/string.h"

#include <atomic>

namespace tessel {

struct zone_stack;

class thread : public ref_counted {
public:
    thread();
    // Joins first (after asking the thread to stop) unless that was done already, so
    // destruction waits for run() to return. A subclass whose run() uses its own
    // members joins in its own destructor, before those members go.
    virtual ~thread();
    thread(const thread&) = delete;
    thread& operator=(const thread&) = delete;

    // Asks run() to end; the base class has nothing to do. Called by join.
    virtual void request_stop() {}
    // False when the thread is already started or the system refused.
    virtual bool start();
    // The thread's work; by default calls run_callable with the thread.
    virtual void run();

    delegate<void(thread&)> run_callable;

    // Takes effect at the next start.
    void set_name(const char* name);
    // A copy of the name (the profiler labels the thread's events with it).
    string name() const { return m_name; }

    // Waits for the thread to end and closes it; it may then be started again. Does
    // nothing when the thread was never started. Never call it from the thread itself.
    void join();
    // Raises the stop counter, joins, then gives back the caller's strong reference
    // (normally the last, which destroys the object). For threads made with make_ref;
    // a thread that is a member or a local is simply joined or destroyed.
    static void stop_and_destroy(thread* t);

    // Levels -3 (idle) to 3 (time critical); above 3 is 3 and below -3 is normal.
    // False without a running thread or when the system refuses (raising the priority
    // needs privileges on Linux).
    bool set_priority(int level);

    bool is_started() const { return m_handle != nullptr; }
    // Non-zero once somebody asked the thread to stop; run loops poll it.
    bool stop_requested() const { return m_stop.load() != 0; }
    // Asks run loops to end without joining (a pool stopping many threads at once).
    void raise_stop() { m_stop.fetch_add(1); }
    bool finished() const { return m_finished.load() != 0; }
    uint64_t os_id() const { return m_os_id.load(); }
    int index() const { return m_index; }

    static void sleep(uint32_t milliseconds);
    static uint64_t current_os_id();
    static thread& main_thread();

    // The start function on the new thread (called by the platform layer).
    static void entry(thread* t);

    // The registry links threads through these; guarded by the registry's mutex.
    thread* registry_prev = nullptr;
    thread* registry_next = nullptr;
    bool registered = false;

protected:
    std::atomic<int> m_stop{0};

private:
    void* m_handle = nullptr;
    zone_stack* m_zones = nullptr;  // the profiling-zone stack of the running thread
    std::atomic<int> m_finished{0};
    std::atomic<uint64_t> m_os_id{0};
    int m_index = 0;
    string m_name;

    friend void threads_init();
    friend void threads_shutdown();
};

// The number of logical processors, at least 1.
int logical_processor_count();

// The thread layer's start-up and shutdown (core start-up and shutdown): the "main"
// thread record and the registry.
void threads_init();
void threads_shutdown();

// Threads entered in the registry, the main record included.
int thread_registry_count();
bool thread_registry_contains(const thread* t);

// Maps a priority level to -3 .. 3 (the platform file maps those to the system's).
int thread_priority_clamp(int level);

// Platform layer.
namespace thread_platform {
// Starts a thread that calls thread::entry(t); the handle, or null on failure.
void* start(thread* t);
// Waits for the thread to end and frees the handle.
void join(void* handle);
void set_current_name(const char* name);
bool set_priority(void* handle, uint64_t os_id, int clamped_level);
uint64_t current_os_id();
void sleep(uint32_t milliseconds);
int processor_count();
}  // namespace thread_platform

}  // namespace tessel
