// widget: the base of every element of the user interface. Widgets form a retained
// tree: a parent owns its children through strong references, every widget knows its
// parent and the window at the root of its tree. Each frame the window runs the
// per-frame update over its tree (update_tree) and repaints only what was invalidated
// (paint_tree, driven by window::flush_update); input arrives through the window,
// which hit-tests the tree.
//
// Coordinates are integer pixels with y upwards. A widget's rect lies in its parent's
// coordinates; its own (local) coordinates start at the lower left corner of that rect.
// Rectangles are {x0, y0, x1, y1}, x1 and y1 exclusive; the empty rectangle is
// empty_rect, and the tree treats a rectangle as empty when x1 < x0.
//
// Everything here runs on the main thread. Hover, focus and capture are weak
// references held by the window, so a widget that goes away never has to unregister.
// A removed child stays alive until the end of the next frame (the application's
// deferred release), so code still running for it in this frame stays valid.
#pragma once

#include "framework/core/array.h"
#include "framework/core/ref_counted.h"
#include "framework/core/string.h"
#include "framework/graphics/rect.h"

namespace tessel {

class app_base;
class canvas;
class command;
class command_info;
class font;
class image;
class theme;
class update_region;
class window;

enum : uint32_t {
    flag_hidden = 0x1,
    flag_disabled = 0x2,
    flag_no_clip = 0x4,
    flag_opaque = 0x8,
    flag_mouse_transparent = 0x10,
    flag_no_wheel = 0x20,
    flag_hovered = 0x40,
    flag_frozen = 0x80,
    flag_no_border = 0x100,
    flag_read_only = 0x200,
    flag_fill_window = 0x400,
    flag_text_left = 0x800,
    flag_text_right = 0x1000,
    flag_text_center_x = 0x2000,
    flag_text_top = 0x4000,
    flag_text_bottom = 0x8000,
    flag_text_center_y = 0x10000,
    flag_keys_local = 0x20000,
    flag_updated = 0x80000000u,
};

// Mouse cursors of a widget; any other value hides the cursor.
enum : uint8_t {
    cursor_arrow = 1,
    cursor_cross = 2,
    cursor_hand = 3,
    cursor_ibeam = 4,
    cursor_size_we = 5,
    cursor_size_ns = 6,
    cursor_size_nesw = 7,
    cursor_size_nwse = 8,
};

struct size2 {
    int32_t width;
    int32_t height;
};

struct ipoint {
    int32_t x;
    int32_t y;
};

struct dpoint {
    double x;
    double y;
};

struct anchor2 {
    float x;
    float y;
};

struct frame_time {
    double delta;  // seconds since the previous frame
    double total;  // seconds since the frame loop started
};

struct paint_context {
    rect r;      // the widget's rectangle in window coordinates
    rect clip;   // where it may paint, window coordinates
    rect dirty;  // the dirty rectangle being repainted
    image* target = nullptr;  // the back buffer seen bottom-up
    canvas* cv = nullptr;     // pointed at target, clipped to clip ∩ dirty
};

// Per-widget overrides of theme values; each value counts only while its byte is set.
struct widget_override_info {
    TESSEL_POOL_NAME("widget_override_info", 16);
    uint32_t background = 0;
    uint8_t has_background = 0;
    uint32_t text_color = 0;
    uint8_t has_text_color = 0;
    uint32_t pushed_color = 0;
    uint8_t has_pushed_color = 0;
    uint32_t hover_color = 0;
    uint8_t has_hover_color = 0;
    int32_t font = 0;
    uint8_t has_font = 0;
};

// What few widgets need, made on first need.
struct widget_extra_info {
    TESSEL_POOL_NAME("widget_extra_info", 16);
    command_info* commands = nullptr;
    widget_override_info* style = nullptr;
    string tooltip;
    string name;  // for diagnostics and scripted tests; empty for most widgets
};

class widget : public ref_counted {
public:
    TESSEL_POOLED_CLASS("widget", 16);

    widget();
    ~widget() override;

    // --- virtual operations --------------------------------------------------------
    virtual text_ref type_name() const { return text_ref::literal("widget"); }
    virtual bool is_visible() const { return (flags & flag_hidden) == 0 && hide_count <= 0; }
    virtual void on_first_update(const frame_time&) {}
    virtual void update(const frame_time&) {}
    virtual void on_resize(const rect&) {}
    virtual void on_focus_lost() {}
    virtual void on_focus_gained() {}
    // button 1 left, 2 right, 3 middle; state 0 released, 1 pressed, 2 double click.
    virtual void on_mouse_button(int32_t button, uint8_t state) {}
    virtual void on_mouse_enter() {}
    virtual void on_mouse_leave() {}
    virtual void on_mouse_move(dpoint local, dpoint in_window) {}
    // Notches, positive away from the user.
    virtual void on_mouse_wheel(double notches) {}
    virtual void on_wheel_steps(int32_t steps) {}
    virtual void on_key(int32_t key, uint8_t pressed) {}
    // One UTF-16 unit per call.
    virtual void on_char(int32_t code) {}
    virtual void draw(paint_context&) {}
    virtual void on_style_changed() {}
    virtual void* native_handle() const { return nullptr; }
    // Inside an application's window a removal must hand the child to deferred release
    // (app_base::release_later), as every removal of the toolkit does: the per-frame
    // update relies on removed children staying alive until the frame's end.
    virtual bool remove_child(widget* child);
    virtual void on_attached(widget* parent) {}
    virtual void on_detached(widget* former_parent) {}
    // False refuses to close the window.
    virtual bool on_close() { return true; }
    virtual void set_visible(bool visible);
    virtual void focus_os_window() {}
    // Local coordinates; null for the whole widget.
    virtual void invalidate(const rect* r);
    virtual void on_language_changed() { redraw(); }
    virtual void on_native_command(uintptr_t, uintptr_t) {}
    virtual void set_focus();
    // Lays the children out (the default runs layout_children).
    virtual void arrange() { layout_children(); }
    virtual size2 constrain_size(size2 s) { return s; }
    // {0, 0, width, height} for a widget with a preferred size, else empty_rect.
    virtual rect preferred_size(size2 hint) { return empty_rect; }
    virtual bool add_child(widget* child);
    virtual void set_window(window* w);
    // Composite widgets name their parts for tests and diagnostics: part j's name and
    // local rectangle.
    virtual int32_t part_count() const { return 0; }
    virtual text_ref part_name(int32_t j) const { return text_ref(); }
    virtual rect part_rect(int32_t j) const { return empty_rect; }

    // --- tree ----------------------------------------------------------------------
    void remove_from_parent();
    void remove_all_children();
    void redraw() { invalidate(nullptr); }
    bool is_visible_in_tree() const;
    // hidden: the branch is not shown (set by the walk for the children of a hidden
    // widget).
    void update_tree(const frame_time& t, bool hidden = false);
    void paint_tree(ipoint origin, paint_context& context);
    // The deepest widget under p (in the parent's coordinates) whose flags share no
    // bit with the mask; mouse-transparent widgets are looked through.
    widget* hit_test(ipoint p, uint32_t exclude_mask);
    void subtract_opaque(update_region& region, const rect& clip) const;
    bool can_close_tree();
    void notify_language_changed();
    void notify_style_changed();
    void layout_children();
    bool is_window() const { return m_window == reinterpret_cast<const window*>(this); }
    bool has_modal_window() const;
    bool has_child(const widget* c) const;

    // --- geometry and state ----------------------------------------------------------
    void set_size(int32_t width, int32_t height);
    void set_position(ipoint p);
    void change_hide_count(int32_t delta);
    void set_enabled(bool enabled);
    bool is_enabled() const { return (flags & flag_disabled) == 0; }
    void set_flags(uint32_t mask, bool value);
    void add_flags(uint32_t mask) { set_flags(mask, true); }
    bool has_flags(uint32_t mask) const { return (flags & mask) != 0; }
    void set_background_color(uint32_t argb);
    int32_t width() const { return rect_is_empty(m_rect) ? 0 : m_rect.x1 - m_rect.x0; }
    int32_t height() const { return rect_is_empty(m_rect) ? 0 : m_rect.y1 - m_rect.y0; }
    rect local_rect() const;
    anchor2 text_anchor(anchor2 fallback) const;

    // --- coordinates -----------------------------------------------------------------
    rect rect_to_window(const rect& r) const;
    dpoint window_to_local(dpoint p) const;
    // Sum of the origins of this widget and its ancestors below the window.
    ipoint window_origin() const;
    dpoint mouse_position() const;
    ipoint to_screen(ipoint p) const;

    // --- display and style -----------------------------------------------------------
    float dpi_scale() const;
    int32_t dpi() const;
    font* get_font(int32_t slot) const;
    theme* get_theme() const;
    uint32_t disabled_color(uint32_t argb) const;
    void set_style_override(const widget_override_info& info);
    widget_override_info* get_style_override() const { return m_extra ? m_extra->style : nullptr; }
    text_ref translate(text_ref text) const;

    // --- application and window services ---------------------------------------------
    app_base* get_app() const;
    // Asks the application for the next frame at the full rate (app_base::ask_frame);
    // nothing outside a window.
    void ask_frame() const;
    int32_t key_modifiers() const;
    void set_status_text(text_ref text);
    // From any thread: off the main thread the message travels through the main-thread
    // queue.
    void post_user_message(int32_t level, text_ref text);
    bool set_clipboard_text(const string& text);
    string get_clipboard_text() const;
    void close_window();
    void release_later();

    // --- focus and capture -----------------------------------------------------------
    bool has_focus() const;
    bool release_focus();
    void capture_mouse();
    bool release_mouse();
    bool has_mouse_capture() const;

    // --- tooltips, names, commands ---------------------------------------------------
    void set_tooltip(const char* text);
    void set_tooltip_string(const string& text);
    string get_tooltip() const;
    void set_name(const string& name);
    string get_name() const;
    // Adds the widget to those that have update() run every frame, or takes it out.
    // Off by default: a class with per-frame work turns it on (in its constructor, or
    // while it has something to do). The per-frame update visits only the branches
    // that lead to such widgets and to widgets not updated yet (on_first_update), so
    // an idle tree costs next to nothing. A widget with commands is visited while it
    // shows. Hidden branches (a tab not shown, a closed dock) are visited only for the
    // widgets that asked for frames while hidden too; a widget whose frames only
    // repaint or lay out (a list, a caret) asks for them while it shows alone.
    void set_wants_frames(bool on, bool while_hidden = true);
    bool wants_frames() const { return m_wants_frames != 0; }
    bool add_command(const command& c);
    command* find_command(text_ref id) const;
    command_info* get_commands() const { return m_extra ? m_extra->commands : nullptr; }

    // --- tree queries ----------------------------------------------------------------
    int32_t index_in_parent() const;
    widget* sibling(int32_t offset) const;
    widget* parent() const { return m_parent; }
    window* get_window() const { return m_window; }
    int32_t child_count() const { return m_children.count; }
    widget* child(int32_t i) const { return m_children.data[i].get(); }

    // --- weight inside a layout ------------------------------------------------------
    // Present when the parent is a layout and this child's size is a weight.
    bool layout_weight(double& weight) const;
    bool set_layout_weight(double weight, bool relayout);

    widget_extra_info* ensure_extra();

    // The fields, public for the toolkit's own classes (window, layout) and tests.
    // What the per-frame update reads of every widget comes first, so that it lies in
    // the object's first cache line.
    window* m_window = nullptr;
    uint32_t flags = 0;
    int32_t hide_count = 0;
    array<strong_ref<widget>> m_children;
    widget_extra_info* m_extra = nullptr;
    widget* m_parent = nullptr;
    rect m_rect = empty_rect;
    uint8_t cursor = cursor_arrow;
    uint32_t background = 0;
    // Raised by every change of the children array; the per-frame update walks the
    // children without references while it stays the same.
    uint32_t m_children_epoch = 0;
    // Widgets of this subtree (itself included) the per-frame update must reach: those
    // that want frames and those not updated yet; of a hidden branch, those that want
    // frames while hidden and those not updated yet. Children whose count is 0 are not
    // visited.
    int32_t m_frame_users = 1;
    int32_t m_hidden_frame_users = 1;
    // 0 no frames, 1 frames while shown, 2 frames also while hidden.
    uint8_t m_wants_frames = 0;

protected:
    // Adds to the frame users of this widget and its ancestors.
    void add_frame_users(int32_t shown, int32_t hidden);
    // 1 when the per-frame update must reach this widget itself, in a shown and in a
    // hidden branch.
    int32_t own_frame_need() const;
    int32_t own_hidden_frame_need() const;
    // Runs f and brings the counts up to date with what it changed of this widget.
    template <class F>
    void change_frame_need(F&& f)
    {
        const int32_t shown = own_frame_need(), hidden = own_hidden_frame_need();
        f();
        add_frame_users(own_frame_need() - shown, own_hidden_frame_need() - hidden);
    }
    // Detaches a child without invalidating.
    void detach_child(widget* child);
    // Removes a child from the children (handing it to deferred release inside an
    // application's window) and detaches it; its former index, or -1 for no child.
    int32_t take_child(widget* child);
};

}  // namespace tessel
