/*
 * Colour arithmetic for drawing board squares. It holds a lookup table of colour burns, packs and
 * mixes colours, and provides a span painter that burns a tiled texture into each pixel using the
 * paint colour.
 */
#include "views/board_colour.h"

#include "framework/graphics/colour_tables.h"
#include "framework/graphics/image.h"

namespace orvane {

using namespace tessel;

uint8_t burn_table[256][256];
const image* burn_texture = nullptr;

void fill_burn_table()
{
    // After filling, entry [255][255] is 255 - 128 / 255 = 255, so a non-zero value there means
    // the table is already filled.
    if (burn_table[255][255] != 0)
        return;
    for (int c = 0; c < 256; ++c)
        for (int t = 0; t < 256; ++t) {
            // For example, c = 128 and t = 200 give (32385 + 128) / 200 = 162, so the entry is 93.
            int v = t == 0 ? 0 : 255 - (255 * (255 - c) + 128) / t;
            burn_table[c][t] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
        }
}

uint32_t rgba_from_ints(int32_t r, int32_t g, int32_t b, int32_t a)
{
    auto clamp = [](int32_t v) { return uint32_t(v < 0 ? 0 : v > 255 ? 255 : v); };
    // For example, (300, -5, 128, 255) clamps each value and packs them as 0xFFFF0080.
    return clamp(a) << 24 | clamp(r) << 16 | clamp(g) << 8 | clamp(b);
}

uint8_t mix_channel(uint8_t x, uint8_t y, uint32_t w) { return blend_linear(x, y, w > 255 ? 255 : w); }

uint32_t mix_colors(uint32_t base, uint32_t over, uint32_t w)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8)
        out |= uint32_t(mix_channel(uint8_t(base >> shift), uint8_t(over >> shift), w)) << shift;
    // With w = 255 the alpha is over's alpha alone; with w = 0 it is base's alpha plus over's
    // alpha >> 8.
    uint32_t alpha = (((w + 1) * (over >> 24)) >> 8) + (((base >> 24) * (256 - w)) >> 8);
    return out | (alpha > 255 ? 255 : alpha) << 24;
}

void texture_burn_span(target_view& view, paint_state& paint, int32_t from, int32_t to, int32_t row)
{
    const image* tex = burn_texture;
    if (!view.target || !tex || tex->is_empty())
        return;
    uint32_t c = paint.value;
    // The blend weight scales the paint's alpha by the run's coverage, so full coverage with an
    // opaque paint gives 255.
    uint32_t w = ((uint32_t(paint.coverage) + 1) * (c >> 24)) >> 8;
    // The & mask tiling relies on the texture's width being a power of two; rows use the same
    // mask.
    int32_t mask = tex->width - 1;
    const uint32_t* trow = tex->row(row & mask);
    uint32_t* out = view.target->row(row);
    const uint8_t* br = burn_table[(c >> 16) & 255];
    const uint8_t* bg = burn_table[(c >> 8) & 255];
    const uint8_t* bb = burn_table[c & 255];
    for (int32_t x = from; x < to; ++x) {
        uint32_t t = trow[x & mask];
        uint32_t r = br[(t >> 16) & 255], g = bg[(t >> 8) & 255], b = bb[t & 255];
        uint32_t old = out[x];
        // Below full weight, the burned colour is mixed over the pixel already in the target; the
        // result is always written fully opaque.
        if (w < 255) {
            r = blend_linear(uint8_t(old >> 16), uint8_t(r), w);
            g = blend_linear(uint8_t(old >> 8), uint8_t(g), w);
            b = blend_linear(uint8_t(old), uint8_t(b), w);
        }
        out[x] = 0xFF000000u | r << 16 | g << 8 | b;
    }
}

}  // namespace orvane
