/*
 * Runs the watcher's lifecycle over dir_watch_os. start opens the notifications and runs run() on
 * a new thread. stop raises the stop signal, ends and frees the thread, then closes the
 * notifications. add_path and clear stop first, so paths never changes under a running thread, and
 * add_path restarts the watcher only when it had been running.
 */
#include "framework/ui/dir_watcher.h"

#include "framework/core/thread.h"

namespace tessel {

dir_watcher::dir_watcher() = default;

void dir_watcher::destroy()
{
    stop();
    paths.release();
    on_change.reset();
}

bool dir_watcher::add_path(const string& folder)
{
    for (const string& p : paths)
        if (p.equals(folder))
            return true;
    // The state is read before stop clears it. A stopped watcher stays stopped, and add_path then
    // answers true.
    const bool was_running = running != 0;
    stop();
    paths.push(folder);
    return was_running ? start() : true;
}

void dir_watcher::clear()
{
    stop();
    paths.release();
}

bool dir_watcher::start()
{
    if (running)
        return true;
    if (paths.count > max_paths)
        return false;
    // On failure nothing is open and running stays 0, so a later start can try again.
    m_watch = dir_watch_os::open(paths);
    if (!m_watch)
        return false;
    strong_ref<thread> t = make_ref<thread>();
    if (!t) {
        dir_watch_os::close(m_watch);
        m_watch = nullptr;
        return false;
    }
    t->set_name("dir watcher");
    t->run_callable = delegate<void(thread&)>([this](thread&) { run(); });
    if (!t->start()) {
        dir_watch_os::close(m_watch);
        m_watch = nullptr;
        return false;
    }
    m_thread = t.detach();
    running = 1;
    return true;
}

bool dir_watcher::stop()
{
    if (!running)
        return true;
    // The signal comes first so that dir_watch_os::run returns and the thread can end before close
    // frees the watch that run is waiting on.
    dir_watch_os::signal_stop(m_watch);
    thread::stop_and_destroy(m_thread);
    m_thread = nullptr;
    dir_watch_os::close(m_watch);
    m_watch = nullptr;
    running = 0;
    return true;
}

void dir_watcher::run()
{
    // paths stays as it is while the thread runs: every change stops the thread first.
    dir_watch_os::run(m_watch, delegate<void(int32_t)>([this](int32_t i) {
                          // Indexes outside paths are ignored.
                          if (i >= 0 && i < paths.count) {
                              string changed = paths.data[i];
                              on_change(changed);
                          }
                      }));
}

}  // namespace tessel
