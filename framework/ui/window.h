// window: the widget at the root of every widget tree: one OS window (top-level,
// dialog or child) with its back buffer, canvas and update region. It owns the input
// state of its tree (mouse position, hovered, focused and capturing widget, modifiers,
// pressed keys), routes input events to the widgets, matches key presses against
// command key bindings, tracks the mouse cursor and repaints the dirty rectangles of
// its tree once per frame.
//
// Its rect is its client area {0, 0, width, height} (window coordinates, y up); its
// children are the root widget of its content and the windows opened from it. The OS
// side is a platform_window of the process's window backend (window_backend.h), which
// calls the os_* operations below with what the OS reports.
//
// Main thread only. Commands matched by key bindings run from the application's
// after-frame queue.
#pragma once

#include "framework/core/delegate.h"
#include "framework/graphics/update_region.h"
#include "framework/ui/input_event.h"
#include "framework/ui/widget.h"

namespace tessel {

class back_buffer;
class platform_window;
class command_info;

struct window_desc {
    app_base* app = nullptr;  // required
    string title;
    int32_t x = 0, y = 0, width = 0, height = 0;  // outer position, client size, unscaled
    window* parent = nullptr;
    window* owner = nullptr;
    uint8_t popup = 0;
    uint8_t no_erase = 0;
    uint8_t default_position = 0;
    uint8_t hidden = 0;
    uint8_t maximized = 0;
    uint8_t fixed_size = 0;
    uint8_t no_minimize = 0;
    uint8_t accept_files = 0;
    uint8_t no_cursor = 0;
    uint8_t drop_shadow = 0;
    uint8_t back_buffer = 0;
    uint8_t scale_by_dpi = 0;
    uint32_t background = 0;
    widget* root = nullptr;
    widget* attach_to = nullptr;
    float scale = 0;  // total scale to inherit; 0: from the display's DPI
    uint8_t centre_on_owner = 0;
    int32_t quality = 16;
    uint8_t modal = 0;
    uint8_t main_window = 0;
};

struct dialog_desc {
    string title;  // untranslated
    int32_t x = 0, y = 0, width = 0, height = 0;
    uint8_t default_position = 0;
    uint8_t fixed_size = 0;
    uint8_t no_minimize = 0;
    uint8_t centre_on_owner = 0;
    uint8_t modal = 0;
    uint8_t accept_files = 0;
};

enum : uint32_t { window_active = 0x1, window_modal = 0x2 };

class window : public widget {
public:
    TESSEL_POOLED_CLASS("window", 16);

    window();
    ~window() override;

    static window* create(const window_desc& desc);
    window* open_window(const dialog_desc& d);
    window* open_modal(dialog_desc& d);

    // --- widget overrides ----------------------------------------------------------
    void on_key(int32_t key, uint8_t pressed) override;
    void on_char(int32_t code) override;
    void on_style_changed() override;
    void* native_handle() const override;
    void focus_os_window() override;
    void invalidate(const rect* r) override;
    void set_focus() override;
    void set_window(window*) override {}

    // --- added operations ----------------------------------------------------------
    virtual void on_files_dropped(array<string>& paths);
    virtual void on_client_resize(int32_t width, int32_t height);
    virtual bool on_paint(void* handle);
    virtual bool on_close_request() { return true; }
    virtual void on_dpi_changed(float factor) {}

    // --- input ---------------------------------------------------------------------
    void dispatch_input(const input_event& e);
    bool dispatch_shortcut(widget* focused);
    array<int32_t> pressed_keys(bool skip_modifiers) const;
    bool key_down(int32_t code) const { return code >= 0 && code < 192 && (key_state[code >> 6] >> (code & 63)) & 1; }

    // --- painting ------------------------------------------------------------------
    // Paints and shows what was invalidated; true when anything was.
    bool flush_update();
    void invalidate_os_rect(const rect& r);
    void update_now();
    // Paints the whole window into a separate image (top row first) without touching
    // the back buffer or the region; false without a canvas.
    bool repaint_whole_into(image& out);

    // --- activation, focus, capture, cursor ------------------------------------------
    void activate() { state |= window_active; }
    void deactivate();
    bool is_active() const { return (state & window_active) != 0; }
    bool is_modal() const { return (state & window_modal) != 0; }
    void set_focused_widget(widget* w);
    void focus_widget(widget* w);
    bool is_focused(const widget* w) const;
    bool is_captured(const widget* w) const;
    widget* focused_widget() const;
    widget* hovered_widget() const;
    widget* captured_widget() const;
    void set_capture(widget* w);
    bool release_capture(widget* w);
    void set_cursor(uint8_t kind);
    void set_cursor_if_changed(uint8_t kind);

    // --- display and OS services -----------------------------------------------------
    float dpi_scale() const;
    void set_dpi_factor(float factor);
    ipoint client_to_screen(ipoint p) const;
    void bring_to_front();
    void send_close();
    string get_clipboard_text() const;
    bool set_clipboard_text(const string& text);
    void enter_fullscreen();
    void leave_fullscreen();
    theme* get_theme() const;

    // --- the portable half of the window procedure -----------------------------------
    // What the backend calls when the OS reports something. y_down is the OS's client
    // row, counted from the top.
    void os_mouse_move(double x, double y_down);
    void os_mouse_leave();
    // A press in an inactive window first gives it the focus; a double click does not.
    void os_mouse_button(int32_t button, uint8_t state);
    void os_mouse_wheel(float notches);
    void os_key(int32_t key, int32_t virtual_key, bool pressed);
    // UTF-16 units (or whole code points): a high surrogate waits for its low one and
    // the pair goes out as one character; a lone surrogate is dropped.
    void os_char(int32_t unit);
    // The close sequence: handlers, then every widget's on_close; when all agree the
    // focus goes and the OS window is destroyed.
    void os_close_request();
    // The OS window is gone: the back buffer goes, the window is handed to deferred
    // release and detached from its owner.
    void os_destroyed();
    void os_client_resized(int32_t width, int32_t height);
    void os_dpi_changed(int32_t dpi);
    void os_files_dropped(array<string>& paths);
    // The OS took the mouse capture away.
    void os_capture_lost();

    // --- handlers (unset: no-ops; the two with a result answer false) ----------------
    delegate<bool()> close_handler;
    delegate<void(const input_event&)> input_handler;
    delegate<void(int32_t)> char_handler;
    delegate<void(int32_t, uint8_t)> key_handler;
    delegate<void(int32_t, int32_t)> resize_handler;
    delegate<bool(void*)> paint_handler;
    delegate<void(array<string>&)> drop_handler;
    delegate<void(float)> dpi_handler;
    delegate<void()> deactivate_handler;

    platform_window* platform = nullptr;
    app_base* app = nullptr;
    int32_t modifiers = 0;
    uint64_t key_state[3] = {0, 0, 0};
    uint32_t state = 0;
    uint8_t os_cursor = cursor_arrow;
    dpoint mouse;
    double wheel_accumulator = 0;
    weak_ref captured;
    weak_ref focused;
    weak_ref hovered;
    strong_ref<back_buffer> buffer;
    canvas* cv = nullptr;
    update_region region;
    uint8_t fullscreen = 0;
    // The title given to the OS window at its creation (translated).
    string title;

private:
    weak_ref m_os_owner;  // the window the OS made this one's owner
    bool m_os_reference_dropped = false;
    int32_t m_high_surrogate = 0;
    bool match_registry(command_info* registry);
    void paint_region_into(image& target_view, update_region& dirty, bool tell_os);
};

}  // namespace tessel
