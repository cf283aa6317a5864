// app_base: the application object, one per process, made on the main thread. It owns
// what every window shares (the eight font slots, the theme, the translation, the UI
// scale, the command registry, the named icons, the set of open windows), the main-
// thread and after-frame queues, the deferred-release lists that keep removed widgets
// and windows alive until the end of the next frame, and the log file. While it lives
// the core's four queue hooks (main_thread_post and the others) lead to its queues.
//
// run() is the frame loop: each frame runs the main-thread queue, pumps the window
// backend's messages, runs the program's frame hook, updates and repaints every
// window, refreshes the command states, runs both queues again and rotates the
// release lists; then it sleeps out the rest of the frame period unless something was
// posted. Work posted with main_thread_post_now while it waits runs at once, and the
// wait goes on until the frame is due. With a rest period set, a program in which
// nothing has happened for some frames sleeps longer (see set_rest_period). It
// returns the exit code once quit() was called.
//
// Main thread only, except the post operations and release_later, which any thread
// may call.
#pragma once

#include "framework/core/delegate.h"
#include "framework/core/event.h"
#include "framework/core/main_thread_queue.h"
#include "framework/core/mutex.h"
#include "framework/core/rw_mutex.h"
#include "framework/core/string_map.h"
#include "framework/graphics/canvas.h"
#include "framework/ui/widget.h"

#include <atomic>

namespace tessel {

class command;
class command_info;
class font;
class stream;
class theme;
class translation;
class window;
class window_backend;

class app_base {
public:
    // log_file_name: a file emptied and written with every log message, or null.
    // backend: the window backend; null picks one (select_window_backend).
    explicit app_base(const char* log_file_name, window_backend* backend = nullptr);
    virtual ~app_base();
    app_base(const app_base&) = delete;
    app_base& operator=(const app_base&) = delete;

    // --- the loop --------------------------------------------------------------------
    virtual int32_t run();
    virtual void exit(int32_t code) { quit(code); }
    // Runs frame_hook.
    virtual void on_frame(float dt) { frame_hook(dt); }
    virtual void on_enter_main_loop() { enter_loop_hook(); }
    virtual int32_t wait_vblank();
    // The backend's messages of one frame; true when a quit arrived.
    virtual bool pump_messages();
    virtual bool open_url(const string& url);
    virtual void quit(int32_t code);

    // One frame's work without pacing or pumping (the loop's step 10): frame hook,
    // window updates and repaints, both queues, release rotation.
    void frame(float dt);
    // A frame at once (after a resize on the main thread): nothing timed or released.
    void run_frame_now();
    void update_windows(float dt);
    // Refreshes every command's enabled and checked state of the application's
    // registry (the frame loop does not: readers refresh what they read).
    void update_command_states();
    void rotate_release_lists();
    // After the loop: releases and queue runs until nothing more is posted.
    void drain_queues();
    // Activates the window whose OS handle is h and deactivates the others; nothing
    // when h is null.
    void track_active_window(void* h);
    // Deactivates every active window (no window of the program has the focus).
    void deactivate_windows();

    // --- configuration ---------------------------------------------------------------
    void set_frame_rate(int32_t frames_per_second);
    void set_precise_timing(bool on) { precise_timing = on ? 1 : 0; }
    bool set_no_wake(bool on) { return no_wake.exchange(on ? 1 : 0) != 0; }
    // Resting: after rest_after_frames frames in a row in which nothing happened (no
    // input came, no queued work ran, nothing was painted and nobody asked for a
    // frame), the loop sleeps up to this many milliseconds in place of the rest of the
    // frame period, and wakes at once when input comes or work is posted. A program at
    // rest so wakes a few times a second instead of at the full frame rate. 0 (the
    // default) keeps the frame rate at all times; so does a backend that cannot rest,
    // precise timing, and no_wake.
    void set_rest_period(uint32_t milliseconds) { m_rest_ms = milliseconds; }
    static constexpr int32_t rest_after_frames = 8;
    // Main thread: the next frame is wanted at the full frame rate. Code whose work the
    // frames drive, or whose changes they show, calls it every frame while it has any.
    void ask_frame() { m_frame_asked = true; }
    // Rests the loop has taken so far (main thread).
    uint64_t rest_count() const { return m_rest_count; }
    // The loop is resting now (any thread).
    bool resting() const { return m_resting.load() != 0; }
    // Slot 0..7; the slot takes a reference.
    void set_font(int32_t slot, const strong_ref<font>& f);
    font* get_font(int32_t slot) const;
    // Ignores a scale that is not finite and positive.
    void set_ui_scale(float scale);
    void set_theme(const strong_ref<theme>& t);
    void set_theme_color(text_ref name, uint32_t colour);
    theme* get_theme() const { return m_theme.get(); }
    bool load_language(const string& path);
    text_ref translate(text_ref text) const;
    void set_render_quality(int32_t quality);
    void set_subpixel_text(bool on);
    void set_subpixel_bgr(bool on);
    void notify_style_changed();
    void invalidate_all();
    void relayout_all();

    // --- windows ---------------------------------------------------------------------
    void register_window(window* w);
    void unregister_window(window* w);
    void set_main_window(window* w);
    window* get_main_window() const;
    // A snapshot of the open windows in opening order, each held strongly.
    array<strong_ref<window>> windows_snapshot() const;
    // The same appended to out (an inline array spares the allocation each frame).
    void windows_snapshot_into(array<strong_ref<window>>& out) const;
    window_backend* backend() const { return m_backend; }
    bool on_main_thread() const;

    // --- commands and icons ----------------------------------------------------------
    bool add_command(const command& c);
    command_info* command_registry() const { return m_commands; }
    command* find_command(text_ref id) const;
    bool add_icon(const string& name, int32_t builtin_id);
    icon* find_icon(text_ref name);

    // --- cross-thread and deferred work (any thread) ---------------------------------
    void post_main_thread(main_thread_callable fn);
    void post_after_frame(main_thread_callable fn);
    bool flush_main_queue() { return m_main_queue.flush(); }
    bool flush_after_queue() { return m_after_queue.flush(); }
    // Keeps the object alive until the end of the next frame (null appends nothing
    // that matters).
    void release_later(ref_counted* object);

    delegate<void(app_base*, window*)> window_opened;
    delegate<void(text_ref)> status_text;
    delegate<void(int32_t, text_ref)> user_message;
    delegate<void(float)> frame_hook;
    delegate<void()> enter_loop_hook;

    float ui_scale = 1.0f;
    uint8_t precise_timing = 0;
    int32_t fps = 150;
    int32_t frame_period_ms = 6;
    int32_t exit_code = 0;
    double total_time = 0;

private:
    void write_log_line(int32_t level, text_ref message);
    // Every window is active exactly when its OS handle is h (none for a null h).
    bool windows_follow_focus(void* h) const;
    void post(callable_queue& q, main_thread_callable& fn);
    // Waits up to the given time, running the main-thread queue whenever
    // main_thread_post_now wakes it (a plain sleep while posts do not wake the loop).
    void wait_running_posts(uint32_t milliseconds);
    bool may_rest() const;
    void rest(uint32_t milliseconds);
    // Ends the frame's count of quiet frames.
    void count_quiet_frame();

    window_backend* m_backend;
    uint64_t m_main_thread_id;
    command_info* m_commands = nullptr;
    mutable rw_mutex m_windows_lock;
    array<window*> m_windows;
    window* m_main_window = nullptr;
    mutex m_release_lock;
    array<strong_ref<ref_counted>> m_release_newer;
    array<strong_ref<ref_counted>> m_release_older;
    hash_map<string, icon> m_icons;
    strong_ref<font> m_fonts[8];
    strong_ref<theme> m_theme;
    strong_ref<translation> m_translation;
    std::atomic<int32_t> no_wake{1};
    int32_t wake_seen = 0;
    std::atomic<int32_t> wake_count{1};
    event m_wake;  // auto-reset; set by main_thread_post_now while no_wake is 0
    bool m_quit_asked = false;  // quit() was called: the wait ends after the work at hand
    uint32_t m_rest_ms = 0;
    int32_t m_quiet_frames = 0;  // frames in a row in which nothing happened
    bool m_frame_asked = true;   // something happened in this frame
    uint64_t m_rest_count = 0;
    // 1 while the loop rests: posts then end the rest through the backend.
    std::atomic<int32_t> m_resting{0};
    callable_queue m_main_queue;
    callable_queue m_after_queue;
    mutex m_log_lock;
    delegate<void(int, text_ref)> m_log_callback;
    stream* m_log_file = nullptr;
};

}  // namespace tessel
