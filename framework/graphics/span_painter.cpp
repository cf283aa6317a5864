#include "framework/graphics/span_painter.h"

#include "framework/graphics/colour_tables.h"
#include "framework/graphics/image.h"
#include "framework/graphics/solid_blend.h"

#include <emmintrin.h>

namespace tessel {

namespace {

uint32_t* span_start(target_view& view, int32_t from, int32_t row) { return view.target->row(row) + from; }

int32_t round_half_down(float v)
{
    int32_t t = int32_t(v);
    return v - float(t) > 0.5f ? t + 1 : t;
}

// The blend tables of one colour at one weight: the result byte of each target byte,
// per channel. Spans of a translucent fill repeat the same colour and weight row after
// row; once a long span's colour and weight come round a second time in a row, after
// a span that blended many different pixels, the tables are built and reused for as
// long as they keep coming. Over runs of one colour (a background, earlier widgets) a
// span blends only where the colour changes, and building the tables would cost more
// than those few blends.
struct blend_lut {
    uint32_t key = 0;          // (weight + 1) << 24 | colour rgb; 0 before the first set
    uint32_t last_key = 0;     // the previous long span's
    int32_t last_blends = 0;   // how many pixels that span blended (not taken from the one before)
    uint8_t red[256];
    uint8_t green[256];
    uint8_t blue[256];
};

thread_local blend_lut t_blend;

// The blends of a span above which the next span of its colour and weight builds the
// tables: about what building them costs.
constexpr int32_t lut_min_blends = 16;

// Spans shorter than this blend straight from the colour tables: building the kept
// tables costs about as much as blending this many pixels.
constexpr int32_t lut_min_span = 48;

// Blends n pixels from p with blend(target pixel), n at least solid_short_span, and
// gives the number of pixels blended (not taken from the one before). A
// translucent fill mostly lies over runs of one colour (the background, an earlier
// widget), so a pixel equal to the one before it takes the result already made for
// that one.
template <class F>
int32_t blend_runs(uint32_t* p, int32_t n, F&& blend)
{
    if (n <= 0)
        return 0;
    uint32_t before = p[0];
    uint32_t result = blend(before);
    int32_t blends = 1;
    __m128i before4 = _mm_set1_epi32(int32_t(before));
    __m128i result4 = _mm_set1_epi32(int32_t(result));
    for (int32_t i = 0; i < n;) {
        // Four pixels at once while they all equal the one blended last.
        if (i + 4 <= n) {
            __m128i d4 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(d4, before4)) == 0xFFFF) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), result4);
                i += 4;
                continue;
            }
        }
        uint32_t d = p[i];
        if (d != before) {
            before = d;
            result = blend(d);
            ++blends;
            before4 = _mm_set1_epi32(int32_t(before));
            result4 = _mm_set1_epi32(int32_t(result));
        }
        p[i++] = result;
    }
    return blends;
}

}  // namespace

void solid_span_painter(target_view& view, paint_state& paint, int32_t from, int32_t to, int32_t row)
{
    uint32_t colour = paint.value;
    uint32_t a = ((uint32_t(paint.coverage) + 1) * (colour >> 24)) >> 8;
    uint32_t* p = span_start(view, from, row);
    int32_t n = to - from;
    if (n < solid_short_span) {
        // Short spans (the edges of shapes, text) are not worth the four-pixel compare.
        if (n > 0)
            solid_blend_short(p, n, colour, paint.coverage);
        return;
    }
    if (a == 255) {
        for (int32_t i = 0; i < n; ++i)
            p[i] = colour;
        return;
    }
    solid_blend blend(colour, a);
    blend_lut* lut_in_use = nullptr;
    if (n >= lut_min_span) {
        uint32_t key = (a + 1) << 24 | (colour & 0xFFFFFFu);
        blend_lut& lut = t_blend;
        if (lut.key != key && lut.last_key == key && lut.last_blends >= lut_min_blends) {
            for (int32_t d = 0; d < 256; ++d) {
                lut.red[d] = blend.sum_r[blend.keep[d]];
                lut.green[d] = blend.sum_g[blend.keep[d]];
                lut.blue[d] = blend.sum_b[blend.keep[d]];
            }
            lut.key = key;
        }
        lut.last_key = key;
        if (lut.key == key) {
            blend_runs(p, n, [&](uint32_t d) {
                return 0xFF000000u | uint32_t(lut.red[(d >> 16) & 255]) << 16 |
                       uint32_t(lut.green[(d >> 8) & 255]) << 8 | lut.blue[d & 255];
            });
            return;
        }
        lut_in_use = &lut;
    }
    int32_t blends = blend_runs(p, n, blend);
    if (lut_in_use)
        lut_in_use->last_blends = blends;
}

void channel_span_painter(target_view& view, paint_state& paint, int32_t from, int32_t to, int32_t row)
{
    uint32_t colour = paint.value;
    uint32_t cover = paint.channel_coverage;
    uint32_t* p = span_start(view, from, row);
    int32_t n = to - from;
    if ((colour >> 24) == 255 && cover == 0xFFFFFFFFu) {
        for (int32_t i = 0; i < n; ++i)
            p[i] = colour;
        return;
    }
    uint32_t c = (colour >> 24) + 1;
    uint32_t ar = (c * ((cover >> 16) & 255)) >> 8;
    uint32_t ag = (c * ((cover >> 8) & 255)) >> 8;
    uint32_t ab = (c * (cover & 255)) >> 8;
    for (int32_t i = 0; i < n; ++i) {
        uint32_t d = p[i];
        uint32_t r = blend_linear(uint8_t(d >> 16), uint8_t(colour >> 16), ar);
        uint32_t g = blend_linear(uint8_t(d >> 8), uint8_t(colour >> 8), ag);
        uint32_t b = blend_linear(uint8_t(d), uint8_t(colour), ab);
        p[i] = 0xFF000000u | r << 16 | g << 8 | b;
    }
}

void xor_span_painter(target_view& view, paint_state&, int32_t from, int32_t to, int32_t row)
{
    uint32_t* p = span_start(view, from, row);
    for (int32_t i = 0; i < to - from; ++i)
        p[i] ^= 0x00FFFFFFu;
}

void draw_span(target_view& view, paint_state& paint, float x0, float x1, int32_t row, span_painter painter)
{
    int32_t width = view.target->width;
    if (x1 <= x0 || x1 <= 0 || x0 >= float(width))
        return;
    int32_t from = x0 < 0 ? 0 : round_half_down(x0);
    int32_t to = x1 > float(width) ? width : round_half_down(x1);
    if (from < 0)
        from = 0;
    if (to > width)
        to = width;
    if (from >= to)
        return;
    painter(view, paint, from, to, row);
}

void dispatch_span(rasteriser*, const coverage_span& span, target_view& view, paint_state& paint,
                   span_painter painter)
{
    paint.coverage = uint8_t(span.coverage >> 24);
    paint.channel_coverage = span.coverage;
    draw_span(view, paint, span.x0, span.x1, span.row, painter);
}

}  // namespace tessel
