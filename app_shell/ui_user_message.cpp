/*
 * Keeps the most recent messages in a fixed ring that any thread can append to, and shows them in
 * a virtual listbox whose background fades. add writes under the exclusive lock, raises an atomic
 * counter and posts a wake-up. The per-frame update notices the counter change, restarts the
 * countdown and scrolls to the newest row. It then fades the list and finally stops asking for
 * frames.
 */
#include "app_shell/ui_user_message.h"

#include "framework/core/main_thread_queue.h"
#include "framework/ui/font.h"
#include "framework/ui/layout.h"
#include "framework/ui/listbox.h"
#include "framework/ui/widget_paint.h"
#include "framework/graphics/canvas.h"

#include <algorithm>
#include <cmath>

using namespace tessel;

namespace orvane {

ui_user_message::ui_user_message()
{
    flags |= flag_fill_window;
    // Frames while a message shows or fades; hidden between messages it rests until
    // add wakes it.
    set_wants_frames(true);
}

ui_user_message::~ui_user_message() = default;

uint32_t ui_user_message::level_colour(int32_t stored_level)
{
    // Only the low 24 bits matter; draw_row replaces the top byte with its own alpha.
    switch (stored_level) {
    case 3:
        return 0xFF40FF40;
    case 4:
        return 0xFFFFFF40;
    case 5:
    case 6:
        return 0xFFFF4040;
    default:
        return 0xFFFFFFFF;
    }
}

void ui_user_message::add(int32_t level, text_ref text)
{
    const int32_t stored_level = level == 0 ? 0 : level == 1 ? 4 : 5;
    lock.lock();
    if (stored == kept) {
        // Full: the oldest goes.
        ring[head] = message();
        head = (head + 1) % kept;
        --stored;
    }
    message& m = ring[(head + stored) % kept];
    m.level = stored_level;
    m.text = string::from_text_ref(text);
    ++stored;
    lock.unlock();
    // The counter is raised outside the lock; update only compares it with the last value it saw.
    message_counter.fetch_add(1);
    // Posted after the count is raised, so the update it brings sees the message.
    weak_ref self(this);
    main_thread_post(main_thread_callable([self]() mutable {
        if (strong_ref<ui_user_message> m = self.lock_as<ui_user_message>())
            m->set_wants_frames(true);
    }));
}

int32_t ui_user_message::count()
{
    lock.lock_shared();
    const int32_t n = stored;
    lock.unlock_shared();
    return n;
}

bool ui_user_message::entry(int32_t index, int32_t& level, string& text)
{
    lock.lock_shared();
    const bool ok = index >= 0 && index < stored;
    if (ok) {
        const message& m = ring[(head + index) % kept];
        level = m.level;
        text = m.text;
    }
    lock.unlock_shared();
    return ok;
}

void ui_user_message::build()
{
    if (root)
        return;
    strong_ref<layout> row = layout::horizontal(layout_params());
    if (!add_child(row.get()))
        return;
    root = row.get();
    strong_ref<layout> column = layout::vertical(layout_params());
    if (!row->add(column.get(), size_weight(1.0f)))
        return;
    listbox_params p;
    p.options.is_virtual = 1;
    p.options.no_keyboard = 1;
    strong_ref<listbox> l = make_ref<listbox>(p);
    p.destroy();
    // The row count is read live, under the shared lock, each time the listbox asks for it.
    l->row_count_source = delegate<int32_t()>([this] { return count(); });
    l->draw_row = delegate<void(paint_context&, int32_t, const rect&, uint32_t, uint32_t)>(
        [this](paint_context& pc, int32_t index, const rect& r, uint32_t, uint32_t) { draw_row(pc, index, r); });
    widget_override_info style;
    style.background = colour;
    style.has_background = 1;
    l->set_style_override(style);
    if (column->add(l.get(), size_weight(1.0f)))
        list = l.get();
}

void ui_user_message::arrange()
{
    build();
    if (root)
        root->set_size(width(), height());
    widget::arrange();
}

void ui_user_message::draw_row(paint_context& pc, int32_t index, const rect& r)
{
    int32_t level = 0;
    string text;
    if (!pc.cv || !entry(index, level, text))
        return;
    const uint32_t fade = colour >> 24;
    // Text is drawn slightly more opaque than the background. At the full 248 it is 255, and at a
    // background alpha of 100 it is 108.
    const uint32_t alpha = fade >= 248 ? 255 : fade + 8;
    const uint32_t c = (level_colour(level) & 0x00FFFFFF) | (alpha << 24);
    fitted_text placed;
    if (fit_text(placed, get_font(2), text.view(), r, 0.0f, 1.0f, 1.0))
        draw_fitted_text(*pc.cv, get_font(2), text.view(), placed, c);
}

void ui_user_message::update(const frame_time& t)
{
    const double dt = t.delta;
    if (countdown > 0) {
        countdown = std::max(0.0, countdown - dt);
        set_visible(countdown > 0);
        uint32_t alpha = 248;
        // The last second maps linearly onto alpha, so 0.5 seconds left gives 124. Before that,
        // alpha stays at 248.
        if (countdown < 1.0)
            alpha = uint32_t(std::clamp(std::lround(countdown * 248.0), 0L, 255L));
        const uint32_t faded = (colour & 0x00FFFFFF) | (alpha << 24);
        // The style is set and the widget redrawn only when the alpha actually changed, so steady
        // frames of the countdown cost nothing extra.
        if (faded != colour) {
            colour = faded;
            if (list) {
                widget_override_info style;
                style.background = colour;
                style.has_background = 1;
                list->set_style_override(style);
            }
            redraw();
        }
    }
    const int32_t counter = message_counter.load();
    // A new message restarts the full show_seconds countdown, even if an earlier one was already
    // fading.
    if (counter != seen_counter) {
        seen_counter = counter;
        countdown = show_seconds;
        colour = (colour & 0x00FFFFFF) | (248u << 24);
        set_visible(true);
        build();
        if (list) {
            list->update(t);
            list->scroll_to_row(count() - 1, 0);
        }
        redraw();
    }
    // Frames stop only when the fade is over and no message arrived since the check above. A later
    // add turns frames back on through its posted callable.
    if (countdown <= 0 && message_counter.load() == seen_counter)
        set_wants_frames(false);
}

}  // namespace orvane
