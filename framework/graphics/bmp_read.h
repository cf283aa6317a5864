// BMP reader: Windows bitmaps with a BITMAPINFOHEADER or a longer header, uncompressed
// 8-bit (palette), 24-bit and 32-bit pixels, rows stored bottom up. Other depths and
// every compression are refused with a logged message.
#pragma once

#include "framework/core/base.h"

namespace tessel {

class image;
class stream;
struct byte_cursor;

// Reads the bitmap into `destination` (row 0 the top of the picture). False on any
// failure; after a failure the destination may already have its new size.
bool bmp_read(stream& source, image& destination);

// Fills the destination's rows, first row first, from the pixel data of `bits_per_pixel`
// (8, 24 or 32) with rows padded to 4 bytes. Pixels the data does not reach are left
// as they are.
void bmp_decode_rows(image& destination, uint32_t compression, int32_t bits_per_pixel, byte_cursor& data,
                     const uint32_t* palette);

}  // namespace tessel
