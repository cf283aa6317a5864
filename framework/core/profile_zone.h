// Profiling zones: named scopes marked throughout the system ("file::open",
// "app_base::run [frame]"). A zone counts only when the process-wide profiling level
// is at least the zone's level; the program runs at level 0, so entering and leaving
// a zone costs one comparison each. Counting zones record {clock, name} at entry and
// {clock, null} at exit on the thread's zone stack (profiler.h).
//
// Levels: 1 frame phases, waits and sleeps; 2 file opens, decoding, message handling;
// 3 audio mixer internals; 9 very frequent operations (job additions, event signals).
#pragma once

#include "framework/core/base.h"

#include <atomic>

namespace tessel {

struct zone_stack;

extern std::atomic<int32_t> profiling_level;

class profile_zone {
public:
    profile_zone() = default;
    profile_zone(int32_t level, const char* name) { begin(level, name); }
    ~profile_zone() { end(); }
    profile_zone(const profile_zone&) = delete;
    profile_zone& operator=(const profile_zone&) = delete;

    // `name` is a literal: the recorded pointer must stay valid.
    void begin1(const char* name) { begin(1, name); }
    void begin2(const char* name) { begin(2, name); }
    void begin3(const char* name) { begin(3, name); }
    void begin9(const char* name) { begin(9, name); }
    // Level 2, named `literal` + " " + `text`; the built name is interned so the
    // recorded pointer stays valid.
    void begin_built(const char* literal, const char* text);

    void end()
    {
        if (margin_ >= 0)
            end_recorded();
    }

    // True while the zone is being recorded.
    bool counts() const { return margin_ >= 0; }

    // The calling thread's own zone stack, or null (threads the framework did not
    // start record on the process-wide stack).
    static zone_stack* thread_stack();

private:
    void begin(int32_t level, const char* name)
    {
        margin_ = profiling_level.load(std::memory_order_relaxed) - level;
        if (margin_ >= 0)
            begin_recorded(name);
    }
    void begin_recorded(const char* name);
    void end_recorded();

    zone_stack* stack_ = nullptr;
    int32_t margin_ = -1;
};

}  // namespace tessel
