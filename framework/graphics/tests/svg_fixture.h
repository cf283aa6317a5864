// Parses SVG text given in a test into a document, named "t.svg" for messages.
#pragma once

#include "framework/core/memory_stream.h"
#include "framework/graphics/svg_document.h"

#include <cstring>

inline bool parse_svg(tessel::svg_document& d, const char* text)
{
    tessel::memory_stream s(text, int32_t(std::strlen(text)));
    return d.parse(s, "t.svg");
}

// The document's matrix applied to a point, in its [a c e; b d f] form.
inline tessel::svg_point map_svg(const tessel::matrix3& m, double x, double y)
{
    return {m.m[0] * x + m.m[1] * y + m.m[2], m.m[3] * x + m.m[4] * y + m.m[5]};
}
