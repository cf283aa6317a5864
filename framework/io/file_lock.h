// file_lock: an exclusive lock between programs (and between holders in one program)
// on a lock file, such as the one beside a tournament's ".tour" file.
//
// The lock belongs to an open handle of the lock file, not to the file's name or to a
// thread: the operating system drops it when the handle closes, so a program that is
// killed leaves no lock behind. A second acquire of the same name fails while the lock
// is held, whether from another process or from this one through another file_lock.
// The handle is never inherited by child processes.
//
// A lock on a file that is replaced by renaming (as the ".tour" file is) would stay on
// the old file; the lock file is therefore a file of its own that nothing else writes.
// A released lock removes its file; one left by a killed holder is simply locked again.
#pragma once

#include "framework/core/string.h"

namespace tessel {

class file_lock {
public:
    enum result : int32_t {
        locked = 0,  // this file_lock holds the lock now
        in_use = 1,  // another holder has it
        failed = 2,  // the lock file could not be made or opened
    };

    file_lock() = default;
    ~file_lock() { release(); }
    file_lock(const file_lock&) = delete;
    file_lock& operator=(const file_lock&) = delete;
    // The lock passes to the target, which releases what it held before.
    file_lock(file_lock&& other) noexcept;
    file_lock& operator=(file_lock&& other) noexcept;

    // Takes the lock of the named lock file, creating the file when it is missing.
    // Releases what this object held before.
    result acquire(const string& name);
    // Removes the lock file and drops the lock; nothing when none is held.
    void release();
    bool is_held() const { return handle_ != -1; }
    // The lock file's name while held.
    const string& name() const { return name_; }
    // After an acquire that failed: why, in the system's words; empty otherwise.
    const string& failure() const { return failure_; }

private:
    intptr_t handle_ = -1;
    string name_;
    string failure_;
};

// The platform half. acquire gives the handle that holds the lock, or -1 with `busy`
// set when another holder has it, else with the system's error code in `error`;
// release removes the file and closes the handle.
namespace file_lock_platform {
intptr_t acquire(const char* name, bool& busy, int& error);
void release(intptr_t handle, const char* name);
}  // namespace file_lock_platform

}  // namespace tessel
