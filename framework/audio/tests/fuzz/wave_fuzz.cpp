// libFuzzer target: arbitrary bytes opened with wave_file (moods refused, as sample
// loading does; the mood parser has its own target) and read in every output format,
// with a rewind between; then loaded as a sample (when it is short enough that the
// sample's frame cap does not make every run a long one).
#include "framework/audio/sample.h"
#include "framework/audio/sample_format.h"
#include "framework/audio/wave_file.h"
#include "framework/core/memory_stream.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1 << 20))
        return 0;
    tessel::memory_stream source(data, int32_t(size));
    tessel::wave_file w;
    w.set_accept_mood(false);
    int64_t longest = 0;
    if (w.open(&source)) {
        std::vector<uint8_t> buffer(size_t(257) * 3 * 4);
        for (int32_t format = tessel::sample_int8; format <= tessel::sample_float; ++format) {
            int64_t total = 0;
            int32_t got = 0;
            while (w.read(buffer.data(), 257, 3, got, format) && got > 0 && total < 4000000)
                total += got;
            longest = total > longest ? total : longest;
            if (!w.rewind())
                break;
        }
        w.close();
    }
    if (longest >= 1000000)
        return 0;
    tessel::memory_stream again(data, int32_t(size));
    tessel::strong_ref<tessel::sample> s = tessel::make_ref<tessel::sample>(false);
    s->load_wav(tessel::sample_build_levels | tessel::sample_compress, again, uint8_t(size % 4), int32_t(size % 7));
    return 0;
}
