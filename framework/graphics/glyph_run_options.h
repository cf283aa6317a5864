// glyph_run_options: how a run of text is placed and scaled, shared by measuring
// (font_face) and drawing (the rasteriser's text fills) so both agree on every glyph.
#pragma once

#include "framework/core/base.h"

namespace tessel {

struct glyph_run_options {
    // Code point before the first one, for kerning a text continued from an earlier call.
    int32_t previous_character = 0;
    // 1 mirrors the text vertically in the target (glyph y scale negated).
    uint8_t flip = 0;
    // 1 when the origin is the bottom of the line box rather than the baseline.
    uint8_t baseline_from_line_bottom = 0;
    // 1 rounds the origin to whole pixels.
    uint8_t snap = 0;
    // 1 for sub-pixel (three cells per pixel) text.
    uint8_t subpixel = 0;
    // Pixels per em.
    double size_x = 0;
    double size_y = 0;
    // Horizontal shear per unit of height, fills only.
    double slant = 0;
    // Fill rule of the glyph fills: 0 hull, 1 even-odd, 2 non-zero.
    int32_t fill_rule = 2;
    // Linear map applied after scaling: (x, y) -> (a·x + c·y, b·x + d·y).
    double transform[4] = {1, 0, 0, 1};
};

}  // namespace tessel
