// jpeg_read: decodes a JPEG file into a 32-bit image (0xAARRGGBB, opaque, row 0 at the
// top). Huffman-coded baseline and progressive frames with 1 to 4 components,
// sampling factors 1 to 4, restart intervals and 8- or 16-bit quantisation tables;
// three or more components are JFIF YCbCr, one or two are grey. No arithmetic coding,
// no lossless, hierarchical or extended-sequential frames.
//
// The whole stream is read once; a failure returns false and logs its reason at
// level 5 ("unsupported sof marker: %02x" at level 4). The image is only replaced on
// success, except that a file without any frame header leaves it 0 x 0.
#pragma once

#include "framework/core/base.h"

namespace tessel {

class stream;
class image;

bool jpeg_read(stream& source, image& out);

// As above, refusing frames of more than `max_pixels` pixels before anything is
// allocated (the plain form allows image_max_pixels).
bool jpeg_read(stream& source, image& out, int64_t max_pixels);

}  // namespace tessel
