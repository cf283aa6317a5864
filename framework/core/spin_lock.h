// Spin locks for very short critical sections: `spin_lock` on one byte (pool
// sub-pools, job lanes) and `spin_lock32` on a 32-bit word (scratch arena, profiler).
// Zero is free, so a zero-filled lock is ready to use. Not recursive: taking a lock
// the thread already holds spins for ever.
//
// Waiting is test and test-and-set with a processor pause per read. After a bounded
// run of pauses the waiter gives its time slice away: on a machine with two cores a
// lock holder that was descheduled would otherwise keep every waiter spinning until
// the end of its slice.
#pragma once

#include "framework/core/base.h"

#include <atomic>

namespace tessel {

// Gives the rest of the time slice to another ready thread (platform file).
void thread_yield();

inline void cpu_pause()
{
    __builtin_ia32_pause();
}

// The back-off of every spin wait of the framework.
class spin_wait {
public:
    static constexpr int pauses_before_yield = 64;

    void pause()
    {
        if (++spins_ < pauses_before_yield) {
            cpu_pause();
        } else {
            spins_ = 0;
            thread_yield();
        }
    }

private:
    int spins_ = 0;
};

template <class Word>
class basic_spin_lock {
public:
    constexpr basic_spin_lock() = default;
    basic_spin_lock(const basic_spin_lock&) = delete;
    basic_spin_lock& operator=(const basic_spin_lock&) = delete;

    void lock()
    {
        for (spin_wait wait;;) {
            Word expected = 0;
            if (word_.compare_exchange_weak(expected, 1))
                return;
            while (word_.load(std::memory_order_relaxed) != 0)
                wait.pause();
        }
    }

    bool try_lock()
    {
        Word expected = 0;
        return word_.compare_exchange_strong(expected, 1);
    }

    void unlock() { word_.exchange(0); }

    bool is_locked() const { return word_.load() != 0; }

    // Holds the lock from construction to destruction or scoped_unlock. A moved-from
    // or unlocked guard holds nothing and releases nothing.
    class scoped_lock {
    public:
        explicit scoped_lock(basic_spin_lock& lock) : lock_(&lock) { lock.lock(); }
        scoped_lock(scoped_lock&& other) : lock_(other.lock_) { other.lock_ = nullptr; }
        scoped_lock(const scoped_lock&) = delete;
        scoped_lock& operator=(const scoped_lock&) = delete;
        ~scoped_lock() { scoped_unlock(); }

        void scoped_unlock()
        {
            if (lock_)
                lock_->unlock();
            lock_ = nullptr;
        }

    private:
        basic_spin_lock* lock_;
    };

private:
    std::atomic<Word> word_{0};
};

using spin_lock = basic_spin_lock<uint8_t>;
using spin_lock32 = basic_spin_lock<uint32_t>;

static_assert(sizeof(spin_lock) == 1 && sizeof(spin_lock32) == 4);

}  // namespace tessel
