#include "framework/graphics/bmp_read.h"

#include "framework/core/logger.h"
#include "framework/core/stream.h"
#include "framework/graphics/byte_cursor.h"
#include "framework/graphics/image.h"

#include <cstring>

namespace tessel {

namespace {

constexpr int32_t file_header_size = 14;
constexpr int32_t info_header_size = 40;
constexpr int32_t read_piece = 1 << 20;

uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// Bytes of one row, padded to a multiple of 4.
int64_t padded_row_bytes(int64_t width, int32_t bits_per_pixel) { return (width * bits_per_pixel + 31) / 32 * 4; }

}  // namespace

void bmp_decode_rows(image& destination, uint32_t, int32_t bits_per_pixel, byte_cursor& data, const uint32_t* palette)
{
    int32_t width = destination.width;
    int32_t pixel_bytes = bits_per_pixel / 8;
    int64_t used = int64_t(width) * pixel_bytes;
    int32_t padding = int32_t(padded_row_bytes(width, bits_per_pixel) - used);
    for (int32_t y = 0; y < destination.height; ++y) {
        uint32_t* out = destination.row(y);
        for (int32_t x = 0; x < width; ++x) {
            if (data.remaining < pixel_bytes)
                return;
            const uint8_t* p = data.next;
            switch (bits_per_pixel) {
            case 8: out[x] = palette[p[0]]; break;
            case 24: out[x] = 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]; break;
            default: out[x] = uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]; break;
            }
            data.skip(pixel_bytes);
        }
        if (!data.skip(padding))
            return;
    }
}

bool bmp_read(stream& source, image& destination)
{
    uint8_t h[file_header_size + info_header_size];
    if (!stream::read_exact(source, h, int32_t(sizeof(h))))
        return false;
    uint32_t pixel_offset = le32(h + 10);
    uint32_t header_size = le32(h + 14);
    int32_t width = int32_t(le32(h + 18));
    int32_t height = int32_t(le32(h + 22));
    uint16_t planes = le16(h + 26);
    uint16_t bits_per_pixel = le16(h + 28);
    uint32_t compression = le32(h + 30);
    uint32_t image_size = le32(h + 34);
    uint32_t colours_used = le32(h + 46);
    if (h[0] != 'B' || h[1] != 'M' || header_size < uint32_t(info_header_size) || planes != 1)
        return false;
    if (bits_per_pixel != 8 && bits_per_pixel != 24 && bits_per_pixel != 32) {
        log_printf_level(4, "unsupported bits per pixel for bmp: %d", int32_t(bits_per_pixel));
        return false;
    }
    if (compression != 0) {
        log_printf_level(4, "unsupported compression type for bmp: %u", compression);
        return false;
    }
    // Rows stored top down (negative height) are not read; neither are sizes beyond the
    // image limit, which are refused before anything is allocated.
    if (width < 0 || height < 0 || !image_size_ok(width, height))
        return false;
    if (colours_used > 256)
        return false;
    if (width == 0 || height == 0)
        return destination.resize(0, 0, 0u);
    if (!stream::skip(source, int64_t(header_size) - info_header_size))
        return false;

    uint32_t palette[256] = {};
    uint32_t entries = colours_used != 0 ? colours_used : bits_per_pixel == 8 ? 256 : 0;
    uint8_t raw_palette[256 * 4];
    if (entries && !stream::read_exact(source, raw_palette, int32_t(entries * 4)))
        return false;
    for (uint32_t i = 0; i < entries; ++i) {
        const uint8_t* e = raw_palette + 4 * i;
        palette[i] = 0xFF000000u | uint32_t(e[2]) << 16 | uint32_t(e[1]) << 8 | e[0];
    }

    // The pixel data starts where the file header says; 0 means right behind the palette.
    int64_t position = file_header_size + int64_t(header_size) + int64_t(entries) * 4;
    if (pixel_offset != 0) {
        if (pixel_offset < position)
            return false;
        if (!stream::skip(source, pixel_offset - position))
            return false;
    }

    // No more bytes are read than the rows can use, whatever the header's image size says.
    int64_t needed = padded_row_bytes(width, bits_per_pixel) * height;
    int64_t size = image_size == 0 || image_size > needed ? needed : image_size;
    // A header whose image size cannot hold the pixels, row padding aside, describes a
    // picture its file does not have: refused before the picture is allocated.
    if (size < int64_t(width) * (bits_per_pixel / 8) * height)
        return false;
    // Read in pieces, so memory grows only with data that is really there; the image is
    // allocated once the file has proved to hold its pixels.
    array<uint8_t> pixels;
    for (int64_t at = 0; at < size;) {
        int32_t n = int32_t(size - at < read_piece ? size - at : read_piece);
        pixels.resize(int32_t(at + n));
        if (!stream::read_exact(source, pixels.data + at, n))
            return false;
        at += n;
    }
    if (!destination.resize(width, height, 0u))
        return false;
    byte_cursor data{pixels.data, int32_t(size)};
    bmp_decode_rows(destination, compression, bits_per_pixel, data, palette);

    if (bits_per_pixel == 32) {
        // Most 32-bit files leave the fourth byte 0 everywhere (no alpha was meant):
        // such a picture loads opaque rather than invisible.
        bool any_alpha = false;
        for (int32_t y = 0; y < height && !any_alpha; ++y)
            for (int32_t x = 0; x < width; ++x)
                if (destination.row(y)[x] >> 24) {
                    any_alpha = true;
                    break;
                }
        if (!any_alpha)
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width; ++x)
                    destination.row(y)[x] |= 0xFF000000u;
    }

    // The file stores the bottom row first.
    for (int32_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
        uint32_t* a = destination.row(top);
        uint32_t* b = destination.row(bottom);
        for (int32_t x = 0; x < width; ++x) {
            uint32_t t = a[x];
            a[x] = b[x];
            b[x] = t;
        }
    }
    return true;
}

}  // namespace tessel
