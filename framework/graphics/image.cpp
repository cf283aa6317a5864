/*
 * Implements resizing, copying and moving once for both image and byte_plane, through templates
 * that touch only the fields the two share, and halves an image by averaging 2 x 2 blocks of
 * pixels. resize_pixels leaves an owned, top-down buffer whose stride equals its width. Copy and
 * move repoint an owned source at the destination's new storage, while a view keeps pointing at
 * its foreign pixels. downsample_half builds the smaller picture in a separate image and then
 * moves it over the original.
 */
#include "framework/graphics/image.h"

#include "framework/graphics/colour_tables.h"

namespace tessel {

namespace {

// The resize shared by image and byte_plane (same fields, different pixel type).
template <class P, class T>
bool resize_pixels(P& img, int32_t new_width, int32_t new_height, T fill)
{
    if (new_width < 0 || new_height < 0 || !image_size_ok(new_width, new_height))
        return false;
    if (new_width == img.width && new_height == img.height)
        return true;
    // A zero on either side sets both sides to 0, so a 5 x 0 request gives a 0 x 0 image with no
    // storage.
    if (new_width == 0 || new_height == 0) {
        img.storage.destroy();
        img.pixels = nullptr;
        new_width = 0;
        new_height = 0;
    }
    if (new_width != img.width || new_height != img.height) {
        array<T> fresh;
        // The product fits an int32 because image_size_ok has already capped it at 16384 x 16384
        // pixels.
        fresh.resize_fill(int32_t(int64_t(new_width) * new_height), fill);
        // Only the overlap is copied. Resizing 4 x 3 to 2 x 5 copies 2 pixels from each of the 3
        // old rows and leaves rows 3 and 4 as fill. Old rows are read through the old stride, so a
        // view with a negative stride is copied in its own row order.
        int32_t rows = img.height < new_height ? img.height : new_height;
        int32_t cols = img.width < new_width ? img.width : new_width;
        if (img.pixels) {
            for (int32_t y = 0; y < rows; ++y) {
                const T* from = img.pixels + int64_t(y) * img.stride;
                T* to = fresh.data + int64_t(y) * new_width;
                for (int32_t x = 0; x < cols; ++x)
                    to[x] = from[x];
            }
        }
        // From here the image owns its pixels even if it was a view.
        img.storage.move_assign(fresh);
        img.pixels = img.storage.data;
    }
    img.width = new_width;
    img.height = new_height;
    img.stride = new_width;
    img.row_bytes = new_width * int32_t(sizeof(T));
    return true;
}

template <class P>
void copy_pixels(P& to, const P& from)
{
    to.width = from.width;
    to.height = from.height;
    to.row_bytes = from.row_bytes;
    to.stride = from.stride;
    to.bytes_per_pixel = from.bytes_per_pixel;
    to.storage.copy_assign(from.storage);
    // An owned image points at its own copy; a view keeps its foreign pixels.
    to.pixels = from.pixels == from.storage.data && from.pixels ? to.storage.data : from.pixels;
}

template <class P>
void take_pixels(P& to, P& from)
{
    // Ownership must be tested before move_assign changes from.storage.
    bool owned = from.pixels && from.pixels == from.storage.data;
    to.width = from.width;
    to.height = from.height;
    to.row_bytes = from.row_bytes;
    to.stride = from.stride;
    to.bytes_per_pixel = from.bytes_per_pixel;
    to.storage.move_assign(from.storage);
    to.pixels = owned ? to.storage.data : from.pixels;
    from.width = from.height = from.row_bytes = from.stride = 0;
    from.pixels = nullptr;
}

}  // namespace

bool image::resize(int32_t new_width, int32_t new_height, const uint32_t& fill)
{
    uint32_t value = fill;  // fill may be one of our own pixels
    return resize_pixels(*this, new_width, new_height, value);
}

void image::copy_from(const image& other) { copy_pixels(*this, other); }
void image::take(image& other) { take_pixels(*this, other); }

bool byte_plane::resize(int32_t new_width, int32_t new_height, uint8_t fill)
{
    return resize_pixels(*this, new_width, new_height, fill);
}

void byte_plane::copy_from(const byte_plane& other) { copy_pixels(*this, other); }
void byte_plane::take(byte_plane& other) { take_pixels(*this, other); }

void image::downsample_half(bool linear)
{
    if (width <= 0 || height <= 0)
        return;
    // A 1 x 1 image is emptied rather than kept as a 1 x 1 half.
    if (width == 1 && height == 1) {
        resize(0, 0, 0u);
        return;
    }
    build_colour_tables();
    // Example: a 5 x 1 image gives 2 x 1. Columns 0-1 and 2-3 are averaged, column 4 is dropped,
    // and y1 clamps to row 0.
    int32_t w = width / 2 > 0 ? width / 2 : 1;
    int32_t h = height / 2 > 0 ? height / 2 : 1;
    image half;
    half.resize(w, h, 0u);
    for (int32_t y = 0; y < h; ++y) {
        int32_t y0 = 2 * y;
        int32_t y1 = y0 + 1 < height ? y0 + 1 : height - 1;
        uint32_t* out = half.row(y);
        for (int32_t x = 0; x < w; ++x) {
            int32_t x0 = 2 * x;
            int32_t x1 = x0 + 1 < width ? x0 + 1 : width - 1;
            // Along a side of 1 the same pixel is taken twice, which gives the mean of two.
            uint32_t src[4] = {at(x0, y0), at(x1, y0), at(x0, y1), at(x1, y1)};
            colour4 sum = {0, 0, 0, 0};
            for (uint32_t p : src) {
                colour4 c = unpack_colour(p);
                if (linear)
                    c = colour4_to_linear(c);
                sum.red += c.red;
                sum.green += c.green;
                sum.blue += c.blue;
                sum.alpha += c.alpha;
            }
            colour4 mean = {sum.red * 0.25f, sum.green * 0.25f, sum.blue * 0.25f, sum.alpha * 0.25f};
            if (linear)
                mean = colour4_to_srgb(mean);
            out[x] = pack_colour(mean);
        }
    }
    *this = static_cast<image&&>(half);
}

}  // namespace tessel
