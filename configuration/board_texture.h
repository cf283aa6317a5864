// board_texture: the tile the board burns into its squares, a PNG from
// "theme_board/textures/NAME.png". It is optionally halved once in linear light (each
// side (n + 1) / 2) and must then be square with a power-of-two side, which lets the
// board tile it with a mask.
#pragma once

#include "framework/core/ref_counted.h"
#include "framework/core/string.h"
#include "framework/graphics/image.h"

namespace orvane {

struct texture_image : tessel::ref_counted {
    tessel::image pixels;
};

// Halves an image once: each side becomes (n + 1) / 2 (at least 1), each pixel the mean
// of its 2 x 2 block (clipped at odd edges), colours averaged in linear light.
void halve_texture(tessel::image& img);

// True for a square image whose side is a positive power of two.
bool texture_shape_ok(const tessel::image& img);

enum texture_load_result { texture_loaded, texture_unreadable, texture_bad_shape };

// Reads the texture of that name; on texture_loaded `out` holds it.
texture_load_result read_board_texture(const tessel::string& name, bool downsample,
                                       tessel::strong_ref<texture_image>& out);

}  // namespace orvane
