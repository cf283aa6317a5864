// libFuzzer target of the BMP reader.
#include "framework/graphics/bmp_read.h"
#include "framework/graphics/tests/fuzz/image_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return image_fuzz::run(data, size, [](tessel::stream& s, tessel::image& img) { return tessel::bmp_read(s, img); });
}
