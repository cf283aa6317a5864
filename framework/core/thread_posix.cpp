#include "framework/core/thread.h"

#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

namespace tessel::thread_platform {

namespace {

struct posix_thread {
    pthread_t id;
};

// Each framework thread gets an alternate signal stack, so the crash filter can still
// report a stack overflow that happens on it.
constexpr size_t k_signal_stack_size = 64 * 1024;

void* trampoline(void* argument)
{
    void* signal_stack = std::malloc(k_signal_stack_size);
    if (signal_stack) {
        stack_t alternate{};
        alternate.ss_sp = signal_stack;
        alternate.ss_size = k_signal_stack_size;
        sigaltstack(&alternate, nullptr);
    }
    thread::entry(static_cast<thread*>(argument));
    if (signal_stack) {
        stack_t disable{};
        disable.ss_flags = SS_DISABLE;
        sigaltstack(&disable, nullptr);
        std::free(signal_stack);
    }
    return nullptr;
}

}  // namespace

void* start(thread* t)
{
    auto* handle = new (std::nothrow) posix_thread;
    if (!handle)
        return nullptr;
    if (pthread_create(&handle->id, nullptr, trampoline, t) != 0) {
        delete handle;
        return nullptr;
    }
    return handle;
}

void join(void* handle)
{
    auto* h = static_cast<posix_thread*>(handle);
    pthread_join(h->id, nullptr);
    delete h;
}

void set_current_name(const char* name)
{
    // The kernel keeps 15 bytes; cut at a character boundary so the shown name stays
    // valid UTF-8.
    char short_name[16];
    size_t length = std::strlen(name);
    if (length > 15) {
        length = 15;
        while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80)
            --length;
    }
    std::memcpy(short_name, name, length);
    short_name[length] = 0;
    pthread_setname_np(pthread_self(), short_name);
}

bool set_priority(void* handle, uint64_t os_id, int clamped_level)
{
    // Levels above normal need privileges a desktop program does not have.
    if (clamped_level > 0 || os_id == 0)
        return false;
    // Lower levels become nice values of the kernel thread (Linux keeps them per
    // thread).
    static constexpr int k_nice[4] = {0, 5, 10, 19};
    return setpriority(PRIO_PROCESS, id_t(os_id), k_nice[-clamped_level]) == 0;
}

uint64_t current_os_id() { return uint64_t(syscall(SYS_gettid)); }

void sleep(uint32_t milliseconds)
{
    timespec duration{time_t(milliseconds / 1000), long(milliseconds % 1000) * 1000000L};
    while (nanosleep(&duration, &duration) != 0 && errno == EINTR) {
    }
}

int processor_count()
{
    long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count < 1 ? 1 : int(count);
}

}  // namespace tessel::thread_platform
