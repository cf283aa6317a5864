// mutex: a recursive lock for state that is held across calls into the system (the
// thread registry, a job worker run by an outside thread, the application's queues).
// It is a critical section on Windows and a recursive pthread mutex elsewhere; the
// same thread may enter it again and must leave it as often.
#pragma once

#include "framework/core/base.h"

namespace tessel {

class mutex {
public:
    mutex();
    ~mutex();
    mutex(const mutex&) = delete;
    mutex& operator=(const mutex&) = delete;

    void enter();
    void leave();

    // Scoped guard: holds the mutex it entered, or null when it entered none.
    class lock {
    public:
        explicit lock(mutex& m) : m_held(&m) { m.enter(); }
        // Enters only when condition is true; otherwise the guard holds nothing.
        lock(mutex& m, bool condition) : m_held(condition ? &m : nullptr)
        {
            if (m_held)
                m_held->enter();
        }
        ~lock() { unlock(); }
        lock(const lock&) = delete;
        lock& operator=(const lock&) = delete;

        // Leaves the mutex early; a guard that holds nothing does nothing.
        void unlock()
        {
            if (m_held) {
                m_held->leave();
                m_held = nullptr;
            }
        }
        bool holds() const { return m_held != nullptr; }

    private:
        mutex* m_held;
    };

private:
    // Room for the platform lock object (CRITICAL_SECTION and pthread_mutex_t are both
    // 40 bytes on x86-64); the platform file checks the fit.
    alignas(8) unsigned char m_storage[48];
};

}  // namespace tessel
