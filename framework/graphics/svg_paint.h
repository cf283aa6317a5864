// The painters of SVG paints: a solid colour or a linear or radial gradient with the
// span's coverage. Unlike the framework's own painters these blend the stored sRGB
// bytes directly, alpha included: out = dst (256 - a) / 256 + src (a + 1) / 256 per byte.
// Every gradient pads: t is clamped to [0, 1] whatever the spread method.
#pragma once

#include "framework/graphics/matrix3.h"
#include "framework/graphics/span_painter.h"

namespace tessel {

// A gradient ready to paint: its geometry in gradient space, the map from gradient
// space to device space, and its 256-entry colour ramp.
struct gradient_paint {
    int32_t kind = 1;   // 1 linear (c0, c1) -> (c2, c3); 2 radial: centre (c0, c1), focus (c2, c3), radius r
    int32_t units = 0;  // 1 objectBoundingBox: not supported, paints nothing
    double c0 = 0, c1 = 0, c2 = 0, c3 = 0, r = 0;
    matrix3 to_device = matrix3::identity();
    const uint32_t* ramp = nullptr;
    double opacity = 1;  // of the shape
};

// Byte-wise blend of src over dst at weight a (0..255), as the SVG paints blend.
uint32_t blend_stored(uint32_t dst, uint32_t src, uint32_t a);

// The painter of svg_document paints: kind 3 paints the gradient whose index is the
// paint value, under the opacity and matrix of the paint state's shape and the drawing
// matrix; every other kind paints the value as a solid colour.
void svg_paint_span(target_view& view, paint_state& paint, int32_t from, int32_t to, int32_t row);

// The solid-colour case of the SVG paint: the paint value is the colour.
void svg_solid_span(target_view& view, paint_state& paint, int32_t from, int32_t to, int32_t row);

// Paints pixels [from, to) of the row with the gradient, sampled at whole pixel
// positions (x, row), under the span coverage.
void gradient_span(target_view& view, const gradient_paint& g, uint8_t coverage, int32_t from, int32_t to,
                   int32_t row);

// The gradient parameter t in [0, 1] at device point (x, y), before the ramp lookup.
double gradient_position(const gradient_paint& g, double x, double y);

}  // namespace tessel
