/*
 * Loads board texture tiles. read_board_texture opens the PNG, optionally halves it with
 * halve_texture, then checks it with texture_shape_ok, and hands out only a square image whose
 * side is a power of two.
 */
#include "configuration/board_texture.h"

#include "framework/core/logger.h"
#include "framework/graphics/colour_tables.h"
#include "framework/graphics/png_read.h"
#include "framework/io/vfs.h"

namespace orvane {

using namespace tessel;

void halve_texture(image& img)
{
    if (img.is_empty())
        return;
    // The sRGB lookup tables must exist before the loop reads srgb_to_linear_table.
    build_colour_tables();
    // Rounding up keeps odd edges: a 5 x 3 image becomes 3 x 2, the last column averaging two
    // pixels and the bottom-right pixel only one.
    int32_t w = (img.width + 1) / 2, h = (img.height + 1) / 2;
    image out;
    if (!out.resize(w, h, 0))
        return;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            float sum[3] = {0, 0, 0};
            uint32_t alpha = 0, n = 0;
            for (int32_t dy = 0; dy < 2; ++dy)
                for (int32_t dx = 0; dx < 2; ++dx) {
                    int32_t sx = 2 * x + dx, sy = 2 * y + dy;
                    if (sx >= img.width || sy >= img.height)
                        continue;
                    // Pixels are read as 0xAARRGGBB: c = 0, 1, 2 shifts by 16, 8, 0 to take red,
                    // green and blue.
                    uint32_t p = img.row(sy)[sx];
                    for (int c = 0; c < 3; ++c)
                        sum[c] += srgb_to_linear_table[(p >> (16 - 8 * c)) & 255];
                    alpha += p >> 24;
                    ++n;
                }
            // Alpha is averaged directly, with rounding: alphas 255 and 0 over n = 2 give (255 +
            // 1) / 2 = 128.
            uint32_t pixel = ((alpha + n / 2) / n) << 24;
            for (int c = 0; c < 3; ++c) {
                float v = linear_to_srgb(sum[c] / float(n));
                int32_t b = int32_t(v * 255.0f + 0.5f);
                pixel |= uint32_t(b < 0 ? 0 : b > 255 ? 255 : b) << (16 - 8 * c);
            }
            out.row(y)[x] = pixel;
        }
    img = std::move(out);
}

bool texture_shape_ok(const image& img)
{
    // w & (w - 1) clears the lowest set bit, so it is zero only for powers of two: 256 passes, 384
    // does not.
    return img.width > 0 && img.width == img.height && (img.width & (img.width - 1)) == 0;
}

texture_load_result read_board_texture(const string& name, bool downsample, strong_ref<texture_image>& out)
{
    string path("theme_board/textures/");
    path.append(name);
    path.append(".png");
    strong_ref<vfs_file> f = make_ref<vfs_file>();
    strong_ref<texture_image> t = make_ref<texture_image>();
    if (!f->open(path, file_read, file_share_read) || !png_read::read(*f, t->pixels))
        return texture_unreadable;
    if (downsample)
        halve_texture(t->pixels);
    if (!texture_shape_ok(t->pixels)) {
        log_printf_level(4, "board texture must be square with power-of-two dimensions");
        return texture_bad_shape;
    }
    out = t;
    return texture_loaded;
}

}  // namespace orvane
