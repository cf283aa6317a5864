// The directory watcher on Windows: a change notification handle per folder (names of
// files and folders, last-write times; no subtree) and a manual-reset stop event, all
// waited on at once. A signalled handle is reported and re-armed.
#include "framework/ui/dir_watcher.h"

#include <new>
#include <windows.h>

namespace tessel::dir_watch_os {

struct watch {
    HANDLE stop_event = nullptr;
    array<HANDLE> handles;  // by path index
};

namespace {

constexpr DWORD watched_changes =
    FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE;

void close_handles(watch* w)
{
    for (HANDLE h : w->handles)
        FindCloseChangeNotification(h);
    w->handles.release();
    if (w->stop_event)
        CloseHandle(w->stop_event);
    w->stop_event = nullptr;
}

}  // namespace

watch* open(const array<string>& paths)
{
    if (paths.count + 1 > MAXIMUM_WAIT_OBJECTS)
        return nullptr;
    watch* w = new (std::nothrow) watch;
    if (!w)
        return nullptr;
    w->stop_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    bool ok = w->stop_event != nullptr;
    for (int32_t i = 0; ok && i < paths.count; ++i) {
        array<char16_t> wide;
        const wchar_t* name = reinterpret_cast<const wchar_t*>(paths.data[i].to_utf16(wide));
        HANDLE h = FindFirstChangeNotificationW(name, FALSE, watched_changes);
        ok = h != INVALID_HANDLE_VALUE;
        if (ok)
            w->handles.push(h);
    }
    if (!ok) {
        close_handles(w);
        delete w;
        return nullptr;
    }
    return w;
}

void run(watch* w, const delegate<void(int32_t)>& report)
{
    HANDLE list[MAXIMUM_WAIT_OBJECTS];
    const DWORD count = DWORD(w->handles.count);
    list[0] = w->stop_event;
    for (DWORD i = 0; i < count; ++i)
        list[i + 1] = w->handles.data[i];
    for (;;) {
        DWORD r = WaitForMultipleObjects(count + 1, list, FALSE, INFINITE);
        if (r == WAIT_OBJECT_0 || r == WAIT_FAILED || r < WAIT_OBJECT_0 || r > WAIT_OBJECT_0 + count)
            return;
        const int32_t index = int32_t(r - WAIT_OBJECT_0) - 1;
        report(index);
        if (!FindNextChangeNotification(list[index + 1]))
            return;
    }
}

void signal_stop(watch* w)
{
    if (w && w->stop_event)
        SetEvent(w->stop_event);
}

void close(watch* w)
{
    if (!w)
        return;
    close_handles(w);
    delete w;
}

}  // namespace tessel::dir_watch_os
