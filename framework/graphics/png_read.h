// PNG reader: every colour type and bit depth, palettes, tRNS transparency and Adam7
// interlacing, into a 32-bit image. Colour management chunks (gAMA, sRGB, iCCP) and all
// other ancillary chunks are checked (CRC) and skipped. Only the first frame is read.
#pragma once

#include "framework/core/base.h"

namespace tessel {

class image;
class stream;

struct png_read {
    // Reads the whole PNG stream into `destination`. On failure the destination is
    // left empty (0 x 0) and false is returned; nothing is logged.
    static bool read(stream& source, image& destination);
};

}  // namespace tessel
