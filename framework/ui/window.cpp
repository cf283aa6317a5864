/*
 * The window is the root of a widget tree and the bridge to its OS window. The platform calls the
 * os_* entry points. These flip coordinates to y-up and feed dispatch_input, which routes input
 * through the weak hover, focus and capture references, plus shortcuts and modal windows.
 * Invalidation collects dirty rectangles in region. flush_update paints only those rectangles
 * through the canvas into the back buffer and has the OS show them. create hands the OS window one
 * strong reference, which os_destroyed gives back once.
 */
#include "framework/ui/window.h"

#include "framework/core/logger.h"
#include "framework/core/profile_zone.h"
#include "framework/graphics/canvas.h"
#include "framework/ui/app_base.h"
#include "framework/ui/command.h"
#include "framework/ui/key_codes.h"
#include "framework/ui/theme.h"
#include "framework/ui/window_backend.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace tessel {

namespace {

// Rounds half away from zero: 2.5 gives 3 and -2.5 gives -3, the same rule as round_px.
int32_t round_to_px(double v) { return int32_t(v < 0 ? v - 0.5 : v + 0.5); }

// The mouse position before the first move: no position at all.
double no_position()
{
    // The wheel path tests the stored position with std::isfinite before it hit-tests there, so
    // this value makes the wheel skip hit-testing until a real move arrives.
    uint64_t bits = 0x7FF0000000000001ull;
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

}  // namespace

window::window()
{
    m_window = this;
    mouse = dpoint{no_position(), no_position()};
}

window::~window()
{
    if (app)
        app->unregister_window(this);
    // Children that outlive the window must not keep a pointer to it.
    for (strong_ref<widget>& c : m_children)
        c->set_window(nullptr);
    if (platform) {
        platform->destroy();
        delete platform;
        platform = nullptr;
    }
    delete cv;
    cv = nullptr;
}

// --- creation ------------------------------------------------------------------------------

window* window::create(const window_desc& desc)
{
    if (!desc.app)
        return nullptr;
    app_base* a = desc.app;
    // The reference made here belongs to the OS window: os_destroyed gives it up.
    window* w = make_ref<window>().detach();
    if (desc.modal)
        w->state |= window_modal;
    a->register_window(w);
    w->background = desc.background;
    w->platform = a->backend()->new_platform_window(w);
    w->platform->no_erase = desc.no_erase;
    window* os_owner = desc.parent ? nullptr : desc.owner;
    w->m_os_owner.from_object(os_owner);

    os_window_params p;
    p.title = desc.title;
    p.x = desc.x;
    p.y = desc.y;
    p.width = desc.width;
    p.height = desc.height;
    p.parent = desc.parent ? desc.parent->platform : nullptr;
    p.owner = os_owner ? os_owner->platform : nullptr;
    p.popup = desc.popup;
    // The flags are merged bitwise, so centring also asks for the default position.
    p.default_position = desc.default_position | desc.centre_on_owner;
    p.fixed_size = desc.fixed_size;
    p.no_minimize = desc.no_minimize;
    p.accept_files = desc.accept_files;
    p.no_cursor = desc.no_cursor;
    p.drop_shadow = desc.drop_shadow;
    p.main_window = desc.main_window;
    if (!w->platform->create(p)) {
        log_printf_level(5, "failed to create a window");
        w->release();
        return nullptr;
    }
    w->set_cursor(w->cursor);
    w->title = desc.title;
    w->m_rect = rect{0, 0, desc.width, desc.height};

    int32_t dpi = w->platform->dpi();
    // With an explicit scale, the factor is divided by the application's scale so that
    // dpi_scale(), which multiplies them again, returns desc.scale. open_window passes its own
    // dpi_scale() this way, so a dialog matches its owner.
    float f = desc.scale != 0 ? desc.scale / a->ui_scale : float(dpi) / 96.0f;
    if (!w->dpi_handler.is_empty())
        w->dpi_handler(f);
    else
        w->on_dpi_changed(f);
    w->platform->dpi_factor = f;
    w->arrange();
    w->invalidate(nullptr);

    // Sizes in the description are unscaled. At 144 dpi with f = 1.5, an 800×600 request becomes
    // an 1200×900 client area.
    if (dpi != 96 && desc.scale_by_dpi) {
        if (!desc.default_position && !desc.centre_on_owner)
            w->platform->move_client_to(ipoint{round_to_px(desc.x * f), round_to_px(desc.y * f)});
        w->platform->set_client_size(round_to_px(desc.width * f), round_to_px(desc.height * f));
    }
    window* centre_over = desc.parent ? desc.parent : desc.owner;
    if (desc.centre_on_owner && centre_over && centre_over->platform && !desc.maximized) {
        ipoint o = centre_over->platform->client_origin();
        size2 os = centre_over->platform->client_size();
        size2 s = w->platform->client_size();
        // Example: owner client at (100, 50), 800×600, and a 400×300 window give (100+400-200,
        // 50+300-150) = (300, 200). y is kept at 0 or more.
        ipoint to{o.x + os.width / 2 - s.width / 2, o.y + os.height / 2 - s.height / 2};
        if (to.y < 0)
            to.y = 0;
        w->platform->move_client_to(to);
    }
    size2 client = w->platform->client_size();
    if (desc.back_buffer) {
        w->buffer = w->platform->make_back_buffer(client.width, client.height);
        rasteriser_options options;
        options.flatness = 0.5f;
        options.oversampling = desc.quality;
        // The canvas is given at least 1×1 even when the client area is empty.
        w->cv = new canvas(client.width > 0 ? client.width : 1, client.height > 0 ? client.height : 1, options);
    }
    w->m_rect = rect{0, 0, client.width, client.height};
    if (desc.root) {
        // The root is sized to the client area, laid out and painted at once, so the first show
        // already has content.
        w->add_child(desc.root);
        desc.root->set_size(client.width, client.height);
        w->arrange();
        w->invalidate(nullptr);
        w->flush_update();
    }
    if (desc.attach_to)
        desc.attach_to->add_child(w);
    if (!desc.hidden) {
        w->platform->show(desc.owner ? show_no_activate : desc.maximized ? show_maximized : show_normal);
        w->platform->focus();
        if (desc.owner && desc.owner->platform)
            desc.owner->platform->focus();
    }
    if (desc.main_window)
        a->set_main_window(w);
    return w;
}

window* window::open_window(const dialog_desc& d)
{
    window_desc desc;
    desc.app = app;
    desc.title = string::from_text_ref(translate(text_ref::from_string(d.title)));
    desc.x = d.x;
    desc.y = d.y;
    desc.width = d.width;
    desc.height = d.height;
    desc.owner = this;
    // Dialogs always get a back buffer and DPI scaling, and are attached to this window as a
    // child. The title is translated before creation.
    desc.no_erase = 1;
    desc.back_buffer = 1;
    desc.scale_by_dpi = 1;
    desc.default_position = d.default_position;
    desc.fixed_size = d.fixed_size;
    desc.no_minimize = d.no_minimize;
    desc.accept_files = d.accept_files;
    desc.centre_on_owner = d.centre_on_owner;
    desc.modal = d.modal;
    desc.background = background;
    desc.attach_to = this;
    desc.scale = dpi_scale();
    desc.quality = 16;
    window* w = create(desc);
    if (w && app)
        app->window_opened(app, w);
    return w;
}

window* window::open_modal(dialog_desc& d)
{
    // d is changed in place: the caller's description ends up fixed-size and modal, and its title
    // is cleared after the window opens.
    d.fixed_size = 1;
    d.modal = 1;
    window* w = open_window(d);
    if (w)
        w->bring_to_front();
    d.title.clear();
    return w;
}

// --- widget overrides ----------------------------------------------------------------------

void window::on_key(int32_t key, uint8_t pressed) { key_handler(key, pressed); }
void window::on_char(int32_t code) { char_handler(code); }

void window::on_style_changed()
{
    // Child windows are skipped: each one is the root of its own tree.
    for (int32_t i = 0; i < m_children.count; ++i) {
        // The strong reference keeps the child alive if a style handler removes it during the
        // loop.
        strong_ref<widget> c = m_children.data[i];
        if (!c->is_window())
            c->notify_style_changed();
    }
}

void* window::native_handle() const { return platform ? platform->handle() : nullptr; }

void window::focus_os_window()
{
    if (platform && !platform->has_focus())
        platform->focus();
}

void window::invalidate(const rect* r)
{
    // A window's local coordinates are its window coordinates. The region stores x, y, width and
    // height, and a rectangle with x1 < x0 counts as empty and is ignored.
    if (r) {
        if (r->x1 < r->x0)
            return;
        region.add(region_rect{r->x0, r->y0, r->x1 - r->x0, r->y1 - r->y0});
        return;
    }
    if (m_rect.x1 < m_rect.x0)
        return;
    region.add(region_rect{0, 0, m_rect.x1 - m_rect.x0, m_rect.y1 - m_rect.y0});
}

void window::set_focus() { focus_widget(this); }

void window::on_files_dropped(array<string>& paths) { drop_handler(paths); }

bool window::on_paint(void* handle)
{
    if (!paint_handler.is_empty())
        return paint_handler(handle);
    // Without a paint handler, the back buffer is presented only when it has pixels.
    if (!buffer || !buffer->has_pixels() || !platform)
        return false;
    return platform->present(*buffer);
}

void window::on_client_resize(int32_t w, int32_t h)
{
    // The buffer and canvas are resized before handlers and layout run, so that any painting uses
    // the new size.
    m_rect = rect{0, 0, w, h};
    if (buffer)
        buffer->resize(w, h);
    if (cv)
        cv->resize(w > 0 ? w : 1, h > 0 ? h : 1);
    resize_handler(w, h);
    for (int32_t i = 0; i < m_children.count; ++i) {
        strong_ref<widget> c = m_children.data[i];
        // Children flagged fill_window take the whole client rectangle before arrange runs.
        if (c->has_flags(flag_fill_window)) {
            c->m_rect = m_rect;
            c->on_resize(m_rect);
        }
    }
    arrange();
    invalidate(nullptr);
}

// --- input -------------------------------------------------------------------------------------

array<int32_t> window::pressed_keys(bool skip_modifiers) const
{
    array<int32_t> keys;
    // Keys are kept as bits for codes 0 to 191, the three 64-bit words of key_state.
    for (int32_t k = 0; k < 192; ++k) {
        if (!key_down(k))
            continue;
        if (skip_modifiers && k >= key_shift && k <= key_win)
            continue;
        keys.push(k);
    }
    return keys;
}

namespace {

// The innermost modal window open over the widget's tree, or null.
window* innermost_modal(widget* w)
{
    // Depth first: the first modal child window found wins, and a modal window open over it wins
    // over it in turn.
    for (int32_t i = 0; i < w->child_count(); ++i) {
        widget* c = w->child(i);
        if (c->is_window() && c != w->get_window() && static_cast<window*>(c)->is_modal()) {
            window* deeper = innermost_modal(c);
            return deeper ? deeper : static_cast<window*>(c);
        }
        if (window* found = innermost_modal(c))
            return found;
    }
    return nullptr;
}

}  // namespace

void window::dispatch_input(const input_event& e)
{
    // While a modal window is open, this window drops all its input. Only keyboard events are
    // forwarded, and only to the innermost modal window that still has an OS window.
    if (has_modal_window()) {
        // Keys belong to the modal window (a dialog, an open menu) even while the system
        // still gives the keyboard to this one, as it does right after the modal opened.
        if (e.kind == input_keyboard)
            if (window* modal = innermost_modal(this); modal && modal->native_handle())
                modal->dispatch_input(e);
        return;
    }
    // Handlers may close or release this window. The local reference keeps it valid until dispatch
    // ends.
    strong_ref<window> self(this);
    input_handler(e);
    strong_ref<widget> F = focused.lock_as<widget>();
    bool is_wheel = e.kind == input_mouse && e.mouse_kind == mouse_wheel;

    if (e.kind == input_mouse && e.mouse_kind == mouse_button) {
        // A captured widget takes the button ahead of the hovered one. Clicking a widget other
        // than the focused one drops focus, but gives it to no one.
        strong_ref<widget> T = captured.lock_as<widget>();
        if (!T)
            T = hovered.lock_as<widget>();
        if (T) {
            if (F && F.get() != T.get()) {
                F->on_focus_lost();
                focused.reset();
            }
            T->on_mouse_button(e.button, e.button_state);
        }
    } else if (e.kind == input_mouse && e.mouse_kind == mouse_move) {
        ipoint p{round_to_px(e.x), round_to_px(e.y)};
        mouse = dpoint{e.x, e.y};
        strong_ref<widget> H = hovered.lock_as<widget>();
        strong_ref<widget> C = captured.lock_as<widget>();
        // Moves at or below mouse_outside come from os_mouse_leave: nothing is hit, so the hovered
        // widget is left.
        bool outside = e.x <= mouse_outside || e.y <= mouse_outside;
        strong_ref<widget> N(outside ? nullptr : hit_test(p, 0));
        // While a widget holds the capture, only that widget can become hovered.
        if (C && N.get() != C.get())
            N.reset();
        if (H && N.get() != H.get()) {
            // Leave goes before enter, so the status text shown by the new widget's tooltip
            // replaces the cleared one.
            H->flags &= ~uint32_t(flag_hovered);
            set_status_text(text_ref());
            H->on_mouse_leave();
            hovered.reset();
        }
        if (N && N.get() != H.get()) {
            N->flags |= flag_hovered;
            string tip = N->get_tooltip();
            if (!tip.is_empty())
                set_status_text(tip.view());
            N->on_mouse_enter();
            hovered.from_object(N.get());
            // A disabled widget always shows the arrow cursor.
            set_cursor_if_changed(N->has_flags(flag_disabled) ? uint8_t(cursor_arrow) : N->cursor);
        }
        widget* T = C ? C.get() : N.get();
        if (T)
            T->on_mouse_move(T->window_to_local(dpoint{double(p.x), double(p.y)}), dpoint{double(p.x), double(p.y)});
    } else if (is_wheel) {
        // Example: three events of 0.4 notch add up to 1.2, and the third sends one step and keeps
        // 0.2. -1.3 sends -1 and keeps -0.3. Any other event clears the remainder.
        wheel_accumulator += e.wheel;
        strong_ref<widget> T = captured.lock_as<widget>();
        // Without capture, the wheel goes to the widget under the last known position that is not
        // flagged no_wheel.
        if (!T && std::isfinite(mouse.x) && std::isfinite(mouse.y))
            T = strong_ref<widget>(hit_test(ipoint{int32_t(mouse.x), int32_t(mouse.y)}, flag_no_wheel));
        if (T) {
            T->on_mouse_wheel(e.wheel);
            if (std::fabs(wheel_accumulator) >= 1.0) {
                double s = std::trunc(wheel_accumulator);
                T->on_wheel_steps(int32_t(s));
                wheel_accumulator -= s;
            }
        }
    } else if (e.kind == input_keyboard && e.key_kind == key_kind_char) {
        if (F)
            F->on_char(e.code_point);
        else
            on_char(e.code_point);
    } else if (e.kind == input_keyboard && e.key_kind == key_kind_key) {
        int32_t k = e.key;
        // Modifier state is tracked from every press and release, whichever widget receives the
        // key.
        int32_t bit = key_modifier_bit(k);
        if (bit) {
            if (e.pressed)
                modifiers |= bit;
            else
                modifiers &= ~bit;
        }
        // Example: key 70 sets bit 6 of word 1. Codes outside 1 to 191 are not stored.
        if (k > 0 && k < 192) {
            if (e.pressed)
                key_state[k >> 6] |= uint64_t(1) << (k & 63);
            else
                key_state[k >> 6] &= ~(uint64_t(1) << (k & 63));
        }
        // Shortcuts are matched only on presses. A matched shortcut consumes the key, so the
        // focused widget does not see it.
        if (!(e.pressed && dispatch_shortcut(F.get()))) {
            if (F)
                F->on_key(k, e.pressed);
            else
                on_key(k, e.pressed);
        }
    }
    if (!is_wheel)
        wheel_accumulator = 0;
}

bool window::dispatch_shortcut(widget* f)
{
    // The walk goes from the focused widget up to this window. A keys_local widget on the way
    // turns off every shortcut, the application's too. With no focused widget, only the
    // application registry is tried.
    for (widget* w = f; w; w = w->parent()) {
        if (w->has_flags(flag_keys_local))
            return false;
        if (command_info* r = w->get_commands())
            if (match_registry(r))
                return true;
        if (w == this)
            break;
    }
    // Application-wide shortcuts are off in a modal window and in a window under one.
    if (has_modal_window() || is_modal())
        return false;
    return app && app->command_registry() && match_registry(app->command_registry());
}

bool window::match_registry(command_info* registry)
{
    // Modifier keys are matched through the modifiers mask, not as pressed keys.
    array<int32_t> keys = pressed_keys(true);
    command* c = registry->match(modifiers, keys.data, keys.count);
    if (!c || !app)
        return false;
    strong_ref<command> hold(c);
    // The command runs after the frame, kept alive by its own reference, not inside input
    // dispatch.
    app->post_after_frame([hold] { hold->execute(); });
    return true;
}

// --- painting ------------------------------------------------------------------------------------

void window::paint_region_into(image& view, update_region& dirty, bool tell_os)
{
    // For an empty view, the target is zeroed so the canvas gets no pixels and nothing is painted.
    image target = view.width > 0 && view.height > 0 ? bottom_up_view(view) : image();
    if (view.width <= 0 || view.height <= 0) {
        target.width = 0;
        target.height = 0;
        target.row_bytes = 0;
        target.stride = 0;
        target.pixels = nullptr;
    }
    cv->set_target(&target);
    // Each dirty rectangle is painted as a separate pass over the tree. The whole window is the
    // clip, and the canvas clips each pass to that rectangle.
    for (auto c = dirty.begin(); c != dirty.end(); dirty.next(c)) {
        const region_rect& q = dirty.current(c);
        paint_context context;
        context.r = m_rect;
        context.clip = m_rect;
        context.dirty = rect{q.x, q.y, q.x + q.width, q.y + q.height};
        context.target = &target;
        context.cv = cv;
        if (target.pixels)
            paint_tree(ipoint{0, 0}, context);
        if (tell_os)
            invalidate_os_rect(context.dirty);
    }
    // The canvas must not keep a pointer to the local target after return.
    cv->set_target(nullptr);
}

bool window::flush_update()
{
    profile_zone zone;
    zone.begin1("window::flush_update");
    if (!cv)
        return false;
    // Without an OS window or pixels (after destruction or a failed resize) nothing can
    // be painted or shown: the dirty rectangles are dropped.
    if (!buffer || !buffer->has_pixels() || !native_handle()) {
        region.clear();
        return false;
    }
    // Nothing invalidated: nothing to paint or show (the common frame at rest).
    if (region.is_empty())
        return false;
    cv->ui_scale = dpi_scale();
    // The canvas dpi follows the scale: 1.5 gives 144.
    cv->dpi = round_to_px(96.0 * cv->ui_scale);
    // Painting uses the back buffer's view, tells the OS about each rectangle, and then asks it to
    // repaint at once.
    paint_region_into(buffer->view, region, true);
    update_now();
    region.clear();
    return true;
}

bool window::repaint_whole_into(image& out)
{
    if (!cv || !buffer || !buffer->has_pixels())
        return false;
    int32_t w = buffer->view.width;
    int32_t h = buffer->view.height;
    out.resize(w, h, 0u);
    update_region whole;
    // The whole window is painted into out without telling the OS. The pending region is left
    // untouched.
    whole.add(region_rect{0, 0, m_rect.x1 - m_rect.x0, m_rect.y1 - m_rect.y0});
    cv->ui_scale = dpi_scale();
    cv->dpi = round_to_px(96.0 * cv->ui_scale);
    paint_region_into(out, whole, false);
    return true;
}

void window::invalidate_os_rect(const rect& r)
{
    if (!platform || !platform->handle())
        return;
    int32_t h = m_rect.y1 - m_rect.y0;
    // The rectangle is turned to y-down client coordinates: with height 600, rows 10 to 20 become
    // 580 to 590.
    platform->invalidate_rect(r.x0, h - r.y1, r.x1, h - r.y0);
}

void window::update_now()
{
    if (platform && platform->handle())
        platform->update_now();
}

// --- activation, focus, capture, cursor ---------------------------------------------------------

void window::deactivate()
{
    set_status_text(text_ref());
    deactivate_handler();
    state &= ~uint32_t(window_active);
    // Keys released while the window was inactive are never reported, so all key and modifier
    // state is cleared.
    modifiers = 0;
    key_state[0] = key_state[1] = key_state[2] = 0;
    strong_ref<widget> f = focused.lock_as<widget>();
    if (f) {
        f->on_focus_lost();
        focused.reset();
    }
}

void window::set_focused_widget(widget* w)
{
    strong_ref<widget> o = focused.lock_as<widget>();
    // Setting the same widget again sends no events.
    if (o.get() == w)
        return;
    if (o)
        o->on_focus_lost();
    // The new widget is recorded before on_focus_gained, so has_focus() inside the handler already
    // answers true.
    focused.from_object(w);
    if (w)
        w->on_focus_gained();
}

void window::focus_widget(widget* w)
{
    focus_os_window();
    set_focused_widget(w);
}

bool window::is_focused(const widget* w) const
{
    if (!w)
        return false;
    // lock_as is not const, hence the casts in these queries.
    strong_ref<widget> f = const_cast<weak_ref&>(focused).lock_as<widget>();
    return f.get() == w;
}

bool window::is_captured(const widget* w) const
{
    if (!w)
        return false;
    strong_ref<widget> c = const_cast<weak_ref&>(captured).lock_as<widget>();
    return c.get() == w;
}

widget* window::focused_widget() const { return const_cast<weak_ref&>(focused).lock_as<widget>().get(); }
widget* window::hovered_widget() const { return const_cast<weak_ref&>(hovered).lock_as<widget>().get(); }
widget* window::captured_widget() const { return const_cast<weak_ref&>(captured).lock_as<widget>().get(); }

void window::set_capture(widget* w)
{
    captured.from_object(w);
    if (platform)
        platform->capture_mouse();
}

bool window::release_capture(widget* w)
{
    // Only the widget that holds the capture can release it.
    if (!is_captured(w))
        return false;
    if (platform)
        platform->release_mouse();
    captured.reset();
    return true;
}

void window::set_cursor(uint8_t kind)
{
    // The cursor is recorded even without an OS window, and set_cursor_if_changed compares against
    // this value.
    os_cursor = kind;
    if (platform && platform->handle())
        platform->set_cursor(kind);
}

void window::set_cursor_if_changed(uint8_t kind)
{
    if (kind != os_cursor)
        set_cursor(kind);
}

// --- display and OS services --------------------------------------------------------------------

float window::dpi_scale() const
{
    float f = platform ? platform->dpi_factor : 1.0f;
    // Example: application scale 1.25 and DPI factor 1.5 give 1.875.
    return app ? app->ui_scale * f : f;
}

void window::set_dpi_factor(float factor)
{
    if (platform)
        platform->dpi_factor = factor;
    arrange();
    invalidate(nullptr);
}

ipoint window::client_to_screen(ipoint p) const
{
    // Client points are y-up, and the platform expects y-down. Without a platform, the flipped
    // point is returned as is.
    int32_t h = m_rect.y1 - m_rect.y0;
    if (!platform)
        return ipoint{p.x, h - p.y};
    return platform->client_to_screen(p.x, h - p.y);
}

void window::bring_to_front()
{
    if (platform && platform->handle())
        platform->bring_to_front();
}

void window::send_close()
{
    if (platform && platform->handle())
        platform->send_close();
}

string window::get_clipboard_text() const { return platform ? platform->get_clipboard_text() : string(); }

bool window::set_clipboard_text(const string& text) { return platform ? platform->set_clipboard_text(text) : false; }

void window::enter_fullscreen()
{
    if (fullscreen || !platform)
        return;
    fullscreen = 1;
    platform->enter_fullscreen();
}

void window::leave_fullscreen()
{
    if (!fullscreen || !platform)
        return;
    fullscreen = 0;
    platform->leave_fullscreen();
}

theme* window::get_theme() const { return widget::get_theme(); }

// --- the portable half of the window procedure ----------------------------------------------------

void window::os_mouse_move(double x, double y_down)
{
    double h = m_rect.y1 - m_rect.y0;
    // The OS counts rows from the top: with height 600, row 0 becomes y = 599.
    dispatch_input(input_event::move(x, (h - 1) - y_down));
}

void window::os_mouse_leave() { dispatch_input(input_event::move(mouse_outside, mouse_outside)); }

void window::os_mouse_button(int32_t button, uint8_t st)
{
    strong_ref<window> self(this);
    // A press on an inactive window first takes the focus.
    if (st == 1 && !is_active() && platform)
        platform->focus();
    dispatch_input(input_event::button_event(button, st));
}

void window::os_mouse_wheel(float notches) { dispatch_input(input_event::wheel_event(notches)); }

void window::os_key(int32_t key, int32_t virtual_key, bool pressed)
{
    dispatch_input(input_event::key_event(key, pressed, virtual_key));
}

void window::os_char(int32_t unit)
{
    // A high surrogate is held until the next unit arrives. A low surrogate with no high before it
    // is dropped.
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        m_high_surrogate = unit;
        return;
    }
    int32_t high = m_high_surrogate;
    m_high_surrogate = 0;
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
        if (!high)
            return;
        // Example: 0xD83D then 0xDE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        unit = 0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00);
    }
    dispatch_input(input_event::char_event(unit));
}

void window::os_close_request()
{
    strong_ref<window> self(this);
    bool answer = !close_handler.is_empty() ? close_handler() : on_close_request();
    // The window closes only if the handler and every widget of the tree agree. Focus is cleared
    // before the OS window is destroyed.
    if (answer && can_close_tree()) {
        focus_widget(nullptr);
        if (platform)
            platform->destroy();
    }
}

void window::os_destroyed()
{
    strong_ref<window> self(this);
    strong_ref<window> owner = m_os_owner.lock_as<window>();
    // The OS owner gets the focus back.
    if (owner && owner->platform && owner->platform->handle())
        owner->platform->focus();
    buffer.reset();
    // Deferred release keeps the window alive until the end of the frame after it leaves its
    // parent and gives up the OS reference.
    if (app)
        app->release_later(this);
    remove_from_parent();
    // The guard makes sure the reference from create() is released only once.
    if (!m_os_reference_dropped) {
        m_os_reference_dropped = true;
        release();  // the reference create() made for the OS window
    }
}

void window::os_client_resized(int32_t w, int32_t h)
{
    strong_ref<window> self(this);
    on_client_resize(w, h);
    // A frame runs right away, so that layout and painting follow the resize while it is still
    // going on.
    if (app && app->on_main_thread())
        app->run_frame_now();
}

void window::os_dpi_changed(int32_t dpi)
{
    strong_ref<window> self(this);
    float f = float(dpi) / 96.0f;
    if (!dpi_handler.is_empty())
        dpi_handler(f);
    else
        on_dpi_changed(f);
    // The factor is stored, the tree laid out again and the whole window invalidated after the
    // handler has run.
    set_dpi_factor(f);
    if (app && app->on_main_thread())
        app->run_frame_now();
}

void window::os_files_dropped(array<string>& paths) { on_files_dropped(paths); }

// The OS has already taken the capture, so only the weak reference is dropped.
void window::os_capture_lost() { captured.reset(); }

}  // namespace tessel
