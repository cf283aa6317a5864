// glyph_cache: the glyphs one thread has drawn, kept so that drawing them again costs
// little. Two tables:
//  - kept glyphs: a glyph's fill edges at one size and shear, one fraction of its y,
//    one flatness and oversampling;
//  - kept coverage: the coverage runs a kept glyph's fill gave at one fractional x (in
//    one binade of x), fill rule and sub-pixel mode; drawn there again, the glyph is
//    painted from them.
// Each table is bounded twice: by a count of entries and by a byte budget for what the
// entries hold. Past either, entries leave least recently used first.
//
// The rasteriser's text fills (rasteriser_glyphs.cpp) decide what is kept and when a
// kept glyph paints exactly what building it in place would. Each thread has its own
// cache and uses it alone, as each canvas is drawn by one thread: there is no lock.
#pragma once

#include "framework/core/array.h"
#include "framework/core/hash_map.h"
#include "framework/graphics/font_face.h"
#include "framework/graphics/rasteriser.h"

#include <memory>

namespace tessel {

// A glyph's fill edge at its placement, x kept in a double so that offsetting it rounds
// once, as building the glyph there would.
struct kept_edge {
    int32_t first_row;
    int32_t end_row;
    double x;
    float dx;
    int32_t winding;
};

// What a kept glyph's edges depend on.
struct glyph_key {
    uint64_t face = 0;  // font_face::serial
    int32_t index = 0;
    int32_t oversampling = 0;
    double m[4] = {};    // the linear part of the glyph matrix
    double phase_y = 0;  // the fraction of the glyph's y (text centred in a box has one)
    float flatness = 0;
};

struct kept_glyph {
    glyph_key key;
    uint64_t built = 0;   // a number of its own each time the slot is filled
    // seen: drawn once, nothing kept yet (edges are kept the second time); unfit: too
    // large or not finite, drawn the plain way
    enum : uint8_t { seen, kept, unfit } state = seen;
    point2 placement;
    double whole_y = 0;      // the placement's y less the fraction
    array<point2> segments;  // device ends at the placement, two per segment
    array<kept_edge> edges;
    double bbox[4];  // of the segments
    int32_t first_row = INT32_MAX;
    int32_t end_row = INT32_MIN;
    bool has_contour = false;
    glyph_point current{0, 0};  // font units: where the path ends and its last control
    glyph_point control{0, 0};
    int64_t counted_bytes = 0;  // the bytes of segments and edges counted in the budget
    int32_t newer = -1;         // neighbours in the use order; -1 at the ends
    int32_t older = -1;
};

// What a kept glyph's coverage runs depend on besides the glyph.
struct coverage_key {
    const kept_glyph* glyph = nullptr;
    uint64_t glyph_built = 0;  // the glyph slot's `built` when the runs were made
    double phase = 0;          // the fraction of x
    int32_t binade = 0;
    int32_t only_x = INT32_MIN;  // the glyph's whole-pixel x when it lies across a power of two
    uint32_t rule = 0;
    uint8_t subpixel = 0;
    uint8_t bgr = 0;
};

struct kept_coverage {
    coverage_key key;
    // seen: drawn once, nothing kept yet (runs are kept the second time)
    enum : uint8_t { seen, kept, too_large } state = seen;
    array<coverage_run> runs;  // rows from the glyph's y, columns from the floor of its x
    int32_t runs_from = 0;     // the least start and the greatest end of the runs
    int32_t runs_to = 0;
    int64_t counted_bytes = 0;  // the bytes of `runs` counted in the budget
    int32_t newer = -1;
    int32_t older = -1;
};

template <>
struct hash_key<glyph_key> {
    static uint32_t hash(const glyph_key& k);
    static bool equals(const glyph_key& a, const glyph_key& b);
};

template <>
struct hash_key<coverage_key> {
    static uint32_t hash(const coverage_key& k);
    static bool equals(const coverage_key& a, const coverage_key& b);
};

class glyph_cache {
public:
    // Glyphs larger than this many segments or pixels are not kept.
    static constexpr int32_t max_glyph_segments = 512;
    static constexpr double max_glyph_size = 2048;
    static constexpr int32_t max_glyphs = 2048;
    static constexpr int64_t glyph_budget = int64_t(8) << 20;  // bytes of segments and edges
    // Coverage of more runs than this is not kept.
    static constexpr int32_t max_coverage_runs = 2048;
    static constexpr int32_t max_coverage_entries = 1 << 15;
    static constexpr int64_t coverage_budget = int64_t(8) << 20;  // bytes of runs

    // The calling thread's cache, made on first use.
    static glyph_cache& of_this_thread();

    // The kept glyph under the key, made the most recently used. `found` tells whether
    // it was there; otherwise a slot is given with the key set, state `seen` and a new
    // `built`, for the caller to fill (and then report with glyph_filled) when the glyph
    // comes again. The reference holds until the next call of glyph_slot.
    kept_glyph& glyph_slot(const glyph_key& key, bool& found);
    // Counts what the glyph now holds; the least recently used others leave while the
    // glyphs exceed their budget.
    void glyph_filled(kept_glyph& k);

    // The coverage under the key, made the most recently used; null when absent.
    kept_coverage* find_coverage(const coverage_key& key);
    // A new entry for the key (state `seen`, no runs), the most recently used. The
    // pointer holds until the next call that adds an entry.
    kept_coverage& add_coverage(const coverage_key& key);
    // Counts the runs the entry now keeps; the least recently used others leave while
    // the runs kept exceed their budget.
    void coverage_filled(kept_coverage& c);

    int32_t glyph_count() const { return m_glyph_index.count(); }
    int64_t glyph_bytes() const { return m_glyph_bytes; }
    int32_t coverage_count() const { return m_coverage_index.count(); }
    int64_t coverage_bytes() const { return m_coverage_bytes; }
    // Forgets every glyph and coverage and gives their storage back.
    void clear();

    // The order of use of one table's entries, linked through their newer/older indices.
    struct use_order {
        int32_t newest = -1;
        int32_t oldest = -1;
    };

private:
    void drop_glyph(int32_t i);
    void drop_coverage(int32_t i);

    std::unique_ptr<kept_glyph[]> m_glyphs;  // max_glyphs slots, made on first use
    int32_t m_glyphs_used = 0;               // slots ever taken; freed ones chain through `older`
    int32_t m_glyph_free = -1;
    hash_map<glyph_key, int32_t> m_glyph_index;
    use_order m_glyph_order;
    int64_t m_glyph_bytes = 0;
    uint64_t m_builds = 0;

    array<kept_coverage> m_coverage;  // entries; freed ones chain through `older`
    int32_t m_coverage_free = -1;
    hash_map<coverage_key, int32_t> m_coverage_index;
    use_order m_coverage_order;
    int64_t m_coverage_bytes = 0;
};

}  // namespace tessel
