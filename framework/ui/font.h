// font: what sits in one of the application's eight font slots: a face, the text
// settings the widgets copy before drawing (a slant of 0.25 in slots 4-7) and the
// sub-pixel text flag. A slot whose face is missing draws nothing.
#pragma once

#include "framework/core/ref_counted.h"
#include "framework/graphics/font_face.h"
#include "framework/graphics/glyph_run_options.h"

namespace tessel {

class font : public ref_counted {
public:
    strong_ref<font_face> face;
    glyph_run_options settings;
    uint8_t subpixel = 0;

    // A font of the face (which may be null) with the given slant.
    static strong_ref<font> make(const strong_ref<font_face>& face, double slant);
};

}  // namespace tessel
