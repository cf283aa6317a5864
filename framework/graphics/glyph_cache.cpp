// glyph_cache: kept glyphs and kept coverage, each in a hash index over a pool of
// entries linked in their order of use.
#include "framework/graphics/glyph_cache.h"

#include <cstring>

namespace tessel {

namespace {

// The stored bit pattern of the double, for hashing.
uint64_t bits_of(double v)
{
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// Folds v into h: exclusive or, then a multiply by an odd constant.
uint64_t mix(uint64_t h, uint64_t v) { return (h ^ v) * 0x100000001B3ull; }

template <class T>
void unlink(T* pool, glyph_cache::use_order& order, int32_t i)
{
    T& e = pool[i];
    // The neighbours are joined around entry i; at an end the order's newest or oldest moves
    // instead.
    if (e.newer >= 0)
        pool[e.newer].older = e.older;
    else
        order.newest = e.older;
    if (e.older >= 0)
        pool[e.older].newer = e.newer;
    else
        order.oldest = e.newer;
    // Cleared so that a dropped entry's older can then link the free chain.
    e.newer = e.older = -1;
}

template <class T>
void link_newest(T* pool, glyph_cache::use_order& order, int32_t i)
{
    T& e = pool[i];
    e.newer = -1;
    // The previous newest becomes the next older, and the first entry linked is also the oldest.
    e.older = order.newest;
    if (order.newest >= 0)
        pool[order.newest].newer = i;
    order.newest = i;
    if (order.oldest < 0)
        order.oldest = i;
}

template <class T>
void make_newest(T* pool, glyph_cache::use_order& order, int32_t i)
{
    // Already newest: nothing to move.
    if (order.newest != i) {
        unlink(pool, order, i);
        link_newest(pool, order, i);
    }
}

// One cache per thread, destroyed when the thread ends.
thread_local std::unique_ptr<glyph_cache> t_glyph_cache;

}  // namespace

uint32_t hash_key<glyph_key>::hash(const glyph_key& k)
{
    // The face serial is scaled by a constant, glyph index and oversampling share one 64-bit word,
    // then each matrix entry, phase_y and the flatness bits are folded in.
    uint64_t h = mix(k.face * 0x9E3779B97F4A7C15ull, uint64_t(uint32_t(k.index)) << 32 | uint32_t(k.oversampling));
    for (double v : k.m)
        h = mix(h, bits_of(v));
    uint32_t fb;
    std::memcpy(&fb, &k.flatness, sizeof fb);
    return hash_u64(mix(mix(h, bits_of(k.phase_y)), fb));
}

bool hash_key<glyph_key>::equals(const glyph_key& a, const glyph_key& b)
{
    return a.face == b.face && a.index == b.index && a.oversampling == b.oversampling &&
           std::memcmp(a.m, b.m, sizeof a.m) == 0 && a.phase_y == b.phase_y && a.flatness == b.flatness;
}

uint32_t hash_key<coverage_key>::hash(const coverage_key& k)
{
    // The slot's address and its built number both enter, so coverage of a refilled slot hashes
    // and compares apart from the old.
    uint64_t h = mix(uint64_t(reinterpret_cast<uintptr_t>(k.glyph)) * 0x9E3779B97F4A7C15ull, k.glyph_built);
    h = mix(h, bits_of(k.phase));
    h = mix(h, uint64_t(uint32_t(k.binade)) | uint64_t(uint32_t(k.only_x)) << 32);
    return hash_u64(mix(h, uint64_t(k.rule) << 16 | uint64_t(k.subpixel) << 8 | k.bgr));
}

bool hash_key<coverage_key>::equals(const coverage_key& a, const coverage_key& b)
{
    return a.glyph == b.glyph && a.glyph_built == b.glyph_built && a.phase == b.phase && a.binade == b.binade &&
           a.only_x == b.only_x && a.rule == b.rule && a.subpixel == b.subpixel && a.bgr == b.bgr;
}

glyph_cache& glyph_cache::of_this_thread()
{
    if (!t_glyph_cache)
        t_glyph_cache.reset(new glyph_cache);
    return *t_glyph_cache;
}

// --- kept glyphs ---------------------------------------------------------------------

kept_glyph& glyph_cache::glyph_slot(const glyph_key& key, bool& found)
{
    // The slot array is made only when the first glyph is asked for.
    if (!m_glyphs)
        m_glyphs.reset(new kept_glyph[max_glyphs]);
    int32_t at = m_glyph_index.find(key);
    found = at >= 0;
    if (found) {
        int32_t i = m_glyph_index[at].value;
        make_newest(m_glyphs.get(), m_glyph_order, i);
        return m_glyphs[i];
    }
    // With no freed slot and all max_glyphs taken, the least recently used glyph leaves, and its
    // slot, pushed onto the free chain, is taken next.
    if (m_glyph_free < 0 && m_glyphs_used == max_glyphs)
        drop_glyph(m_glyph_order.oldest);
    int32_t i;
    if (m_glyph_free >= 0) {
        i = m_glyph_free;
        m_glyph_free = m_glyphs[i].older;
    } else {
        i = m_glyphs_used++;
    }
    kept_glyph& k = m_glyphs[i];
    k.key = key;
    // m_builds only grows (clear leaves it), so each fill gets a number no slot had before, and
    // never 0, which dropped slots hold.
    k.built = ++m_builds;
    k.state = kept_glyph::seen;
    m_glyph_index.value_of(key) = i;
    link_newest(m_glyphs.get(), m_glyph_order, i);
    return k;
}

void glyph_cache::glyph_filled(kept_glyph& k)
{
    int32_t i = int32_t(&k - m_glyphs.get());
    // Counted by the arrays' room, not their counts; adding the change from the last count lets
    // the call repeat without counting twice.
    int64_t bytes = int64_t(k.segments.room()) * int64_t(sizeof(point2)) +
                    int64_t(k.edges.room()) * int64_t(sizeof(kept_edge));
    m_glyph_bytes += bytes - k.counted_bytes;
    k.counted_bytes = bytes;
    // Stops at glyph i itself, so the glyph just filled never leaves, even when it alone is over
    // the budget.
    while (m_glyph_bytes > glyph_budget && m_glyph_order.oldest >= 0 && m_glyph_order.oldest != i)
        drop_glyph(m_glyph_order.oldest);
}

// Frees glyph slot i: out of the index and the use order, its storage given back, onto
// the free chain. Coverage made from it is no longer found (the slot's next glyph has
// another `built`) and leaves in its turn.
void glyph_cache::drop_glyph(int32_t i)
{
    kept_glyph& k = m_glyphs[i];
    int32_t at = m_glyph_index.find(k.key);
    if (at >= 0)
        m_glyph_index.erase(at);
    unlink(m_glyphs.get(), m_glyph_order, i);
    m_glyph_bytes -= k.counted_bytes;
    k.counted_bytes = 0;
    k.segments.release();
    k.edges.release();
    k.key = glyph_key{};
    k.built = 0;
    // The free chain reuses `older` as its link.
    k.older = m_glyph_free;
    m_glyph_free = i;
}

// --- kept coverage -------------------------------------------------------------------

kept_coverage* glyph_cache::find_coverage(const coverage_key& key)
{
    int32_t at = m_coverage_index.find(key);
    if (at < 0)
        return nullptr;
    int32_t i = m_coverage_index[at].value;
    make_newest(m_coverage.data, m_coverage_order, i);
    return &m_coverage[i];
}

kept_coverage& glyph_cache::add_coverage(const coverage_key& key)
{
    // The entry count is bounded by the index; over it the oldest leaves and its entry is reused
    // just below.
    if (m_coverage_index.count() >= max_coverage_entries && m_coverage_order.oldest >= 0)
        drop_coverage(m_coverage_order.oldest);
    int32_t i = m_coverage_free;
    if (i >= 0) {
        m_coverage_free = m_coverage[i].older;
    } else {
        i = m_coverage.count;
        // A push can move the array, so pointers from find_coverage or add_coverage do not outlast
        // it.
        m_coverage.push(kept_coverage{});
    }
    kept_coverage& c = m_coverage[i];
    c.key = key;
    c.state = kept_coverage::seen;
    c.runs_from = c.runs_to = 0;
    m_coverage_index.value_of(key) = i;
    link_newest(m_coverage.data, m_coverage_order, i);
    return c;
}

void glyph_cache::coverage_filled(kept_coverage& c)
{
    int32_t i = int32_t(&c - m_coverage.data);
    int64_t bytes = int64_t(c.runs.room()) * int64_t(sizeof(coverage_run));
    m_coverage_bytes += bytes - c.counted_bytes;
    c.counted_bytes = bytes;
    // As for glyphs, entry i is never dropped here.
    while (m_coverage_bytes > coverage_budget && m_coverage_order.oldest >= 0 && m_coverage_order.oldest != i)
        drop_coverage(m_coverage_order.oldest);
}

void glyph_cache::drop_coverage(int32_t i)
{
    kept_coverage& c = m_coverage[i];
    int32_t at = m_coverage_index.find(c.key);
    if (at >= 0)
        m_coverage_index.erase(at);
    unlink(m_coverage.data, m_coverage_order, i);
    m_coverage_bytes -= c.counted_bytes;
    c.counted_bytes = 0;
    c.runs.release();
    c.key = coverage_key{};
    // Freed entries chain through `older`.
    c.older = m_coverage_free;
    m_coverage_free = i;
}

void glyph_cache::clear()
{
    // m_builds is kept, so built numbers stay distinct after a clear.
    m_glyphs.reset();
    m_glyphs_used = 0;
    m_glyph_free = -1;
    m_glyph_index.release();
    m_glyph_order = use_order{};
    m_glyph_bytes = 0;
    m_coverage.release();
    m_coverage_free = -1;
    m_coverage_index.release();
    m_coverage_order = use_order{};
    m_coverage_bytes = 0;
}

}  // namespace tessel
