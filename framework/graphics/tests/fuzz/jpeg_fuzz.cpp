// libFuzzer target of the JPEG reader.
#include "framework/graphics/jpeg_read.h"
#include "framework/graphics/tests/fuzz/image_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The frame size sits anywhere in the file, so the reader's own limit keeps the
    // pictures small; a tiny file can describe a large JPEG picture, and decoding one
    // costs time per pixel, so the limit is a quarter of the other readers'.
    return image_fuzz::run(data, size, [](tessel::stream& s, tessel::image& img) {
        return tessel::jpeg_read(s, img, int64_t(image_fuzz::max_fuzz_pixels / 4));
    });
}
