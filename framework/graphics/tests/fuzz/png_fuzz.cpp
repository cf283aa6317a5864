// libFuzzer target of the PNG reader.
#include "framework/graphics/png_read.h"
#include "framework/graphics/tests/fuzz/image_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Width and height sit in IHDR as big-endian 32-bit words at offsets 16 and 20; their 64-bit
    // product cannot overflow.
    uint64_t pixels = uint64_t(image_fuzz::field(data, size, 16, true, 4)) * image_fuzz::field(data, size, 20, true, 4);
    if (pixels > image_fuzz::max_fuzz_pixels)
        return 0;
    return image_fuzz::run(data, size, [](tessel::stream& s, tessel::image& img) { return tessel::png_read::read(s, img); });
}
