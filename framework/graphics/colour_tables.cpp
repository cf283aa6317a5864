/*
 * Defines the shared colour tables and the conversions that read them. build_all fills the float
 * curve tables first, because the byte tables for scaling, product and sum are derived through
 * linear_to_srgb, which interpolates those float tables. std::call_once makes the first
 * build_colour_tables call the only one that builds. A static initializer stores
 * build_colour_tables in core_hooks at program start. The remaining functions are lookups: byte
 * and float conversions, the YCbCr step, and color_mix, which sends each colour byte through
 * blend_linear.
 */
#include "framework/graphics/colour_tables.h"

#include "framework/core/core_init.h"

#include <cmath>
#include <mutex>

namespace tessel {

float srgb_to_linear_table[257];
float linear_to_srgb_table[257];
float linear_to_srgb_low_table[257];
uint8_t linear_scale_table[256][256];
uint8_t linear_product_table[256][256];
uint8_t linear_sum_table[256][256];
int32_t cr_to_red_table[256];
int32_t cb_to_blue_table[256];
int32_t cb_to_green_table[256];
int32_t cr_to_green_table[256];
uint8_t byte_clamp_table[2048];

namespace {

// The end of the low table's range in linear light, and its scale against the full one.
constexpr float low_range = 0.080896474f;
// low_scale is the reciprocal of low_range, so v * low_scale * 255 maps linear 0..low_range onto
// table positions 0..255.
constexpr float low_scale = 12.361478f;

// The exact curves, in single precision.
float srgb_curve(float v)
{
    if (v < 0)
        return 0;
    if (v > 1)
        v = 1;
    return v <= 0.040448237f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
}

float linear_curve(float v)
{
    if (v < 0)
        return 0;
    if (v > 1)
        v = 1;
    return v <= 0.0031306685f ? v * 12.92f : 1.055f * std::pow(v, 0.41666666f) - 0.055f;
}

// p must lie in 0..255, so i + 1 reaches at most 256; at p = 255, f is 0 and table[256] is read
// with weight 0.
float interpolate(const float* table, float p)
{
    int32_t i = int32_t(p);
    float f = p - float(i);
    return (1 - f) * table[i] + f * table[i + 1];
}

uint8_t round_byte(float v) { return uint8_t(int32_t(v * 255.0f + 0.5f)); }

// Rounds |k - 128| x factor / 65536 to nearest and restores the sign, so the result is symmetric
// about 128: factor 91881 gives -179 for k = 0 and 178 for k = 255.
int32_t chroma_term(int32_t k, int32_t factor)
{
    int32_t d = k - 128;
    int32_t m = ((d < 0 ? -d : d) * factor + 32768) >> 16;
    return d < 0 ? -m : m;
}

void build_all()
{
    for (int32_t i = 0; i < 257; ++i) {
        // Entries 255 and 256 both take v = 1.
        float v = float(i < 255 ? i : 255) / 255.0f;
        srgb_to_linear_table[i] = srgb_curve(v);
        linear_to_srgb_table[i] = linear_curve(v);
        linear_to_srgb_low_table[i] = linear_curve(v * low_range);
    }
    // Must follow the float tables, since linear_to_srgb reads them.
    for (int32_t k = 0; k < 256; ++k)
        for (int32_t c = 0; c < 256; ++c)
            linear_scale_table[k][c] = round_byte(linear_to_srgb(float(k) / 255.0f * srgb_to_linear_table[c]));
    for (int32_t c = 0; c < 256; ++c) {
        // Product and sum are symmetric, so each pair is computed once, for d >= c, and stored at
        // both [c][d] and [d][c].
        for (int32_t d = c; d < 256; ++d) {
            float lc = srgb_to_linear_table[c];
            float ld = srgb_to_linear_table[d];
            float product = lc * ld;
            float sum = lc + ld;
            // Both are capped at 1 before conversion, so a sum of two bright bytes saturates at
            // 255.
            uint8_t p = round_byte(linear_to_srgb(product < 1 ? product : 1));
            uint8_t s = round_byte(linear_to_srgb(sum < 1 ? sum : 1));
            linear_product_table[c][d] = linear_product_table[d][c] = p;
            linear_sum_table[c][d] = linear_sum_table[d][c] = s;
        }
    }
    for (int32_t i = 0; i < 2048; ++i) {
        int32_t v = i - 1024;
        byte_clamp_table[i] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
    }
    for (int32_t k = 0; k < 256; ++k) {
        cr_to_red_table[k] = chroma_term(k, 91881);
        cb_to_blue_table[k] = chroma_term(k, 116130);
        cb_to_green_table[k] = 22554 * (128 - k);
        // The green terms stay in 16.16 fixed point; ycbcr_to_rgb adds the two and shifts by 16,
        // and the 32768 folded in here rounds that sum once.
        cr_to_green_table[k] = 46802 * (128 - k) + 32768;
    }
}

std::once_flag g_built;

// Stores the builder in core_hooks during static initialization; the bool itself is not read.
const bool g_hooked = [] {
    core_hooks().colour_tables_build = &build_colour_tables;
    return true;
}();

}  // namespace

void build_colour_tables() { std::call_once(g_built, build_all); }

float srgb_to_linear(float v)
{
    v = v < 0 ? 0 : v > 1 ? 1 : v;
    return interpolate(srgb_to_linear_table, v * 255.0f);
}

float linear_to_srgb(float v)
{
    v = v < 0 ? 0 : v > 1 ? 1 : v;
    if (v <= low_range)
        return interpolate(linear_to_srgb_low_table, v * low_scale * 255.0f);
    return interpolate(linear_to_srgb_table, v * 255.0f);
}

colour4 unpack_colour(uint32_t pixel)
{
    // 0.003921569 is 1/255, so byte 255 unpacks to 1.0.
    constexpr float scale = 0.003921569f;
    return {float((pixel >> 16) & 255) * scale, float((pixel >> 8) & 255) * scale, float(pixel & 255) * scale,
            float(pixel >> 24) * scale};
}

uint32_t pack_colour(const colour4& c)
{
    auto to_byte = [](float v) {
        v = v < 0 ? 0 : v > 1 ? 1 : v;
        int32_t b = int32_t(v * 255.0f + 0.5f);
        return uint32_t(b > 255 ? 255 : b);
    };
    return to_byte(c.red) << 16 | to_byte(c.green) << 8 | to_byte(c.blue) | to_byte(c.alpha) << 24;
}

colour4 colour4_to_linear(const colour4& c)
{
    return {srgb_to_linear(c.red), srgb_to_linear(c.green), srgb_to_linear(c.blue), c.alpha};
}

colour4 colour4_to_srgb(const colour4& c)
{
    return {linear_to_srgb(c.red), linear_to_srgb(c.green), linear_to_srgb(c.blue), c.alpha};
}

void ycbcr_to_rgb(uint8_t* out, int32_t y, int32_t cb, int32_t cr)
{
    out[0] = byte_clamp(y + cr_to_red_table[cr]);
    out[1] = byte_clamp(y + ((cb_to_green_table[cb] + cr_to_green_table[cr]) >> 16));
    out[2] = byte_clamp(y + cb_to_blue_table[cb]);
    out[3] = 255;
}

uint32_t color_mix(uint32_t a, uint32_t b, uint32_t w)
{
    if (w > 255)
        w = 255;
    uint32_t out = 0;
    // Blue, green and red (shifts 0, 8, 16) each go through blend_linear with a's byte as the
    // target and b's as the source, so the weight w falls on b.
    for (int32_t shift = 0; shift < 24; shift += 8)
        out |= uint32_t(blend_linear(uint8_t(a >> shift), uint8_t(b >> shift), w)) << shift;
    // Alpha is mixed without the linear-light step and rounded: alpha 255 in a, 0 in b and w = 128
    // give (32385 + 127) / 255 = 127.
    uint32_t alpha = ((a >> 24) * (255 - w) + (b >> 24) * w + 127) / 255;
    return out | alpha << 24;
}

}  // namespace tessel
