/*
 * Implements the widget tree. Each widget holds strong refs to its children and raw pointers to
 * its parent and window, and m_rect lies in the parent's coordinates, with x1 < x0 meaning the
 * widget has no rect. Frame-user counts, summed up the parent chain, let update_tree skip branches
 * with nothing to update. paint_tree and hit_test walk the children with offsets and clips, and
 * invalidation turns local rects into window rects. Rare data (style override, commands, tooltip,
 * name) lives in a pool-allocated extra block made on demand, and window or app services fall back
 * to fixed values without a window.
 */
#include "framework/ui/widget.h"

#include "framework/core/main_thread_queue.h"
#include "framework/graphics/canvas.h"
#include "framework/graphics/colour_tables.h"
#include "framework/ui/app_base.h"
#include "framework/ui/command.h"
#include "framework/ui/layout.h"
#include "framework/ui/theme.h"
#include "framework/ui/window.h"

#include <atomic>
#include <cmath>

namespace tessel {

namespace {

// Rounds halves away from zero: 1.5 gives 2 and -1.5 gives -2, because the int conversion
// truncates after ±0.5 is added. In dpi(), a scale of 1.25 gives 120.
int32_t round_half_away(double v) { return int32_t(v < 0 ? v - 0.5 : v + 0.5); }

// Accepts null and frees the style and commands before the block that points to them.
void free_extra(widget_extra_info* extra)
{
    if (!extra)
        return;
    if (extra->style)
        pool_delete(extra->style);
    if (extra->commands)
        pool_delete(extra->commands);
    pool_delete(extra);
}

// The built-in theme of widgets without a window: the light defaults, made once.
theme* default_theme()
{
    // Made on the first call only; later calls return the same pointer, which is never freed here.
    static theme* light = theme::light().detach();
    return light;
}

}  // namespace

widget::widget() = default;

widget::~widget()
{
    // Children can outlive this widget through other references, so their parent and window
    // pointers are cleared and the hover flag is dropped.
    for (strong_ref<widget>& c : m_children) {
        c->flags &= ~uint32_t(flag_hovered);
        c->m_parent = nullptr;
        c->m_window = nullptr;
    }
    m_children.destroy();
    // Bumping the epoch tells a running update_tree walk that its child list changed.
    ++m_children_epoch;
    if (m_parent)
        m_parent->remove_child(this);
    free_extra(m_extra);
    m_extra = nullptr;
}

// --- tree --------------------------------------------------------------------------------

bool widget::add_child(widget* child)
{
    // A child that already has a parent is refused. One already in the list reports true without
    // change.
    if (!child || child->m_parent)
        return false;
    for (const strong_ref<widget>& c : m_children)
        if (c.get() == child)
            return true;
    m_children.push(strong_ref<widget>(child));
    ++m_children_epoch;
    // The branch gets the window and the frame counts before on_attached runs, so the handler sees
    // them.
    child->set_window(m_window);
    child->m_parent = this;
    // Adds the child's branch counts to this widget and every ancestor, so update walks reach the
    // child.
    add_frame_users(child->m_frame_users, child->m_hidden_frame_users);
    child->on_attached(this);
    if (m_window && child->has_flags(flag_fill_window)) {
        child->m_rect = m_window->m_rect;
        child->on_resize(child->m_rect);
        child->arrange();
        child->invalidate(nullptr);
    }
    return true;
}

void widget::detach_child(widget* child)
{
    child->flags &= ~uint32_t(flag_hovered);
    child->set_window(nullptr);
    // The counts are subtracted only while the child is still linked here, so the branch counts
    // are not taken off twice.
    if (child->m_parent == this)
        add_frame_users(-child->m_frame_users, -child->m_hidden_frame_users);
    child->m_parent = nullptr;
    child->on_detached(this);
}

int32_t widget::take_child(widget* child)
{
    int32_t i = 0;
    while (i < m_children.count && m_children.data[i].get() != child)
        ++i;
    if (i == m_children.count)
        return -1;
    // Keeps the child alive after remove_at drops the list's reference, until detach_child and
    // on_detached are done.
    strong_ref<widget> hold(child);
    // Inside an application the final release is deferred. update_tree's walk without per-child
    // references relies on this.
    if (m_window && m_window->app)
        m_window->app->release_later(child);
    m_children.remove_at(i);
    ++m_children_epoch;
    detach_child(child);
    return i;
}

bool widget::remove_child(widget* child) { return take_child(child) >= 0; }

void widget::remove_from_parent()
{
    if (!m_parent)
        return;
    invalidate(nullptr);
    m_parent->remove_child(this);
}

void widget::remove_all_children()
{
    while (m_children.count > 0) {
        strong_ref<widget> last = m_children.last();
        last->invalidate(nullptr);
        remove_child(last.get());
        if (m_children.count > 0 && m_children.last().get() == last.get())
            m_children.pop();  // a refusing remove_child must not loop forever
    }
}

void widget::set_window(window* w)
{
    m_window = w;
    for (strong_ref<widget>& c : m_children)
        c->set_window(w);
}

void widget::invalidate(const rect* r)
{
    // A hidden widget, or one under a hidden ancestor, requests no repaint.
    if (!is_visible())
        return;
    if (m_parent && !m_parent->is_visible_in_tree())
        return;
    rect local = r ? *r : local_rect();
    // Nothing is invalidated without a rect or a window.
    if (local.x1 < local.x0 || !m_window)
        return;
    rect in_window = rect_to_window(local);
    m_window->invalidate(&in_window);
}

bool widget::is_visible_in_tree() const
{
    // Visibility is checked up to and including the nearest window, not beyond it.
    for (const widget* w = this; w; w = w->m_parent) {
        if (!w->is_visible())
            return false;
        if (w->is_window())
            return true;
    }
    return true;
}

int32_t widget::own_frame_need() const
{
    // Returns 1 while frames were asked for, before the first update (flag_updated clear), or
    // while the widget has commands whose states update each frame. The 0/1 result is added into
    // the counts.
    return m_wants_frames || (flags & flag_updated) == 0 || (m_extra && m_extra->commands) ? 1 : 0;
}

// While hidden, only a request made with while_hidden (m_wants_frames == 2) or a pending first
// update counts.
int32_t widget::own_hidden_frame_need() const { return m_wants_frames == 2 || (flags & flag_updated) == 0 ? 1 : 0; }

namespace {

// Raised by every change of a frame-user count and of a widget's visibility anywhere:
// a walk that saw none since it began may trust the counts and visibilities it read at
// its start.
std::atomic<uint32_t> g_frame_user_changes{0};

void note_frame_walk_change() { g_frame_user_changes.fetch_add(1, std::memory_order_relaxed); }

}  // namespace

void widget::add_frame_users(int32_t shown, int32_t hidden)
{
    // A zero change returns early and does not raise the change counter.
    if (shown == 0 && hidden == 0)
        return;
    note_frame_walk_change();
    // Each ancestor's counts include all its descendants: a child adding one shown user raises its
    // own count and every ancestor's by one.
    for (widget* w = this; w; w = w->m_parent) {
        w->m_frame_users += shown;
        w->m_hidden_frame_users += hidden;
    }
}

void widget::set_wants_frames(bool on, bool while_hidden)
{
    // 0 means no frames, 1 means only while shown, and 2 means also while hidden.
    change_frame_need([&] { m_wants_frames = on ? (while_hidden ? 2 : 1) : 0; });
}

void widget::update_tree(const frame_time& t, bool hidden)
{
    // A frozen branch is skipped entirely, including its first update.
    if (flags & flag_frozen)
        return;
    if ((flags & flag_updated) == 0) {
        change_frame_need([&] { flags |= flag_updated; });
        on_first_update(t);
    }
    // update runs on every frame with 2, and with 1 only while shown.
    if (m_wants_frames == 2 || (m_wants_frames == 1 && !hidden))
        update(t);
    if (!hidden && m_extra && m_extra->commands)
        m_extra->commands->update_states();
    // Updates may add or remove children. The walk goes over a copy of the pointers of
    // the children whose branches have frame users; once the children changed, a
    // pointer counts only while it is still a child (a removed child may be gone
    // already), and children added meanwhile wait for the next frame.
    // Inside an application's window a removed child is kept alive until the end of
    // the next frame (deferred release), so the walk needs no reference per child;
    // elsewhere each child is held while it updates.
    const uint32_t epoch = m_children_epoch;
    const bool deferred = get_app() != nullptr;
    auto visit = [&](widget* c) {
        if (m_children_epoch != epoch && !has_child(c))
            return;
        if (c->has_flags(flag_frozen) || c->is_window())
            return;
        const bool child_hidden = hidden || !c->is_visible();
        if ((child_hidden ? c->m_hidden_frame_users : c->m_frame_users) <= 0)
            return;
        if (deferred) {
            c->update_tree(t, child_hidden);
        } else {
            strong_ref<widget> hold(c);
            c->update_tree(t, child_hidden);
        }
    };
    // The users left among the children not looked at yet: once they are all found the
    // rest of the children (each a cache miss away) need not be read. Only the children
    // the walk enters are taken (their branch has users for the way it is shown): a
    // frame at rest copies the few that lead somewhere, and a page area with many
    // hidden pages costs no allocation.
    int32_t left = hidden ? m_hidden_frame_users - own_hidden_frame_need() : m_frame_users - own_frame_need();
    const uint32_t changes = g_frame_user_changes.load(std::memory_order_relaxed);
    struct due_child {
        widget* w;
        int32_t index;
    };
    inline_array<due_child, 16> due;
    for (int32_t i = 0; i < m_children.count && left > 0; ++i) {
        widget* c = m_children.data[i].get();
        left -= hidden ? c->m_hidden_frame_users : c->m_frame_users;
        // Window children are counted against left but not walked here.
        if (c->is_window())
            continue;
        const bool child_hidden = hidden || !c->is_visible();
        if ((child_hidden ? c->m_hidden_frame_users : c->m_frame_users) > 0)
            due.push(due_child{c, i});
    }
    for (int32_t k = 0; k < due.count; ++k) {
        visit(due.data[k].w);
        // The change counter is compared after each visit, because a visit may change counts or
        // visibility anywhere.
        if (g_frame_user_changes.load(std::memory_order_relaxed) != changes) {
            // A count or a visibility changed under way: a child passed over may have
            // to be entered now. The rest of the children are walked one by one, all
            // of them when the children stayed the same, else the ones taken.
            inline_array<widget*, 32> rest;
            // With an unchanged child list, every later child is reread, since a count change may
            // have made a skipped one due.
            if (m_children_epoch == epoch) {
                for (int32_t i = due.data[k].index + 1; i < m_children.count; ++i)
                    rest.push(m_children.data[i].get());
            } else {
                for (int32_t j = k + 1; j < due.count; ++j)
                    rest.push(due.data[j].w);
            }
            for (widget* c : rest)
                visit(c);
            // The fallback already visited the remaining entries, so the outer loop must not
            // continue.
            return;
        }
    }
}

bool widget::has_child(const widget* c) const
{
    for (const strong_ref<widget>& mine : m_children)
        if (mine.get() == c)
            return true;
    return false;
}

void widget::paint_tree(ipoint origin, paint_context& context)
{
    // An empty dirty area (x0 > x1) or a hidden widget paints nothing here, and neither do its
    // children.
    if (context.dirty.x0 > context.dirty.x1 || !is_visible())
        return;
    canvas& cv = *context.cv;
    bool no_clip = has_flags(flag_no_clip);
    cv.set_clip(no_clip ? empty_rect : context.clip);
    // The background is filled only when its alpha byte is nonzero.
    if ((background >> 24) != 0) {
        rect fill = rect_intersect(context.dirty, no_clip ? context.clip : context.r);
        rect visible_clip = rect_intersect(context.clip, context.dirty);
        if (!rect_is_empty(fill) && fill.x1 > fill.x0 && fill.y1 > fill.y0) {
            update_region& region = cv.scratch_region;
            region.clear();
            region.add(region_rect{fill.x0, fill.y0, fill.x1 - fill.x0, fill.y1 - fill.y0});
            // Areas under opaque descendants are cut out so they are not filled twice. The
            // remaining rectangles of the canvas's reused scratch region are drawn one by one.
            subtract_opaque(region, visible_clip);
            draw_style style;
            style.fill_colour = background;
            for (auto c = region.begin(); c != region.end(); region.next(c)) {
                const region_rect& q = region.current(c);
                cv.draw_rect(rect{q.x, q.y, q.x + q.width, q.y + q.height}, style);
            }
        }
    }
    cv.narrow_clip(rect_intersect(context.clip, context.dirty));
    draw(context);
    for (int32_t i = 0; i < m_children.count; ++i) {
        widget* c = m_children.data[i].get();
        if (c->is_window() || c->m_rect.x1 < c->m_rect.x0)
            continue;
        rect r{c->m_rect.x0 + origin.x, c->m_rect.y0 + origin.y, c->m_rect.x1 + origin.x, c->m_rect.y1 + origin.y};
        paint_context child = context;
        child.r = r;
        child.clip = r;
        // Children wholly outside the dirty area are skipped; the edges count as inside.
        if (r.x0 > context.dirty.x1 || r.x1 < context.dirty.x0 || r.y0 > context.dirty.y1 || r.y1 < context.dirty.y0)
            continue;
        // Under flag_no_clip a child's clip is its own rect only, so it may paint beyond this
        // widget.
        if (!no_clip) {
            child.clip = rect_intersect(child.clip, context.clip);
            if (rect_is_empty(child.clip))
                continue;
        }
        c->paint_tree(ipoint{origin.x + c->m_rect.x0, origin.y + c->m_rect.y0}, child);
    }
}

void widget::subtract_opaque(update_region& region, const rect& clip) const
{
    for (const strong_ref<widget>& cref : m_children) {
        const widget* c = cref.get();
        if (!c->is_visible() || c->is_window() || c->m_rect.x1 < c->m_rect.x0)
            continue;
        rect r = rect_intersect(c->rect_to_window(c->local_rect()), clip);
        if (rect_is_empty(r))
            continue;
        // A child counts as opaque by flag or by alpha 255. Its descendants are subtracted either
        // way, clipped to its rect unless it has flag_no_clip.
        if (c->has_flags(flag_opaque) || (c->background >> 24) == 255)
            region.subtract(region_rect{r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0});
        c->subtract_opaque(region, c->has_flags(flag_no_clip) ? clip : r);
    }
}

widget* widget::hit_test(ipoint p, uint32_t mask)
{
    if (m_rect.x1 < m_rect.x0)
        return nullptr;
    // p is in the parent's coordinates, and q is the same point in this widget's.
    ipoint q{p.x - m_rect.x0, p.y - m_rect.y0};
    int32_t w = m_rect.x1 - m_rect.x0;
    int32_t h = m_rect.y1 - m_rect.y0;
    bool inside = q.x >= 0 && q.x < w && q.y >= 0 && q.y < h;
    if (!has_flags(flag_no_clip) && !inside)
        return nullptr;
    // Descendants are tested with flag_mouse_transparent added, so a transparent child is never
    // returned, though its own children can be.
    uint32_t child_mask = mask | flag_mouse_transparent;
    // The first child in list order that reports a hit wins.
    for (int32_t i = 0; i < m_children.count; ++i) {
        widget* c = m_children.data[i].get();
        if (!c->is_visible() || c->is_window())
            continue;
        if (widget* hit = c->hit_test(q, child_mask))
            return hit;
    }
    // This widget matches only with none of the mask flags set and the point inside. A
    // flag_no_clip widget may have searched its children outside its rect.
    if ((flags & mask) != 0 || !inside)
        return nullptr;
    return this;
}

bool widget::can_close_tree()
{
    // Every child is asked even after one refuses, and on_close of this widget runs last. The
    // result is true only when all agree.
    bool all = true;
    for (int32_t i = 0; i < m_children.count; ++i) {
        // The strong ref keeps each child alive if a handler removes it during the call.
        strong_ref<widget> c = m_children.data[i];
        if (!c->can_close_tree())
            all = false;
    }
    return on_close() && all;
}

void widget::notify_language_changed()
{
    on_language_changed();
    for (int32_t i = 0; i < m_children.count; ++i) {
        strong_ref<widget> c = m_children.data[i];
        c->notify_language_changed();
    }
}

void widget::notify_style_changed()
{
    on_style_changed();
    for (int32_t i = 0; i < m_children.count; ++i) {
        strong_ref<widget> c = m_children.data[i];
        if (!c->is_window())
            c->notify_style_changed();
    }
}

void widget::layout_children()
{
    for (int32_t i = 0; i < m_children.count; ++i) {
        strong_ref<widget> c = m_children.data[i];
        if (!c->is_window())
            c->arrange();
    }
}

bool widget::has_modal_window() const
{
    for (const strong_ref<widget>& c : m_children) {
        const widget* w = c.get();
        // Finds a modal window below this widget other than its own window. The search goes into
        // every branch, window children included.
        if (w->is_window() && w != m_window && static_cast<const window*>(w)->is_modal())
            return true;
        if (w->has_modal_window())
            return true;
    }
    return false;
}

// --- geometry and state -------------------------------------------------------------------

void widget::set_size(int32_t w, int32_t h)
{
    // An unchanged size does nothing. A widget without a rect is first placed at 0,0.
    if (m_rect.x1 >= m_rect.x0 && m_rect.x1 - m_rect.x0 == w && m_rect.y1 - m_rect.y0 == h)
        return;
    if (m_rect.x1 < m_rect.x0)
        m_rect = rect{0, 0, 0, 0};
    m_rect.x1 = m_rect.x0 + w;
    m_rect.y1 = m_rect.y0 + h;
    invalidate(nullptr);
    on_resize(m_rect);
    // The parent rearranges its children; a root arranges itself.
    if (m_parent)
        m_parent->arrange();
    else
        arrange();
}

void widget::set_position(ipoint p)
{
    // A widget without a rect cannot be moved.
    if (m_rect.x1 < m_rect.x0 || (m_rect.x0 == p.x && m_rect.y0 == p.y))
        return;
    int32_t w = m_rect.x1 - m_rect.x0;
    int32_t h = m_rect.y1 - m_rect.y0;
    m_rect = rect{p.x, p.y, p.x + w, p.y + h};
    invalidate(nullptr);
}

void widget::set_visible(bool visible)
{
    if (((flags & flag_hidden) == 0) == visible)
        return;
    // Invalidating before and after the change repaints both while visible: the first call runs
    // while hiding, the second after showing.
    invalidate(nullptr);
    if (visible)
        flags &= ~uint32_t(flag_hidden);
    else
        flags |= flag_hidden;
    note_frame_walk_change();
    if (m_window)
        m_window->arrange();
    invalidate(nullptr);
}

void widget::change_hide_count(int32_t delta)
{
    // When the count crosses zero, the area is invalidated while the widget is still visible.
    if ((hide_count > 0) != (hide_count + delta > 0))
        invalidate(nullptr);
    bool before = is_visible();
    hide_count += delta;
    if (before != is_visible()) {
        note_frame_walk_change();
        invalidate(nullptr);
        if (m_parent)
            m_parent->arrange();
    }
}

void widget::set_enabled(bool enabled)
{
    if (is_enabled() == enabled)
        return;
    if (enabled)
        flags &= ~uint32_t(flag_disabled);
    else
        flags |= flag_disabled;
    invalidate(nullptr);
}

void widget::set_flags(uint32_t mask, bool value)
{
    change_frame_need([&] {
        if (value)
            flags |= mask;
        else
            flags &= ~mask;
    });
    // A change of flag_hidden through set_flags must also raise the walk counter, as set_visible
    // does.
    if (mask & flag_hidden)
        note_frame_walk_change();
    if ((mask & flag_hidden) && m_window)
        m_window->arrange();
}

void widget::set_background_color(uint32_t argb)
{
    if (background == argb)
        return;
    background = argb;
    invalidate(nullptr);
}

rect widget::local_rect() const
{
    // The no-rect marker is returned unchanged.
    if (m_rect.x1 < m_rect.x0)
        return m_rect;
    return rect{0, 0, m_rect.x1 - m_rect.x0, m_rect.y1 - m_rect.y0};
}

// Flags override the given anchor, and later tests win: flag_text_center_x beats left and right,
// and flag_text_bottom beats top and centre. For y, 1 is top and 0 is bottom.
anchor2 widget::text_anchor(anchor2 a) const
{
    if (flags & flag_text_left)
        a.x = 0;
    if (flags & flag_text_right)
        a.x = 1;
    if (flags & flag_text_center_x)
        a.x = 0.5f;
    if (flags & flag_text_top)
        a.y = 1;
    if (flags & flag_text_center_y)
        a.y = 0.5f;
    if (flags & flag_text_bottom)
        a.y = 0;
    return a;
}

// --- coordinates --------------------------------------------------------------------------

ipoint widget::window_origin() const
{
    ipoint o{0, 0};
    // Sums the rect origins up to but not including the window. Widgets without a rect add
    // nothing.
    for (const widget* w = this; w && !w->is_window(); w = w->m_parent) {
        if (w->m_rect.x1 < w->m_rect.x0)
            continue;
        o.x += w->m_rect.x0;
        o.y += w->m_rect.y0;
    }
    return o;
}

rect widget::rect_to_window(const rect& r) const
{
    if (r.x1 < r.x0)
        return r;
    ipoint o = window_origin();
    return rect{r.x0 + o.x, r.y0 + o.y, r.x1 + o.x, r.y1 + o.y};
}

dpoint widget::window_to_local(dpoint p) const
{
    ipoint o = window_origin();
    return dpoint{p.x - o.x, p.y - o.y};
}

dpoint widget::mouse_position() const
{
    if (!m_window)
        return dpoint{-1000, -1000};
    return window_to_local(m_window->mouse);
}

ipoint widget::to_screen(ipoint p) const
{
    if (!m_window)
        return ipoint{-1000, -1000};
    ipoint o = window_origin();
    return m_window->client_to_screen(ipoint{p.x + o.x, p.y + o.y});
}

// --- display and style --------------------------------------------------------------------

float widget::dpi_scale() const { return m_window ? m_window->dpi_scale() : 1.0f; }

int32_t widget::dpi() const { return round_half_away(96.0 * dpi_scale()); }

font* widget::get_font(int32_t slot) const
{
    app_base* a = get_app();
    return a ? a->get_font(slot) : nullptr;
}

theme* widget::get_theme() const
{
    app_base* a = get_app();
    return a && a->get_theme() ? a->get_theme() : default_theme();
}

uint32_t widget::disabled_color(uint32_t c) const { return get_theme()->disabled_look(c); }

void widget::set_style_override(const widget_override_info& info)
{
    widget_extra_info* extra = ensure_extra();
    if (!extra->style)
        extra->style = pool_new<widget_override_info>();
    *extra->style = info;
    invalidate(nullptr);
}

text_ref widget::translate(text_ref text) const
{
    app_base* a = get_app();
    return a ? a->translate(text) : text;
}

// --- application and window services --------------------------------------------------------

app_base* widget::get_app() const { return m_window ? m_window->app : nullptr; }

void widget::ask_frame() const
{
    if (app_base* a = get_app())
        a->ask_frame();
}

int32_t widget::key_modifiers() const { return m_window ? m_window->modifiers : 0; }

void widget::set_status_text(text_ref text)
{
    if (app_base* a = get_app())
        a->status_text(text);
}

void widget::post_user_message(int32_t level, text_ref text)
{
    app_base* a = get_app();
    if (!a)
        return;
    // On the main thread the message is delivered at once.
    if (a->on_main_thread()) {
        a->user_message(level, text);
        return;
    }
    // Another thread: the text is copied and delivered on the main thread.
    string copy = string::from_text_ref(text);
    // The copy is captured by value, so it outlives the caller's text.
    a->post_main_thread([a, level, copy] { a->user_message(level, text_ref::from_string(copy)); });
}

bool widget::set_clipboard_text(const string& text) { return m_window ? m_window->set_clipboard_text(text) : false; }

string widget::get_clipboard_text() const { return m_window ? m_window->get_clipboard_text() : string(); }

void widget::close_window()
{
    if (!m_window)
        return;
    // The strong ref keeps the window alive through send_close; the app's release of it is
    // deferred.
    strong_ref<window> w(m_window);
    if (w->app)
        w->app->release_later(w.get());
    w->send_close();
}

void widget::release_later()
{
    if (app_base* a = get_app())
        a->release_later(this);
}

// --- focus and capture ----------------------------------------------------------------------

void widget::set_focus()
{
    if (m_window)
        m_window->focus_widget(this);
}

bool widget::has_focus() const { return m_window && m_window->is_focused(this); }

bool widget::release_focus()
{
    if (!has_focus())
        return false;
    on_focus_lost();
    // on_focus_lost runs while the widget still has focus.
    m_window->focused.reset();
    return true;
}

void widget::capture_mouse()
{
    if (m_window)
        m_window->set_capture(this);
}

bool widget::release_mouse() { return m_window ? m_window->release_capture(this) : false; }

bool widget::has_mouse_capture() const { return m_window && m_window->is_captured(this); }

// --- tooltips, names, commands ------------------------------------------------------------

widget_extra_info* widget::ensure_extra()
{
    if (!m_extra)
        m_extra = pool_new<widget_extra_info>();
    return m_extra;
}

void widget::set_tooltip(const char* text) { ensure_extra()->tooltip = text; }
void widget::set_tooltip_string(const string& text) { ensure_extra()->tooltip = text; }
string widget::get_tooltip() const { return m_extra ? m_extra->tooltip : string(); }
void widget::set_name(const string& name) { ensure_extra()->name = name; }
string widget::get_name() const { return m_extra ? m_extra->name : string(); }

bool widget::add_command(const command& c)
{
    widget_extra_info* extra = ensure_extra();
    // Commands make own_frame_need 1, so their creation goes through change_frame_need.
    if (!extra->commands)
        change_frame_need([&] { extra->commands = pool_new<command_info>(); });
    return extra->commands->add(c);
}

command* widget::find_command(text_ref id) const
{
    // Searches this widget and its ancestors nearest first, then the app.
    for (const widget* w = this; w; w = w->m_parent) {
        if (command_info* r = w->get_commands())
            if (command* c = r->find(id))
                return c;
    }
    app_base* a = get_app();
    return a ? a->find_command(id) : nullptr;
}

// --- tree queries ---------------------------------------------------------------------------

int32_t widget::index_in_parent() const
{
    if (!m_parent)
        return -1;
    for (int32_t i = 0; i < m_parent->m_children.count; ++i)
        if (m_parent->m_children.data[i].get() == this)
            return i;
    return -1;
}

widget* widget::sibling(int32_t offset) const
{
    int32_t i = index_in_parent();
    if (i < 0)
        return nullptr;
    int32_t j = i + offset;
    if (j < 0 || j >= m_parent->m_children.count)
        return nullptr;
    return m_parent->m_children.data[j].get();
}

bool widget::layout_weight(double& weight) const
{
    // Only a parent whose type_name is "layout" is treated as a layout. The spec with this child's
    // index must exist and be of kind weight.
    if (!m_parent || !m_parent->type_name().equals(text_ref::literal("layout")))
        return false;
    const class layout* l = static_cast<const class layout*>(m_parent);
    int32_t i = index_in_parent();
    if (i < 0 || i >= l->specs.count || l->specs.data[i].kind != size_kind_weight)
        return false;
    weight = l->specs.data[i].value;
    return true;
}

bool widget::set_layout_weight(double weight, bool relayout)
{
    double old;
    if (!layout_weight(old))
        return false;
    class layout* l = static_cast<class layout*>(m_parent);
    // The weight is stored as a float.
    l->specs.data[index_in_parent()].value = float(weight);
    layout::note_weights_changed();
    if (relayout)
        l->arrange();
    return true;
}

}  // namespace tessel
