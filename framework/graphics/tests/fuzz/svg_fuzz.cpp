// libFuzzer target of the SVG reader: parses the bytes and, when they load, checks
// that every range the drawing will follow lies inside its array.
#include "framework/core/memory_stream.h"
#include "framework/graphics/svg_document.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace tessel;
    if (size > size_t(1) << 20)
        return 0;
    memory_stream source(data, int32_t(size));
    svg_document doc;
    if (!doc.parse(source, "fuzz.svg"))
        return 0;
    // Shapes and clip paths share this check: the command range must be ordered and lie within
    // doc.commands, whose ranges the loop below checks in turn.
    auto check_shape = [&](const svg_shape& s) {
        if (s.first_command < 0 || s.first_command > s.end_command || s.end_command > doc.commands.count)
            abort();
        // Clip and id may be -1, the only negative value allowed; any other value must index its
        // array.
        if (s.clip < -1 || s.clip >= doc.clip_paths.count || s.id < -1 || s.id >= doc.ids.count)
            abort();
        for (const svg_paint& p : {s.fill, s.stroke}) {
            // Only a gradient paint's value is an index, into doc.gradients; values of other kinds
            // are not checked.
            if (p.kind == svg_paint_gradient && p.value >= uint32_t(doc.gradients.count))
                abort();
        }
    };
    for (const svg_shape& s : doc.shapes)
        check_shape(s);
    for (const svg_shape& s : doc.clip_paths)
        check_shape(s);
    for (const svg_command& c : doc.commands) {
        if (c.first_point < 0 || c.first_point > c.end_point || c.end_point > doc.points.count ||
            c.first_scalar < 0 || c.first_scalar > c.end_scalar || c.end_scalar > doc.scalars.count)
            abort();
    }
    // Each gradient must have exactly one ramp, matched by count.
    if (doc.ramps.count != doc.gradients.count)
        abort();
    for (const svg_gradient& g : doc.gradients) {
        if (g.first_stop < 0 || g.first_stop > g.end_stop || g.end_stop > doc.stops.count)
            abort();
        // Stops of one gradient must keep non-decreasing offsets; a range of zero or one stop
        // skips the loop.
        for (int32_t i = g.first_stop + 1; i < g.end_stop; ++i) {
            if (doc.stops[i - 1].offset > doc.stops[i].offset)
                abort();
        }
    }
    return 0;
}
