// The small interface between the portable window (window.h) and an operating
// system's windows. A backend makes one platform_window per window and a back buffer
// per painted window, runs the message pump of one frame and carries the few process-
// wide services (quit, focus, running instance, URLs, vertical blank).
//
// Backends: the null backend (window_backend_null.cpp, portable: windows live in
// memory on a 1920 x 1080 desktop, for tests and headless runs), and the OS backends
// of the platform files (window_backend_os_x11.cpp, window_backend_os_win32.cpp). One
// is picked at run time by select_window_backend: the null backend when asked for or
// when the OS backend has no display.
//
// A backend turns the OS's messages into calls of the window's os_* operations
// (window.h), which hold the portable half of the window procedure: input events,
// activation, the close sequence, destruction, resizing, DPI changes, dropped files.
//
// Everything here runs on the main thread.
#pragma once

#include "framework/core/ref_counted.h"
#include "framework/core/string.h"
#include "framework/graphics/image.h"
#include "framework/ui/widget.h"

namespace tessel {

class app_base;
class platform_window;

// The pixels a window paints into: 0xAARRGGBB, rows top first, zero-filled when made,
// storage of at least 1 x 1 pixels whatever the size. view.width and view.height are
// the size asked for (either may be 0); view.pixels is null when the last resize
// failed, and nothing may paint then.
class back_buffer : public ref_counted {
public:
    image view;
    // Same size: true, nothing done. Otherwise new zeroed pixels; false (no pixels)
    // when the OS refused them.
    virtual bool resize(int32_t width, int32_t height) = 0;
    bool has_pixels() const { return view.pixels != nullptr; }
};

// What window::create asks of the OS window. Sizes are client sizes in pixels.
struct os_window_params {
    string title;
    int32_t x = 0;  // screen position of the outer window, unless default_position
    int32_t y = 0;
    int32_t width = 0;  // client area
    int32_t height = 0;
    platform_window* parent = nullptr;  // child window inside this one
    platform_window* owner = nullptr;   // owner of a dialog or popup
    uint8_t popup = 0;
    uint8_t default_position = 0;
    uint8_t fixed_size = 0;
    uint8_t no_minimize = 0;
    uint8_t accept_files = 0;
    uint8_t no_cursor = 0;
    uint8_t drop_shadow = 0;
    uint8_t main_window = 0;
};

enum : int32_t { show_normal = 1, show_no_activate = 2, show_maximized = 3 };

// The OS side of one window, owned by it.
class platform_window {
public:
    explicit platform_window(window* owner_window) : owner(owner_window) {}
    virtual ~platform_window() = default;

    // Makes the OS window (not shown yet); false when the OS refused.
    virtual bool create(const os_window_params& params) = 0;
    // Destroys the OS window when it still exists (its destruction reaches the window
    // as os_destroyed).
    virtual void destroy() = 0;
    // The OS window, null before create and after destruction.
    virtual void* handle() const = 0;
    // The DPI of the display the window is on (96 when unknown).
    virtual int32_t dpi() const = 0;
    virtual size2 client_size() const = 0;
    virtual void set_client_size(int32_t width, int32_t height) = 0;
    // Screen position of the client area's top-left corner, and moving it there.
    virtual ipoint client_origin() const = 0;
    virtual void move_client_to(ipoint screen) = 0;
    // Client pixel (y down) to screen.
    virtual ipoint client_to_screen(int32_t x, int32_t y) const = 0;
    // show_normal (then foreground and focus), show_no_activate, show_maximized.
    virtual void show(int32_t mode) = 0;
    // The OS keyboard focus, and whether the window has it.
    virtual void focus() = 0;
    virtual bool has_focus() const = 0;
    virtual void bring_to_front() = 0;
    // Asks the window to close, as the close button does; the answer comes back
    // through window::os_close_request before this returns.
    virtual void send_close() = 0;
    virtual void capture_mouse() = 0;
    virtual void release_mouse() = 0;
    // kind: cursor_arrow .. cursor_size_nwse; anything else hides the cursor.
    virtual void set_cursor(uint8_t kind) = 0;
    // Part of the client area (OS orientation, y down, right and bottom exclusive)
    // must be copied from the back buffer again; update_now copies it at once.
    virtual void invalidate_rect(int32_t left, int32_t top, int32_t right, int32_t bottom) = 0;
    virtual void update_now() = 0;
    virtual string get_clipboard_text() = 0;
    virtual bool set_clipboard_text(const string& text) = 0;
    virtual void enter_fullscreen() = 0;
    virtual void leave_fullscreen() = 0;
    // A zeroed back buffer for this window, or null.
    virtual strong_ref<back_buffer> make_back_buffer(int32_t width, int32_t height) = 0;
    // Copies the buffer to the screen (the paint message); false when it could not.
    virtual bool present(back_buffer& buffer) = 0;

    window* owner;
    float dpi_factor = 1.0f;
    uint8_t no_erase = 0;
    uint8_t mouse_captured = 0;
};

class window_backend {
public:
    virtual ~window_backend() = default;
    virtual const char* name() const = 0;
    virtual platform_window* new_platform_window(window* owner) = 0;
    // The messages of one frame; true (and the code) when a quit was asked for.
    virtual bool pump(app_base& app, int32_t& exit_code) = 0;
    // Ends the frame loop with the code at the next pump.
    virtual void post_quit(int32_t code) = 0;
    // The OS window that has the focus (or is in the foreground), or null.
    virtual void* focus_handle() const = 0;
    // A top-level main window of this program with exactly this title exists.
    virtual bool find_running_instance(text_ref title) = 0;
    virtual bool open_url(text_ref url) = 0;
    // Waits for the display's vertical blank where the OS offers it; 0 otherwise.
    virtual int32_t wait_vblank() = 0;
    // The frame's windows are updated and painted (called by the frame loop after
    // the window updates); a backend may note what the frame did.
    virtual void frame_done() {}

    // Resting: the frame loop of a program at rest may sleep longer than a frame, and
    // must then hear at once of input and of work posted by other threads. A backend
    // that can wait so answers true to can_rest. rest(ms) returns after ms
    // milliseconds, when input for the program's windows came (or is queued), or when
    // end_rest was called since the last rest returned; end_rest may be called from
    // any thread, also before rest starts (the next rest then returns at once).
    virtual bool can_rest() const { return false; }
    virtual void rest(uint32_t milliseconds) {}
    virtual void end_rest() {}
};

// The process's backend, picked on the first call: the null backend when want_null is
// set or the OS backend has no display, else the OS backend. Later calls give the same.
window_backend* select_window_backend(bool want_null);
// The backend picked so far (null before the first selection).
window_backend* current_window_backend();
// The null backend, made on first use.
window_backend* null_window_backend_instance();
// The OS backend of the platform file, or null when it has no display (or the
// platform has no OS backend yet).
window_backend* os_window_backend();

}  // namespace tessel
