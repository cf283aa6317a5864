// The solid painter's blend of a short span, inline: fills and kept text paint their
// one-pixel runs (the anti-aliased edges of shapes, most of a glyph) in place through
// it instead of calling the painter for each, and the painter uses it for its own
// short spans, so both give the same pixels.
#pragma once

#include "framework/graphics/colour_tables.h"

namespace tessel {

// Spans shorter than this are short: they blend pixel by pixel, a pixel equal to the
// one before it taking the result made for that one.
constexpr int32_t solid_short_span = 8;

// The blend of one colour at one weight a (0..255) over a target pixel, in linear light
// through the colour tables. The fill stores weight 255 plainly; the blend tables of
// kept text build every weight, 255 included, through this.
struct solid_blend {
    const uint8_t* keep;
    const uint8_t* sum_r;
    const uint8_t* sum_g;
    const uint8_t* sum_b;

    solid_blend(uint32_t colour, uint32_t a)
    {
        // linear_sum_table is symmetric; indexing it by the fixed source byte first
        // keeps each channel's lookups inside one 256-byte row.
        keep = linear_scale_table[255 - a];
        const uint8_t* add = linear_scale_table[a];
        sum_r = linear_sum_table[add[(colour >> 16) & 255]];
        sum_g = linear_sum_table[add[(colour >> 8) & 255]];
        sum_b = linear_sum_table[add[colour & 255]];
    }

    uint32_t operator()(uint32_t d) const
    {
        uint32_t r = sum_r[keep[(d >> 16) & 255]];
        uint32_t g = sum_g[keep[(d >> 8) & 255]];
        uint32_t b = sum_b[keep[d & 255]];
        return 0xFF000000u | r << 16 | g << 8 | b;
    }
};

// Paints p[0, n) (0 < n < solid_short_span) with colour 0xAARRGGBB at the given
// coverage byte, in linear light.
inline void solid_blend_short(uint32_t* p, int32_t n, uint32_t colour, uint32_t coverage)
{
    uint32_t a = ((coverage + 1) * (colour >> 24)) >> 8;
    if (a == 255) {
        for (int32_t i = 0; i < n; ++i)
            p[i] = colour;
        return;
    }
    solid_blend blend(colour, a);
    uint32_t before = p[0];
    uint32_t result = blend(before);
    p[0] = result;
    for (int32_t i = 1; i < n; ++i) {
        uint32_t d = p[i];
        if (d != before) {
            before = d;
            result = blend(d);
        }
        p[i] = result;
    }
}

}  // namespace tessel
