// The null window backend: windows that live in memory on a 1920 x 1080 desktop, with
// back buffers in ordinary memory and an in-memory clipboard. Tests and headless runs
// (orvane-check ui-snapshot) drive it with the calls below, which stand for what a
// user does; it answers as an operating system would: a press activates an inactive
// window, the focus follows activation (the application is told at once), the
// capturing window gets the mouse, a close request runs the close sequence and the
// window's destruction follows.
#pragma once

#include "framework/core/delegate.h"
#include "framework/core/event.h"
#include "framework/ui/window_backend.h"

namespace tessel {

class null_platform_window;

class null_window_backend final : public window_backend {
public:
    static constexpr int32_t desktop_width = 1920;
    static constexpr int32_t desktop_height = 1080;

    const char* name() const override { return "null"; }
    platform_window* new_platform_window(window* owner) override;
    bool pump(app_base& app, int32_t& exit_code) override;
    void post_quit(int32_t code) override;
    void* focus_handle() const override;
    bool find_running_instance(text_ref title) override;
    bool open_url(text_ref url) override { return false; }
    int32_t wait_vblank() override { return 0; }
    // Its input comes from calls on the main thread, so a rest waits only for end_rest.
    bool can_rest() const override { return m_rest_wake.is_created(); }
    void rest(uint32_t milliseconds) override { m_rest_wake.wait(milliseconds); }
    void end_rest() override { m_rest_wake.signal(); }

    null_window_backend() { m_rest_wake.create(true); }

    // --- what a user does ----------------------------------------------------------------
    // Client pixels of w, y counted from the top. The capturing window, when another,
    // receives the move in its own client pixels; leaving a window sends it a leave.
    void mouse_move(window* w, double x, double y_down);
    void mouse_leave();
    // state 1 press, 0 release, 2 double click; to the capturing window, else the
    // window under the mouse, else w.
    void mouse_button(window* w, int32_t button, uint8_t state);
    void mouse_wheel(window* w, float notches);
    // To the focus window.
    void key(int32_t code, bool pressed);
    void character(int32_t unit);
    void activate(window* w);
    void deactivate(window* w);
    void close_request(window* w);
    void resize(window* w, int32_t width, int32_t height);
    void change_dpi(window* w, int32_t dpi);
    void drop_files(window* w, array<string>& paths);

    // The DPI new windows report (96 by default).
    int32_t dpi = 96;
    // Where windows asking for a default position go (the main window's client area).
    int32_t default_x = 100;
    int32_t default_y = 100;
    string clipboard;
    // Told of every cursor set on the OS (for logs).
    delegate<void(uint8_t)> cursor_set;

    // For the platform windows.
    void set_focus(null_platform_window* w);
    void forget(null_platform_window* w);
    null_platform_window* focus = nullptr;
    null_platform_window* capture = nullptr;
    null_platform_window* under_mouse = nullptr;
    array<null_platform_window*> live;

private:
    event m_rest_wake;
    bool m_quit = false;
    int32_t m_quit_code = 0;
};

// The null backend as such, or null when the backend is another.
null_window_backend* as_null_backend(window_backend* b);

}  // namespace tessel
