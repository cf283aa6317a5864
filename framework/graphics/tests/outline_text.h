// A glyph outline as text for the font tests: each contour in brackets, its points as
// "x,y " (on the curve) or "x,y~ " (a control point), "|" before a contour that starts
// a composite glyph's part.
#pragma once

#include "framework/graphics/font_face.h"

#include <string>

inline std::string outline_points(const tessel::glyph_outline& g)
{
    std::string s;
    for (const tessel::glyph_contour& c : g.contours) {
        s += c.starts_part ? "|[" : "[";
        for (int32_t i = c.first_point; i < c.first_point + c.point_count; ++i)
            s += std::to_string(g.points[i].x) + "," + std::to_string(g.points[i].y) + (g.on_curve[i] ? " " : "~ ");
        s += "]";
    }
    return s;
}
