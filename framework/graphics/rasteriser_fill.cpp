// Coverage and fills: sample-row intervals summed into per-pixel cells, turned into
// 8-bit coverage spans (or, for sub-pixel text, three filtered cells per pixel), and
// handed to the span painters. The aliased form makes spans from the crossings alone.
#include "framework/graphics/rasteriser.h"

#include "framework/graphics/svg_paint.h"

#include <algorithm>

namespace tessel {

namespace {

using span_list = inline_array<span_interval, 16>;

}  // namespace

void rasteriser::add_cells(double from, double to, int32_t r, uint16_t weight)
{
    double a = from * r;
    double lo = double(m_clip.x0) * r;
    if (a < lo)
        a = lo;
    double b = to * r;
    double hi = double(m_clip.x1) * r;
    if (b > hi)
        b = hi;
    if (!(a < b))
        return;
    int32_t l = int32_t(256 * a), h = int32_t(256 * b);
    if (!(l < h))
        return;
    // An end on a cell boundary belongs to the cell before it, so a shape reaching the
    // clip's right edge covers the last cell fully and never writes the cell at x1.
    int32_t m = l >> 8, n = (h - 1) >> 8;
    uint16_t* c = m_cells.data;
    // The cells hold differences: +p at m, +256 over (m, n), +q at n.
    if (m == n) {
        uint16_t d = uint16_t((h - l) * weight);
        c[m] = uint16_t(c[m] + d);
        c[m + 1] = uint16_t(c[m + 1] - d);
    } else {
        int32_t p = 256 * (m + 1) - l, q = h - 256 * n;
        c[m] = uint16_t(c[m] + p * weight);
        c[m + 1] = uint16_t(c[m + 1] + (256 - p) * weight);
        c[n] = uint16_t(c[n] + (q - 256) * weight);
        c[n + 1] = uint16_t(c[n + 1] - q * weight);
    }
    if (m < m_touched_lo)
        m_touched_lo = m;
    if (n + 1 > m_touched_hi)
        m_touched_hi = n + 1;
}

// True when the sample rows of the pixel row starting at `sample` all see the same
// crossings: only vertical edges, none starting or ending inside the pixel row. One
// sample row then stands for all of them.
bool rasteriser::row_is_uniform(int32_t sample) const
{
    int32_t f = m_options.oversampling;
    if (f <= 1)
        return false;
    int32_t end = sample + f;
    if (m_next_edge < m_edges.count && m_edges[m_next_edge].first_row < end)
        return false;
    for (const active_edge& a : m_active) {
        const edge& e = m_edges[a.index];
        if (e.dx != 0 || e.end_row < end)
            return false;
    }
    return true;
}

void rasteriser::walk_row(uint32_t rule, int32_t r, uint16_t weight, const array<span_interval>* mask)
{
    if (!mask) {
        walk_crossings(m_active.data, m_active.count, m_edges.data, rule, m_sample_width,
                       [&](float from, float to) { add_cells(from, to, r, weight); });
        return;
    }
    span_list pieces;
    walk_crossings(m_active.data, m_active.count, m_edges.data, rule, m_sample_width, [&](float from, float to) {
        clip_to_intervals(from, to, *mask, pieces);
        for (const span_interval& p : pieces)
            add_cells(p.from, p.to, r, weight);
    });
}

void rasteriser::fill_row(bool subpixel, uint32_t rule, int32_t row, array<coverage_span>& spans)
{
    spans.clear();
    if (!subpixel && m_options.oversampling == 0) {
        fill_row_aliased(rule, row, spans);
        return;
    }
    int32_t r = subpixel ? 3 : 1;
    int32_t f = m_options.oversampling > 1 ? m_options.oversampling : 1;
    if (m_cells.count < m_pixel_width * r + 2)
        m_cells.resize_fill(m_pixel_width * r + 2, 0);
    m_touched_lo = INT32_MAX;
    m_touched_hi = INT32_MIN;
    bool masked = m_mask && m_mask->m_edges.count > 0;
    span_list mask_spans;
    for (int32_t s = row * f; s < row * f + f; ++s) {
        update_active_edges(s);
        if (m_mask)
            m_mask->update_active_edges(s);
        if (m_active.count < 2)
            continue;
        if (!masked && s == row * f && row_is_uniform(s)) {
            walk_row(rule, r, uint16_t(f), nullptr);
            break;
        }
        if (masked)
            m_mask->mask_intervals(rule, mask_spans);
        walk_row(rule, r, 1, masked ? &mask_spans : nullptr);
    }
    if (m_touched_lo > m_touched_hi)
        return;
    if (subpixel)
        emit_subpixel(row, spans);
    else
        emit_grayscale(row, spans);
}

void rasteriser::emit_grayscale(int32_t row, array<coverage_span>& spans)
{
    uint32_t full = uint32_t(m_options.oversampling > 1 ? m_options.oversampling : 1) * 256;
    uint16_t* c = m_cells.data;
    int32_t lo = m_touched_lo, hi = m_touched_hi;
    uint16_t sum = 0;
    uint32_t run_value = 0;
    int32_t run_start = lo;
    auto flush = [&](int32_t end) {
        if (run_value == 0)
            return;
        int32_t from = std::max(m_clip.x0, run_start), to = std::min(end, m_clip.x1);
        if (from < to)
            spans.push({float(from), float(to), row, run_value << 24});
    };
    for (int32_t i = lo; i < hi;) {
        sum = uint16_t(sum + c[i]);
        c[i] = 0;
        uint32_t v = sum == full ? 255 : uint32_t(sum) * 255 / full;
        if (v != run_value) {
            flush(i);
            run_value = v;
            run_start = i;
        }
        // Cells without a difference keep the value: the inside of a shape is skipped.
        ++i;
        while (i < hi && c[i] == 0)
            ++i;
    }
    flush(hi);
    c[hi] = 0;
}

void rasteriser::emit_subpixel(int32_t row, array<coverage_span>& spans)
{
    uint32_t full = uint32_t(m_options.oversampling > 1 ? m_options.oversampling : 1) * 256;
    uint16_t* c = m_cells.data;
    int32_t lo = m_touched_lo, hi = m_touched_hi;
    int32_t cell_count = m_pixel_width * 3;
    // The filter spreads each cell two cells either way; the range also ends on a whole
    // pixel so that the spread tail of the last touched cell is painted.
    int32_t g0 = std::max(0, lo - 2);
    int32_t g1 = std::min(cell_count, (hi + 2 + 2) / 3 * 3);
    inline_array<uint8_t, 256> raw;
    raw.resize_fill(g1 - g0 + 4, 0);
    uint8_t* v = raw.data + 2;  // v[i] is cell g0 + i; two zero cells on either side
    uint16_t sum = 0;
    for (int32_t i = lo; i < hi; ++i) {
        sum = uint16_t(sum + c[i]);
        c[i] = 0;
        if (i >= g0 && i < g1)
            v[i - g0] = uint8_t(sum == full ? 255 : uint32_t(sum) * 255 / full);
    }
    c[hi] = 0;
    inline_array<uint8_t, 256> filtered;
    filtered.resize(g1 - g0);
    for (int32_t i = 0; i < g1 - g0; ++i)
        filtered[i] = uint8_t((uint32_t(v[i - 2]) + 5u * v[i - 1] + 20u * v[i] + 5u * v[i + 1] + v[i + 2]) * 5 / 160);
    auto cell = [&](int32_t j) -> uint32_t { return j >= g0 && j < g1 ? filtered[j - g0] : 0; };
    bool bgr = m_options.bgr_order != 0;
    auto word_at = [&](int32_t j) {
        uint32_t c0 = cell(j), c1 = cell(j + 1), c2 = cell(j + 2);
        uint32_t red = bgr ? c2 : c0, blue = bgr ? c0 : c2;
        return ((c0 + c1 + c2) / 3) << 24 | red << 16 | c1 << 8 | blue;
    };
    int32_t j = g0 / 3 * 3;
    while (j + 2 < g1) {
        uint32_t word = word_at(j);
        int32_t k = j + 3;
        while (k + 2 < g1 && word_at(k) == word)
            k += 3;
        if (word != 0) {
            int32_t from = std::max(m_clip.x0, j / 3), to = std::min(k / 3, m_clip.x1);
            if (from < to)
                spans.push({float(from), float(to), row, word});
        }
        j = k;
    }
}

void rasteriser::fill_row_aliased(uint32_t rule, int32_t row, array<coverage_span>& spans)
{
    update_active_edges(row);
    if (m_mask)
        m_mask->update_active_edges(row);
    if (m_active.count == 0)
        return;
    bool masked = m_mask && m_mask->m_edges.count > 0;
    span_list mask_spans, pieces;
    if (masked)
        m_mask->mask_intervals(rule, mask_spans);
    auto keep = [&](float from, float to) {
        from = std::max(from, float(m_clip.x0));
        to = std::min(to, float(m_clip.x1));
        if (from < to)
            spans.push({from, to, row, 0xFFFFFFFFu});
    };
    walk_crossings(m_active.data, m_active.count, m_edges.data, rule, m_sample_width, [&](float from, float to) {
        if (!masked) {
            keep(from, to);
            return;
        }
        clip_to_intervals(from, to, mask_spans, pieces);
        for (const span_interval& p : pieces)
            keep(p.from, p.to);
    });
}

void rasteriser::close_for_fill()
{
    // The closing edge of a fill is not a side of the shape for strokes.
    ++m_nesting;
    close_path();
    --m_nesting;
    m_pending = 0;
}

void rasteriser::finish_mask_path()
{
    close_for_fill();
    sort_edges();
}

void rasteriser::fill_with(target_view& view, paint_state& paint, span_painter painter, uint32_t rule, bool subpixel)
{
    if (subpixel)
        m_pending = 0;
    else
        close_for_fill();
    if (m_bbox[0] > m_bbox[2])
        return;
    double f = m_options.oversampling > 1 ? m_options.oversampling : 1;
    if (m_bbox[0] > m_clip.x1 || m_clip.x0 > m_bbox[2] || m_bbox[1] * f > m_clip.y1 || m_clip.y0 > m_bbox[3] * f)
        return;
    sort_edges();
    int32_t fi = int32_t(f);
    int32_t first = m_first_row / fi, end = int32_t((int64_t(m_end_row) + fi - 1) / fi);
    reset_scan();
    inline_array<coverage_span, 32> spans;
    for (int32_t row = first; row < end; ++row) {
        fill_row(subpixel, rule, row, spans);
        for (const coverage_span& s : spans)
            dispatch_span(this, s, view, paint, painter);
    }
}

void rasteriser::fill_path(target_view& view, paint_state& paint, span_painter painter, uint32_t rule)
{
    fill_with(view, paint, painter, rule, false);
}

void rasteriser::fill_path_paint(target_view& view, paint_state& paint, uint32_t rule)
{
    fill_with(view, paint, svg_paint_span, rule, false);
}

void rasteriser::fill_path_subpixel(target_view& view, paint_state& paint, uint32_t rule)
{
    fill_with(view, paint, channel_span_painter, rule, true);
}

}  // namespace tessel
