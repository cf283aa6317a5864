// JPEG sample output: the inverse DCT of one block, the resampling of subsampled
// components, and the finishing pass that turns the component planes into pixels.
#include "framework/graphics/jpeg_decoder.h"

#include "framework/graphics/colour_tables.h"

#include <cstring>

namespace tessel {

// The factored (Arai, Agui, Nakajima) transform below leaves out a scale of
// sqrt(2) cos(k pi / 16) per frequency k and 1/8 overall; the dequantisation tables
// carry it instead, so the whole is the exact inverse DCT.
const float jpeg_prescale[8] = {
    0.35355339f, 0.49039264f, 0.46193977f, 0.41573481f,
    0.35355339f, 0.27778512f, 0.19134172f, 0.09754516f,
};

namespace {

constexpr float sqrt2 = 1.414213562f;
constexpr float two_cos_1 = 1.847759065f;              // 2 cos(pi/8)
constexpr float two_cos_1_minus_cos_3 = 1.082392200f;  // 2 (cos(pi/8) - cos(3pi/8))
constexpr float two_cos_1_plus_cos_3 = 2.613125930f;   // 2 (cos(pi/8) + cos(3pi/8))

// Eight 8-point inverse transforms side by side: line c takes in[k * 8 + c] for
// k = 0..7 and gives out[n * 8 + c]. The lines run in lockstep so that the compiler
// can do them several at a time.
inline void idct_lines(const float* in, float* out)
{
    for (int32_t c = 0; c < 8; ++c) {
        const float* d = in + c;
        float t10 = d[0] + d[32];
        float t11 = d[0] - d[32];
        float t13 = d[16] + d[48];
        float t12 = (d[16] - d[48]) * sqrt2 - t13;
        float e0 = t10 + t13, e3 = t10 - t13;
        float e1 = t11 + t12, e2 = t11 - t12;

        float z13 = d[40] + d[24];
        float z10 = d[40] - d[24];
        float z11 = d[8] + d[56];
        float z12 = d[8] - d[56];
        float o7 = z11 + z13;
        float o11 = (z11 - z13) * sqrt2;
        float z5 = (z10 + z12) * two_cos_1;
        float o10 = z5 - z12 * two_cos_1_minus_cos_3;
        float o12 = z5 - z10 * two_cos_1_plus_cos_3;
        float o6 = o12 - o7;
        float o5 = o11 - o6;
        float o4 = o10 - o5;

        float* o = out + c;
        o[0] = e0 + o7;
        o[56] = e0 - o7;
        o[8] = e1 + o6;
        o[48] = e1 - o6;
        o[16] = e2 + o5;
        o[40] = e2 - o5;
        o[24] = e3 + o4;
        o[32] = e3 - o4;
    }
}

// A transformed value as a sample: rounded half away from zero, clamped to 16 bits,
// shifted down to 8 bits and clamped to a byte. A NaN lands on the low clamp.
inline uint8_t to_sample(float v, int32_t shift)
{
    if (shift == 0) {
        v = v > 0.0f ? v : 0.0f;
        v = v < 255.0f ? v : 255.0f;
        return uint8_t(int32_t(v + 0.5f));
    }
    v = v > -32768.0f ? v : -32768.0f;
    v = v < 32767.0f ? v : 32767.0f;
    int32_t i = int32_t(v + (v >= 0 ? 0.5f : -0.5f)) >> shift;
    return uint8_t(i < 0 ? 0 : i > 255 ? 255 : i);
}

}  // namespace

void jpeg_fill_block(float dc, uint8_t* out, int32_t stride, int32_t shift)
{
    uint8_t v = to_sample(dc, shift);
    for (int32_t y = 0; y < 8; ++y)
        std::memset(out + int64_t(y) * stride, v, 8);
}

void idct_8x8(float* block, uint8_t* out, int32_t stride, int32_t shift)
{
    // The first pass turns each vertical frequency's coefficients into samples
    // across (entry x * 8 + u); transposed, the second pass gives the samples in row
    // order.
    alignas(16) float a[64];
    alignas(16) float b[64];
    idct_lines(block, a);
    for (int32_t x = 0; x < 8; ++x)
        for (int32_t u = 0; u < 8; ++u)
            b[u * 8 + x] = a[x * 8 + u];
    idct_lines(b, block);
    if (shift == 0) {
        // Rounding before the clamp gives the same bytes and keeps the loop free of
        // branches.
        alignas(16) uint8_t samples[64];
        for (int32_t i = 0; i < 64; ++i) {
            float v = block[i] + 0.5f;
            v = v > 0.0f ? v : 0.0f;
            v = v < 255.0f ? v : 255.0f;
            samples[i] = uint8_t(int32_t(v));
        }
        for (int32_t y = 0; y < 8; ++y)
            std::memcpy(out + int64_t(y) * stride, samples + y * 8, 8);
        return;
    }
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x)
            out[int64_t(y) * stride + x] = to_sample(block[y * 8 + x], shift);
}

void jpeg_upsample_row(const byte_plane& plane, int32_t width, int32_t height, int32_t row, uint8_t* out,
                       int32_t count)
{
    int32_t w = plane.width, h = plane.height;
    // Source rows: n the nearest, m the other one, fy the weight of the lower one.
    const uint8_t* n;
    const uint8_t* m;
    float fy = 0;
    const uint8_t* r0;
    const uint8_t* r1;
    if (height == h) {
        n = m = r0 = r1 = plane.row(row);
    } else {
        double f = (row - 0.5) * h / height;
        int32_t i0 = f < 0 ? -1 : int32_t(f);
        fy = float(f - i0);
        int32_t a = i0 < 0 ? 0 : i0 >= h ? h - 1 : i0;
        int32_t b = i0 + 1 < 0 ? 0 : i0 + 1 >= h ? h - 1 : i0 + 1;
        r0 = plane.row(a);
        r1 = plane.row(b);
        n = fy < 0.5f ? r0 : r1;
        m = fy < 0.5f ? r1 : r0;
    }
    auto linear = [&](int32_t x) {
        float top, bottom;
        float fx = 0;
        int32_t a, b;
        if (width == w) {
            a = b = x;
        } else {
            double f = (x - 0.5) * w / width;
            int32_t i0 = f < 0 ? -1 : int32_t(f);
            fx = float(f - i0);
            a = i0 < 0 ? 0 : i0 >= w ? w - 1 : i0;
            b = i0 + 1 < 0 ? 0 : i0 + 1 >= w ? w - 1 : i0 + 1;
        }
        top = r0[a] + (r0[b] - r0[a]) * fx;
        bottom = r1[a] + (r1[b] - r1[a]) * fx;
        return uint8_t(int32_t(top + (bottom - top) * fy + 0.5f));
    };

    bool twice_across = width == 2 * w;
    bool twice_down = height == 2 * h;
    if (twice_across && (height == h || twice_down)) {
        int32_t x = 0;
        if (count > 0)
            out[x++] = linear(0);
        if (height == h) {
            for (int32_t j = 0; j + 1 < w && x + 1 < count; ++j, x += 2) {
                int32_t a = n[j], b = n[j + 1];
                out[x] = uint8_t((3 * a + b + 2) >> 2);
                out[x + 1] = uint8_t((a + 3 * b + 2) >> 2);
            }
        } else {
            // 9:3:3:1 is 3:1 across of the 3:1 mixes down, done in that order.
            int32_t pairs = (count - 1) / 2 < w - 1 ? (count - 1) / 2 : w - 1;
            uint16_t mix[257];
            for (int32_t j0 = 0; j0 < pairs; j0 += 256) {
                int32_t chunk = pairs - j0 < 256 ? pairs - j0 : 256;
                for (int32_t k = 0; k <= chunk; ++k)
                    mix[k] = uint16_t(3 * n[j0 + k] + m[j0 + k]);
                for (int32_t k = 0; k < chunk; ++k, x += 2) {
                    int32_t a = mix[k], b = mix[k + 1];
                    out[x] = uint8_t((3 * a + b + 8) >> 4);
                    out[x + 1] = uint8_t((a + 3 * b + 8) >> 4);
                }
            }
        }
        for (; x < count; ++x)
            out[x] = linear(x);
        return;
    }
    if (twice_down && width == w) {
        for (int32_t x = 0; x < count; ++x)
            out[x] = uint8_t((3 * n[x] + m[x] + 2) >> 2);
        return;
    }
    for (int32_t x = 0; x < count; ++x)
        out[x] = linear(x);
}

void jpeg_ycbcr_row(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint32_t* out, int32_t count)
{
    for (int32_t x = 0; x < count; ++x) {
        int32_t l = y[x];
        uint32_t red = byte_clamp(l + cr_to_red_table[cr[x]]);
        uint32_t green = byte_clamp(l + ((cb_to_green_table[cb[x]] + cr_to_green_table[cr[x]]) >> 16));
        uint32_t blue = byte_clamp(l + cb_to_blue_table[cb[x]]);
        out[x] = 0xFF000000u | red << 16 | green << 8 | blue;
    }
}

bool jpeg_decoder::finish(image& out)
{
    if (!has_frame || component_count < 1) {
        out.resize(0, 0, 0u);
        return fail("no frame");
    }
    if (width <= 0 || height <= 0)
        return fail("empty frame");
    image result;
    if (!result.resize(width, height, 0u))
        return fail("image too large");

    int32_t shift = precision - 8;
    if (progressive) {
        alignas(16) float block[64];
        for (int32_t i = 0; i < component_count; ++i) {
            jpeg_component& comp = components[i];
            const float* dq = dequant[comp.tq];
            bool defined = quant_defined[comp.tq];
            for (int32_t by = 0; by < comp.blocks_down; ++by) {
                for (int32_t bx = 0; bx < comp.blocks_across; ++bx) {
                    const int16_t* coef = comp.coefficients.data + (int64_t(by) * comp.blocks_across + bx) * 64;
                    uint8_t* o = comp.plane.row(by * 8) + bx * 8;
                    if (!defined) {
                        for (int32_t y = 0; y < 8; ++y)
                            std::memset(o + int64_t(y) * comp.plane.stride, 0, 8);
                        continue;
                    }
                    for (int32_t k = 0; k < 64; ++k) {
                        int32_t t = (k & 7) * 8 + (k >> 3);
                        block[t] = float(coef[k]) * dq[t];
                    }
                    block[0] += float(1 << (precision - 1));
                    idct_8x8(block, o, comp.plane.stride, shift);
                }
            }
            comp.coefficients.destroy();
        }
    }

    // Components of less than full sampling are resampled to the full padded grid one
    // row at a time.
    int32_t full_width = mcus_across * max_h * 8;
    int32_t full_height = mcus_down * max_v * 8;
    int32_t used = component_count >= 3 ? 3 : 1;
    array<uint8_t> rows;
    rows.resize(used * width);
    const uint8_t* line[3] = {};
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t i = 0; i < used; ++i) {
            const jpeg_component& comp = components[i];
            if (comp.h == max_h && comp.v == max_v) {
                line[i] = comp.plane.row(y);
            } else {
                uint8_t* buffer = rows.data + int64_t(i) * width;
                jpeg_upsample_row(comp.plane, full_width, full_height, y, buffer, width);
                line[i] = buffer;
            }
        }
        uint32_t* o = result.row(y);
        if (used == 1) {
            const uint8_t* g = line[0];
            for (int32_t x = 0; x < width; ++x)
                o[x] = 0xFF000000u | uint32_t(g[x]) * 0x010101u;
            continue;
        }
        jpeg_ycbcr_row(line[0], line[1], line[2], o, width);
    }
    out = static_cast<image&&>(result);
    return true;
}

}  // namespace tessel
