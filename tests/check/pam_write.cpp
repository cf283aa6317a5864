/*
 * Saves an image as a PAM file: a text header, then each pixel row converted into byte tuples in
 * one reused buffer and written out. The first failed write ends the row loop, and the file is
 * closed in every case.
 */
#include "tests/check/pam_write.h"

#include "framework/core/array.h"
#include "framework/core/string.h"
#include "framework/graphics/image.h"
#include "framework/io/file.h"

#include <cstdio>

namespace check {

using namespace tessel;

bool write_pam(const char* name, const image& img, bool with_alpha)
{
    file out;
    if (!out.open_replace(string(name), file_share_read))
        return false;
    int32_t depth = with_alpha ? 4 : 3;
    char header[128];
    int n = std::snprintf(header, sizeof(header), "P7\nWIDTH %d\nHEIGHT %d\nDEPTH %d\nMAXVAL 255\nTUPLTYPE %s\nENDHDR\n",
                          img.width, img.height, depth, with_alpha ? "RGB_ALPHA" : "RGB");
    bool ok = stream::write_exact(out, header, n);
    array<uint8_t> row;
    row.resize(img.width * depth);
    for (int32_t y = 0; ok && y < img.height; ++y) {
        const uint32_t* p = img.row(y);
        uint8_t* q = row.data;
        // Bits 16–23 go out first, then 8–15 and 0–7, and with alpha the top byte fourth:
        // 0x80FF2010 becomes FF 20 10 80.
        for (int32_t x = 0; x < img.width; ++x) {
            *q++ = uint8_t(p[x] >> 16);
            *q++ = uint8_t(p[x] >> 8);
            *q++ = uint8_t(p[x]);
            if (with_alpha)
                *q++ = uint8_t(p[x] >> 24);
        }
        ok = stream::write_exact(out, row.data, row.count);
    }
    return out.close() && ok;
}

}  // namespace check
