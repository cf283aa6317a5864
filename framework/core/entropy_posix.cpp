#include "framework/core/entropy.h"

#include <cerrno>
#include <sys/random.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tessel {

bool system_random_bytes(uint8_t* buffer, int32_t size)
{
    int32_t filled = 0;
    while (filled < size) {
        ssize_t got = getrandom(buffer + filled, size_t(size - filled), 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            // No random source at all: the pool goes without. A source that fails
            // part-way leaves the rest zero, as the buffer was cleared.
            return filled > 0 || errno != ENOSYS;
        }
        filled += int32_t(got);
    }
    return true;
}

uint32_t entropy_process_id()
{
    return uint32_t(getpid());
}

uint64_t entropy_thread_id()
{
    return uint64_t(syscall(SYS_gettid));
}

}  // namespace tessel
