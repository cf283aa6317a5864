// Shared part of the image-reader fuzz targets: runs one reader over the input and
// checks the result is a consistent image.
#pragma once

#include "framework/core/memory_stream.h"
#include "framework/graphics/image.h"

#include <cstdlib>

namespace image_fuzz {

// Big-endian or little-endian 32-bit field at `at`, 0 when the input is shorter.
inline uint32_t field(const uint8_t* data, size_t size, size_t at, bool big_endian, int bytes)
{
    if (size < at + size_t(bytes))
        return 0;
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= uint32_t(data[at + i]) << (8 * (big_endian ? bytes - 1 - i : i));
    return v;
}

// Pictures beyond a few megapixels are legal up to the image cap, but filling a gigabyte
// per input would only slow the search down; the cap itself is tested elsewhere.
constexpr uint64_t max_fuzz_pixels = uint64_t(1) << 22;

template <class Reader>
int run(const uint8_t* data, size_t size, Reader reader)
{
    if (size > (1 << 20))
        return 0;
    tessel::memory_stream source(data, int32_t(size));
    tessel::image img;
    bool ok = reader(source, img);
    if (ok && img.width > 0) {
        if (img.pixels != img.storage.data || img.storage.count != img.width * img.height)
            std::abort();
        volatile uint32_t sum = 0;
        for (int32_t y = 0; y < img.height; ++y)
            sum = sum + img.row(y)[img.width - 1];
    }
    return 0;
}

}  // namespace image_fuzz
