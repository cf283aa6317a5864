// Colour tables: every blend of the system runs in linear light through byte tables
// built once by the draw start-up (draw_init). Colour bytes are sRGB; mixing two
// colours converts both to linear light, weights, adds and converts back, so an even
// mix of black and white gives 188, not 128. Also the YCbCr tables of the JPEG reader.
//
// The tables are written once, before any drawing, and only read afterwards, from any
// thread.
#pragma once

#include "framework/core/base.h"

namespace tessel {

struct colour4 {
    float red;
    float green;
    float blue;
    float alpha;
};

// Entry 256 of the float tables repeats entry 255, so interpolation at 1.0 stays inside.
extern float srgb_to_linear_table[257];
extern float linear_to_srgb_table[257];
// The dark end of linear_to_srgb at 12.36 times the resolution (linear 0 to 0.0809).
extern float linear_to_srgb_low_table[257];
// [k][c]: colour byte c scaled by weight k in linear light.
extern uint8_t linear_scale_table[256][256];
// [c][d]: the linear-light product and (capped) sum of two colour bytes.
extern uint8_t linear_product_table[256][256];
extern uint8_t linear_sum_table[256][256];
// JFIF YCbCr to RGB terms in 16.16 fixed point.
extern int32_t cr_to_red_table[256];
extern int32_t cb_to_blue_table[256];
extern int32_t cb_to_green_table[256];
extern int32_t cr_to_green_table[256];
// i: min(max(i - 1024, 0), 255); byte_clamp() indexes it from the middle.
extern uint8_t byte_clamp_table[2048];

// Builds every table. Only the first call works; later ones (from any thread) return
// at once. The draw start-up makes the first call; users that may run without it
// (image reduction, the readers) call it themselves.
void build_colour_tables();

// v in -1024..1023 clamped to a byte.
inline uint8_t byte_clamp(int32_t v) { return byte_clamp_table[v + 1024]; }

// The table conversions (linear interpolation between entries); v is clamped to [0, 1].
float srgb_to_linear(float v);
float linear_to_srgb(float v);

colour4 unpack_colour(uint32_t pixel);
uint32_t pack_colour(const colour4& c);
colour4 colour4_to_linear(const colour4& c);
colour4 colour4_to_srgb(const colour4& c);

// out = {red, green, blue, 255}; y, cb and cr are bytes.
void ycbcr_to_rgb(uint8_t* out, int32_t y, int32_t cb, int32_t cr);

// Colour byte d of a target blended with source byte s at weight a (0..255).
inline uint8_t blend_linear(uint8_t d, uint8_t s, uint32_t a)
{
    return linear_sum_table[linear_scale_table[255 - a][d]][linear_scale_table[a][s]];
}

// The channel-wise mix a x (255 - w) / 255 + b x w / 255 of two 0xAARRGGBB colours,
// red, green and blue in linear light through the scale and sum tables, alpha as a
// plain weighted sum. w = 0 gives a, w = 255 gives b.
uint32_t color_mix(uint32_t a, uint32_t b, uint32_t w);

}  // namespace tessel
