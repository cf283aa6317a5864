// Replaying an svg_document's path commands into the rasteriser's path.
#include "framework/graphics/rasteriser.h"

#include "framework/graphics/svg_document.h"

namespace tessel {

namespace {

// Arc rotations are held in degrees, while arc_to is given radians; this is the factor pi/180.
constexpr double radians_per_degree = 0.017453292519943295;

}  // namespace

void rasteriser::add_svg_path(const svg_document& document, const svg_shape& shape)
{
    const array<svg_command>& commands = document.commands;
    // The command range is clamped to the document: the end to the command count and, below, a
    // negative start to zero, so an empty or reversed range adds nothing.
    int32_t end = shape.end_command < commands.count ? shape.end_command : commands.count;
    for (int32_t i = shape.first_command < 0 ? 0 : shape.first_command; i < end; ++i) {
        const svg_command& c = commands[i];
        // A document whose load failed part way may hold commands with short operands:
        // such a command is skipped.
        int32_t points_needed[16] = {0, 1, 1, 0, 0, 2, 1, 3, 2, 2, 0, 1, 2, 3, 0, 0};
        int32_t scalars_needed[16] = {0, 0, 0, 1, 1, 0, 0, 0, 0, 3, 0, 1, 0, 0, 0, 0};
        // Kinds outside 1 to 15 are skipped before either table is indexed, so both lookups stay
        // in range.
        if (c.kind < 1 || c.kind > 15)
            continue;
        // Both operand ranges must lie inside the document's arrays and hold at least as many
        // points and scalars as the tables give for the kind.
        if (c.first_point < 0 || c.end_point > document.points.count || c.first_scalar < 0 ||
            c.end_scalar > document.scalars.count || c.end_point - c.first_point < points_needed[c.kind] ||
            c.end_scalar - c.first_scalar < scalars_needed[c.kind])
            continue;
        const svg_point* p = document.points.data + c.first_point;
        const double* s = document.scalars.data + c.first_scalar;
        // Bit 0 of the flags marks coordinates relative to the current point.
        bool relative = (c.flags & 1) != 0;
        auto pt = [&](int32_t k) { return point2{p[k].x, p[k].y}; };
        switch (c.kind) {
        case svg_move: move_to(pt(0), relative); break;
        case svg_line: line_to(pt(0), relative); break;
        case svg_horizontal: h_line_to(s[0], relative); break;
        case svg_vertical: v_line_to(s[0], relative); break;
        case svg_quadratic: quad_to(pt(0), pt(1), relative); break;
        case svg_smooth_quadratic: smooth_quad_to(pt(0), relative); break;
        case svg_cubic: cubic_to(pt(0), pt(1), pt(2), relative); break;
        case svg_smooth_cubic: smooth_cubic_to(pt(0), pt(1), relative); break;
        case svg_arc:
            // The large-arc and sweep flags come as scalars: any nonzero value counts as set.
            arc_to(pt(0), s[0] * radians_per_degree, s[1] != 0, s[2] != 0, pt(1), relative);
            break;
        case svg_close: close_path(); break;
        // A circle has one radius scalar, used for both axes of the ellipse.
        case svg_circle: add_ellipse(pt(0), {s[0], s[0]}); break;
        case svg_ellipse: add_ellipse(pt(0), pt(1)); break;
        case svg_rect: add_rounded_rect(pt(0), pt(1), pt(2), 0); break;
        case svg_polyline:
        case svg_polygon: {
            // Every point in the range is used: an empty list adds nothing, and a single point
            // only starts a subpath.
            int32_t n = c.end_point - c.first_point;
            if (n == 0)
                break;
            move_to(pt(0), false);
            for (int32_t k = 1; k < n; ++k)
                line_to(pt(k), false);
            if (c.kind == svg_polygon)
                close_path();
            break;
        }
        default: break;
        }
    }
}

}  // namespace tessel
