// update_region: the set of dirty pixels of a window, a union of rectangles kept as
// horizontal bands of disjoint rectangles. Every invalidation adds a rectangle; once a
// frame the window walks the rectangles, repaints each and clears the region. The
// canvas keeps one more as scratch, where a widget's background area minus its opaque
// children is worked out.
//
// Coordinates are window pixels with y upwards; bands run from the bottom up. After
// every public operation:
//  - every rectangle of a band has the band's y and height;
//  - the rectangles of a band are disjoint, do not touch, and are ordered by x;
//  - bands are contiguous from bounds.y to the bounds' top; a band inside may be an
//    empty gap, the first and last never are;
//  - no two neighbouring bands hold the same sequence of (x, width) pairs;
//  - live is the number of slots the bands refer to, and at most 64 slots are unused.
// Rectangles live in a slot array with a free-range allocator, so adds and subtracts
// allocate nothing once the arrays have grown; bands keep 8 indices in place.
//
// Main thread only, like its owners.
#pragma once

#include "framework/core/array.h"
#include "framework/core/range_allocator.h"

namespace tessel {

class string;

// {x, y, width, height}; empty when a size is <= 0.
struct region_rect {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
};

inline bool rect_is_empty(const region_rect& r) { return r.width <= 0 || r.height <= 0; }
// By y, then x, then height, then width.
bool rect_less(const region_rect& a, const region_rect& b);
// Both non-empty and b inside a.
bool rect_contains(const region_rect& a, const region_rect& b);
// Both non-empty and overlapping.
bool rect_intersects(const region_rect& a, const region_rect& b);
// Both non-empty and an edge coordinate of one equals the opposite edge of the other
// (the other axis is not looked at).
bool rect_touches(const region_rect& a, const region_rect& b);
// a becomes the bounding box of both; empty arguments are ignored, and a box that is
// not positive in both sizes becomes {0, 0, 0, 0}.
void rect_union_into(region_rect& a, const region_rect& b);
// True when a and b touch or meet and their union is exactly their bounding box.
bool rect_union_is_rect(const region_rect& a, const region_rect& b);
// Grows a to cover b when the union is a rectangle; false (a unchanged) when either is
// empty, a already contains b, or the union is no rectangle.
bool rect_merge(region_rect& a, const region_rect& b);
// Cuts a at y: a keeps the part below, out (when given) receives the part above. False,
// nothing changed, unless a.y < y <= a's top (at the top the upper part has height 0).
bool rect_split_at_y(region_rect& a, int32_t y, region_rect* out);
// a minus s as up to four pieces (below, above, left, right); 0 when s covers a, 1 (a
// itself) when they do not meet.
int32_t rect_subtract(const region_rect& a, const region_rect& s, region_rect out[4]);

struct region_band {
    int32_t y = 0;
    int32_t height = 0;
    inline_array<int32_t, 8> indices;
};

class update_region {
public:
    // Empty: no bands, no rectangles, counters 0; allocates nothing.
    update_region() = default;

    struct cursor {
        int32_t band;
        int32_t index;
        bool operator==(const cursor& o) const { return band == o.band && index == o.index; }
        bool operator!=(const cursor& o) const { return !(*this == o); }
    };

    bool is_empty() const { return live == 0; }
    // Back to empty; the rectangle storage is kept for reuse.
    void clear();
    // Union and difference; empty rectangles are ignored.
    void add(const region_rect& r);
    void subtract(const region_rect& r);

    // Rectangles bottom band first, left to right within a band.
    cursor begin() const;
    cursor end() const { return cursor{-1, -1}; }
    const region_rect& current(const cursor& c) const { return rects.data[bands.data[c.band].indices.data[c.index]]; }
    void next(cursor& c) const;

    // Checks the invariants above; false with a description when one is broken.
    bool check_invariants(string& problem) const;

    region_rect bounds{0, 0, 0, 0};
    array<region_rect> rects;
    array<region_band> bands;
    range_allocator slots;
    int32_t live = 0;

private:
    int32_t alloc_slot(const region_rect& r);
    void free_slot(int32_t slot);
    int32_t first_band(int32_t y) const;
    void split_band(int32_t band, int32_t y);
    void add_span(int32_t band, const region_rect& r);
    void subtract_span(int32_t band, const region_rect& r);
    // Splits the bands at r's bottom and top, then runs span on every band inside r.
    void for_bands_of(const region_rect& r, void (update_region::*span)(int32_t, const region_rect&));
    void sort_band(int32_t band);
    void insert_band(int32_t at, int32_t y, int32_t height, const region_rect* content);
    void normalize();
    void compact();
};

}  // namespace tessel
