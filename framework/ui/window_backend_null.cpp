/*
 * The null backend keeps its windows only in memory, with the focus, the mouse capture, the window
 * under the mouse and the clipboard held by null_window_backend and shared by all its windows.
 * Input is fed in through the backend's mouse_move, mouse_button, mouse_wheel, key and character
 * calls. These pick a target as an OS would: the capture first, then the window under the mouse,
 * and the focused window for keys. They then call that window's os_* operations while a strong
 * reference keeps it alive for the call. Nothing reaches a screen: invalidation does nothing and
 * present always succeeds.
 */
#include "framework/ui/window_backend_null.h"

#include "framework/ui/app_base.h"
#include "framework/ui/window.h"

#include <cstdlib>
#include <cstring>

namespace tessel {

namespace {

// Heap pixels of at least 1 x 1, so a window of width or height 0 still has storage while view
// keeps the size asked for.
class memory_back_buffer final : public back_buffer {
public:
    ~memory_back_buffer() override { std::free(m_pixels); }

    bool resize(int32_t w, int32_t h) override
    {
        // The early return needs pixels to exist, so after a failed resize a call with the same
        // size tries to allocate again.
        if (view.pixels && w == view.width && h == view.height)
            return true;
        // Example: resize(0, 600) allocates 1 x 600 pixels with stride 1 and row_bytes 4, while
        // view.width stays 0.
        size_t sw = size_t(w > 1 ? w : 1);
        size_t sh = size_t(h > 1 ? h : 1);
        // calloc: a large block comes zeroed from the system, so no page is touched
        // before something is drawn into it (a full-screen buffer costs nothing at
        // start-up).
        std::free(m_pixels);
        m_pixels = static_cast<uint32_t*>(std::calloc(sw * sh, sizeof(uint32_t)));
        view.width = w;
        view.height = h;
        view.stride = int32_t(sw);
        view.row_bytes = int32_t(sw * 4);
        view.bytes_per_pixel = 4;
        view.pixels = m_pixels;
        // On failure view.pixels is null but view.width and view.height already hold the new size;
        // has_pixels is what tells the window not to paint.
        return m_pixels != nullptr;
    }

private:
    uint32_t* m_pixels = nullptr;
};

}  // namespace

// The handle is the object itself from create until destroy, and the backend's live list holds it
// for that span.
class null_platform_window final : public platform_window {
public:
    null_platform_window(null_window_backend* b, window* w) : platform_window(w), m_backend(b) {}
    // forget clears the backend's focus, capture and under-mouse pointers to this window, so none
    // outlives it.
    ~null_platform_window() override { m_backend->forget(this); }

    bool create(const os_window_params& p) override
    {
        m_handle = this;
        m_width = p.width;
        m_height = p.height;
        // With default_position the window goes to the backend's default_x and default_y and
        // ignores p.x and p.y.
        m_origin = p.default_position ? ipoint{m_backend->default_x, m_backend->default_y} : ipoint{p.x, p.y};
        m_title = p.title;
        m_main = p.main_window;
        m_backend->live.push(this);
        return true;
    }
    void destroy() override
    {
        // A second destroy returns here, so the window hears os_destroyed only once.
        if (!m_handle)
            return;
        // The handle is cleared and the backend forgets this window before os_destroyed runs, so
        // during that call platform_of finds no OS window and the backend no longer counts it as
        // focused.
        m_handle = nullptr;
        m_backend->forget(this);
        owner->os_destroyed();
    }
    void* handle() const override { return m_handle; }
    int32_t dpi() const override { return m_backend->dpi; }
    size2 client_size() const override { return size2{m_width, m_height}; }
    void set_client_size(int32_t w, int32_t h) override
    {
        // An unchanged size reports nothing; a changed one reaches the window through
        // os_client_resized before this returns, also from show_maximized and the fullscreen
        // calls.
        if (w == m_width && h == m_height)
            return;
        m_width = w;
        m_height = h;
        owner->os_client_resized(w, h);
    }
    ipoint client_origin() const override { return m_origin; }
    void move_client_to(ipoint p) override { m_origin = p; }
    ipoint client_to_screen(int32_t x, int32_t y) const override { return ipoint{m_origin.x + x, m_origin.y + y}; }
    void show(int32_t mode) override
    {
        m_visible = true;
        // Maximizing fills the whole desktop from the screen origin.
        if (mode == show_maximized) {
            m_origin = ipoint{0, 0};
            set_client_size(null_window_backend::desktop_width, null_window_backend::desktop_height);
        }
        // show_no_activate leaves the focus where it was; focus itself does nothing before create.
        if (mode != show_no_activate)
            focus();
    }
    void focus() override
    {
        if (m_handle)
            m_backend->set_focus(this);
    }
    bool has_focus() const override { return m_backend->focus == this; }
    void bring_to_front() override { focus(); }
    void send_close() override
    {
        if (m_handle)
            owner->os_close_request();
    }
    void capture_mouse() override
    {
        if (mouse_captured)
            return;
        mouse_captured = 1;
        // Capture is held by one window at a time: taking it clears the previous holder's flag and
        // tells that window through os_capture_lost.
        if (m_backend->capture && m_backend->capture != this) {
            m_backend->capture->mouse_captured = 0;
            m_backend->capture->owner->os_capture_lost();
        }
        m_backend->capture = this;
    }
    void release_mouse() override
    {
        if (!mouse_captured)
            return;
        mouse_captured = 0;
        // The backend's capture is cleared only when it still points here, so a window that lost
        // the capture cannot release another's.
        if (m_backend->capture == this)
            m_backend->capture = nullptr;
    }
    void set_cursor(uint8_t kind) override { m_backend->cursor_set(kind); }
    void invalidate_rect(int32_t, int32_t, int32_t, int32_t) override {}
    void update_now() override {}
    string get_clipboard_text() override { return m_backend->clipboard; }
    bool set_clipboard_text(const string& text) override
    {
        m_backend->clipboard = text;
        return true;
    }
    void enter_fullscreen() override
    {
        // The current origin and size are saved for leave_fullscreen, which puts both back.
        m_saved_origin = m_origin;
        m_saved_size = size2{m_width, m_height};
        m_origin = ipoint{0, 0};
        set_client_size(null_window_backend::desktop_width, null_window_backend::desktop_height);
    }
    void leave_fullscreen() override
    {
        m_origin = m_saved_origin;
        set_client_size(m_saved_size.width, m_saved_size.height);
    }
    strong_ref<back_buffer> make_back_buffer(int32_t w, int32_t h) override
    {
        strong_ref<back_buffer> b = make_ref<memory_back_buffer>();
        // A failed allocation still returns the buffer; the window learns of it from has_pixels.
        b->resize(w, h);
        return b;
    }
    bool present(back_buffer&) override { return true; }

    bool contains_screen(ipoint s) const
    {
        // Right and bottom edges are exclusive; a hidden or destroyed window contains no point.
        return m_handle && m_visible && s.x >= m_origin.x && s.y >= m_origin.y && s.x < m_origin.x + m_width &&
               s.y < m_origin.y + m_height;
    }
    const string& title() const { return m_title; }
    bool is_main() const { return m_main != 0; }

private:
    null_window_backend* m_backend;
    void* m_handle = nullptr;
    int32_t m_width = 0;
    int32_t m_height = 0;
    ipoint m_origin{0, 0};
    ipoint m_saved_origin{0, 0};
    size2 m_saved_size{0, 0};
    string m_title;
    uint8_t m_main = 0;
    bool m_visible = false;
};

null_window_backend* as_null_backend(window_backend* b)
{
    // The null backend is recognised by its name "null"; any other backend, or null, gives null.
    return b && std::strcmp(b->name(), "null") == 0 ? static_cast<null_window_backend*>(b) : nullptr;
}

platform_window* null_window_backend::new_platform_window(window* owner) { return new null_platform_window(this, owner); }

bool null_window_backend::pump(app_base& app, int32_t& exit_code)
{
    // Every pump reports the focused window to the application; the quit flag is taken, so the
    // pump after a quit runs normally again.
    app.track_active_window(focus_handle());
    if (!m_quit)
        return false;
    m_quit = false;
    exit_code = m_quit_code;
    return true;
}

void null_window_backend::post_quit(int32_t code)
{
    m_quit = true;
    m_quit_code = code;
}

void* null_window_backend::focus_handle() const { return focus ? focus->handle() : nullptr; }

bool null_window_backend::find_running_instance(text_ref title)
{
    for (null_platform_window* w : live)
        if (w->handle() && w->is_main() && w->title().equals_text_ref(title))
            return true;
    return false;
}

void null_window_backend::set_focus(null_platform_window* w)
{
    if (focus == w)
        return;
    focus = w;
    // The OS activates the window at once; the application follows the focus.
    window* target = w ? w->owner : nullptr;
    // Only the new focus is reported; the window losing the focus is not called, and setting null
    // reports nothing.
    if (target && target->app)
        target->app->track_active_window(w->handle());
}

void null_window_backend::forget(null_platform_window* w)
{
    for (int32_t i = 0; i < live.count; ++i)
        if (live.data[i] == w) {
            live.remove_at(i);
            break;
        }
    if (capture == w)
        capture = nullptr;
    if (under_mouse == w)
        under_mouse = nullptr;
    if (focus == w)
        focus = nullptr;
}

namespace {

null_platform_window* platform_of(window* w)
{
    // A window without a platform window, or whose OS window is destroyed, gives null, so events
    // sent to closed windows are dropped.
    return w && w->platform && w->platform->handle() ? static_cast<null_platform_window*>(w->platform) : nullptr;
}

}  // namespace

void null_window_backend::mouse_move(window* w, double x, double y_down)
{
    null_platform_window* from = platform_of(w);
    if (!from)
        return;
    // Example: a window at origin (100, 50) moved to x 10, y_down 20 puts the mouse at screen
    // (110, 70); if a window at (200, 0) holds the capture, it receives (-90, 70).
    ipoint o = from->client_origin();
    double sx = o.x + x;
    double sy = o.y + y_down;
    null_platform_window* target = from;
    if (capture)
        target = capture;
    // The window the mouse was over hears os_mouse_leave before the move goes out, unless it holds
    // the capture and so still receives moves.
    if (under_mouse && under_mouse != from && under_mouse != capture) {
        null_platform_window* left = under_mouse;
        under_mouse = nullptr;
        strong_ref<window> hold(left->owner);
        left->owner->os_mouse_leave();
    }
    under_mouse = from;
    ipoint t = target->client_origin();
    strong_ref<window> hold(target->owner);
    target->owner->os_mouse_move(sx - t.x, sy - t.y);
}

void null_window_backend::mouse_leave()
{
    if (!under_mouse)
        return;
    null_platform_window* left = under_mouse;
    under_mouse = nullptr;
    strong_ref<window> hold(left->owner);
    left->owner->os_mouse_leave();
}

void null_window_backend::mouse_button(window* w, int32_t button, uint8_t state)
{
    // w is used only when no window holds the capture and none is under the mouse.
    null_platform_window* target = capture ? capture : under_mouse ? under_mouse : platform_of(w);
    if (!target)
        return;
    strong_ref<window> hold(target->owner);
    target->owner->os_mouse_button(button, state);
}

void null_window_backend::mouse_wheel(window* w, float notches)
{
    null_platform_window* target = capture ? capture : under_mouse ? under_mouse : platform_of(w);
    if (!target)
        return;
    strong_ref<window> hold(target->owner);
    target->owner->os_mouse_wheel(notches);
}

void null_window_backend::key(int32_t code, bool pressed)
{
    if (!focus)
        return;
    strong_ref<window> hold(focus->owner);
    // -1 stands for no OS virtual key code.
    focus->owner->os_key(code, -1, pressed);
}

void null_window_backend::character(int32_t unit)
{
    if (!focus)
        return;
    strong_ref<window> hold(focus->owner);
    focus->owner->os_char(unit);
}

void null_window_backend::activate(window* w)
{
    if (null_platform_window* p = platform_of(w))
        set_focus(p);
}

void null_window_backend::deactivate(window* w)
{
    null_platform_window* p = platform_of(w);
    if (!p || focus != p)
        return;
    // The focus is cleared without moving to another window, and deactivate runs only on a window
    // that is still active.
    focus = nullptr;
    // Another program took the focus: nothing of ours is active.
    strong_ref<window> hold(w);
    if (w->is_active())
        w->deactivate();
}

void null_window_backend::close_request(window* w)
{
    if (!platform_of(w))
        return;
    strong_ref<window> hold(w);
    w->os_close_request();
}

void null_window_backend::resize(window* w, int32_t width, int32_t height)
{
    if (null_platform_window* p = platform_of(w))
        p->set_client_size(width, height);
}

void null_window_backend::change_dpi(window* w, int32_t new_dpi)
{
    if (!platform_of(w))
        return;
    strong_ref<window> hold(w);
    w->os_dpi_changed(new_dpi);
}

void null_window_backend::drop_files(window* w, array<string>& paths)
{
    if (!platform_of(w))
        return;
    strong_ref<window> hold(w);
    w->os_files_dropped(paths);
}

// --- selection -------------------------------------------------------------------------------

namespace {

window_backend* g_selected = nullptr;

}  // namespace

window_backend* null_window_backend_instance()
{
    // Made on the first call and never freed, so the pointer stays valid for the life of the
    // process.
    static null_window_backend* instance = new null_window_backend();
    return instance;
}

window_backend* select_window_backend(bool want_null)
{
    // The choice is made once: later calls return it whatever want_null says.
    if (g_selected)
        return g_selected;
    // os_window_backend gives null without a display, so the null backend is then picked even when
    // want_null is false.
    window_backend* os = want_null ? nullptr : os_window_backend();
    g_selected = os ? os : null_window_backend_instance();
    return g_selected;
}

window_backend* current_window_backend() { return g_selected; }

}  // namespace tessel
