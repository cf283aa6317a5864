// Span painters: the functions that paint one run of pixels of a target row, and the
// span dispatch through which every fill of the rasteriser reaches them. The solid and
// per-channel painters blend in linear light through the colour tables; the XOR painter
// inverts the colour bytes.
#pragma once

#include "framework/core/base.h"

namespace tessel {

class image;
class rasteriser;
class svg_document;
struct matrix3;

// What every painter writes through: the target image (row y starts y x stride
// pixels past its first-row pointer).
struct target_view {
    image* target = nullptr;
};

// What the painters read of the canvas's paint.
struct paint_state {
    uint8_t coverage = 0;            // alpha byte of the current span's coverage word
    uint32_t value = 0;              // the paint colour 0xAARRGGBB, or a gradient index (kind 3)
    uint32_t channel_coverage = 0;   // the span's whole coverage word (sub-pixel text)
    int32_t kind = 0;                // svg paint kind; 3 is a gradient
    int32_t shape = 0;
    const svg_document* document = nullptr;
    const matrix3* matrix = nullptr;
};

// A fill's span: fractional columns [x0, x1) of a row with a coverage word (alpha in
// the top byte, per-channel coverage in the lower three).
struct coverage_span {
    float x0;
    float x1;
    int32_t row;
    uint32_t coverage;
};

using span_painter = void (*)(target_view& view, paint_state& paint, int32_t from, int32_t to, int32_t row);

void solid_span_painter(target_view& view, paint_state& paint, int32_t from, int32_t to, int32_t row);
void channel_span_painter(target_view& view, paint_state& paint, int32_t from, int32_t to, int32_t row);
void xor_span_painter(target_view& view, paint_state& paint, int32_t from, int32_t to, int32_t row);

// Rounds [x0, x1) to whole pixels (a half rounds down), clips it to the target's width
// and calls the painter once when anything is left.
void draw_span(target_view& view, paint_state& paint, float x0, float x1, int32_t row, span_painter painter);

// Sets the paint state's coverage from the span, then draws it.
void dispatch_span(rasteriser* r, const coverage_span& span, target_view& view, paint_state& paint,
                   span_painter painter);

}  // namespace tessel
