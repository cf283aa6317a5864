/*
 * Paints SVG fills span by span: solid colours and linear or radial gradients, blended byte by
 * byte on stored values. svg_paint_span is the painter the rasteriser calls. It builds a
 * gradient_paint from the document's gradient, the shape and the drawing matrix, then hands it to
 * gradient_span. gradient_span maps each pixel to a position t through linear_axis or
 * radial_position and looks the colour up in the ramp.
 */
#include "framework/graphics/svg_paint.h"

#include "framework/graphics/image.h"
#include "framework/graphics/svg_document.h"

#include <cmath>

namespace tessel {

uint32_t blend_stored(uint32_t dst, uint32_t src, uint32_t a)
{
    uint32_t out = 0;
    for (int32_t shift = 0; shift < 32; shift += 8) {
        uint32_t d = (dst >> shift) & 255, s = (src >> shift) & 255;
        // Weight 0 leaves dst unchanged because s / 256 is 0. At a = 128, dst 0 and src 255, the
        // byte is 255 * 129 / 256 = 128.
        out |= ((d * (256 - a)) / 256 + (s * (a + 1)) / 256) << shift;
    }
    return out;
}

void svg_solid_span(target_view& view, paint_state& paint, int32_t from, int32_t to, int32_t row)
{
    uint32_t c = paint.value;
    // The coverage byte scales the colour's alpha: coverage 127 with alpha 255 gives 128 * 255 >>
    // 8 = 127, and both at 255 give 255.
    uint32_t a = ((uint32_t(paint.coverage) + 1) * (c >> 24)) >> 8;
    if (a == 0)
        return;
    // from and to are absolute columns here, counted from the start of the row.
    uint32_t* p = view.target->row(row);
    for (int32_t x = from; x < to; ++x)
        p[x] = a == 255 ? c : blend_stored(p[x], c, a);
}

namespace {

double clamp_unit(double t)
{
    // Written so that NaN becomes 0.
    return t > 0 ? (t < 1 ? t : 1) : 0;
}

// The pixel mapped back into gradient space, in units of the radius, then the
// focus-to-pixel distance over the focus-to-circle distance along the same ray.
double radial_position(const gradient_paint& g, const matrix3& inverse, double x, double y)
{
    point2 q = inverse.map({x, y});
    // Dividing by r turns the gradient circle into the unit circle around the origin.
    double px = (q.x - g.c0) / g.r, py = (q.y - g.c1) / g.r;
    double fx = (g.c2 - g.c0) / g.r, fy = (g.c3 - g.c1) / g.r;
    if (fx == 0 && fy == 0)
        return clamp_unit(std::sqrt(px * px + py * py));
    // The larger root s of |F + s d| = 1, with d the way from the focus to the pixel.
    double dx = px - fx, dy = py - fy;
    double a = dx * dx + dy * dy;
    double b = dx * fx + dy * fy;
    double c = fx * fx + fy * fy - 1;
    double disc = b * b - a * c;
    // These solve a s^2 + 2 b s + c = 0. Focus (0.5, 0) and pixel (0.75, 0) give a = 0.0625, b =
    // 0.125, c = -0.75, disc = 0.0625 and s = 2, so t = 0.5.
    double s = a == 0 || disc < 0 ? 0 : (-b + std::sqrt(disc)) / a;
    return clamp_unit(s == 0 ? 0 : 1 / s);
}

// Projects a device pixel onto the axis: both ends are mapped to device space once, then t =
// dot(pixel - p0, v) / |v|^2. Ends (0, 0) and (10, 0) put x = 5 at 0.5.
struct linear_axis {
    point2 p0;
    double vx, vy, length2;

    explicit linear_axis(const gradient_paint& g)
    {
        p0 = g.to_device.map({g.c0, g.c1});
        point2 p1 = g.to_device.map({g.c2, g.c3});
        vx = p1.x - p0.x;
        vy = p1.y - p0.y;
        length2 = vx * vx + vy * vy;
        if (length2 == 0)
            length2 = 1;
    }
    double at(double x, double y) const { return clamp_unit(((x - p0.x) * vx + (y - p0.y) * vy) / length2); }
};

}  // namespace

double gradient_position(const gradient_paint& g, double x, double y)
{
    if (g.kind != 2)
        return linear_axis(g).at(x, y);
    matrix3 inverse;
    matrix3::inverse(inverse, g.to_device);
    return radial_position(g, inverse, x, y);
}

void gradient_span(target_view& view, const gradient_paint& g, uint8_t coverage, int32_t from, int32_t to,
                   int32_t row)
{
    if (g.units == 1 || !g.ramp)
        return;
    // Shape opacity is rounded to a byte and then scaled by coverage like the solid weight.
    // Opacity 0.5 gives 128, and full coverage leaves it at 128.
    double scaled = g.opacity * 255;
    uint32_t o = uint32_t(int64_t(scaled < 0 ? scaled - 0.5 : scaled + 0.5)) & 255;
    o = (o * (uint32_t(coverage) + 1)) >> 8;
    uint32_t* p = view.target->row(row);
    auto paint = [&](int32_t x, double t) {
        // t in [0, 1] truncates to ramp index 0..255, and t = 1 reaches 255.
        uint32_t colour = g.ramp[int32_t(t * 255)];
        p[x] = blend_stored(p[x], colour, ((o + 1) * (colour >> 24)) >> 8);
    };
    if (g.kind == 2) {
        // The inverse or the axis is built once per span rather than once per pixel.
        matrix3 inverse;
        matrix3::inverse(inverse, g.to_device);
        for (int32_t x = from; x < to; ++x)
            paint(x, radial_position(g, inverse, x, row));
    } else {
        linear_axis axis(g);
        for (int32_t x = from; x < to; ++x)
            paint(x, axis.at(x, row));
    }
}

void svg_paint_span(target_view& view, paint_state& paint, int32_t from, int32_t to, int32_t row)
{
    // A paint of kind none has value 0, so its alpha is 0 and svg_solid_span draws nothing.
    if (paint.kind != svg_paint_gradient) {
        svg_solid_span(view, paint, from, to, row);
        return;
    }
    const svg_document* d = paint.document;
    int32_t index = int32_t(paint.value);
    // A missing document or matrix, or an out-of-range gradient or shape, paints nothing.
    if (!d || !paint.matrix || index < 0 || index >= d->gradients.count || index >= d->ramps.count ||
        paint.shape < 0 || paint.shape >= d->shapes.count)
        return;
    const svg_gradient& source = d->gradients[index];
    const svg_shape& shape = d->shapes[paint.shape];
    gradient_paint g;
    g.kind = source.kind;
    g.units = source.units;
    g.c0 = source.c0;
    g.c1 = source.c1;
    g.c2 = source.c2;
    g.c3 = source.c3;
    g.r = source.r;
    // The document keeps column-vector matrices; the rasteriser maps row vectors.
    g.to_device = source.matrix.transposed() * shape.matrix.transposed() * *paint.matrix;
    // ramps is built with one entry per gradient at the same index.
    g.ramp = d->ramps[index].colours;
    g.opacity = shape.opacity;
    gradient_span(view, g, paint.coverage, from, to, row);
}

}  // namespace tessel
