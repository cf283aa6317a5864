// canvas: the drawing context of a window. Every widget draws through it: rectangles,
// rounded rectangles, compound paths, text, built-in icons, icons and SVG pictures.
//
// The canvas holds two rasterisers: the main one for shapes and text, and a mask
// rasteriser that collects SVG clip paths; the mask is attached to the main one only
// while a document is drawn. Colours are 0xAARRGGBB; a part of a shape is drawn only
// when the alpha of its colour is not 0. Coordinates are pixels with y upwards: the
// window's target view starts at the bottom row of its top-down back buffer with a
// negative stride, so row 0 is the bottom of the window.
//
// Used by the drawing thread only; there is no lock.
#pragma once

#include "framework/graphics/matrix3.h"
#include "framework/graphics/rasteriser.h"
#include "framework/graphics/rect.h"
#include "framework/graphics/span_painter.h"
#include "framework/graphics/update_region.h"

namespace tessel {

class font_face;
class image;
class svg_document;
struct glyph_run_options;
struct text_ref;

struct draw_style {
    uint32_t fill_colour = 0;
    uint32_t stroke_colour = 0;  // the border of a rectangle
    float stroke_width = 0;      // pixels
    // Rectangles and compound paths invert the target's colour bits instead of painting.
    uint8_t xor_mode = 0;
    // When set, a rounded rectangle's fill and stroke use it in place of the solid painter.
    span_painter painter = nullptr;
    int32_t fill_rule = fill_rule_non_zero;  // 1 even-odd, 2 non-zero
};

struct text_style {
    uint32_t colour = 0;
    uint32_t outline_colour = 0;
    float outline_width = 0;  // pixels
};

// Built-in icon ids.
enum : int32_t { builtin_icon_none = 0, builtin_icon_check_mark = 1, builtin_icon_tab_close = 2 };

// A built-in icon, or a picture when the document is set.
struct icon {
    int32_t builtin = builtin_icon_none;
    const svg_document* document = nullptr;
};

// A rectangle of doubles {x0, y0, x1, y1}, x1 and y1 exclusive.
struct rect_d {
    double x0;
    double y0;
    double x1;
    double y1;
};

class canvas {
public:
    canvas(int32_t width, int32_t height, const rasteriser_options& options);
    canvas(const canvas&) = delete;
    canvas& operator=(const canvas&) = delete;

    void resize(int32_t width, int32_t height);
    // Both change the main rasteriser's options first, then the mask's.
    void set_quality(int32_t oversampling);
    void set_subpixel_bgr(bool bgr);

    // The image painted into (a view that the window points at its back buffer), or null.
    void set_target(image* target) { m_target.target = target; }
    target_view& target() { return m_target; }
    paint_state& paint() { return m_paint; }
    rasteriser& main_rasteriser() { return m_main; }
    rasteriser& mask_rasteriser() { return m_mask; }

    // In pixels; an empty rectangle means the whole target.
    void set_clip(const rect& r);
    void narrow_clip(const rect& r);
    // The main rasteriser's clip in pixels; an empty clip comes back as stored.
    rect get_clip() const;

    // While attached, the main rasteriser's fills are limited to the mask's path.
    void attach_mask() { m_main.set_mask_rasteriser(&m_mask); }
    void detach_mask() { m_main.set_mask_rasteriser(nullptr); }

    void draw_rect(const rect& r, const draw_style& style);
    // A set bit n of `square_corners` makes corner n (counter-clockwise from x0, y0) square.
    void draw_rounded_rect(const rect_d& r, double radius, const draw_style& style, int32_t square_corners);
    // Between these two, rectangles and rounded rectangles only add their outlines, so
    // several shapes become one path filled and stroked at the end.
    void begin_compound_path();
    void end_compound_path(const draw_style& style);
    bool in_compound_path() const { return m_compound != 0; }

    // One line of UTF-8 text from `origin` (baseline placement as the options say).
    void draw_text(const font_face& font, const text_ref& text, point2 origin, const glyph_run_options& options,
                   const text_style& style);

    void draw_builtin_icon(int32_t id, int32_t size, const rect& r, uint32_t colour);
    // A picture is scaled uniformly to the icon's height and drawn in its own colours.
    void draw_icon(const icon& i, int32_t size, const rect& r, uint32_t colour);

    // Replays the document's shapes under `to_device` (document space to device space,
    // row-vector form): each shape's path is rebuilt in the main rasteriser, clipped by
    // its clip path in the mask when the mask is attached, and filled and stroked with
    // the shape's paints. The paint state's shape, value and kind record the paint
    // being drawn; its document and matrix point at the arguments during the call.
    void draw_svg(const svg_document& document, const matrix3& to_device);
    // The same shapes painted as a shadow by piece_shadow_span.
    void draw_svg_shadow(const svg_document& document, const matrix3& to_device);

    float ui_scale = 1.0f;
    int32_t dpi = 96;
    // The widget tree's painting subtracts opaque widgets from a dirty rectangle here.
    update_region scratch_region;

private:
    rasteriser m_main;
    rasteriser m_mask;
    target_view m_target;
    paint_state m_paint;
    uint8_t m_compound = 0;
};

// Replays a document onto a {target view, paint state} pair through `main` (and its
// mask, when one is set) with the painter for every fill and stroke: the form behind
// canvas::draw_svg, for views that keep their own rasteriser and target.
void draw_svg_document(rasteriser& main, target_view& view, paint_state& paint, const svg_document& document,
                       const matrix3& to_device, span_painter painter);

// The matrix that stretches the document's view box over a width x height picture,
// y turned upwards (document y runs down, the canvas's up). The identity when the view
// box has no area.
matrix3 svg_view_box_matrix(const svg_document& document, double width, double height);

// A view of the image bottom-up, as a window's back buffer is given to the canvas: row
// 0 is the image's last row and y grows upwards. It does not own the pixels.
image bottom_up_view(image& img);

// Paints a piece's shadow: darkens [from, to) of the row towards black in linear light
// with weight ((coverage + 1) x 79) >> 8. A solid paint of alpha 0 casts no shadow;
// a gradient always does.
void piece_shadow_span(target_view& view, paint_state& paint, int32_t from, int32_t to, int32_t row);

}  // namespace tessel
