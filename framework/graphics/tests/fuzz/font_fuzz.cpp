// libFuzzer target of the TrueType reader: loads the bytes as a face and, when they
// load, walks every outline and measures a text, so anything the reader accepted is
// also used the way the drawing code uses it.
#include "framework/core/memory_stream.h"
#include "framework/graphics/font_face.h"
#include "framework/graphics/glyph_run_options.h"
#include "framework/graphics/rect.h"

#include <cstdlib>

namespace {
volatile int64_t sink;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace tessel;
    if (size > size_t(1) << 22)
        return 0;
    memory_stream source(data, int32_t(size));
    font_face face;
    if (!face.load(source))
        return 0;
    int64_t sum = 0;
    for (int32_t g = 0; g < face.glyph_count(); ++g) {
        const glyph_outline* outline = face.glyph(g);
        if (!outline)
            abort();
        for (const glyph_contour& c : outline->contours) {
            if (c.first_point < 0 || c.point_count < 0 || c.first_point + c.point_count > outline->points.count)
                abort();
            for (int32_t i = c.first_point; i < c.first_point + c.point_count; ++i)
                sum += outline->points[i].x + outline->on_curve[i];
        }
    }
    glyph_run_options options;
    options.size_x = options.size_y = 14;
    text_extent extent;
    int32_t previous = 'T';
    face.measure_text(extent, text_ref::literal("AVATAR Wo? \xC3\xA9\xE2\x82\xAC"), options, previous);
    text_origin origin;
    fit_text_in_rect(origin, 0.8, face, text_ref::literal("fit"), rect{0, 0, 40, 12}, options, 0.5f, 1.5f);
    sink = sum + int64_t(extent.width) + int64_t(origin.x);
    return 0;
}
