#include "framework/io/file_lock.h"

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
    bool busy = false;
    intptr_t handle = file_lock_platform::acquire(name.c_str(), busy);
    if (handle == -1)
        return busy ? in_use : failed;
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
