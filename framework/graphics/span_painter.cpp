#include "framework/graphics/span_painter.h"

#include "framework/graphics/colour_tables.h"
#include "framework/graphics/image.h"

namespace tessel {

namespace {

uint32_t* span_start(target_view& view, int32_t from, int32_t row) { return view.target->row(row) + from; }

int32_t round_half_down(float v)
{
    int32_t t = int32_t(v);
    return v - float(t) > 0.5f ? t + 1 : t;
}

}  // namespace

void solid_span_painter(target_view& view, paint_state& paint, int32_t from, int32_t to, int32_t row)
{
    uint32_t colour = paint.value;
    uint32_t a = ((uint32_t(paint.coverage) + 1) * (colour >> 24)) >> 8;
    uint32_t* p = span_start(view, from, row);
    int32_t n = to - from;
    if (a == 255) {
        for (int32_t i = 0; i < n; ++i)
            p[i] = colour;
        return;
    }
    const uint8_t* keep = linear_scale_table[255 - a];
    const uint8_t* add = linear_scale_table[a];
    uint8_t sr = add[(colour >> 16) & 255], sg = add[(colour >> 8) & 255], sb = add[colour & 255];
    for (int32_t i = 0; i < n; ++i) {
        uint32_t d = p[i];
        uint32_t r = linear_sum_table[keep[(d >> 16) & 255]][sr];
        uint32_t g = linear_sum_table[keep[(d >> 8) & 255]][sg];
        uint32_t b = linear_sum_table[keep[d & 255]][sb];
        p[i] = 0xFF000000u | r << 16 | g << 8 | b;
    }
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
