// The canvas forms of the fills, strokes and text draws: the same operations with the
// target view and paint state taken from a canvas, and the painter chosen by a style.
#include "framework/graphics/canvas.h"
#include "framework/graphics/svg_paint.h"

namespace tessel {

namespace {

// Picks the style's own painter when it has one and the solid span painter otherwise, so a style
// that leaves the painter unset still draws in solid colour.
span_painter styled_painter(const draw_style& style)
{
    return style.painter ? style.painter : solid_span_painter;
}

// Chooses the XOR painter only when xor_mode is set and the solid painter otherwise; unlike
// styled_painter, it ignores any painter the style carries.
span_painter xor_painter(const draw_style& style)
{
    return style.xor_mode ? xor_span_painter : solid_span_painter;
}

}  // namespace

// The canvas forms forward to the overloads that take a target view and paint state, passing the
// canvas's target() and paint() in their place; rule, width and the text arguments pass through
// unchanged.
void rasteriser::fill_path_paint(canvas& c, uint32_t rule) { fill_path_paint(c.target(), c.paint(), rule); }

void rasteriser::fill_path_solid(canvas& c, uint32_t rule) { fill_path_solid(c.target(), c.paint(), rule); }

void rasteriser::fill_path_subpixel(canvas& c, uint32_t rule) { fill_path_subpixel(c.target(), c.paint(), rule); }

// Goes through fill_path, a grayscale fill (fill_with with subpixel false), so only the painter
// comes from the style.
void rasteriser::fill_path_styled(canvas& c, const draw_style& style, uint32_t rule)
{
    fill_path(c.target(), c.paint(), styled_painter(style), rule);
}

void rasteriser::fill_path_xor(canvas& c, const draw_style& style, uint32_t rule)
{
    fill_path(c.target(), c.paint(), xor_painter(style), rule);
}

void rasteriser::stroke_path_paint(canvas& c, double width) { stroke_path_paint(c.target(), c.paint(), width); }

void rasteriser::stroke_path_solid(canvas& c, double width) { stroke_path_solid(c.target(), c.paint(), width); }

void rasteriser::stroke_path_styled(canvas& c, const draw_style& style, double width)
{
    stroke_path(c.target(), c.paint(), styled_painter(style), width);
}

// The stroke counterpart of fill_path_xor, with the painter chosen by xor_mode in the same way.
void rasteriser::stroke_path_xor(canvas& c, const draw_style& style, double width)
{
    stroke_path(c.target(), c.paint(), xor_painter(style), width);
}

void rasteriser::fill_text_subpixel(const font_face& font, const text_ref& text, point2& origin,
                                    const glyph_run_options& options, canvas& c)
{
    fill_text_subpixel(font, text, origin, options, c.target(), c.paint());
}

void rasteriser::fill_text_grayscale(const font_face& font, const text_ref& text, point2& origin,
                                     const glyph_run_options& options, canvas& c)
{
    fill_text_grayscale(font, text, origin, options, c.target(), c.paint());
}

void rasteriser::stroke_text_outline(const font_face& font, const text_ref& text, point2& origin,
                                     const glyph_run_options& options, canvas& c, double outline_width)
{
    stroke_text_outline(font, text, origin, options, c.target(), c.paint(), outline_width);
}

}  // namespace tessel
