/*
 * Collects log lines into a console list and shows them at frame time. on_log can run on any
 * thread the logger calls from: it appends into the ring buffer `lines` under `lines_lock` and
 * bumps the atomic `added_count` and `dropped_count`. On the main thread, update compares those
 * counters with the values it last saw and, at most once per `take_interval`, copies the ring in
 * order into `shown`. The list's count and draw delegates read only `shown`, so painting never
 * takes the lock. The destructor unhooks the logger before it empties the buffers.
 */
#include "views/ui_console.h"

#include "framework/graphics/canvas.h"
#include "framework/ui/key_codes.h"
#include "framework/ui/layout.h"
#include "framework/ui/listbox.h"
#include "framework/ui/widget_paint.h"

#include <utility>

namespace orvane {

using namespace tessel;

namespace {

// The console's list: Tilde and Escape go to the console (which closes its window),
// every other key to the list.
class console_list : public listbox {
public:
    console_list(listbox_params& p, ui_console* owner) : listbox(p), owner(owner) {}
    void on_key(int32_t key, uint8_t pressed) override
    {
        if (key == key_tilde || key == key_escape) {
            owner->on_key(key, pressed);
            return;
        }
        listbox::on_key(key, pressed);
    }
    ui_console* owner;  // the list's parent's parent: lives longer than the list
};

}  // namespace

ui_console::ui_console()
{
    set_wants_frames(true, false);
    add_flags(flag_fill_window);
    // The sink is bound before it is registered, so the logger never holds an unbound callback.
    log_sink.bind_method<&ui_console::on_log>(this);
    if (logger* l = logger::instance())
        l->add_callback(log_sink);
}

ui_console::~ui_console()
{
    // Waits for calls already inside on_log; none starts afterwards.
    if (logger* l = logger::instance())
        l->remove_callback(log_sink);
    log_sink.reset();
    rw_mutex::write_lock guard(lines_lock);
    lines.resize(0);
    line_count = 0;
    shown.resize(0);
}

void ui_console::on_log(int level, text_ref text)
{
    // The new line is built outside the lock, so the text copy does not hold up readers.
    console_line fresh;
    fresh.level = level;
    fresh.text.assign_text_ref(text);
    string dropped;
    {
        rw_mutex::write_lock guard(lines_lock);
        int32_t capacity = lines.count;
        // A full ring (or the empty one at the start, where capacity 0 equals a count of 0) is
        // straightened and then grown.
        if (line_count >= capacity) {
            // Rotate the oldest line to index 0, then grow behind the newest.
            if (capacity > 0 && oldest > 0) {
                auto reverse = [this](int32_t a, int32_t b) {
                    for (--b; a < b; ++a, --b)
                        std::swap(lines.data[a], lines.data[b]);
                };
                reverse(0, oldest);
                reverse(oldest, capacity);
                reverse(0, capacity);
            }
            if (capacity > 0)
                newest = ((newest - oldest) % capacity + capacity) % capacity;
            oldest = 0;
            // Grows by one while fewer than 2 lines are held, then by half: 4 lines become 6
            // slots.
            lines.resize(line_count < 2 ? line_count + 1 : line_count * 3 / 2);
            capacity = lines.count;
        }
        // The first line ever goes to slot 0, since capacity is then 1.
        newest = (newest + 1) % capacity;
        lines.data[newest].level = fresh.level;
        lines.data[newest].text = std::move(fresh.text);
        ++line_count;
        // Beyond `line_limit` the oldest line leaves and `oldest` moves on one slot, keeping the
        // count at the limit.
        if (line_count > line_limit) {
            // Freed after the lock is released.
            dropped = std::move(lines.data[oldest].text);
            oldest = (oldest + 1) % capacity;
            --line_count;
            dropped_count.fetch_add(1);
        }
        added_count.fetch_add(1);
    }
}

int32_t ui_console::row_count()
{
    rw_mutex::read_lock guard(lines_lock);
    return line_count;
}

int32_t ui_console::capacity()
{
    rw_mutex::read_lock guard(lines_lock);
    return lines.count;
}

bool ui_console::line(int32_t k, console_line& out)
{
    rw_mutex::read_lock guard(lines_lock);
    if (k < 0 || k >= line_count)
        return false;
    // Line k counts from the oldest, wrapping around the ring.
    out = lines.data[(oldest + k) % lines.count];
    return true;
}

uint32_t ui_console::level_colour(int32_t level)
{
    // Levels 5 and 6 share one colour; levels not listed here are drawn in the default colour.
    switch (level) {
    case 3: return 0xFF40FF40u;
    case 4: return 0xFFFFFF40u;
    case 5:
    case 6: return 0xFFFF4040u;
    default: return 0xFFFFFFFFu;
    }
}

void ui_console::update(const frame_time& t)
{
    // Both counters are compared with the last seen values; nothing is copied when neither moved.
    const int32_t added = added_count.load();
    const int32_t dropped = dropped_count.load();
    if (added == seen_added && dropped == seen_dropped)
        return;
    // Copies are limited to one per `take_interval` of frame time, however fast lines arrive.
    if (t.total - shown_at < take_interval)
        return;
    shown_at = t.total;
    {
        rw_mutex::write_lock guard(lines_lock);
        // `shown` is rebuilt in order from the oldest line, so row 0 is the oldest line kept.
        shown.resize(line_count);
        for (int32_t k = 0; k < line_count; ++k)
            shown.data[k] = lines.data[(oldest + k) % lines.count];
    }
    // New lines change the row count: the list recounts and scrolls to the last row.
    if (added != seen_added) {
        seen_added = added;
        if (list) {
            list->update(frame_time{0, 0});
            if (shown.count > 0)
                list->scroll_to_row(shown.count - 1, 0);
        }
    }
    if (dropped != seen_dropped) {
        seen_dropped = dropped;
        if (list)
            list->redraw();
    }
}

void ui_console::on_attached(widget*)
{
    // Shown anew: the lines that came meanwhile are taken at the next frame.
    shown_at = -1e300;
}

void ui_console::on_resize(const rect&)
{
    if (!root)
        build();
    if (root)
        root->set_size(width(), height());
}

void ui_console::arrange()
{
    if (!root)
        build();
    if (root)
        root->set_size(width(), height());
    layout_children();
}

void ui_console::on_key(int32_t key, uint8_t pressed)
{
    // Only a key press closes the window; the release of Tilde or Escape is ignored.
    if (pressed && (key == key_tilde || key == key_escape))
        close_window();
}

void ui_console::build()
{
    if (root)
        return;
    layout_params rp;
    rp.spacing = 4;
    rp.margin = 5;
    strong_ref<layout> r = layout::horizontal(rp);
    layout_params cp = rp;
    strong_ref<layout> column = layout::vertical(cp);
    r->add(column.get(), size_weight(1));

    // The list is virtual and draws from `shown` through the delegates below; the scrollbar stays
    // visible even when every line fits.
    listbox_params lp;
    lp.options.is_virtual = 1;
    lp.options.always_show_scrollbar = 1;
    strong_ref<console_list> l = make_ref<console_list>(lp, this);
    string base = get_name();
    if (!base.is_empty()) {
        base.append_cstr(".list");
        l->set_name(base);
    }
    // Reads the copy that update makes, not the ring, so the list needs no lock.
    l->row_count_source = delegate<int32_t()>([this] { return shown.count; });
    l->draw_row = delegate<void(paint_context&, int32_t, const rect&, uint32_t, uint32_t)>(
        [this](paint_context& pc, int32_t row, const rect& box, uint32_t, uint32_t) { paint_row(pc, row, box); });
    widget_override_info style;
    style.background = background;
    style.has_background = 1;
    l->set_style_override(style);
    list = l.get();
    column->add(l.get(), size_weight(1));

    root = r.get();
    add_child(r.get());
    r->set_size(width(), height());
    list->update(frame_time{0, 0});
    // A console built after lines were taken opens scrolled to the newest one.
    if (shown.count > 0)
        list->scroll_to_row(shown.count - 1, 0);
}

void ui_console::paint_row(paint_context& pc, int32_t row, const rect& r)
{
    // Rows are checked against `shown`, the copy whose size the list was given.
    if (!pc.cv || row < 0 || row >= shown.count)
        return;
    const console_line& l = shown.data[row];
    const font* mono = get_font(2);
    fitted_text placed;
    // A line that fit_text cannot place in the row's rectangle is not drawn.
    if (!fit_text(placed, mono, l.text.view(), r, 0.0f, 1.0f, 1.0))
        return;
    draw_fitted_text(*pc.cv, mono, l.text.view(), placed, level_colour(l.level));
}

}  // namespace orvane
