/*
 * Moves hand over the handle and name and set the source's handle to -1, so the source's
 * destructor releases nothing. acquire drops any lock already held and clears the old failure
 * text. It then maps the platform half's busy flag and error code onto locked, in_use or failed.
 */
#include "framework/io/file_lock.h"

#include "framework/core/child_process_os.h"

namespace tessel {

file_lock::file_lock(file_lock&& other) noexcept : handle_(other.handle_), name_(static_cast<string&&>(other.name_))
{
    other.handle_ = -1;
}

file_lock& file_lock::operator=(file_lock&& other) noexcept
{
    if (this != &other) {
        release();
        handle_ = other.handle_;
        name_ = static_cast<string&&>(other.name_);
        other.handle_ = -1;
    }
    return *this;
}

file_lock::result file_lock::acquire(const string& name)
{
    release();
    failure_ = string();
    bool busy = false;
    int error = 0;
    intptr_t handle = file_lock_platform::acquire(name.c_str(), busy, error);
    if (handle == -1) {
        if (busy)
            return in_use;
        // in_use leaves failure() empty; only other errors get the system's text.
        char text[256];
        child_os::error_text(error, text, sizeof text);  // the system's words for the code
        failure_ = string(text);
        return failed;
    }
    handle_ = handle;
    name_ = name;
    return locked;
}

void file_lock::release()
{
    if (handle_ == -1)
        return;
    file_lock_platform::release(handle_, name_.c_str());
    handle_ = -1;
    name_ = string();
}

}  // namespace tessel
