// libFuzzer target of the GIF reader.
#include "framework/graphics/gif_read.h"
#include "framework/graphics/tests/fuzz/image_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Screen width and height are the little-endian 16-bit words at offsets 6 and 8; a short input
    // gives 0 and still reaches the reader.
    uint64_t pixels = uint64_t(image_fuzz::field(data, size, 6, false, 2)) * image_fuzz::field(data, size, 8, false, 2);
    if (pixels > image_fuzz::max_fuzz_pixels)
        return 0;
    return image_fuzz::run(data, size, [](tessel::stream& s, tessel::image& img) { return tessel::gif_read(s, img); });
}
