// Colour helpers of the board drawing: the colour-burn table behind textured squares,
// linear-light mixes, and the span painter that burns a texture into a square.
#pragma once

#include "framework/graphics/span_painter.h"

namespace tessel {
class image;
}

namespace orvane {

// [square colour channel][texture channel]: 0 for texture 0, else
// 255 - (255 x (255 - c) + 128) / t clamped to 0..255. Filled once per process.
extern uint8_t burn_table[256][256];
void fill_burn_table();

uint32_t rgba_from_ints(int32_t r, int32_t g, int32_t b, int32_t a);
// x weighted by 255 - w and y by w, in linear light.
uint8_t mix_channel(uint8_t x, uint8_t y, uint32_t w);
// Red, green and blue by mix_channel; alpha ((w + 1) x over.alpha >> 8) +
// (base.alpha x (256 - w) >> 8).
uint32_t mix_colors(uint32_t base, uint32_t over, uint32_t w);

// The texture texture_burn_span tiles (a square power-of-two image), set by the board
// around the squares it paints. Main thread only.
extern const tessel::image* burn_texture;
// Burns the tiled texture into the run with the paint colour and the run's coverage.
void texture_burn_span(tessel::target_view& view, tessel::paint_state& paint, int32_t from, int32_t to, int32_t row);

}  // namespace orvane
