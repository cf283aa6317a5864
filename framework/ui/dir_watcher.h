// dir_watcher: reports changes inside a set of folders. One thread sleeps on the
// system's change notifications of the watched folders (inotify on Linux, change
// notification handles on Windows) and on a stop signal, and calls on_change with the
// folder's path, spelled as it was added, whenever the names or last-write times of
// its entries change. Subfolders are not watched. A burst of changes may give one
// report or several; owners must not count on their number.
//
// The watcher knows nothing of widgets: on_change runs on the watcher thread, so an
// owner that touches widgets posts to the main-thread queue from it (the file list
// does). The owner binds on_change while the watcher is stopped and stops (or
// destroys) the watcher before anything on_change uses goes away.
//
// Windows waits on at most 64 handles, one of them the stop event, so a watcher serves
// at most max_paths folders; start refuses more on every platform.
#pragma once

#include "framework/core/array.h"
#include "framework/core/delegate.h"
#include "framework/core/string.h"

namespace tessel {

class thread;

namespace dir_watch_os {
struct watch;
// Opens a notification on every path, in order, and the stop signal; null (with
// nothing left open) when any of them fails.
watch* open(const array<string>& paths);
// Waits for changes until the stop signal: report(i) for each changed path index.
void run(watch* w, const delegate<void(int32_t)>& report);
// Raises the stop signal; run returns soon after. Safe from any thread.
void signal_stop(watch* w);
void close(watch* w);
}  // namespace dir_watch_os

class dir_watcher {
public:
    static constexpr int32_t max_paths = 63;

    dir_watcher();
    ~dir_watcher() { destroy(); }
    dir_watcher(const dir_watcher&) = delete;
    dir_watcher& operator=(const dir_watcher&) = delete;

    // Stops, then frees paths and on_change.
    void destroy();
    // Adds a folder (exact text); an added one changes nothing. A running watcher is
    // restarted on the new set, and the answer is that start's.
    bool add_path(const string& folder);
    // Stops and forgets every path.
    void clear();
    // True when running already. False, staying stopped with nothing open, when a
    // path cannot be watched or there are more than max_paths paths.
    bool start();
    // Ends the thread and closes the notifications; always true.
    bool stop();
    bool is_running() const { return running != 0; }

    // Called on the watcher thread with the watched path whose contents changed.
    delegate<void(const string&)> on_change;
    array<string> paths;  // in insertion order; changed only while stopped
    uint8_t running = 0;

private:
    void run();
    dir_watch_os::watch* m_watch = nullptr;
    thread* m_thread = nullptr;
};

}  // namespace tessel
