// A reader/writer spin lock in one 32-bit word, for state that is read often and
// changed rarely. Writers are preferred: a waiting writer sets the "writer waiting"
// bit, which keeps new readers out while those already inside finish. Not recursive.
#pragma once

#include "framework/core/profile_zone.h"
#include "framework/core/spin_lock.h"

namespace tessel {

class rw_mutex {
public:
    static constexpr uint32_t reader_mask = 0x3FFFFFFF;
    static constexpr uint32_t writer_waiting = 0x40000000;
    static constexpr uint32_t writer_holds = 0x80000000;

    constexpr rw_mutex() = default;
    rw_mutex(const rw_mutex&) = delete;
    rw_mutex& operator=(const rw_mutex&) = delete;

    bool lock_shared()
    {
        for (spin_wait wait;; wait.pause()) {
            uint32_t word = word_.load();
            if ((word & (writer_holds | writer_waiting)) == 0 && (word & reader_mask) != reader_mask &&
                word_.compare_exchange_weak(word, word + 1))
                return true;
        }
    }

    void unlock_shared() { word_.fetch_sub(1); }

    // The same inside level-2 profiling zones (the archive-backed file reader).
    void lock_shared_profiled()
    {
        profile_zone zone;
        zone.begin2("read_mutex_lock_profile [lock]");
        lock_shared();
    }
    void unlock_shared_profiled()
    {
        profile_zone zone;
        zone.begin2("read_mutex_lock_profile [unlock]");
        unlock_shared();
    }

    void lock()
    {
        for (spin_wait wait;; wait.pause()) {
            uint32_t word = word_.fetch_or(writer_waiting) | writer_waiting;
            // The swap clears the waiting bit; a second waiting writer sets it again on
            // its next attempt and so still goes before newly arriving readers.
            if ((word & ~writer_waiting) == 0 && word_.compare_exchange_weak(word, writer_holds))
                return;
        }
    }

    void unlock() { word_.fetch_and(~writer_holds); }

    // True while readers or a writer hold the lock; a merely waiting writer does not count.
    bool is_locked() const { return (word_.load() & ~writer_waiting) != 0; }

    uint32_t raw_word() const { return word_.load(); }

    class read_lock {
    public:
        explicit read_lock(rw_mutex& m) : m_(&m) { m.lock_shared(); }
        read_lock(read_lock&& other) : m_(other.m_) { other.m_ = nullptr; }
        read_lock(const read_lock&) = delete;
        read_lock& operator=(const read_lock&) = delete;
        ~read_lock() { read_unlock(); }
        void read_unlock()
        {
            if (m_)
                m_->unlock_shared();
            m_ = nullptr;
        }

    private:
        rw_mutex* m_;
    };

    class read_lock_profiled {
    public:
        explicit read_lock_profiled(rw_mutex& m) : m_(&m) { m.lock_shared_profiled(); }
        read_lock_profiled(const read_lock_profiled&) = delete;
        read_lock_profiled& operator=(const read_lock_profiled&) = delete;
        ~read_lock_profiled() { read_unlock_profiled(); }
        void read_unlock_profiled()
        {
            if (m_)
                m_->unlock_shared_profiled();
            m_ = nullptr;
        }

    private:
        rw_mutex* m_;
    };

    class write_lock {
    public:
        explicit write_lock(rw_mutex& m) : m_(&m) { m.lock(); }
        write_lock(write_lock&& other) : m_(other.m_) { other.m_ = nullptr; }
        write_lock(const write_lock&) = delete;
        write_lock& operator=(const write_lock&) = delete;
        ~write_lock() { write_unlock(); }
        void write_unlock()
        {
            if (m_)
                m_->unlock();
            m_ = nullptr;
        }

    private:
        rw_mutex* m_;
    };

private:
    std::atomic<uint32_t> word_{0};
};

static_assert(sizeof(rw_mutex) == 4);

}  // namespace tessel
