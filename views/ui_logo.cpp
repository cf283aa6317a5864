/*
 * Draws a logo from the logo cache into the widget's target bitmap, scaled to fit and sampled
 * bilinearly pixel by pixel. set_logo stores the name and asks the cache for it once. draw looks
 * the chain up again on every call, sizes the output from level 0, samples from a smaller level
 * and blends each sample over what the target already holds.
 */
#include "views/ui_logo.h"

#include "engines/logo_cache.h"
#include "framework/graphics/colour_tables.h"
#include "framework/graphics/image.h"
#include "framework/graphics/rect.h"

namespace orvane {

using namespace tessel;

ui_logo::ui_logo(ui_logo_params& params)
{
    logo_name = params.logo_name;
    cache = params.cache;
    // The widget now holds the cache reference and params is left empty, so the reference is not
    // kept in two places.
    params.cache = strong_ref<logo_cache>();
}

ui_logo::~ui_logo() = default;

void ui_logo::set_logo(const string& path)
{
    if (!cache.get() || logo_name == path)
        return;
    logo_name = path;
    // An empty path is stored but never requested; draw then returns early, so the logo vanishes
    // on the redraw.
    if (!path.is_empty())
        cache->get(path);
    redraw();
}

rect ui_logo::fitted_rect(const rect& r, int32_t w, int32_t h)
{
    // Empty rects, nonpositive sizes and logos taller than wide all get r back unchanged, so the
    // logo is stretched to fill it.
    if (r.x1 <= r.x0 || r.y1 <= r.y0 || w <= 0 || h <= 0 || w < h)
        return r;
    int64_t width = r.x1 - r.x0, height = r.y1 - r.y0;
    // 64-bit products keep width * h from overflowing. Example: r of 200x100 and an image of
    // 400x100 give fit_height 50 and off 25, so the logo covers rows 25..75.
    int64_t fit_height = width * h / w;
    if (fit_height < height) {
        int32_t off = int32_t((height - fit_height) / 2);
        return rect{r.x0, r.y0 + off, r.x1, r.y0 + off + int32_t(fit_height)};
    }
    // At full width the logo would be too tall for r, so the height is kept and the width is
    // centred instead.
    int64_t fit_width = height * w / h;
    int32_t off = int32_t((width - fit_width) / 2);
    return rect{r.x0 + off, r.y0, r.x0 + off + int32_t(fit_width), r.y1};
}

namespace {

// Channel-wise mix of two 0xAARRGGBB pixels at weight a (0..255) in linear light;
// alpha mixed plainly.
uint32_t mix_pixel(uint32_t p, uint32_t q, uint32_t a)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8)
        out |= uint32_t(blend_linear(uint8_t(p >> shift), uint8_t(q >> shift), a)) << shift;
    // Alpha is interpolated directly, with rounding: a = 0 returns p's alpha and a = 255 returns
    // q's.
    uint32_t alpha = ((p >> 24) * (255 - a) + (q >> 24) * a + 127) / 255;
    return out | alpha << 24;
}

}  // namespace

void ui_logo::draw(paint_context& pc)
{
    if (logo_name.is_empty() || !cache.get() || !pc.target)
        return;
    const logo_images* chain = cache->get(logo_name);
    if (!chain || chain->images.count == 0 || chain->images.data[0]->is_empty())
        return;
    const image* level0 = chain->images.data[0];
    rect target = fitted_rect(pc.r, level0->width, level0->height);
    if (target.x1 <= target.x0 || target.y1 <= target.y0)
        return;
    rect clipped = rect_intersect(rect_intersect(target, pc.clip), pc.dirty);
    // Clamping to the bitmap keeps the row and column writes below inside it.
    clipped = rect_intersect(clipped, rect{0, 0, pc.target->width, pc.target->height});
    if (clipped.x1 <= clipped.x0 || clipped.y1 <= clipped.y0)
        return;
    int32_t tw = target.x1 - target.x0, th = target.y1 - target.y0;
    // The first level on which one screen pixel covers at most 1.5 image pixels.
    const image* level = chain->images.data[chain->images.count - 1];
    // Levels are tried in order, and the last one is used when none is small enough. Example: tw
    // 100, th 50 and levels 400x200, 200x100, 100x50 choose 100x50, the first that fits within
    // 150x75.
    for (int32_t i = 0; i < chain->images.count; ++i) {
        const image* l = chain->images.data[i];
        if (l->width <= tw * 1.5 && l->height <= th * 1.5) {
            level = l;
            break;
        }
    }
    double step_x = double(level->width) / tw;
    double step_y = double(level->height) / th;
    for (int32_t y = clipped.y0; y < clipped.y1; ++y) {
        // Pixel centres sample the image at their centres.
        double sy = (y - target.y0 + 0.5) * step_y - 0.5;
        // Rows that map past the last image row are skipped, and negative positions clamp to row
        // 0.
        if (sy >= level->height)
            continue;
        if (sy < 0)
            sy = 0;
        int32_t iy = int32_t(sy);
        // The lower neighbour clamps to the last row, so the bottom row blends with itself.
        int32_t iy1 = iy + 1 < level->height ? iy + 1 : level->height - 1;
        uint32_t wy = uint32_t((sy - iy) * 255 + 0.5);
        const uint32_t* r0 = level->row(iy);
        const uint32_t* r1 = level->row(iy1);
        uint32_t* out = pc.target->row(y);
        double sx = (clipped.x0 - target.x0 + 0.5) * step_x - 0.5;
        // sx grows by step_x for each pixel instead of being recomputed from x.
        for (int32_t x = clipped.x0; x < clipped.x1; ++x, sx += step_x) {
            double cx = sx < 0 ? 0 : sx;
            int32_t ix = int32_t(cx);
            // Clamping ix can leave cx - ix above 1, which is why wx is capped at 255 below.
            if (ix >= level->width)
                ix = level->width - 1;
            int32_t ix1 = ix + 1 < level->width ? ix + 1 : level->width - 1;
            uint32_t wx = uint32_t((cx - ix) * 255 + 0.5);
            if (wx > 255)
                wx = 255;
            uint32_t top = mix_pixel(r0[ix], r0[ix1], wx);
            uint32_t bottom = mix_pixel(r1[ix], r1[ix1], wx);
            uint32_t p = mix_pixel(top, bottom, wy);
            // Transparent parts of a logo let the bar show through.
            uint32_t a = p >> 24;
            // An opaque sample replaces the target pixel. Otherwise the sample's colour is blended
            // over the pixel at weight a and the target's alpha byte is kept, so a = 0 leaves the
            // pixel unchanged.
            out[x] = a == 255 ? p : (mix_pixel(out[x], p | 0xFF000000u, a) & 0x00FFFFFFu) | (out[x] & 0xFF000000u);
        }
    }
}

}  // namespace orvane
