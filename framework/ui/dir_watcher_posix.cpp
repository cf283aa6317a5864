// The directory watcher on Linux: one inotify instance with a watch per folder and an
// eventfd as the stop signal, both polled by the watcher thread. One read of inotify
// gives a batch of events; each watched folder that appears in the batch is reported
// once, and an overflowed queue reports every folder.
#include "framework/ui/dir_watcher.h"

#include <cerrno>
#include <cstdint>
#include <new>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace tessel::dir_watch_os {

struct watch {
    int inotify_fd = -1;
    int stop_fd = -1;
    array<int> descriptors;  // the watch descriptor of each path, by index
};

namespace {

constexpr uint32_t watched_events = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY |
                                    IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

void close_fds(watch* w)
{
    if (w->inotify_fd >= 0)
        ::close(w->inotify_fd);
    if (w->stop_fd >= 0)
        ::close(w->stop_fd);
    w->inotify_fd = -1;
    w->stop_fd = -1;
}

}  // namespace

watch* open(const array<string>& paths)
{
    watch* w = new (std::nothrow) watch;
    if (!w)
        return nullptr;
    w->inotify_fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    w->stop_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    bool ok = w->inotify_fd >= 0 && w->stop_fd >= 0;
    for (int32_t i = 0; ok && i < paths.count; ++i) {
        int wd = inotify_add_watch(w->inotify_fd, paths.data[i].c_str(), watched_events);
        ok = wd >= 0;
        w->descriptors.push(wd);
    }
    if (!ok) {
        close_fds(w);
        delete w;
        return nullptr;
    }
    return w;
}

void run(watch* w, const delegate<void(int32_t)>& report)
{
    const int32_t count = w->descriptors.count;
    array<uint8_t> changed;
    changed.resize_fill(count, 0);
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        pollfd fds[2] = {{w->stop_fd, POLLIN, 0}, {w->inotify_fd, POLLIN, 0}};
        int n = poll(fds, 2, -1);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[0].revents)
            return;
        if (!(fds[1].revents & POLLIN))
            return;
        ssize_t got = read(w->inotify_fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return;
        }
        bool all = false;
        for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= got;) {
            const inotify_event* e = reinterpret_cast<const inotify_event*>(buffer + at);
            at += ssize_t(sizeof(inotify_event)) + ssize_t(e->len);
            if (e->mask & IN_Q_OVERFLOW) {
                all = true;
                continue;
            }
            // IN_IGNORED follows the removal of a watch (its folder deleted or moved
            // away), which IN_DELETE_SELF or IN_MOVE_SELF reported already.
            if (e->mask & IN_IGNORED)
                continue;
            for (int32_t i = 0; i < count; ++i)
                if (w->descriptors.data[i] == e->wd)
                    changed.data[i] = 1;
        }
        for (int32_t i = 0; i < count; ++i) {
            if (all || changed.data[i])
                report(i);
            changed.data[i] = 0;
        }
    }
}

void signal_stop(watch* w)
{
    if (!w || w->stop_fd < 0)
        return;
    const uint64_t one = 1;
    ssize_t written = write(w->stop_fd, &one, sizeof one);
    (void)written;
}

void close(watch* w)
{
    if (!w)
        return;
    close_fds(w);
    delete w;
}

}  // namespace tessel::dir_watch_os
