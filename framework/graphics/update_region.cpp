/*
 * Keeps a set of pixels as disjoint rectangles arranged in horizontal bands. Each band starts
 * where the previous one ends, with empty bands filling vertical gaps. Every rectangle spans its
 * band's full height, and each band lists its rectangles, sorted by x, as indices into the shared
 * rects array. Slots come from a range_allocator; live counts those in use, and freed slots are
 * zeroed so compact can recognise them. add and subtract clamp the rectangle, split the bands at
 * its two y edges and then merge or cut the spans of each band it crosses. normalize then drops
 * empty end bands, joins neighbours with matching spans and trims unused slots, while bounds stays
 * the union of all rectangles.
 */
#include "framework/graphics/update_region.h"

#include "framework/core/string.h"
#include "framework/core/string_builder.h"

namespace tessel {

namespace {

// The edges at y + height and x + width, summed in int32; clamp_rect keeps those sums from
// overflowing.
int32_t top_of(const region_rect& r) { return r.y + r.height; }
int32_t right_of(const region_rect& r) { return r.x + r.width; }

// Zero for any rectangle with a non-positive side, which includes the result of overlap for
// rectangles that do not meet; the sides are multiplied in 64 bits.
int64_t area(const region_rect& r)
{
    if (r.width <= 0 || r.height <= 0)
        return 0;
    return int64_t(r.width) * int64_t(r.height);
}

// Intersection built from the edges; for disjoint rectangles the width or height comes out zero or
// negative and is left that way.
region_rect overlap(const region_rect& a, const region_rect& b)
{
    int32_t x0 = a.x > b.x ? a.x : b.x;
    int32_t y0 = a.y > b.y ? a.y : b.y;
    int32_t x1 = right_of(a) < right_of(b) ? right_of(a) : right_of(b);
    int32_t y1 = top_of(a) < top_of(b) ? top_of(a) : top_of(b);
    return region_rect{x0, y0, x1 - x0, y1 - y0};
}

// How many slots may sit unused in rects before normalize compacts them; check_invariants enforces
// the same bound.
constexpr int32_t max_unused_slots = 64;

// Coordinates are kept within +-2^30 so that no edge sum can overflow; nothing real
// lies beyond.
constexpr int64_t coordinate_limit = int64_t(1) << 30;

// Clamps the two edges on each axis in 64-bit arithmetic and rebuilds the size from them, so the
// size cannot overflow. A rectangle lying wholly beyond the limit collapses to zero size: y =
// 2147483600 with height 1000 gives y0 = y1 = 2^30 and height 0.
region_rect clamp_rect(const region_rect& r)
{
    auto clamp = [](int64_t v) { return v < -coordinate_limit ? -coordinate_limit : v > coordinate_limit ? coordinate_limit : v; };
    int64_t x0 = clamp(r.x), y0 = clamp(r.y);
    int64_t x1 = clamp(int64_t(r.x) + r.width), y1 = clamp(int64_t(r.y) + r.height);
    return region_rect{int32_t(x0), int32_t(y0), int32_t(x1 - x0), int32_t(y1 - y0)};
}

}  // namespace

// Orders by y, then x, then height, then width; inside a band, where y and height are shared, this
// amounts to ordering by x.
bool rect_less(const region_rect& a, const region_rect& b)
{
    if (a.y != b.y)
        return a.y < b.y;
    if (a.x != b.x)
        return a.x < b.x;
    if (a.height != b.height)
        return a.height < b.height;
    return a.width < b.width;
}

// An empty rectangle neither contains anything nor is contained.
bool rect_contains(const region_rect& a, const region_rect& b)
{
    if (rect_is_empty(a) || rect_is_empty(b))
        return false;
    return b.x >= a.x && b.y >= a.y && right_of(b) <= right_of(a) && top_of(b) <= top_of(a);
}

bool rect_intersects(const region_rect& a, const region_rect& b)
{
    if (rect_is_empty(a) || rect_is_empty(b))
        return false;
    return b.x < right_of(a) && a.x < right_of(b) && b.y < top_of(a) && a.y < top_of(b);
}

// True when an edge of one lies on the coordinate of the opposite edge of the other. The extents
// along that edge are not compared, so rect_union_is_rect pairs this with an area test.
bool rect_touches(const region_rect& a, const region_rect& b)
{
    if (rect_is_empty(a) || rect_is_empty(b))
        return false;
    return right_of(a) == b.x || top_of(a) == b.y || right_of(b) == a.x || top_of(b) == a.y;
}

// Grows a to the bounding box of a and b, ignoring an empty b and taking b outright when a is
// empty.
void rect_union_into(region_rect& a, const region_rect& b)
{
    if (rect_is_empty(b))
        return;
    if (rect_is_empty(a)) {
        a = b;
        return;
    }
    int32_t x0 = a.x < b.x ? a.x : b.x;
    int32_t y0 = a.y < b.y ? a.y : b.y;
    int32_t x1 = right_of(a) > right_of(b) ? right_of(a) : right_of(b);
    int32_t y1 = top_of(a) > top_of(b) ? top_of(a) : top_of(b);
    a = region_rect{x0, y0, x1 - x0, y1 - y0};
    if (a.width <= 0 || a.height <= 0)
        a = region_rect{0, 0, 0, 0};
}

// The bounding box has exactly the area of the union only when the union is a rectangle. For
// {0,0,10,10} and {10,0,5,10} the box is 15 x 10, and 150 = 100 + 50 - 0; with b one row taller
// the box is 165 but the union only 155.
bool rect_union_is_rect(const region_rect& a, const region_rect& b)
{
    if (!rect_touches(a, b) && !rect_intersects(a, b))
        return false;
    region_rect box = a;
    rect_union_into(box, b);
    return area(box) == area(a) + area(b) - area(overlap(a, b));
}

// Returns true only when a changed: a is replaced by b when b contains it, or grows to the union
// when that union is a rectangle. An empty input, a b already inside a, or a union that is not a
// rectangle leaves a alone and returns false.
bool rect_merge(region_rect& a, const region_rect& b)
{
    if (rect_is_empty(a) || rect_is_empty(b) || rect_contains(a, b))
        return false;
    if (rect_contains(b, a)) {
        a = b;
        return true;
    }
    if (!rect_touches(a, b) && !rect_intersects(a, b))
        return false;
    if (!rect_union_is_rect(a, b))
        return false;
    rect_union_into(a, b);
    return true;
}

// Cuts a at y, keeping the part below y in a and writing the part from y upward to out. y must lie
// above a.y and not above a's upper edge; y equal to that edge gives an empty upper part.
bool rect_split_at_y(region_rect& a, int32_t y, region_rect* out)
{
    if (a.y >= y || top_of(a) < y)
        return false;
    int32_t old_top = top_of(a);
    a.height = y - a.y;
    if (out)
        *out = region_rect{a.x, y, a.width, old_top - y};
    return true;
}

// Writes a minus s as at most four disjoint pieces and returns their count. Full-width strips
// below and above s come first, then the left and right parts within the rows s covers; y0 and y1
// narrow to those rows as the strips are taken. For 10 x 10 minus {3,3,4,4} this gives strips of
// height 3 at y 0 and y 7, then 3 x 4 pieces at x 0 and x 7.
int32_t rect_subtract(const region_rect& a, const region_rect& s, region_rect out[4])
{
    if (rect_contains(s, a))
        return 0;
    if (!rect_intersects(a, s)) {
        out[0] = a;
        return 1;
    }
    int32_t n = 0;
    int32_t y0 = a.y;
    int32_t y1 = top_of(a);
    if (s.y > a.y) {
        out[n++] = region_rect{a.x, a.y, a.width, s.y - a.y};
        y0 = s.y;
    }
    if (top_of(s) < top_of(a)) {
        out[n++] = region_rect{a.x, top_of(s), a.width, top_of(a) - top_of(s)};
        y1 = top_of(s);
    }
    if (s.x > a.x)
        out[n++] = region_rect{a.x, y0, s.x - a.x, y1 - y0};
    if (right_of(s) < right_of(a))
        out[n++] = region_rect{right_of(s), y0, right_of(a) - right_of(s), y1 - y0};
    return n;
}

// ---------------------------------------------------------------------------------------

void update_region::clear()
{
    // The allocator is reset as well, so the next slot handed out is 0.
    bounds = {0, 0, 0, 0};
    rects.clear();
    bands.destroy();
    slots = range_allocator();
    live = 0;
}

// Takes one slot from the allocator; a slot past the end of rects grows the array, and new entries
// are filled with empty rectangles, which count as unused.
int32_t update_region::alloc_slot(const region_rect& r)
{
    ++live;
    int32_t slot = slots.alloc(1);
    if (slot >= rects.count)
        rects.resize_fill(slot + 1, region_rect{0, 0, 0, 0});
    rects.data[slot] = r;
    return slot;
}

// Zeroing the rectangle is what marks the slot unused, both for compact and for the rebuild of
// bounds in subtract.
void update_region::free_slot(int32_t slot)
{
    rects.data[slot] = region_rect{0, 0, 0, 0};
    --live;
    slots.free(slot, 1);
}

// Binary search for the first band starting at or above y, then a step back over any band that
// still extends past y, so the band containing y is returned. The result is -1 when there are no
// bands and bands.count when y lies above them all.
int32_t update_region::first_band(int32_t y) const
{
    if (bands.count == 0)
        return -1;
    int32_t lo = 0;
    int32_t hi = bands.count;
    while (lo < hi) {
        int32_t mid = lo + (hi - lo) / 2;
        if (bands.data[mid].y >= y)
            hi = mid;
        else
            lo = mid + 1;
    }
    while (lo > 0 && bands.data[lo - 1].y + bands.data[lo - 1].height > y)
        --lo;
    return lo;
}

// A null content makes an empty band, used for vertical gaps and for the upper half of a split
// before its pieces are pushed.
void update_region::insert_band(int32_t at, int32_t y, int32_t height, const region_rect* content)
{
    bands.insert_at(at, region_band());
    region_band& b = bands.data[at];
    b.y = y;
    b.height = height;
    if (content)
        b.indices.push(alloc_slot(*content));
}

// Does nothing unless y lies strictly inside the band. Each rectangle of the band is cut at y, and
// its upper piece gets a new slot pushed in the same order, so the new band is sorted just like
// the old one.
void update_region::split_band(int32_t band, int32_t y)
{
    region_band& b = bands.data[band];
    if (!(b.y < y && y < b.y + b.height))
        return;
    int32_t old_top = b.y + b.height;
    insert_band(band + 1, y, old_top - y, nullptr);
    region_band& lower = bands.data[band];  // the insert may have moved the array
    region_band& upper = bands.data[band + 1];
    upper.indices.grow(lower.indices.count);
    for (int32_t i = 0; i < lower.indices.count; ++i) {
        region_rect piece;
        rect_split_at_y(rects.data[lower.indices.data[i]], y, &piece);
        upper.indices.push(alloc_slot(piece));
    }
    // Set last, because rect_split_at_y has already shortened each rectangle and the band must
    // match them.
    lower.height = y - lower.y;
}

void update_region::sort_band(int32_t band)
{
    // Insertion sort: a band holds few rectangles, and they arrive nearly ordered.
    array<int32_t>& idx = bands.data[band].indices;
    for (int32_t i = 1; i < idx.count; ++i) {
        int32_t v = idx.data[i];
        int32_t j = i;
        while (j > 0 && rect_less(rects.data[v], rects.data[idx.data[j - 1]])) {
            idx.data[j] = idx.data[j - 1];
            --j;
        }
        idx.data[j] = v;
    }
}

// Lays r's x span across the full height of the band. Every rectangle that f contains, overlaps or
// touches is freed and merged into f, which may grow; rectangles in one band share y and height,
// so such a union is always a rectangle. Removal swaps in the last index, so i does not advance.
// The merged f is pushed once and the band is resorted.
void update_region::add_span(int32_t band, const region_rect& r)
{
    region_band& b = bands.data[band];
    region_rect f{r.x, b.y, r.width, b.height};
    array<int32_t>& idx = b.indices;
    for (int32_t i = 0; i < idx.count;) {
        const region_rect& e = rects.data[idx.data[i]];
        if (rect_contains(f, e) || (rect_union_is_rect(f, e) && rect_merge(f, e))) {
            free_slot(idx.data[i]);
            idx.data[i] = idx.data[idx.count - 1];
            idx.pop();
            continue;
        }
        ++i;
    }
    idx.push(alloc_slot(f));
    sort_band(band);
}

// Cuts r's x span out of the band. A covered rectangle is simply freed; a partly covered one is
// replaced by its pieces, at most a left and a right piece because f spans the band's height.
// Pieces are appended behind i and looked at again, but they no longer intersect f.
void update_region::subtract_span(int32_t band, const region_rect& r)
{
    region_band& b = bands.data[band];
    region_rect f{r.x, b.y, r.width, b.height};
    array<int32_t>& idx = b.indices;
    for (int32_t i = 0; i < idx.count;) {
        region_rect e = rects.data[idx.data[i]];
        if (!rect_intersects(e, f)) {
            ++i;
            continue;
        }
        region_rect pieces[4];
        int32_t n = rect_contains(f, e) ? 0 : rect_subtract(e, f, pieces);
        free_slot(idx.data[i]);
        idx.data[i] = idx.data[idx.count - 1];
        idx.pop();
        for (int32_t k = 0; k < n; ++k)
            idx.push(alloc_slot(pieces[k]));
    }
    sort_band(band);
}

// Applies span to each existing band within r's rows. The band holding r.y and the band holding
// r's upper edge are split first so that band edges line up with r. After the split at r.y the
// lower half stays at index i and is skipped, and the loop stops at the first band starting at or
// above the upper edge. Rows of r outside every band are left to the caller.
void update_region::for_bands_of(const region_rect& r, void (update_region::*span)(int32_t, const region_rect&))
{
    int32_t r_top = top_of(r);
    for (int32_t i = first_band(r.y); i >= 0 && i < bands.count; ++i) {
        split_band(i, r.y);
        split_band(i, r_top);
        const region_band& b = bands.data[i];
        if (b.y + b.height <= r.y)
            continue;
        if (b.y >= r_top)
            break;
        (this->*span)(i, r);
    }
}

void update_region::add(const region_rect& given)
{
    if (rect_is_empty(given))
        return;
    region_rect r = clamp_rect(given);
    if (rect_is_empty(r))
        return;
    // With no rectangles, the region is rebuilt as a single band holding r, and bounds becomes r.
    if (rects.count == 0) {
        bands.destroy();
        slots = range_allocator();
        live = 0;
        insert_band(0, r.y, r.height, &r);
        bounds = r;
        return;
    }
    int32_t r_top = top_of(r);
    // Existing bands are updated first, so the bands inserted below cover only rows outside the
    // old bounds and are not visited by the span pass.
    for_bands_of(r, &update_region::add_span);
    int32_t b_top = top_of(bounds);
    // Rows of r below bounds.y get a new first band, plus an empty gap band if r ends before
    // bounds starts. For bounds at y 100 to 110 and r at y 0 to 10, this gives a band from 0 to 10
    // holding r and a gap band from 10 to 100.
    if (r.y < bounds.y) {
        int32_t part_top = r_top < bounds.y ? r_top : bounds.y;
        region_rect part{r.x, r.y, r.width, part_top - r.y};
        insert_band(0, part.y, part.height, &part);
        if (part_top < bounds.y)
            insert_band(1, part_top, bounds.y - part_top, nullptr);
    }
    // In the same way, rows above the old upper edge go into a new last band, with a gap band
    // before it when r starts above that edge.
    if (r_top > b_top) {
        int32_t part_y = r.y > b_top ? r.y : b_top;
        region_rect part{r.x, part_y, r.width, r_top - part_y};
        if (part_y > b_top)
            insert_band(bands.count, b_top, part_y - b_top, nullptr);
        insert_band(bands.count, part.y, part.height, &part);
    }
    normalize();
    rect_union_into(bounds, r);
}

void update_region::subtract(const region_rect& given)
{
    // Nothing changes when the region is empty or r misses bounds; a rectangle covering bounds
    // empties everything at once.
    if (rect_is_empty(given) || live == 0)
        return;
    region_rect r = clamp_rect(given);
    if (!rect_intersects(r, bounds))
        return;
    if (rect_contains(r, bounds)) {
        clear();
        return;
    }
    for_bands_of(r, &update_region::subtract_span);
    normalize();
    // bounds is rebuilt from every slot; freed slots are empty, and rect_union_into ignores them.
    bounds = region_rect{0, 0, 0, 0};
    for (const region_rect& s : rects)
        rect_union_into(bounds, s);
    // When the last rectangle is removed, clear resets the allocator as well.
    if (live == 0)
        clear();
}

// Removes empty bands at both ends, so the first and last bands always hold rectangles; empty
// bands in between stay on as gaps.
void update_region::normalize()
{
    while (bands.count > 0 && bands.last().indices.count == 0)
        bands.pop();
    int32_t leading = 0;
    while (leading < bands.count && bands.data[leading].indices.count == 0)
        ++leading;
    for (int32_t i = 0; i < leading; ++i)
        bands.remove_at(0);

    // Joins each pair of adjacent bands whose rectangles match by x and width, in order. Each
    // lower rectangle takes in its partner, the partner's slot is freed and the heights add up. i
    // does not advance after a join, so a run of equal bands collapses into one.
    for (int32_t i = 0; i + 1 < bands.count;) {
        region_band& lower = bands.data[i];
        region_band& upper = bands.data[i + 1];
        bool same = lower.y + lower.height == upper.y && lower.indices.count == upper.indices.count;
        for (int32_t k = 0; same && k < lower.indices.count; ++k) {
            const region_rect& a = rects.data[lower.indices.data[k]];
            const region_rect& b = rects.data[upper.indices.data[k]];
            same = a.x == b.x && a.width == b.width;
        }
        if (!same) {
            ++i;
            continue;
        }
        for (int32_t k = 0; k < lower.indices.count; ++k) {
            rect_merge(rects.data[lower.indices.data[k]], rects.data[upper.indices.data[k]]);
            free_slot(upper.indices.data[k]);
        }
        lower.height += upper.height;
        bands.remove_at(i + 1);
    }

    // Freed slots at the top have gone back to the allocator's end mark.
    if (rects.count > slots.end_mark())
        rects.resize(slots.end_mark());
    // When more than max_unused_slots slots below the end mark are free, compact runs.
    if (live + max_unused_slots < rects.count)
        compact();
}

// Moves every non-empty slot down in order, records each old-to-new number, remaps the band
// indices and gives the allocator a fresh range with 0 to n - 1 already taken. It relies on every
// referenced slot holding a non-empty rectangle and every free slot an empty one.
void update_region::compact()
{
    array<int32_t> renumber;
    renumber.resize_fill(rects.count, -1);
    int32_t n = 0;
    for (int32_t i = 0; i < rects.count; ++i) {
        if (rect_is_empty(rects.data[i]))
            continue;
        renumber.data[i] = n;
        rects.data[n++] = rects.data[i];
    }
    rects.resize(n);
    for (region_band& b : bands)
        for (int32_t& index : b.indices)
            index = renumber.data[index];
    slots = range_allocator();
    if (n > 0)
        slots.alloc(n);
}

// Starts at index 0 of the first band that holds rectangles, skipping gap bands; an empty region
// gives end().
update_region::cursor update_region::begin() const
{
    if (rects.count == 0)
        return end();
    cursor c{0, 0};
    while (c.band < bands.count && bands.data[c.band].indices.count == 0)
        ++c.band;
    if (c.band >= bands.count)
        return end();
    return c;
}

// Moves to the next rectangle in the band, otherwise to the first rectangle of the next non-empty
// band, otherwise to end(); a cursor with a negative band is left as it is.
void update_region::next(cursor& c) const
{
    if (c.band < 0)
        return;
    if (++c.index < bands.data[c.band].indices.count)
        return;
    c.index = 0;
    for (++c.band; c.band < bands.count; ++c.band)
        if (bands.data[c.band].indices.count > 0)
            return;
    c = end();
}

// Walks the bands and stops at the first problem, writing it to problem. Band heights must be
// positive and bands contiguous, the first band must start at bounds.y and the last end at bounds'
// upper edge, and both end bands must be non-empty. Each slot must be referenced once and fill its
// band, and neighbouring bands must not have matching spans. live must equal the referenced count,
// and at most max_unused_slots slots may be unused.
bool update_region::check_invariants(string& problem) const
{
    string_builder out;
    int32_t referenced = 0;
    array<uint8_t> used;
    used.resize_fill(rects.count, 0);
    for (int32_t i = 0; i < bands.count; ++i) {
        const region_band& b = bands.data[i];
        if (b.height <= 0)
            out.appendf("band %d has height %d", i, b.height);
        else if (i == 0 && b.y != bounds.y)
            out.appendf("first band starts at %d, bounds at %d", b.y, bounds.y);
        else if (i > 0 && bands.data[i - 1].y + bands.data[i - 1].height != b.y)
            out.appendf("band %d does not start where band %d ends", i, i - 1);
        else if ((i == 0 || i == bands.count - 1) && b.indices.count == 0)
            out.appendf("band %d at an end is empty", i);
        for (int32_t k = 0; out.empty() && k < b.indices.count; ++k) {
            int32_t s = b.indices.data[k];
            if (s < 0 || s >= rects.count || used.data[s]) {
                out.appendf("band %d refers to slot %d twice or out of range", i, s);
                break;
            }
            used.data[s] = 1;
            ++referenced;
            const region_rect& r = rects.data[s];
            // Rectangles must sit strictly in x order with a gap between them; touching ones are
            // reported too, because add_span would have merged them.
            if (r.y != b.y || r.height != b.height || r.width <= 0)
                out.appendf("slot %d does not fill band %d", s, i);
            else if (k > 0 && right_of(rects.data[b.indices.data[k - 1]]) >= r.x)
                out.appendf("slots of band %d overlap, touch or are out of order", i);
        }
        if (out.empty() && i > 0) {
            const region_band& l = bands.data[i - 1];
            bool same = l.indices.count == b.indices.count;
            for (int32_t k = 0; same && k < b.indices.count; ++k) {
                const region_rect& p = rects.data[l.indices.data[k]];
                const region_rect& q = rects.data[b.indices.data[k]];
                same = p.x == q.x && p.width == q.width;
            }
            if (same)
                out.appendf("bands %d and %d were not merged", i - 1, i);
        }
        if (!out.empty())
            break;
    }
    if (out.empty() && referenced != live)
        out.appendf("live is %d but %d slots are referenced", live, referenced);
    if (out.empty() && bands.count > 0) {
        const region_band& last = bands.data[bands.count - 1];
        if (last.y + last.height != bounds.y + bounds.height)
            out.appendf("bands end at %d, bounds at %d", last.y + last.height, bounds.y + bounds.height);
    }
    if (out.empty() && rects.count - live > max_unused_slots)
        out.appendf("%d unused slots", rects.count - live);
    if (out.empty())
        return true;
    problem = string::from_text_ref(out.view());
    return false;
}

}  // namespace tessel
