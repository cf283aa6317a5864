// Readers of what an SVG shape is painted with: paints (hexadecimal, rgb() and named
// colours, none, currentColor, url(#gradient)), fill rules, opacities, the
// linearGradient, radialGradient and stop elements, and the finishing of gradients
// (inherited values, sorted stops, colour ramps). The named colours are the 147 CSS
// colour keywords and no others.
#pragma once

#include "framework/core/base.h"

namespace tessel {

class lexer;
class svg_document;
struct svg_attributes;
struct svg_paint;

// Reads a paint from the lexer's current position; the lexer must hold no token
// looked ahead, as the hexadecimal form is read byte by byte.
bool svg_read_paint(const svg_document& document, lexer& lx, svg_paint& out);
bool svg_read_fill_rule(lexer& lx, int32_t& out);
// A number, divided by 100 when "%" follows, clamped to 0..1.
bool svg_read_fraction(lexer& lx, double& out);
bool svg_read_spread_method(lexer& lx, int32_t& out);
bool svg_read_gradient_units(lexer& lx, int32_t& out);
// The colour of a CSS colour keyword (any case) as 0xFFRRGGBB; false when unknown.
bool svg_named_colour(const char* name, uint32_t& out);
// round(alpha * factor) in the colour's top byte, half away from zero.
uint32_t svg_scale_alpha(uint32_t colour, double factor);
uint32_t svg_set_alpha(uint32_t colour, double alpha);

bool svg_read_linear_gradient(svg_document& document, const svg_attributes& attributes);
bool svg_read_radial_gradient(svg_document& document, const svg_attributes& attributes);
bool svg_read_stop(svg_document& document, const svg_attributes& attributes);
// References resolved, stops sorted, ramps built.
void svg_finish_gradients(svg_document& document);

}  // namespace tessel
