#include "framework/graphics/colour_blend_tables.h"

#include "framework/graphics/solid_blend.h"

#include <algorithm>
#include <memory>

namespace tessel {

namespace {

// Tables kept per thread (64 KB each): the three bytes of two colours.
constexpr int32_t kept_tables = 6;
// Pixels of a byte blended the plain way before its table is made: making one costs
// about as much as blending this many pixels without it saves.
constexpr int32_t pixels_per_table = 32768;

struct byte_table {
    int32_t byte = -1;  // -1 while free
    uint64_t used = 0;
    std::unique_ptr<uint8_t[]> results;
};

struct blend_table_cache {
    byte_table tables[kept_tables];
    int32_t pending[256] = {};
    uint64_t clock = 0;
};

thread_local std::unique_ptr<blend_table_cache> t_blend_tables;

// Makes the table of colour byte s in the slot used longest ago of those not among the
// `held` ones (null entries allowed), which the caller holds already.
byte_table* make_table(blend_table_cache& cache, uint32_t s, const byte_table* const* held, int32_t held_count)
{
    byte_table* slot = nullptr;
    for (byte_table& t : cache.tables) {
        bool in_use = false;
        for (int32_t i = 0; i < held_count; ++i)
            in_use = in_use || held[i] == &t;
        if (!in_use && (!slot || t.used < slot->used))
            slot = &t;
    }
    if (!slot->results)
        slot->results.reset(new uint8_t[256 * 256]);
    uint8_t* out = slot->results.get();
    for (uint32_t a = 0; a < 256; ++a) {
        // The byte as the blue channel of a colour: its blend rows are sum_b and keep.
        solid_blend blend(s, a);
        for (uint32_t d = 0; d < 256; ++d)
            out[a * 256 + d] = blend.sum_b[blend.keep[d]];
    }
    slot->byte = int32_t(s);
    return slot;
}

}  // namespace

bool find_colour_blend_tables(uint32_t colour, int32_t pixels, colour_blend_tables& out)
{
    if (!t_blend_tables)
        t_blend_tables.reset(new blend_table_cache);
    blend_table_cache& cache = *t_blend_tables;
    uint32_t bytes[3] = {(colour >> 16) & 255, (colour >> 8) & 255, colour & 255};
    const byte_table* found[3] = {nullptr, nullptr, nullptr};
    int32_t missing = 0;
    for (int32_t c = 0; c < 3; ++c) {
        for (byte_table& t : cache.tables) {
            if (t.byte == int32_t(bytes[c])) {
                t.used = ++cache.clock;
                found[c] = &t;
                break;
            }
        }
        missing += found[c] ? 0 : 1;
    }
    if (missing > 0) {
        for (int32_t c = 0; c < 3; ++c) {
            if (found[c])
                continue;
            uint32_t s = bytes[c];
            // A byte that two channels share counts once.
            bool counted = false;
            for (int32_t k = 0; k < c; ++k)
                counted = counted || bytes[k] == s;
            if (!counted)
                cache.pending[s] = int32_t(std::min<int64_t>(pixels_per_table, int64_t(cache.pending[s]) + pixels));
            if (cache.pending[s] < pixels_per_table)
                continue;
            byte_table* t = make_table(cache, s, found, 3);
            t->used = ++cache.clock;
            cache.pending[s] = 0;
            for (int32_t k = c; k < 3; ++k)
                found[k] = bytes[k] == s ? t : found[k];
        }
        if (!found[0] || !found[1] || !found[2])
            return false;
    }
    out.red = found[0]->results.get();
    out.green = found[1]->results.get();
    out.blue = found[2]->results.get();
    return true;
}

}  // namespace tessel
