// Coverage and fills: sample-row intervals summed into per-pixel cells, turned into
// 8-bit coverage spans (or, for sub-pixel text, three filtered cells per pixel), and
// handed to the span painters. The aliased form makes spans from the crossings alone.
#include "framework/graphics/rasteriser.h"

#include "framework/graphics/image.h"
#include "framework/graphics/solid_blend.h"
#include "framework/graphics/svg_paint.h"

#include <algorithm>
#include <cstring>

#include <emmintrin.h>

namespace tessel {

namespace {

using span_list = inline_array<span_interval, 16>;

// The most crossing positions a run of sample rows keeps at once (see fill_row).
constexpr int32_t max_run_positions = 16384;

// Adds sample-row intervals to the coverage cells of one pixel row. Kept in locals
// so the walk over a row's crossings runs without touching the rasteriser.
struct cell_writer {
    uint16_t* cells;
    double lo;  // the clip's ends in cells
    double hi;
    int32_t cells_per_pixel;
    int32_t touched_lo;
    uint16_t weight;
    // Apart from touched_lo: the walks store each alone, and a copy of the two together
    // would read them back as one 8-byte load, which waits for both stores to complete.
    int32_t touched_hi;

    void add(double from, double to)
    {
        double a = from * cells_per_pixel;
        if (a < lo)
            a = lo;
        double b = to * cells_per_pixel;
        if (b > hi)
            b = hi;
        if (!(a < b))
            return;
        int32_t l = int32_t(256 * a), h = int32_t(256 * b);
        if (!(l < h))
            return;
        // An end on a cell boundary belongs to the cell before it, so a shape reaching
        // the clip's right edge covers the last cell fully and never writes the cell at x1.
        int32_t m = l >> 8, n = (h - 1) >> 8;
        uint16_t* c = cells;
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
        if (m < touched_lo)
            touched_lo = m;
        if (n + 1 > touched_hi)
            touched_hi = n + 1;
    }
};

// Moves the active crossings to sample row `row` (same edges as the row before) and
// tells whether they are still in order.
bool advance_crossings(active_edge* a, int32_t n, const edge* edges, int32_t row)
{
    bool ordered = true;
    for (int32_t i = 0; i < n; ++i) {
        const edge& e = edges[a[i].index];
        int32_t rows = row - e.first_row;
        a[i].rows = rows;
        a[i].x = e.x + float(rows) * e.dx;
        if (i > 0 && (a[i].x < a[i - 1].x || (a[i].x == a[i - 1].x && e.winding < edges[a[i - 1].index].winding)))
            ordered = false;
    }
    return ordered;
}

// What each sorted crossing adds to a row's coverage under the rule: +1 where an
// interval of the walk starts, -1 where one ends, 0 elsewhere (or both, which cancel).
// Each interval [a, b) of a sample row adds step(a) - step(b) to the cells, where
// step(x) is the coverage from x to the clip's right end, so a row is the signed sum
// of its crossings' steps; the pairs of one walk telescope. While the crossings keep
// their edges and order from row to row the signs stay, and a row costs one pass.
void crossing_signs(const active_edge* c, int32_t n, const edge* edges, uint32_t rule, int8_t* sign)
{
    for (int32_t i = 0; i < n; ++i)
        sign[i] = 0;
    if (n < 2)
        return;
    if (rule == fill_rule_hull) {
        sign[0] = 1;
        sign[n - 1] = -1;
        return;
    }
    if (rule != fill_rule_even_odd && rule != fill_rule_non_zero)
        return;
    int32_t sum = 0;
    bool inside_before = false;
    for (int32_t i = 0; i < n; ++i) {
        bool inside;
        if (rule == fill_rule_even_odd) {
            inside = !inside_before;
        } else {
            sum += edges[c[i].index].winding;
            inside = sum != 0;
        }
        // The interval (i - 1, i) exists when inside before i; (i, i + 1) when inside after.
        sign[i] = int8_t((inside && i + 1 < n ? 1 : 0) - (inside_before ? 1 : 0));
        inside_before = inside;
    }
}

// Adds the signed steps of a row's crossings to the cells. A step at cell position l
// (256ths of a cell) adds 256 - l % 256 to cell l / 256 and l % 256 to the next one.
// Positions are clamped to the clip, where a step and the step that ends its
// interval fall together and cancel. With one cell per pixel the positions are exact
// in single precision (a float times 256), with three they need a double.
template <class real, int32_t cells_per_pixel>
void add_steps_in(const active_edge* c, const int8_t* sign, int32_t n, cell_writer& w)
{
    real lo = real(w.lo), hi = real(w.hi);
    uint16_t* cells = w.cells;
    int32_t first = -1, last = -1;
    for (int32_t i = 0; i < n; ++i) {
        if (sign[i] == 0)
            continue;
        real v = real(c[i].x) * cells_per_pixel;
        v = v < lo ? lo : v > hi ? hi : v;
        int32_t l = int32_t(256 * v);
        int32_t m = l >> 8, part = l & 255;
        int32_t k = sign[i] * int32_t(w.weight);
        cells[m] = uint16_t(cells[m] + k * (256 - part));
        cells[m + 1] = uint16_t(cells[m + 1] + k * part);
        if (first < 0)
            first = m;
        last = m;
    }
    // The crossings are sorted and the clamp keeps their order: the first and last
    // steps bound the cells written.
    if (first >= 0) {
        if (first < w.touched_lo)
            w.touched_lo = first;
        if (last + 1 > w.touched_hi)
            w.touched_hi = last + 1;
    }
}

void add_steps(const active_edge* c, const int8_t* sign, int32_t n, cell_writer& w)
{
    if (!(w.lo < w.hi))
        return;
    if (w.cells_per_pixel == 1)
        add_steps_in<float, 1>(c, sign, n, w);
    else
        add_steps_in<double, 3>(c, sign, n, w);
}

// The cell positions (256ths of a pixel, clamped to [lo, hi]) of the first count / 4 x 4
// crossings x of one pixel per cell, four at a time; as the scalar loop of add_run_in
// computes them (the clamp and the truncation are exact either way). Folds their least,
// greatest and summed fractional parts into low, high and parts, and gives the number
// done.
int32_t cell_positions_x4(const float* x, int32_t count, float lo, float hi, int32_t* ls, int32_t& low,
                          int32_t& high, int32_t& parts)
{
    int32_t done = count & ~3;
    if (done == 0)
        return 0;
    __m128 lo4 = _mm_set1_ps(lo), hi4 = _mm_set1_ps(hi), scale = _mm_set1_ps(256.0f);
    __m128 least = _mm_set1_ps(__builtin_inff()), most = _mm_set1_ps(-__builtin_inff());
    __m128i part_sum = _mm_setzero_si128(), fraction = _mm_set1_epi32(255);
    for (int32_t k = 0; k < done; k += 4) {
        __m128 v = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(x + k), lo4), hi4);
        v = _mm_mul_ps(v, scale);
        least = _mm_min_ps(least, v);
        most = _mm_max_ps(most, v);
        __m128i l = _mm_cvttps_epi32(v);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(ls + k), l);
        part_sum = _mm_add_epi32(part_sum, _mm_and_si128(l, fraction));
    }
    float lanes_least[4], lanes_most[4];
    int32_t lanes_parts[4];
    _mm_storeu_ps(lanes_least, least);
    _mm_storeu_ps(lanes_most, most);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes_parts), part_sum);
    // Truncation keeps the order, so the least position is the least scaled x truncated.
    float a = std::min(std::min(lanes_least[0], lanes_least[1]), std::min(lanes_least[2], lanes_least[3]));
    float b = std::max(std::max(lanes_most[0], lanes_most[1]), std::max(lanes_most[2], lanes_most[3]));
    low = std::min(low, int32_t(a));
    high = std::max(high, int32_t(b));
    parts += lanes_parts[0] + lanes_parts[1] + lanes_parts[2] + lanes_parts[3];
    return done;
}

// The positions of an edge on sample rows [s, s + len), as the scan computes them (the
// same single-precision multiply and add), four rows at a time.
void edge_positions(const edge& e, int32_t s, int32_t len, float* x)
{
    int32_t rows = s - e.first_row;
    __m128 ex = _mm_set1_ps(e.x), edx = _mm_set1_ps(e.dx);
    __m128i r = _mm_add_epi32(_mm_set1_epi32(rows), _mm_setr_epi32(0, 1, 2, 3)), four = _mm_set1_epi32(4);
    int32_t k = 0;
    for (; k + 4 <= len; k += 4) {
        _mm_storeu_ps(x + k, _mm_add_ps(ex, _mm_mul_ps(_mm_cvtepi32_ps(r), edx)));
        r = _mm_add_epi32(r, four);
    }
    for (; k < len; ++k)
        x[k] = e.x + float(rows + k) * e.dx;
}

// The positions of two sorted crossings on sample rows [s, s + len), as add_run_in
// computes them, into xs and xs + len; gives the number of rows from s over which the
// second stays right of the first.
int32_t two_edge_positions(const edge& e0, const edge& e1, int32_t s, int32_t len, float* xs)
{
    float* x0 = xs;
    float* x1 = xs + len;
    edge_positions(e0, s, len, x0);
    edge_positions(e1, s, len, x1);
    int32_t held = 0;
    while (held < len && !(x1[held] < x0[held]))
        ++held;
    // Row s is sorted, so at least that row is held.
    return held > 0 ? held : 1;
}

// Sample rows [s, s + len) over which the active crossings keep their edges: every
// edge's position on every row (computed as the scan computes it, so the same floats),
// then the steps added edge by edge. Gives the number of rows taken: the order of the
// crossings, sorted on row s, may break on a later row, and the rows from there on
// are left to the caller. An edge that stays in one cell over the rows adds its steps
// as two sums; only edges that cross cells add them row by row.
template <class real, int32_t cells_per_pixel>
int32_t add_run_in(active_edge* a, const int8_t* sign, int32_t n, const edge* edges, int32_t s, int32_t len,
                   cell_writer& w, float* xs, int32_t* ls)
{
    int32_t held = len;
    if (n == 2) {
        // The common case of a convex shape, both edges at once.
        held = two_edge_positions(edges[a[0].index], edges[a[1].index], s, len, xs);
    } else {
        for (int32_t i = 0; i < n; ++i) {
            const edge& e = edges[a[i].index];
            int32_t rows = s - e.first_row;
            float ex = e.x, edx = e.dx;
            float* x = xs + i * len;
            for (int32_t k = 0; k < len; ++k)
                x[k] = ex + float(rows + k) * edx;
        }
        for (int32_t i = 1; i < n; ++i) {
            const float* x = xs + i * len;
            const float* left = xs + (i - 1) * len;
            int32_t swapped = 0;
            for (int32_t k = 0; k < len; ++k)
                swapped |= x[k] < left[k] ? 1 : 0;
            if (swapped) {
                int32_t k = 1;
                while (k < held && !(x[k] < left[k]))
                    ++k;
                held = k;
            }
        }
    }
    real lo = real(w.lo), hi = real(w.hi);
    uint16_t* cells = w.cells;
    for (int32_t i = 0; i < n; ++i) {
        const edge& e = edges[a[i].index];
        const float* x = xs + i * len;
        a[i].x = x[held - 1];
        a[i].rows = s + held - 1 - e.first_row;
        if (sign[i] == 0 || !(lo < hi))
            continue;
        int32_t low = INT32_MAX, high = INT32_MIN, parts = 0;
        int32_t k0 = 0;
        if constexpr (cells_per_pixel == 1)
            k0 = cell_positions_x4(x, held, lo, hi, ls, low, high, parts);
        for (int32_t k = k0; k < held; ++k) {
            real v = real(x[k]) * cells_per_pixel;
            v = v < lo ? lo : v > hi ? hi : v;
            int32_t l = int32_t(256 * v);
            ls[k] = l;
            low = low < l ? low : l;
            high = high > l ? high : l;
            parts += l & 255;
        }
        int32_t m = low >> 8, last = high >> 8;
        int32_t k = sign[i];
        if (m == last) {
            cells[m] = uint16_t(cells[m] + k * (256 * held - parts));
            cells[m + 1] = uint16_t(cells[m + 1] + k * parts);
        } else {
            for (int32_t j = 0; j < held; ++j) {
                int32_t c = ls[j] >> 8, part = ls[j] & 255;
                cells[c] = uint16_t(cells[c] + k * (256 - part));
                cells[c + 1] = uint16_t(cells[c + 1] + k * part);
            }
        }
        if (m < w.touched_lo)
            w.touched_lo = m;
        if (last + 1 > w.touched_hi)
            w.touched_hi = last + 1;
    }
    return held;
}

// Cells [from, to) of a row.
struct cell_range {
    int32_t from;
    int32_t to;
};

// Adds one side's steps (cell positions l, in 256ths of a cell, of `len` sample rows
// padded with positions left of cell 0 to a multiple of four; all of them within cells
// [m, last]) to the cells with the given sign. A side within one cell adds two sums; a
// side over a few cells sums each cell's share four rows at a time; a wider one adds
// row by row.
void add_side_steps(const int32_t* ls, int32_t len, int32_t m, int32_t last, int32_t parts, int32_t sign,
                    uint16_t* cells)
{
    if (m == last) {
        cells[m] = uint16_t(cells[m] + sign * (256 * len - parts));
        cells[m + 1] = uint16_t(cells[m + 1] + sign * parts);
        return;
    }
    if (last - m < 4) {
        // cells[c] takes 256 - part of each row in it, cells[c + 1] its part. The shares
        // of the last cell are what the others leave of the totals.
        __m128i fraction = _mm_set1_epi32(255), whole = _mm_set1_epi32(256);
        int32_t first_left = 256 * len - parts, second_left = parts, carry = 0;
        for (int32_t c = m; c < last; ++c) {
            __m128i cell = _mm_set1_epi32(c), first = _mm_setzero_si128(), second = _mm_setzero_si128();
            for (int32_t k = 0; k < len; k += 4) {
                __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ls + k));
                __m128i in = _mm_cmpeq_epi32(_mm_srai_epi32(l, 8), cell);
                __m128i part = _mm_and_si128(l, fraction);
                first = _mm_add_epi32(first, _mm_and_si128(in, _mm_sub_epi32(whole, part)));
                second = _mm_add_epi32(second, _mm_and_si128(in, part));
            }
            // Lanes 0 and 1 of t: the sums of first and of second.
            __m128i t = _mm_add_epi32(_mm_unpacklo_epi32(first, second), _mm_unpackhi_epi32(first, second));
            t = _mm_add_epi32(t, _mm_srli_si128(t, 8));
            int32_t here = _mm_cvtsi128_si32(t), next = _mm_cvtsi128_si32(_mm_srli_si128(t, 4));
            cells[c] = uint16_t(cells[c] + sign * (here + carry));
            first_left -= here;
            second_left -= next;
            carry = next;
        }
        cells[last] = uint16_t(cells[last] + sign * (first_left + carry));
        cells[last + 1] = uint16_t(cells[last + 1] + sign * second_left);
        return;
    }
    for (int32_t j = 0; j < len; ++j) {
        int32_t c = ls[j] >> 8, part = ls[j] & 255;
        if (c < 0)
            break;  // the padding
        cells[c] = uint16_t(cells[c] + sign * (256 - part));
        cells[c + 1] = uint16_t(cells[c + 1] + sign * part);
    }
}

// The sample rows of a pixel row on which exactly two crossings are active, given the
// positions of the two crossings on each (x0 and x1, len rows, whichever edges they
// are on). With two crossings every fill rule signs the left one +1 and the right one
// -1, so each row adds the step of the lesser position and takes away that of the
// greater: the rows need neither the order of the crossings nor their signs.
//
// Gives the cells between the two sides, which these rows leave without a difference
// (empty when the sides meet).
cell_range add_crossing_pairs(const float* x0, const float* x1, int32_t len, cell_writer& w)
{
    float lo = float(w.lo), hi = float(w.hi);
    alignas(16) int32_t ls[2][260];
    __m128 lo4 = _mm_set1_ps(lo), hi4 = _mm_set1_ps(hi), scale = _mm_set1_ps(256.0f);
    __m128 least_l = _mm_set1_ps(__builtin_inff()), most_l = _mm_set1_ps(-__builtin_inff());
    __m128 least_r = least_l, most_r = most_l;
    __m128i parts_l = _mm_setzero_si128(), parts_r = _mm_setzero_si128(), fraction = _mm_set1_epi32(255);
    int32_t k = 0;
    for (; k + 4 <= len; k += 4) {
        __m128 a = _mm_loadu_ps(x0 + k), b = _mm_loadu_ps(x1 + k);
        __m128 left = _mm_mul_ps(_mm_min_ps(_mm_max_ps(_mm_min_ps(a, b), lo4), hi4), scale);
        __m128 right = _mm_mul_ps(_mm_min_ps(_mm_max_ps(_mm_max_ps(a, b), lo4), hi4), scale);
        least_l = _mm_min_ps(least_l, left);
        most_l = _mm_max_ps(most_l, left);
        least_r = _mm_min_ps(least_r, right);
        most_r = _mm_max_ps(most_r, right);
        __m128i l = _mm_cvttps_epi32(left), h = _mm_cvttps_epi32(right);
        _mm_store_si128(reinterpret_cast<__m128i*>(ls[0] + k), l);
        _mm_store_si128(reinterpret_cast<__m128i*>(ls[1] + k), h);
        parts_l = _mm_add_epi32(parts_l, _mm_and_si128(l, fraction));
        parts_r = _mm_add_epi32(parts_r, _mm_and_si128(h, fraction));
    }
    // Truncation keeps the order: the least position is the least scaled x truncated.
    float extremes[4][4];
    int32_t lane_parts[2][4];
    _mm_storeu_ps(extremes[0], least_l);
    _mm_storeu_ps(extremes[1], most_l);
    _mm_storeu_ps(extremes[2], least_r);
    _mm_storeu_ps(extremes[3], most_r);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lane_parts[0]), parts_l);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lane_parts[1]), parts_r);
    int32_t low[2] = {INT32_MAX, INT32_MAX}, high[2] = {INT32_MIN, INT32_MIN}, parts[2] = {0, 0};
    if (k > 0) {
        for (int32_t side = 0; side < 2; ++side) {
            const float* q = extremes[2 * side];
            const float* t = extremes[2 * side + 1];
            const int32_t* u = lane_parts[side];
            low[side] = int32_t(std::min(std::min(q[0], q[1]), std::min(q[2], q[3])));
            high[side] = int32_t(std::max(std::max(t[0], t[1]), std::max(t[2], t[3])));
            parts[side] = u[0] + u[1] + u[2] + u[3];
        }
    }
    for (; k < len; ++k) {
        float a = x0[k], b = x1[k];
        float v[2] = {a < b ? a : b, a < b ? b : a};
        for (int32_t side = 0; side < 2; ++side) {
            float c = v[side] < lo ? lo : v[side] > hi ? hi : v[side];
            int32_t l = int32_t(256 * c);
            ls[side][k] = l;
            low[side] = std::min(low[side], l);
            high[side] = std::max(high[side], l);
            parts[side] += l & 255;
        }
    }
    for (; k % 4 != 0; ++k)
        ls[0][k] = ls[1][k] = -256;
    for (int32_t side = 0; side < 2; ++side) {
        int32_t m = low[side] >> 8, last = high[side] >> 8;
        add_side_steps(ls[side], len, m, last, parts[side], side == 0 ? 1 : -1, w.cells);
        if (m < w.touched_lo)
            w.touched_lo = m;
        if (last + 1 > w.touched_hi)
            w.touched_hi = last + 1;
    }
    return {(high[0] >> 8) + 2, low[1] >> 8};
}

}  // namespace

void rasteriser::add_cells(double from, double to, int32_t r, uint16_t weight)
{
    cell_writer w{m_cells.data, double(m_clip.x0) * r, double(m_clip.x1) * r, r, m_touched_lo, weight, m_touched_hi};
    w.add(from, to);
    m_touched_lo = w.touched_lo;
    m_touched_hi = w.touched_hi;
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

// The masked rows: each interval is cut to the mask's intervals before it is added.
void rasteriser::walk_row(uint32_t rule, int32_t r, uint16_t weight, const array<span_interval>* mask)
{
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
    if (!accumulate_row(subpixel, rule, row))
        return;
    if (subpixel)
        emit_subpixel([&](int32_t from, int32_t to, uint32_t word) { spans.push({float(from), float(to), row, word}); });
    else
        emit_grayscale([&](int32_t from, int32_t to, uint32_t value) {
            spans.push({float(from), float(to), row, value << 24});
        });
}

// Sums the coverage of pixel row `row` into the cells; false when no cell was touched.
bool rasteriser::accumulate_row(bool subpixel, uint32_t rule, int32_t row)
{
    int32_t r = subpixel ? 3 : 1;
    int32_t f = m_options.oversampling > 1 ? m_options.oversampling : 1;
    // Eight cells more than a row touches, for the eight-cell reads of the emits.
    if (m_cells.count < m_pixel_width * r + 10)
        m_cells.resize_fill(m_pixel_width * r + 10, 0);
    m_touched_lo = INT32_MAX;
    m_touched_hi = INT32_MIN;
    m_gap_lo = m_gap_hi = 0;
    bool masked = m_mask && m_mask->m_edges.count > 0;
    if (masked) {
        span_list mask_spans;
        for (int32_t s = row * f; s < row * f + f; ++s) {
            update_active_edges(s);
            m_mask->update_active_edges(s);
            if (m_active.count < 2)
                continue;
            m_mask->mask_intervals(rule, mask_spans);
            walk_row(rule, r, 1, &mask_spans);
        }
    } else {
        // Between edge starts and ends the crossings keep their edges, and while they
        // keep their order too, their signs stay: such runs of sample rows are added
        // edge by edge (add_run_in), the rest row by row (add_steps).
        cell_writer w{m_cells.data, double(m_clip.x0) * r, double(m_clip.x1) * r, r, m_touched_lo, 1, m_touched_hi};
        inline_array<int8_t, 64> signs;
        inline_array<float, 1024> positions;
        inline_array<int32_t, 256> steps;
        steps.resize(f);
        bool signs_valid = false;
        bool two_crossings = r == 1 && rule <= fill_rule_non_zero && w.lo < w.hi;
        int32_t stop = row * f + f;
        for (int32_t s = row * f; s < stop;) {
            bool same_edges = s < m_active_min_end &&
                              !(m_next_edge < m_edges.count && m_edges[m_next_edge].first_row <= s);
            if (two_crossings) {
                if (!same_edges) {
                    update_active_set(s);
                    signs_valid = false;
                }
                if (m_active.count == 2 && !(s == row * f && row_is_uniform(s))) {
                    // Two crossings from here: their positions up to the end of the pixel
                    // row, or to an edge start or end that leaves other than two, then the
                    // rows at once. Their order and signs are not needed; positions and
                    // order are left to whichever scan comes next (it places and checks
                    // them again).
                    float pair[2][256];
                    int32_t from = s;
                    for (;;) {
                        int32_t end = std::min(stop, m_active_min_end);
                        if (m_next_edge < m_edges.count)
                            end = std::min(end, m_edges[m_next_edge].first_row);
                        edge_positions(m_edges[m_active[0].index], s, end - s, pair[0] + (s - from));
                        edge_positions(m_edges[m_active[1].index], s, end - s, pair[1] + (s - from));
                        s = end;
                        if (s >= stop)
                            break;
                        update_active_set(s);
                        if (m_active.count != 2)
                            break;
                    }
                    cell_range gap = add_crossing_pairs(pair[0], pair[1], s - from, w);
                    // The only cells this pixel row writes: the emit may jump the gap.
                    if (from == row * f && s >= stop) {
                        m_gap_lo = gap.from;
                        m_gap_hi = gap.to;
                    }
                    signs_valid = false;
                    continue;
                }
                if (!same_edges) {
                    place_active_edges(s);
                } else if (!advance_crossings(m_active.data, m_active.count, m_edges.data, s)) {
                    place_active_edges(s);
                    signs_valid = false;
                }
            } else if (!same_edges || !advance_crossings(m_active.data, m_active.count, m_edges.data, s)) {
                update_active_edges(s);
                signs_valid = false;
            }
            // (A mask without edges has nothing to scan.)
            // The rows up to the next edge start or end see the same edges.
            int32_t end = std::min(stop, m_active_min_end);
            if (m_next_edge < m_edges.count)
                end = std::min(end, m_edges[m_next_edge].first_row);
            if (m_active.count < 2) {
                s = end;
                continue;
            }
            if (!signs_valid) {
                signs.resize(m_active.count);
                crossing_signs(m_active.data, m_active.count, m_edges.data, rule, signs.data);
                signs_valid = true;
            }
            if (s == row * f && row_is_uniform(s)) {
                w.weight = uint16_t(f);
                add_steps(m_active.data, signs.data, m_active.count, w);
                m_row_uniform = true;
                break;
            }
            // Runs hold every crossing's position on every row: bounded, so a path with
            // a great many edges on one row goes row by row instead.
            end = std::min(end, s + max_run_positions / m_active.count);
            if (end - s < 3) {
                add_steps(m_active.data, signs.data, m_active.count, w);
                ++s;
                continue;
            }
            positions.resize(m_active.count * (end - s));
            int32_t taken = r == 1 ? add_run_in<float, 1>(m_active.data, signs.data, m_active.count, m_edges.data, s,
                                                          end - s, w, positions.data, steps.data)
                                   : add_run_in<double, 3>(m_active.data, signs.data, m_active.count,
                                                           m_edges.data, s, end - s, w, positions.data, steps.data);
            s += taken;
        }
        m_touched_lo = w.touched_lo;
        m_touched_hi = w.touched_hi;
    }
    return m_touched_lo <= m_touched_hi;
}

namespace {

// x / full for x below 2^24 and full up to 255 x 256, by a multiply: the reciprocal
// rounded up errs by less than 2^-16, below the 1/full gap to the next integer.
struct divider {
    uint64_t reciprocal;
    explicit divider(uint32_t full) : reciprocal(((uint64_t(1) << 40) + full - 1) / full) {}
    uint32_t operator()(uint32_t x) const { return uint32_t((x * reciprocal) >> 40); }
};

// The first index from i below hi whose cell holds a difference (hi if none). The
// cells run on at least eight past hi (see accumulate_row), so they are read eight at
// a time up to it.
int32_t skip_zero_cells(const uint16_t* c, int32_t i, int32_t hi)
{
    __m128i zero = _mm_setzero_si128();
    for (; i < hi; i += 8) {
        __m128i eight = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + i));
        uint32_t zeros = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi16(eight, zero)));
        // Two mask bits per cell: the lowest clear one is the first cell with a difference.
        if (zeros != 0xFFFF)
            return std::min(i + __builtin_ctz(~zeros) / 2, hi);
    }
    return hi;
}

}  // namespace

// Hands every run of equal non-zero coverage of the touched cells, cut to the clip, to
// out(from, to, alpha) and clears the cells.
template <class sink>
void rasteriser::emit_grayscale(sink&& out)
{
    uint32_t full = uint32_t(m_options.oversampling > 1 ? m_options.oversampling : 1) * 256;
    divider divide(full);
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
            out(from, to, run_value);
    };
    for (int32_t i = lo; i < hi;) {
        sum = uint16_t(sum + c[i]);
        c[i] = 0;
        uint32_t v = sum == full ? 255 : divide(uint32_t(sum) * 255);
        if (v != run_value) {
            flush(i);
            run_value = v;
            run_start = i;
        }
        // Cells without a difference keep the value: the inside of a shape is skipped.
        // Where the scan knows its cells, the few on either side are taken one by one
        // and the gap between jumped; read eight at a time, cells the scan has only
        // just written wait for its stores.
        if (m_gap_lo < m_gap_hi)
            i = i + 1 == m_gap_lo ? m_gap_hi : i + 1;
        else
            i = skip_zero_cells(c, i + 1, hi);
    }
    flush(hi);
    c[hi] = 0;
}

// Hands every run of equal non-zero coverage words of the filtered cells, cut to the
// clip, to out(from, to, word) and clears the cells.
template <class sink>
void rasteriser::emit_subpixel(sink&& out)
{
    uint32_t full = uint32_t(m_options.oversampling > 1 ? m_options.oversampling : 1) * 256;
    uint16_t* c = m_cells.data;
    int32_t lo = m_touched_lo, hi = m_touched_hi;
    int32_t cell_count = m_pixel_width * 3;
    divider divide(full);
    // The filter spreads each cell two cells either way; the range also ends on a whole
    // pixel so that the spread tail of the last touched cell is painted.
    int32_t g0 = std::max(0, lo - 2);
    int32_t g1 = std::min(cell_count, (hi + 2 + 2) / 3 * 3);
    int32_t count = g1 - g0;
    if (count <= 0) {
        for (int32_t i = lo; i <= hi; ++i)
            c[i] = 0;
        return;
    }
    inline_array<uint8_t, 256> raw;
    raw.resize(count + 4);
    std::memset(raw.data, 0, size_t(count + 4));
    uint8_t* v = raw.data + 2;  // v[i] is cell g0 + i; two zero cells on either side
    uint16_t sum = 0;
    int32_t i = lo, stop = std::min(hi, g1);
    for (; i < stop; ++i) {
        sum = uint16_t(sum + c[i]);
        c[i] = 0;
        v[i - g0] = uint8_t(sum == full ? 255 : divide(uint32_t(sum) * 255));
    }
    for (; i <= hi; ++i)
        c[i] = 0;
    inline_array<uint8_t, 256> padded;
    padded.resize(count + 4);
    std::memset(padded.data, 0, size_t(count + 4));
    uint8_t* filtered = padded.data + 2;  // likewise padded, for the words at either end
    for (int32_t k = 0; k < count; ++k)
        filtered[k] = uint8_t((uint32_t(v[k - 2]) + 5u * v[k - 1] + 20u * v[k] + 5u * v[k + 1] + v[k + 2]) * 5 / 160);
    bool bgr = m_options.bgr_order != 0;
    // One coverage word per pixel from the pixel holding cell g0 on.
    int32_t first = g0 / 3 * 3;
    inline_array<uint32_t, 96> words;
    words.resize(count / 3 + 2);
    int32_t word_count = 0;
    for (int32_t j = first; j + 2 < g1; j += 3) {
        const uint8_t* t = filtered + (j - g0);
        uint32_t c0 = t[0], c1 = t[1], c2 = t[2];
        uint32_t red = bgr ? c2 : c0, blue = bgr ? c0 : c2;
        words[word_count++] = ((c0 + c1 + c2) / 3) << 24 | red << 16 | c1 << 8 | blue;
    }
    for (int32_t w = 0; w < word_count;) {
        uint32_t word = words[w];
        int32_t end = w + 1;
        while (end < word_count && words[end] == word)
            ++end;
        if (word != 0) {
            int32_t from = std::max(m_clip.x0, first / 3 + w), to = std::min(first / 3 + end, m_clip.x1);
            if (from < to)
                out(from, to, word);
        }
        w = end;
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
    if (subpixel || m_options.oversampling != 0) {
        // Coverage runs go straight to the painter, as the span dispatch would hand them
        // over: whole columns, so its rounding leaves them as they are and only the cut
        // to the target's width remains.
        int32_t width = view.target->width;
        int32_t row = first;
        // The solid painter's short spans are blended here, without a call each, through
        // the target and colour in locals (the painters' byte stores to the paint state
        // could alias them otherwise); the paint state takes each run's coverage only
        // for a painter, and the last one at the end, as the painters would leave it.
        bool short_solid = painter == solid_span_painter && !subpixel;
        uint32_t* pixels = view.target->pixels;
        int64_t stride = view.target->stride;
        uint32_t colour = paint.value;
        bool any_run = false;
        uint32_t last_word = 0;
        auto paint_run = [&](int32_t from, int32_t to, uint32_t word) {
            if (m_run_sink)
                m_run_sink->push({row - m_run_y, from - m_run_x, to - m_run_x, word});
            any_run = true;
            last_word = word;
            from = from < 0 ? 0 : from;
            to = to > width ? width : to;
            if (short_solid && from < to && to - from < solid_short_span) {
                solid_blend_short(pixels + int64_t(row) * stride + from, to - from, colour, word >> 24);
            } else if (from < to) {
                paint.coverage = uint8_t(word >> 24);
                paint.channel_coverage = word;
                painter(view, paint, from, to, row);
            }
        };
        // Run r on rows [from_row, to_row), without the run sink.
        auto paint_rows = [&](const coverage_run& r, int32_t from_row, int32_t to_row) {
            any_run = true;
            last_word = r.word;
            int32_t from = r.from < 0 ? 0 : r.from, to = r.to > width ? width : r.to;
            if (from >= to)
                return;
            int32_t n = to - from;
            uint32_t* p = pixels + int64_t(from_row) * stride + from;
            if (short_solid && n < solid_short_span) {
                uint32_t a = (((r.word >> 24) + 1) * (colour >> 24)) >> 8;
                if (a == 255) {
                    for (int32_t y = from_row; y < to_row; ++y, p += stride)
                        for (int32_t i = 0; i < n; ++i)
                            p[i] = colour;
                    return;
                }
                solid_blend blend(colour, a);
                for (int32_t y = from_row; y < to_row; ++y, p += stride)
                    for (int32_t i = 0; i < n; ++i)
                        p[i] = blend(p[i]);
                return;
            }
            paint.coverage = uint8_t(r.word >> 24);
            paint.channel_coverage = r.word;
            for (int32_t y = from_row; y < to_row; ++y)
                painter(view, paint, from, to, y);
        };
        // A row whose crossings are all on vertical edges that run on through the next
        // pixel rows gives those rows the same coverage: its runs are painted there too
        // without scanning. All the rows up to the next edge start or end are painted a
        // column of runs at a time, so the target reads of a run's rows (its edge
        // pixels, rows apart in memory) are under way together instead of one row's work
        // apart.
        inline_array<coverage_run, 16> repeat;
        for (; row < end; ++row) {
            m_row_uniform = false;
            bool repeatable = accumulate_row(subpixel, rule, row) && m_row_uniform;
            if (m_touched_lo > m_touched_hi)
                continue;
            if (!repeatable) {
                if (subpixel)
                    emit_subpixel(paint_run);
                else
                    emit_grayscale([&](int32_t from, int32_t to, uint32_t value) { paint_run(from, to, value << 24); });
                continue;
            }
            repeat.clear();
            auto keep = [&](int32_t from, int32_t to, uint32_t word) { repeat.push({row, from, to, word}); };
            if (subpixel)
                emit_subpixel(keep);
            else
                emit_grayscale([&](int32_t from, int32_t to, uint32_t value) { keep(from, to, value << 24); });
            int32_t limit = m_active_min_end;
            if (m_next_edge < m_edges.count)
                limit = std::min(limit, m_edges[m_next_edge].first_row);
            int32_t rows_end = std::max(row + 1, std::min(end, limit / fi));
            if (m_run_sink) {
                for (int32_t y = row; y < rows_end; ++y)
                    for (const coverage_run& r : repeat)
                        m_run_sink->push({y - m_run_y, r.from - m_run_x, r.to - m_run_x, r.word});
            }
            for (const coverage_run& r : repeat)
                paint_rows(r, row, rows_end);
            row = rows_end - 1;
        }
        if (any_run) {
            paint.coverage = uint8_t(last_word >> 24);
            paint.channel_coverage = last_word;
        }
        return;
    }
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
