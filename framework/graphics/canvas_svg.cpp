// Drawing an svg_document: each shape's path is rebuilt in the main rasteriser under
// the shape's matrix and the drawing matrix, its clip path in the mask rasteriser under
// the same matrix, and the shape is filled and stroked with its paints.
#include "framework/graphics/canvas.h"

#include "framework/graphics/colour_tables.h"
#include "framework/graphics/image.h"
#include "framework/graphics/svg_document.h"
#include "framework/graphics/svg_paint.h"

#include <cmath>

namespace tessel {

void draw_svg_document(rasteriser& main, target_view& view, paint_state& paint, const svg_document& document,
                       const matrix3& to_device, span_painter painter)
{
    rasteriser* mask = main.mask();
    // An empty mask clips nothing.
    if (mask)
        mask->reset_path();
    if (!view.target)
        return;
    const svg_document* saved_document = paint.document;
    const matrix3* saved_matrix = paint.matrix;
    paint.document = &document;
    paint.matrix = &to_device;
    for (int32_t i = 0; i < document.shapes.count; ++i) {
        const svg_shape& shape = document.shapes[i];
        if (shape.display == 0 || (shape.fill.kind == svg_paint_none && shape.stroke.kind == svg_paint_none))
            continue;
        // The document keeps column-vector matrices; the rasteriser maps row vectors.
        matrix3 t = shape.matrix.transposed() * to_device;
        if (mask) {
            if (shape.clip >= 0 && shape.clip < document.clip_paths.count) {
                // The clip path is built under the matrix of the shape that it clips.
                mask->push_matrix(t);
                mask->begin_path();
                mask->add_svg_path(document, document.clip_paths[shape.clip]);
                mask->finish_mask_path();
                mask->pop_matrix();
            } else {
                mask->reset_path();
            }
        }
        main.push_matrix(t);
        main.begin_path();
        main.add_svg_path(document, shape);
        paint.shape = i;
        if (shape.fill.kind != svg_paint_none) {
            paint.value = shape.fill.value;
            paint.kind = shape.fill.kind;
            main.fill_path(view, paint, painter, shape.fill_rule == 1 ? fill_rule_even_odd : fill_rule_non_zero);
        } else {
            main.clear_pending();
        }
        // The fill closed an open subpath without a stroke vertex, so open paths are
        // stroked open with or without a fill.
        if (shape.stroke.kind != svg_paint_none) {
            paint.value = shape.stroke.value;
            paint.kind = shape.stroke.kind;
            main.stroke_path(view, paint, painter, shape.stroke_width);
        }
        main.pop_matrix();
    }
    paint.document = saved_document;
    paint.matrix = saved_matrix;
}

void canvas::draw_svg(const svg_document& document, const matrix3& to_device)
{
    draw_svg_document(m_main, m_target, m_paint, document, to_device, svg_paint_span);
}

void canvas::draw_svg_shadow(const svg_document& document, const matrix3& to_device)
{
    draw_svg_document(m_main, m_target, m_paint, document, to_device, piece_shadow_span);
}

matrix3 svg_view_box_matrix(const svg_document& document, double width, double height)
{
    const double* box = document.view_box;
    double sx = width / (box[2] - box[0]), sy = height / (box[3] - box[1]);
    if (document.view_box_empty() || !std::isfinite(sx) || !std::isfinite(sy))
        return matrix3::identity();
    return {{sx, 0, 0, 0, -sy, 0, -box[0] * sx, box[3] * sy, 1}};
}

image bottom_up_view(image& img)
{
    image view;
    view.width = img.width;
    view.height = img.height;
    view.stride = -img.stride;
    view.row_bytes = -img.row_bytes;
    view.pixels = img.height > 0 ? img.row(img.height - 1) : img.pixels;
    return view;
}

void piece_shadow_span(target_view& view, paint_state& paint, int32_t from, int32_t to, int32_t row)
{
    if (paint.kind != svg_paint_gradient && (paint.value >> 24) == 0)
        return;
    uint32_t a = ((uint32_t(paint.coverage) + 1) * 79) >> 8;
    const uint8_t* keep = linear_scale_table[255 - a];
    uint32_t* p = view.target->row(row) + from;
    for (int32_t i = 0; i < to - from; ++i) {
        uint32_t d = p[i];
        p[i] = (d & 0xFF000000u) | uint32_t(keep[(d >> 16) & 255]) << 16 | uint32_t(keep[(d >> 8) & 255]) << 8 |
               keep[d & 255];
    }
}

}  // namespace tessel
