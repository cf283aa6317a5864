// Blend tables of single colour bytes: for a colour byte s, the byte that blending s at
// weight a (0..254) over target byte d gives, for every a and d, as solid_blend makes
// it. Text paints most of a frame's blended pixels in one or two colours, mostly a
// pixel per run: with its colour's tables a pixel takes one lookup per channel, and a
// run no set-up, instead of two lookups per channel after a set-up of five.
//
// The tables are kept per thread, a few colour bytes at a time; a byte's table is made
// only once that many pixels asked for it that it pays for itself.
#pragma once

#include "framework/core/base.h"

namespace tessel {

struct colour_blend_tables {
    // [a * 256 + d], per channel of the colour.
    const uint8_t* red = nullptr;
    const uint8_t* green = nullptr;
    const uint8_t* blue = nullptr;

    void blend_one(uint32_t* p, uint32_t a) const
    {
        uint32_t d = *p;
        *p = 0xFF000000u | uint32_t(red[a * 256 + ((d >> 16) & 255)]) << 16 |
             uint32_t(green[a * 256 + ((d >> 8) & 255)]) << 8 | blue[a * 256 + (d & 255)];
    }

    // Blends p[0, n) at weight a (0..254, the colour's alpha applied already).
    void blend(uint32_t* p, int32_t n, uint32_t a) const
    {
        const uint8_t* r = red + a * 256;
        const uint8_t* g = green + a * 256;
        const uint8_t* b = blue + a * 256;
        for (int32_t i = 0; i < n; ++i) {
            uint32_t d = p[i];
            p[i] = 0xFF000000u | uint32_t(r[(d >> 16) & 255]) << 16 | uint32_t(g[(d >> 8) & 255]) << 8 | b[d & 255];
        }
    }
};

// The tables of the colour's three bytes, when all are made; otherwise false, and the
// `pixels` about to be blended in the colour the plain way count towards making them.
bool find_colour_blend_tables(uint32_t colour, int32_t pixels, colour_blend_tables& out);

}  // namespace tessel
