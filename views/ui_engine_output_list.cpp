/*
 * Keeps an engine's reports in a ring of reusable records, with the newest at position 0, and
 * shows them as a sorted, scrollable table and as board arrows. add_info splits text from data.
 * add_data either starts a row through push or merges a progress report into its multipv's row.
 * Each push updates line_order in place through rebuild_after_push, and falls back to a full
 * rebuild after a compaction. find_line, set_arrows, layout_rows and draw all read the ring
 * through line_order, so line_order, the positions and sorted_count must stay in step. layout_rows
 * turns line_order into row rectangles that draw and the mouse handlers use.
 */
#include "views/ui_engine_output_list.h"

#include "configuration/appearance_config.h"
#include "configuration/config_set.h"
#include "configuration/general_config.h"
#include "framework/core/string_builder.h"
#include "framework/graphics/canvas.h"
#include "framework/graphics/colour_tables.h"
#include "framework/ui/key_codes.h"
#include "framework/ui/scrollbar.h"
#include "framework/ui/theme.h"
#include "framework/ui/widget_paint.h"
#include "views/ui_board.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <unordered_set>

namespace orvane {

using namespace tessel;

namespace {

constexpr uint32_t bound_flags = info_upper_bound | info_lower_bound;

// A record without the depth flag counts as depth 0, so it sorts after every line that has a
// depth.
int32_t depth_of(const engine_info& r) { return (r.flags & info_depth) ? r.depth : 0; }

}  // namespace

// The board and config are reference-counted here and released in the destructor, so they stay
// alive as long as the list.
ui_engine_output_list::ui_engine_output_list(const engine_output_list_params& p)
{
    arrow_board = p.board;
    if (arrow_board)
        arrow_board->add_ref();
    config = p.config;
    if (config)
        config->add_ref();
    engine_index = p.engine_index;
    fixed_side = p.fixed_side;
    side_is_fixed = p.side_is_fixed;
}

ui_engine_output_list::~ui_engine_output_list()
{
    if (arrow_board)
        arrow_board->release();
    if (config)
        config_set::release(config);
}

// The new board gets its reference before the old one is released. Its arrows are cleared, and the
// next set_arrows call draws this list's arrows on it.
void ui_engine_output_list::set_board(ui_board* b)
{
    if (b == arrow_board)
        return;
    if (b)
        b->add_ref();
    if (arrow_board)
        arrow_board->release();
    arrow_board = b;
    if (arrow_board)
        arrow_board->clear_arrows();
}

// Scans in display order, so the answer is the row this multipv shows: the deepest one, and the
// newest among equal depths. slot_keys spares reading whole records; text records never match.
int32_t ui_engine_output_list::find_line(int32_t multipv) const
{
    if (multipv == text_key)
        return -1;
    int32_t n = slot_count();
    for (int32_t p : line_order)
        if (slot_keys[size_t((front + p) % n)] == multipv)
            return p;
    return -1;
}

void ui_engine_output_list::make_room()
{
    // Keeps the newest three quarters of the cap: text records go first (oldest
    // first), then the oldest lines; the line each multipv shows stays.
    int32_t target = max_records * 3 / 4;
    // With max_records 4096 the target is 3072. Positions run from 0 (newest) to count-1 (oldest),
    // so each loop below walks from the oldest record toward the newest.
    std::vector<uint8_t> keep(size_t(count), 1);
    std::vector<uint8_t> shown(size_t(count), 0);
    // The line each multipv shows is its first in display order.
    std::unordered_set<int32_t> seen;
    // line_order also lists text records, after the sorted lines, so they are skipped here.
    for (int32_t p : line_order) {
        const engine_info& r = record(p);
        if (!(r.flags & info_string) && seen.insert(r.multipv).second)
            shown[size_t(p)] = 1;
    }
    int32_t kept = count;
    for (int32_t p = count - 1; p >= 0 && kept > target; --p)
        if (record(p).flags & info_string) {
            keep[size_t(p)] = 0;
            --kept;
        }
    for (int32_t p = count - 1; p >= 0 && kept > target; --p)
        if (keep[size_t(p)] && !shown[size_t(p)]) {
            keep[size_t(p)] = 0;
            --kept;
        }
    // Only an engine reporting thousands of MultiPV numbers gets here: the oldest of
    // its lines go as well, so that memory stays bounded.
    for (int32_t p = count - 1; p >= 0 && kept > target; --p)
        if (keep[size_t(p)]) {
            keep[size_t(p)] = 0;
            --kept;
        }
    // Survivors move to the front slots in order; the dropped records' objects are
    // kept as spare slots for later pushes.
    std::vector<std::unique_ptr<engine_info>> next;
    next.reserve(slots.size());
    std::vector<std::unique_ptr<engine_info>> spare;
    for (int32_t p = 0; p < count; ++p) {
        std::unique_ptr<engine_info>& s = slots[size_t((front + p) % slot_count())];
        if (keep[size_t(p)])
            next.push_back(std::move(s));
        else
            spare.push_back(std::move(s));
    }
    // Slots the loop above moved from are now null. Those still set lie outside the live range and
    // are unused capacity, so they join the spares.
    for (std::unique_ptr<engine_info>& s : slots)
        if (s)
            spare.push_back(std::move(s));
    // Spares keep their objects, so slots keeps its size. Only their text is emptied, which drops
    // the memory held by old messages.
    for (std::unique_ptr<engine_info>& s : spare) {
        s->text = string();
        next.push_back(std::move(s));
    }
    slots = std::move(next);
    front = 0;
    count = kept;
    // Keys are refreshed for every slot, the spares included. Their stale keys are never read,
    // because find_line only visits positions in line_order.
    slot_keys.resize(slots.size());
    for (size_t i = 0; i < slots.size(); ++i)
        slot_keys[i] = key_of(*slots[i]);
}

void ui_engine_output_list::push(const engine_info& info)
{
    bool compacted = false;
    // make_room leaves count at 3072 with front 0, so the decrement below puts the new record in
    // the last slot, which is a spare.
    if (count >= max_records) {
        make_room();
        compacted = true;
    } else if (count == slot_count()) {
        // Grows by half: the front is rotated to slot 0 first so that positions stay.
        std::rotate(slots.begin(), slots.begin() + front, slots.end());
        std::rotate(slot_keys.begin(), slot_keys.begin() + front, slot_keys.end());
        front = 0;
        // Capacity grows 0→1→2→3→4→6→9, and so on, up to max_records. With front rotated to 0, the
        // decrement below takes the last new slot, and the old front becomes position 1.
        size_t grown = count < 2 ? size_t(count + 1) : size_t(count) * 3 / 2;
        if (grown > size_t(max_records))
            grown = size_t(max_records);
        while (slots.size() < grown)
            slots.push_back(std::make_unique<engine_info>());
        slot_keys.resize(slots.size(), 1);
    }
    front = front == 0 ? slot_count() - 1 : front - 1;
    *slots[size_t(front)] = info;
    slot_keys[size_t(front)] = key_of(info);
    ++count;
    // rebuild_after_push sees line_order one short of count only after a plain push. An empty
    // line_order forces the full rebuild.
    if (compacted)
        line_order.clear();  // positions changed: the next rebuild sorts again
}

// Returns true when a value or a flag changed, so that add_data can skip redrawing for an
// identical report.
bool ui_engine_output_list::merge_into(engine_info& r, const engine_info& in)
{
    uint32_t old_flags = r.flags;
    bool changed = false;
    // A scored report sets the bound marks afresh: an exact score after an upper-bound one clears
    // the "-".
    bool scored = (in.flags & (info_score | info_mate)) != 0;
    if (scored)
        r.flags = (r.flags & ~bound_flags) | (in.flags & bound_flags);
    // A report with a score, mate or pv starts the fields over. Only depth, seldepth and the
    // bounds survive, so the take calls below copy its time, nodes, speed and score. A report
    // without these fills only the fields the line still lacks.
    if (in.flags & (info_score | info_mate | info_pv))
        r.flags &= bound_flags | info_depth | info_seldepth;
    auto take32 = [&](uint32_t flag, int32_t& dst, int32_t src) {
        if (!(r.flags & flag) && (in.flags & flag)) {
            changed |= dst != src;
            dst = src;
            r.flags |= flag;
        }
    };
    auto take64 = [&](uint32_t flag, int64_t& dst, int64_t src) {
        if (!(r.flags & flag) && (in.flags & flag)) {
            changed |= dst != src;
            dst = src;
            r.flags |= flag;
        }
    };
    take32(info_seldepth, r.seldepth, in.seldepth);
    take64(info_time, r.time, in.time);
    take64(info_nodes, r.nodes, in.nodes);
    take64(info_nps, r.nps, in.nps);
    take64(info_tbhits, r.tbhits, in.tbhits);
    take32(info_score, r.score_cp, in.score_cp);
    take32(info_mate, r.mate, in.mate);
    if (in.flags & info_pv) {
        // The counts are clamped to the record's arrays, so a report with a negative or oversized
        // count copies at most max_pv_moves moves and max_pv_text bytes.
        int32_t n = in.pv_count < 0 ? 0 : in.pv_count > engine_info::max_pv_moves ? engine_info::max_pv_moves : in.pv_count;
        int32_t len = in.pv_text_length < 0 ? 0
                      : in.pv_text_length > engine_info::max_pv_text ? engine_info::max_pv_text
                                                                      : in.pv_text_length;
        if (r.pv_count != n || r.pv_text_length != len ||
            !std::equal(in.pv_moves, in.pv_moves + n, r.pv_moves) || !std::equal(in.pv_text, in.pv_text + len, r.pv_text))
            changed = true;
        r.pv_count = n;
        r.pv_text_length = len;
        std::copy(in.pv_moves, in.pv_moves + n, r.pv_moves);
        std::copy(in.pv_text, in.pv_text + len, r.pv_text);
        r.pv_text[len] = 0;
        r.flags |= info_pv;
    }
    return changed || r.flags != old_flags;
}

// A report's row is decided by its multipv. With none yet, only a report carrying a pv starts a
// row. A scored report at a new depth starts another row, so older depths stay visible beneath.
// Anything else merges into the current row.
void ui_engine_output_list::add_data(const engine_info& info)
{
    int32_t line = find_line(info.multipv);
    if (line < 0) {
        if (!(info.flags & info_pv))
            return;
        push(info);
    } else if ((info.flags & info_depth) && info.depth != depth_of(record(line)) &&
               (info.flags & (info_score | info_mate))) {
        push(info);
    } else {
        engine_info& r = *slots[size_t((front + line) % slot_count())];
        if (!merge_into(r, info))
            return;
        set_arrows();  // a merge keeps depth and multipv: the order stands
        redraw();
        return;
    }
    rebuild_after_push();
    layout_rows();
    redraw();
}

// A text report that also carries data becomes two records: a text-only one (its log mark dropped)
// and a data one without the string flag. A plain text record keeps info_log, which draw shows in
// bold.
void ui_engine_output_list::add_info(const engine_info& info)
{
    if (info.flags & info_string) {
        if (info.flags & ~uint32_t(info_string | info_log)) {
            engine_info text = info;
            text.flags = info_string;
            text.depth = 0;
            push(text);
            rebuild_after_push();
            layout_rows();
            redraw();
            engine_info data = info;
            data.flags &= ~uint32_t(info_string);
            add_data(data);
            return;
        }
        push(info);
        rebuild_after_push();
        layout_rows();
        redraw();
        return;
    }
    add_data(info);
}

namespace {

// Display order of two lines: deepest first, then the lower multipv.
bool shown_before(const engine_info& x, const engine_info& y)
{
    // Example: depth 14 multipv 3 comes before depth 13 multipv 1. At equal depth, multipv 1 comes
    // before multipv 2.
    int32_t dx = depth_of(x), dy = depth_of(y);
    if (dx != dy)
        return dx > dy;
    return x.multipv < y.multipv;
}

}  // namespace

void ui_engine_output_list::rebuild()
{
    line_order.resize(size_t(count));
    int32_t n = count;
    for (int32_t p = 0; p < count; ++p) {
        line_order[size_t(p)] = p;
        // n becomes the position of the newest text record. Only the positions before it are
        // sorted; from there on, records stay in position order, newest first.
        if (n == count && (record(p).flags & info_string))
            n = p;
    }
    std::stable_sort(line_order.begin(), line_order.begin() + n,
                     [this](int32_t a, int32_t b) { return shown_before(record(a), record(b)); });
    sorted_count = n;
    set_arrows();
}

// For example, line_order [0,1] holds d12 pv1 and d11 pv1, and a d12 pv2 arrives. The entries
// become [1,2], the search gives lo 1, and the result is [1,0,2].
void ui_engine_output_list::rebuild_after_push()
{
    // The newest record is position 0 and every older one moved back by one: the
    // sorted lines stay sorted, the new line goes before the first one it does not
    // follow (the newest first among equals, as a stable sort of the arrival order
    // puts it), and the records from the first text record on keep arrival order.
    if (int32_t(line_order.size()) + 1 != count || sorted_count > count - 1) {
        rebuild();
        return;
    }
    line_order.resize(size_t(count));
    const engine_info& fresh = record(0);
    // A text record at position 0 is the newest text record, so nothing is sorted any more: the
    // order is positions 0 to count-1.
    if (fresh.flags & info_string) {
        for (int32_t p = 0; p < count; ++p)
            line_order[size_t(p)] = p;
        sorted_count = 0;
        return;  // a text record changes no line, so the arrows stand
    }
    int32_t n = sorted_count;
    for (int32_t i = 0; i < n; ++i)
        line_order[size_t(i)] += 1;
    int32_t lo = 0, hi = n;
    while (lo < hi) {
        int32_t mid = (lo + hi) / 2;
        if (shown_before(record(line_order[size_t(mid)]), fresh))
            lo = mid + 1;
        else
            hi = mid;
    }
    // Moves the entries from lo to n up by one to make room. The unsorted tail, shifted by one
    // position, is then rewritten as positions n+1 to count-1.
    std::copy_backward(line_order.begin() + lo, line_order.begin() + n, line_order.begin() + n + 1);
    line_order[size_t(lo)] = 0;
    for (int32_t p = n + 1; p < count; ++p)
        line_order[size_t(p)] = p;
    sorted_count = n + 1;
    set_arrows();
}

void ui_engine_output_list::set_arrows()
{
    if (!arrow_board)
        return;
    // A game panel with a fixed side draws only while the board shows its own side to move.
    if (engine_index == 0 && side_is_fixed && arrow_board->side_to_move() != fixed_side)
        return;
    int32_t arrows = 1;
    if (engine_index != 0)
        arrows = config && config->appearance ? config->appearance->multipv_arrows : 1;
    // Ids hold up to 256 lines per engine, so the count is clamped to 1..256, and clear removes
    // exactly that range.
    arrows = arrows < 1 ? 1 : arrows > 256 ? 256 : arrows;
    int16_t numbered = arrows >= 2 && find_line(1) >= 0 && find_line(2) >= 0;
    // Analysis engines get a top byte of 239/engine_index (239, 119, 79, ...) over 0x204060.
    uint32_t colour = engine_index == 0 ? 0xBF000000u : uint32_t(239 / engine_index) << 24 | 0x204060u;
    for (int32_t j = 1; j <= arrows; ++j) {
        int32_t line = find_line(j);
        if (line < 0)
            break;
        const engine_info& r = record(line);
        if (r.pv_count > 0) {
            move m = move(r.pv_moves[0]);
            arrow_board->set_arrow((j + engine_index * 256) * 256, int16_t(numbered ? j : -1), &m, 1, colour, 1.0f);
        }
    }
}

void ui_engine_output_list::clear()
{
    scroll_x = 0;
    line_order.clear();
    for (int32_t p = 0; p < count; ++p)
        slots[size_t((front + p) % slot_count())]->text = string();
    slots.clear();
    slot_keys.clear();
    front = 0;
    count = 0;
    sorted_count = 0;
    rows.clear();
    layout_rows();
    redraw();
    if (arrow_board)
        for (int32_t j = 1; j <= 256; ++j)
            arrow_board->remove_arrow((engine_index * 256 + j) * 256);
}

void ui_engine_output_list::arrange()
{
    layout_children();
    layout_rows();
}

// Row height is 18 px scaled, at least 1. The scrollbar is made on the first layout, and its
// changes lay out and redraw the rows.
void ui_engine_output_list::layout_rows()
{
    double s = dpi_scale();
    int32_t h = round_px(18 * s);
    if (h < 1)
        h = 1;
    if (!scroll.get()) {
        scrollbar_params sp;
        scroll = make_ref<scrollbar>(sp);
        scroll->on_change = delegate<void()>([this] {
            layout_rows();
            redraw();
        });
        scroll->on_wheel = delegate<void(double)>([this](double n) { on_mouse_wheel(n); });
        add_child(scroll.get());
    }
    int32_t height = this->height();
    // The scroll range counts rows. For example, 100 records, height 360 and h 18 show 20 rows, so
    // the position runs from 0 to 80.5.
    double top_value = count + 0.5 - double(height) / h;
    scroll->set_range(drange{0, top_value > 0 ? top_value : 0});
    // The product is taken in 64 bits. Without a bar, the position is reset silently, so no change
    // event re-enters the layout.
    bool bar = int64_t(h) * count > height;
    if (bar) {
        int32_t w = round_px(16 * s);
        if (scroll->hide_count > 0)
            scroll->change_hide_count(-scroll->hide_count);
        scroll->m_rect = rect{width() - w, 0, width(), height};
        scroll->arrange();
    } else {
        if (scroll->hide_count <= 0)
            scroll->change_hide_count(1);
        scroll->set_position_silent(0);
    }
    double v = bar ? scroll->position() : 0;
    rows.clear();
    for (int32_t i = 0; i < int32_t(line_order.size()); ++i) {
        // Display entry i lies i-v rows from the height edge: at v 0, entry 0 spans height-h to
        // height. Entries past the height edge are skipped, and the loop ends at the first one at
        // or below 0.
        int32_t top = height - round_px((i - v) * h);
        int32_t bottom = top - h;
        if (bottom >= height)
            continue;
        if (top <= 0)
            break;
        rows.push_back(engine_output_row{bottom, top, line_order[size_t(i)]});
    }
}

int32_t ui_engine_output_list::score_sign() const
{
    if (!config || !config->general || !config->general->white_pov)
        return 1;
    // Without a fixed side, the board's side to move decides, or white when there is no board.
    // Only side 1 flips the sign.
    int side = side_is_fixed ? fixed_side : arrow_board ? arrow_board->side_to_move() : 0;
    return side == 1 ? -1 : 1;
}

ui_engine_output_list::row_texts ui_engine_output_list::texts_of(int32_t position, int32_t sign) const
{
    row_texts t;
    const engine_info& r = record(position);
    if (r.flags & info_string) {
        t.text_record = true;
        t.depth = r.text.c_str();
        return t;
    }
    string_builder b;
    if (r.flags & info_depth) {
        if (r.flags & info_seldepth)
            b.appendf("%d/%d", r.depth, r.seldepth);
        else
            b.appendf("%d", r.depth);
        // An upper bound gets "-" and a lower bound "+" after the depth, for example "20/31-".
        if (r.flags & info_upper_bound)
            b.append_bytes("-", 1);
        else if (r.flags & info_lower_bound)
            b.append_bytes("+", 1);
        t.depth.assign(b.view().text, size_t(b.length()));
    }
    if (r.flags & info_time) {
        b.clear();
        b.append_duration_ms(r.time);
        t.time.assign(b.view().text, size_t(b.length()));
    }
    b.clear();
    // Mate and centipawns are shown with the sign applied: mate 3 with sign -1 gives "-M3", and
    // score_cp -37 with sign -1 gives "+0.37".
    if (r.flags & info_mate) {
        int64_t m = int64_t(sign) * r.mate;
        b.appendf("%cM%lld", m >= 0 ? '+' : '-', (long long)std::llabs(m));
    } else if (r.flags & info_score) {
        b.appendf("%+0.2lf", double(sign) * r.score_cp / 100.0);
    }
    if (!b.empty())
        t.score.assign(b.view().text, size_t(b.length()));
    if (r.flags & info_nodes) {
        b.clear();
        b.append_count(r.nodes, 100000000);
        t.nodes.assign(b.view().text, size_t(b.length()));
    }
    if (r.flags & info_pv)
        t.pv.assign(r.pv_text, size_t(r.pv_text_length > 0 ? r.pv_text_length : 0));
    return t;
}

void ui_engine_output_list::draw(paint_context& pc)
{
    theme* th = get_theme();
    if (!th || !pc.cv)
        return;
    double s = dpi_scale();
    uint32_t text_colour = theme::contrast_color(th->listbox) | 0xFF000000u;
    // Dimmed keeps the text colour's RGB with alpha 0xD0. The neutral, good and bad colours mix
    // the text colour half and half with grey, green and red.
    uint32_t dimmed = (text_colour & 0x00FFFFFFu) | 0xD0000000u;
    uint32_t neutral = color_mix(text_colour, 0xFFA0A0A0u, 128) | 0xFF000000u;
    uint32_t good = color_mix(text_colour, 0xFF40B040u, 128) | 0xFF000000u;
    uint32_t bad = color_mix(text_colour, 0xFFFF4040u, 128) | 0xFF000000u;
    int32_t main_line = find_line(1);
    int32_t main_depth = main_line >= 0 ? depth_of(record(main_line)) : 0;
    int32_t sign = score_sign();
    font* regular = get_font(0);
    font* bold = get_font(1);
    if (!bold)
        bold = regular;
    // Rows fill their own rectangles; the list colour goes only below the last row.
    draw_style fill;
    fill.fill_colour = th->listbox;
    // The list colour is filled from the paint origin up to the last row's bottom edge, capped at
    // the height. With no rows, the whole height is filled.
    int32_t covered = rows.empty() ? height() : rows.back().bottom;
    if (covered > 0)
        pc.cv->draw_rect(rect{pc.r.x0, pc.r.y0, pc.r.x1, pc.r.y0 + (covered < height() ? covered : height())}, fill);
    auto text_at = [&](const std::string& text, font* f, const rect& box, int32_t x, uint32_t colour) {
        if (text.empty() || !f)
            return;
        text_ref t = text_ref::from_chars(text.data(), int32_t(text.size()));
        fitted_text ft;
        if (!fit_text(ft, f, t, box, 0, 1.0f, 1.0))
            return;
        ft.x += x;
        draw_fitted_text(*pc.cv, f, t, ft, colour);
    };
    for (const engine_output_row& row : rows) {
        // Rows can hold positions from a layout made before the records shrank, so positions at or
        // past count are skipped.
        if (row.position >= count)
            continue;
        rect rr{pc.r.x0, pc.r.y0 + row.bottom, pc.r.x1, pc.r.y0 + row.top};
        if (rr.y1 <= pc.dirty.y0 || rr.y0 >= pc.dirty.y1)
            continue;
        // Stripes follow the record's position, not the display index, so a row keeps its shade
        // when rows above it move.
        fill.fill_colour = (row.position & 1) ? th->listbox_odd : th->listbox;
        pc.cv->draw_rect(rr, fill);
        const engine_info& r = record(row.position);
        row_texts t = texts_of(row.position, sign);
        int32_t x = scroll_x;
        if (t.text_record) {
            text_at(t.depth, (r.flags & info_log) ? bold : regular, rr, x, text_colour);
            continue;
        }
        bool current = depth_of(r) == main_depth;
        uint32_t colour = current ? text_colour : dimmed;
        text_at(t.depth, current ? bold : regular, rr, x, colour);
        // Columns start at 0, 80, 180, 260 and 380 px (scaled) from scroll_x, which is never
        // positive, so shift-scrolling moves every column left together.
        x += round_px(80 * s);
        text_at(t.time, regular, rr, x, colour);
        x += round_px(100 * s);
        uint32_t score_colour = neutral;
        // A mate is green when it favours the shown side and red otherwise. A centipawn score is
        // coloured only beyond ±50: +0.51 is green, +0.50 is neutral.
        if (r.flags & info_mate)
            score_colour = int64_t(sign) * r.mate > 0 ? good : bad;
        else if ((r.flags & info_score) && std::abs(r.score_cp) > 50)
            score_colour = int64_t(sign) * r.score_cp > 0 ? good : bad;
        if (!current)
            score_colour = (score_colour & 0x00FFFFFFu) | 0xD0000000u;
        text_at(t.score, bold, rr, x, score_colour);
        x += round_px(80 * s);
        text_at(t.nodes, regular, rr, x, colour);
        text_at(t.pv, regular, rr, x + round_px(120 * s), colour);
    }
}

void ui_engine_output_list::on_mouse_button(int32_t button, uint8_t state)
{
    // Only button 1 in state 2 acts, and only while the list is in a window.
    if (button != 1 || state != 2 || !m_window)
        return;
    // Hit-testing uses the same bottom/top spans that draw uses. The first row hit ends the
    // search, even when its position is stale.
    dpoint p = mouse_position();
    int32_t y = round_px(p.y);
    for (const engine_output_row& row : rows)
        if (row.bottom <= y && y < row.top) {
            if (row.position < count) {
                if (row_activated.is_empty())
                    return;
                // A copy: the handler may change the list.
                std::unique_ptr<engine_info> copy = std::make_unique<engine_info>(record(row.position));
                row_activated(*copy);
            }
            return;
        }
}

void ui_engine_output_list::on_mouse_wheel(double notches)
{
    double s = dpi_scale();
    // Shift scrolls sideways by 60 px per notch. It is clamped at 0, so the first column can't
    // move right of its start.
    if (m_window && (key_modifiers() & modifier_shift)) {
        scroll_x += round_px(60 * s * notches);
        if (scroll_x > 0)
            scroll_x = 0;
        redraw();
        return;
    }
    int32_t h = round_px(18 * s);
    // A notch scrolls as many rows as fit, limited to 1..4: height 50 with h 18 gives 2 rows. A
    // positive notch count lowers the position, toward the first rows.
    int32_t k = h > 0 ? height() / h : 1;
    k = k < 1 ? 1 : k > 4 ? 4 : k;
    if (scroll.get())
        scroll->set_position(scroll->position() - notches * k);
}

}  // namespace orvane
