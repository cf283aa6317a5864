// image: the 32-bit pixel buffer behind every picture the readers produce and every
// view the painters draw into; byte_plane: the same record with one-byte pixels (the
// JPEG reader's component planes).
//
// A pixel is 0xAARRGGBB with sRGB colour bytes, not premultiplied. Row 0 is the first
// row a reader produced (the top of the picture). An owned image points at its own
// storage; a view leaves the storage empty and points at pixels it does not own, with
// a stride that may be negative.
#pragma once

#include "framework/core/array.h"

namespace tessel {

// The largest picture the framework makes: 16384 x 16384 pixels. Readers check the
// sizes a file announces against it before they allocate anything, so a hostile
// header cannot ask for gigabytes.
constexpr int64_t image_max_pixels = int64_t(16384) * 16384;

// True for sizes an image may take: both non-negative and the product within
// image_max_pixels (computed in 64 bits).
inline bool image_size_ok(int64_t width, int64_t height)
{
    return width >= 0 && height >= 0 && width * height <= image_max_pixels;
}

class image {
public:
    int32_t width = 0;
    int32_t height = 0;
    int32_t row_bytes = 0;   // negative for a bottom-up view
    int32_t stride = 0;      // in pixels; may be negative
    uint32_t* pixels = nullptr;
    int32_t bytes_per_pixel = 4;
    array<uint32_t> storage;

    image() = default;
    image(const image& other) { copy_from(other); }
    image& operator=(const image& other)
    {
        if (this != &other)
            copy_from(other);
        return *this;
    }
    image(image&& other) noexcept { take(other); }
    image& operator=(image&& other) noexcept
    {
        if (this != &other)
            take(other);
        return *this;
    }

    bool is_empty() const { return width <= 0 || height <= 0; }
    uint32_t* row(int32_t y) { return pixels + int64_t(y) * stride; }
    const uint32_t* row(int32_t y) const { return pixels + int64_t(y) * stride; }
    uint32_t& at(int32_t x, int32_t y) { return row(y)[x]; }

    // Makes the image width x height, keeping the overlap with the old pixels at the
    // top-left and filling the rest. False for a negative size or one beyond
    // image_max_pixels (nothing changes); the same size changes nothing; a zero side
    // frees the storage and gives a 0 x 0 image.
    bool resize(int32_t new_width, int32_t new_height, const uint32_t& fill);

    // Replaces the image by one of half the size (odd last row or column dropped,
    // sides of 1 kept), each pixel the mean of up to four source pixels, colours
    // averaged in linear light when `linear` is set. A 1 x 1 image becomes empty.
    void downsample_half(bool linear);

private:
    void copy_from(const image& other);
    void take(image& other);
};

class byte_plane {
public:
    int32_t width = 0;
    int32_t height = 0;
    int32_t row_bytes = 0;
    int32_t stride = 0;
    uint8_t* pixels = nullptr;
    int32_t bytes_per_pixel = 1;
    array<uint8_t> storage;

    byte_plane() = default;
    byte_plane(const byte_plane& other) { copy_from(other); }
    byte_plane& operator=(const byte_plane& other)
    {
        if (this != &other)
            copy_from(other);
        return *this;
    }
    byte_plane(byte_plane&& other) noexcept { take(other); }
    byte_plane& operator=(byte_plane&& other) noexcept
    {
        if (this != &other)
            take(other);
        return *this;
    }

    uint8_t* row(int32_t y) { return pixels + int64_t(y) * stride; }
    const uint8_t* row(int32_t y) const { return pixels + int64_t(y) * stride; }

    // As image::resize, with one-byte pixels.
    bool resize(int32_t new_width, int32_t new_height, uint8_t fill);

private:
    void copy_from(const byte_plane& other);
    void take(byte_plane& other);
};

}  // namespace tessel
